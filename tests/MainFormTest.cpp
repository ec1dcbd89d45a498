// The main window's start-up and close: placement and tab set from the settings files, the
// appearance switch and the about box, on Qt's offscreen platform.
#include "app/window/MainForm.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "app/tabs/TabStrip.h"
#include "app/window/Appearance.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/views/KivShellList.h"
#include "ui/views/KivShellTree.h"
#include "ui/actions/ShellActions.h"
#include "ui/actions/KivShellActions.h"
#include "ui/navbar/BreadCrumbEditor.h"
#include "ui/navbar/KivShellBreadCrumbBar.h"
#include "ui/navbar/KivShellSearchEdit.h"
#include "core/platform/IPreviewHandler.h"
#include "ui/controls/KivPathLabel.h"
#include "ui/preview/details/DetailsPane.h"
#include "ui/preview/family/KivFilePreview.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using kiv::test::TestDir;

// Each test gets a temporary home with notes.txt and Music, HOME pointed at it, and the Linux
// platform installed.
class MainFormTest : public QObject
{
    Q_OBJECT

private:
    // The flag true keeps data.ini and memo.ini in pDir itself;
    // unwritableProgramFolderUsesTheConfigFolder shows the false case.
    static settei::TSettingsFolder Beside(const TestDir& pDir)
    {
        return settei::TSettingsFolder(pDir.Path(), pDir.Join("config"), true);
    }

    // The window lists the home folder: a small one of the test's own.
    std::unique_ptr<TestDir> fHome;
    std::unique_ptr<kiv::test::TScopedEnvironment> fEnvironment;
    std::unique_ptr<kiv::pf::TScopedPlatform> fPlatform;

private slots:
    // HOME is set before any window is built, so the window starts in this folder.
    void init()
    {
        fHome = std::make_unique<TestDir>();
        fHome->CreateFile(QStringLiteral("notes.txt"), "n");
        fHome->CreateFolder(QStringLiteral("Music"));
        fEnvironment = std::make_unique<kiv::test::TScopedEnvironment>();
        fEnvironment->Set("HOME", fHome->Path().toUtf8());
        fPlatform = std::make_unique<kiv::pf::TScopedPlatform>(kiv::pf::lnx::CreateLinuxPlatform());
    }
    // Torn down in reverse order of set-up.
    void cleanup()
    {
        fPlatform.reset();
        fEnvironment.reset();
        fHome.reset();
    }

    void listShowsTheHomeFolderInDetails()
    {
        TestDir dir;
        TMainForm form(Beside(dir));
        kiv::TKivShellList* list = form.ShellList();
        QVERIFY(list);
        QCOMPARE(list->objectName(), QStringLiteral("ShellList"));
        QCOMPARE(list->ViewStyle(), kiv::TKivListViewStyle::vsReport);
        QCOMPARE(list->Path(), fHome->Path());
        // A busy machine may finish the listing in the background.
        const auto names = [list] {
            QStringList result;
            for (int row = 0; row < list->Model().Count(); ++row)
                result << list->Model().CaptionOf(list->Model().Item(row));
            return result;
        };
        QTRY_COMPARE(names(), (QStringList{"Music", "notes.txt"}));
        QVERIFY(form.findChild<QWidget*>(QStringLiteral("TreePanel")));
        // The list uses the window's own shell link object, not a copy.
        QVERIFY(list->GetShellLink() == &form.KivShellLink());
    }

    void treeSelectsTheStartFolderAndTheListFollows()
    {
        TestDir dir;
        TMainForm form(Beside(dir));
        form.show();
        kiv::TKivShellTree* tree = form.ShellTree();
        QVERIFY(tree);
        // The tree sits two widget levels below TreePanel.
        QCOMPARE(tree->parentWidget()->parentWidget()->objectName(), QStringLiteral("TreePanel"));
        // The list's folder, home, is the Home root.
        QCOMPARE(tree->SelectedFolder(), fHome->Path());
        kiv::TKivShellTreeNode* home = tree->Selected();
        // The start folder is selected as a root node of its own, not reached through its parents.
        QVERIFY(home->Has(kiv::sit::IsRoot));
        kiv::TKivShellTreeNode* music = nullptr;
        // Music is found by caption among the root's loaded children.
        for (const auto& child : home->Children())
            if (child->Text() == QLatin1String("Music"))
                music = child.get();
        QVERIFY(music);
        // A folder selected in the tree is shown by the list, and the list's way up selects
        // the node again.
        tree->setCurrentIndex(tree->IndexOf(music));
        QTRY_COMPARE(form.ShellList()->Path(), fHome->Path() + QStringLiteral("/Music"));
        // GoUp succeeds and selects the home node in the tree again at once.
        QVERIFY(form.ShellList()->GoUp());
        QCOMPARE(tree->Selected(), home);
    }

    void theDialogMenuAndTheShellButtonsRunTheWindowsActions()
    {
        TestDir dir;
        TMainForm form(Beside(dir));
        const QMenu* dialogs = form.findChild<QMenu*>(QStringLiteral("Dialog1"));
        QVERIFY(dialogs);
        QStringList captions;
        for (const QAction* action : dialogs->actions())
            captions << action->text();
        // Captions keep their "&" mnemonics.
        QCOMPARE(captions, (QStringList{"フォルダ選択(&F)", "ネットワークドライブの割り当て(&N)",
                                        "ネットワークドライブの切断(&S)"}));
        // The buttons keep their own hints and follow their actions' state.
        QToolButton* remove = form.DeleteButton();
        QCOMPARE(remove->toolTip(), QStringLiteral("選択アイテム削除"));
        QAction& removeAction = form.ShellActions().KivShellDelete();
        // Disabling the action disables the button, and enabling it brings the button back.
        removeAction.setEnabled(false);
        QVERIFY(!remove->isEnabled());
        removeAction.setEnabled(true);
        QVERIFY(remove->isEnabled());
        // The action's state change leaves the button's own tooltip in place.
        QCOMPARE(remove->toolTip(), QStringLiteral("選択アイテム削除"));
        QSignalSpy triggered(&removeAction, &QAction::triggered);
        // A click triggers the bound action exactly once.
        remove->click();
        QCOMPARE(triggered.count(), 1);
    }

    void firstStartWithoutSettingsFiles()
    {
        TestDir dir;
        TMainForm form(Beside(dir));
        // Without data.ini the window uses 50,50 and 900 × 600.
        QCOMPARE(form.pos(), QPoint(50, 50));
        QCOMPARE(form.size(), QSize(900, 600));
        QCOMPARE(form.TabControl1()->Count(), 0);
        QCOMPARE(form.TabControl1()->TabIndex(), -1);
        QCOMPARE(form.PreviewVisibility(), TPreviewOrDetails::None);
        // The history starts empty at index 0.
        QCOMPARE(form.HistoryIndex(), 0);
        QCOMPARE(form.StyleManager().ActiveStyle(), TStyleManager::kWindows);
        QVERIFY(form.findChild<QAction*>("LightMode1")->isChecked());
        QVERIFY(!form.findChild<QAction*>("DarkMode1")->isChecked());
    }

    void storedPlacementIsKeptOnScreen()
    {
        TestDir dir;
        // The offscreen platform has one 800 × 600 screen.
        dir.CreateFile("data.ini",
                       "[mainform]\r\ntop=20\r\nleft=3000\r\nwidth=640\r\nheight=480\r\n");
        TMainForm form(Beside(dir));
        // A left of 3000 lies off the 800-pixel screen, so x falls back to 50 while top 20 and the
        // stored size are kept.
        QCOMPARE(form.pos(), QPoint(50, 20));
        QCOMPARE(form.size(), QSize(640, 480));
    }

    void tabSetFromMemoIni()
    {
        TestDir dir;
        // These folders need not exist, because tabs are built from the memo text alone.
        dir.CreateFile("memo.ini", "/home/user/写真\r\n/srv/share/\r\n/tmp/\r\n");
        TMainForm form(Beside(dir));
        QCOMPARE(form.Memo1(), QStringList({"/home/user/写真", "/srv/share/", "/tmp/"}));
        QCOMPARE(form.TabControl1()->Count(), 3);
        // The caption is the last path part; a trailing slash leaves an empty caption.
        QCOMPARE(form.TabControl1()->TabText(0), QString("写真"));
        QCOMPARE(form.TabControl1()->TabText(1), QString());
        QCOMPARE(form.TabControl1()->TabText(2), QString());
        QCOMPARE(form.TabControl1()->TabIndex(), -1);
    }

    void theDetailsButtonSwapsThePreviewForTheDetailsPane()
    {
        TestDir dir;
        // Overwrites the file from init and returns its full path.
        const QString file = fHome->CreateFile("notes.txt", "words");
        TMainForm form(Beside(dir));
        form.show();
        QVERIFY(form.DetailsPane1()->isHidden());
        QCOMPARE(form.DetailsButton()->toolTip(), QStringLiteral("詳細パネル表示"));
        form.PreviewButton()->click();
        QVERIFY(form.KivFilePreview1()->isVisible());
        int loads = 0;
        // The counting wrapper still calls the previous handler, so the preview keeps loading
        // normally.
        const auto previous = form.KivFilePreview1()->OnLoadPreview;
        form.KivFilePreview1()->OnLoadPreview =
            [&loads, previous](kiv::TKivFilePreview& pSender,
                               kiv::TKivFilePreviewLoadPreviewEventArgs& pArgs) {
                ++loads;
                previous(pSender, pArgs);
            };
        kiv::TKivShellList* list = form.ShellList();
        // The listing may finish in the background, so the row is waited for, up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(list->FindRow(QStringLiteral("notes.txt")) >= 0, 10000);
        list->SelectRow(list->FindRow(QStringLiteral("notes.txt")), false);
        // Selecting the file loads its preview exactly once.
        QTRY_COMPARE(loads, 1);

        form.DetailsButton()->click();
        QVERIFY(!form.KivFilePreview1()->isVisible());
        QVERIFY(form.DetailsPane1()->isVisible());
        QVERIFY(form.DetailsButton()->isChecked());
        QVERIFY(!form.PreviewButton()->isChecked());
        QCOMPARE(form.PreviewVisibility(), TPreviewOrDetails::Details);
        // Switching to details does not load the preview again.
        QCOMPARE(loads, 1);
        // The pane shows the selected file: its header at once, its rows from the worker.
        QCOMPARE(form.DetailsPane1()->HeaderLabel()->ItemIdList()->Path(), file);
        QTRY_VERIFY_WITH_TIMEOUT(!form.DetailsPane1()->Rows().empty(), 10000);

        // A second click hides the details pane and the whole preview panel.
        form.DetailsButton()->click();
        QVERIFY(form.DetailsPane1()->isHidden());
        QVERIFY(form.PanelPreview()->isHidden());
        QVERIFY(!form.DetailsButton()->isChecked());
        QCOMPARE(form.PreviewVisibility(), TPreviewOrDetails::None);
        // Closing the panels does not load the preview either.
        QCOMPARE(loads, 1);
    }

    void thePreviewButtonOpensAndClosesThePane()
    {
        TestDir dir;
        TMainForm form(Beside(dir));
        form.show();
        QVERIFY(form.PanelPreview()->isHidden());
        form.PreviewButton()->click();
        QVERIFY(form.PanelPreview()->isVisible());
        QVERIFY(form.KivFilePreview1()->isVisible());
        QVERIFY(form.PreviewButton()->isChecked());
        QCOMPARE(form.PreviewVisibility(), TPreviewOrDetails::Preview);
        QVERIFY(form.PanelPreview()->width() > 0);
        form.PreviewButton()->click();
        QVERIFY(form.PanelPreview()->isHidden());
        QVERIFY(!form.PreviewButton()->isChecked());
        QCOMPARE(form.PreviewVisibility(), TPreviewOrDetails::None);

        // Mail files get no handler of their own; others keep what the registry says.
        const kiv::pf::Guid text = kiv::pf::previewids::CLSID_TextPreviewer;
        for (const auto& [path, overridden] :
             {std::pair{QStringLiteral("/m/note.EmL"), true}, {QStringLiteral("/m/x.jer"), true},
              {QStringLiteral("/m/a.txt"), false}}) {
            // Starts from the text previewer, then calls the window's handler directly, with no
            // file or selection needed.
            kiv::TKivFilePreviewLoadPreviewEventArgs args(path, text);
            form.KivFilePreview1LoadPreview(*form.KivFilePreview1(), args);
            // An overridden case clears the GUID. ".EmL" is overridden too, so the extension match
            // ignores case.
            QCOMPARE(args.OverridePreviewHandler(), overridden);
            QCOMPARE(args.PreviewHandlerGuid().IsNull(), overridden);
        }
    }

    // The box at the right end of the breadcrumb bar searches below the folder shown while the
    // user types: the matches stream into the list, and Escape returns to the folder.
    void theSearchBoxShowsMatchesInTheListAndEscapeReturns()
    {
        // A file only inside Music can be found only by searching below the folder shown.
        fHome->CreateFile(QStringLiteral("Music/notes-2.txt"), "m");
        TestDir dir;
        TMainForm form(Beside(dir));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        kiv::TKivShellSearchEdit* box = form.SearchEdit();
        QVERIFY(box);
        QCOMPARE(box->size(), QSize(200, 24));
        kiv::TKivShellList* list = form.ShellList();
        QTRY_COMPARE(list->Path(), fHome->Path());
        // The box is the breadcrumb bar's, and the bar follows the list.
        kiv::TKivShellBreadCrumbBar* bar = form.BreadCrumbBar();
        QCOMPARE(bar->SearchEdit(), box);
        // Empty when the bar has no item yet.
        const auto barPath = [bar] {
            return bar->AbsoluteItemIdList() ? bar->AbsoluteItemIdList()->Path() : QString();
        };
        QTRY_COMPARE(barPath(), fHome->Path());

        // Ctrl+F on the window moves focus to the search box.
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClicks(box, QStringLiteral("NOTES"));
        const auto names = [list] {
            QStringList result;
            for (int row = 0; row < list->Model().Count(); ++row)
                result << list->Model().CaptionOf(list->Model().Item(row));
            result.sort();
            return result;
        };
        // Results stream in any order, so both lists are sorted before comparing; up to 10 s is
        // allowed.
        QTRY_COMPARE_WITH_TIMEOUT(names(), (QStringList{"notes-2.txt", "notes.txt"}), 10000);
        // A search folder stands in while results are listed.
        QVERIFY(box->SearchFolder());

        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(box->text().isEmpty());
        QTRY_COMPARE(list->Path(), fHome->Path());
        // Escape clears the text and restores the plain listing of home.
        QTRY_COMPARE(names(), (QStringList{"Music", "notes.txt"}));
        QTRY_COMPARE(barPath(), fHome->Path());
        // Ctrl+L puts the bar into edit mode.
        QTest::keyClick(&form, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(bar->EditMode());

        // A folder chosen in the tree takes the bar along, also from the Home place outside the
        // bar's root; a path typed in the bar takes the tree and the list.
        bar->EndEdit(false);
        kiv::TKivShellTree* tree = form.ShellTree();
        // Music is selected first so its index is known.
        tree->SetSelectedFolder(fHome->Join(QStringLiteral("Music")));
        QTRY_COMPARE(tree->SelectedFolder(), fHome->Join(QStringLiteral("Music")));
        const QModelIndex music = tree->currentIndex();
        // The parent is selected so the mouse click below changes the selection.
        tree->Select(tree->NodeOf(music.parent()));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(music).center());
        QTRY_COMPARE(barPath(), fHome->Join(QStringLiteral("Music")));
        QTRY_COMPARE(list->Path(), fHome->Join(QStringLiteral("Music")));
        bar->BeginEdit();
        bar->Editor()->SetText(QStringLiteral(".."));
        // ".." typed and confirmed moves the bar, the list and the tree up to home.
        QTest::keyClick(bar->Editor()->Control(), Qt::Key_Return);
        QTRY_COMPARE(list->Path(), fHome->Path());
        QTRY_COMPARE(barPath(), fHome->Path());
        QTRY_COMPARE(tree->SelectedFolder(), fHome->Path());
    }

    void bottomPaneHeights()
    {
        TestDir dir;
        TMainForm form(Beside(dir));
        // With no tabs the pane is one 30-pixel row.
        QCOMPARE(form.findChild<QWidget*>("paneBotom")->height(), 30);
        QCOMPARE(form.TabControl1()->height(), 30);
        QCOMPARE(form.TabControl1()->TabHeight(), 30);
        QVERIFY(form.findChild<QWidget*>("StatusBar1"));
    }

    void everyCloseRequestWritesThePlacement()
    {
        TestDir dir;
        TMainForm form(Beside(dir));
        form.show();
        // A close from the window writes its placement, here the default width.
        QVERIFY(form.close());
        QCOMPARE(settei::ReadPlacement(dir.Join("data.ini")).Width, 900);

        form.show();
        // The window is moved to x 70, y 80.
        form.move(70, 80);
        form.resize(700, 400);
        QVERIFY(form.close());
        const auto stored = settei::ReadPlacement(dir.Join("data.ini"));
        // Fields are top, left, width, height, so y 80 comes before x 70.
        QCOMPARE(stored, (settei::TWindowPlacement{80, 70, 700, 400}));

        // The next start restores exactly what was stored.
        TMainForm again(Beside(dir));
        QCOMPARE(again.pos(), QPoint(70, 80));
        QCOMPARE(again.size(), QSize(700, 400));
    }

    void unwritableProgramFolderUsesTheConfigFolder()
    {
        TestDir dir;
        // With the flag false, settings go to the config folder.
        TMainForm form(settei::TSettingsFolder(dir.Path(), dir.Join("config/tovaline"), false));
        form.resize(640, 480);
        QVERIFY(form.close());
        // Nothing is written into the program folder.
        QVERIFY(!QFile::exists(dir.Join("data.ini")));
        QCOMPARE(settei::ReadPlacement(dir.Join("config/tovaline/data.ini")).Width, 640);
    }

    void darkModeFallsBackToCarbon()
    {
        TestDir dir;
        TMainForm form(Beside(dir));
        auto* light = form.findChild<QAction*>("LightMode1");
        auto* dark = form.findChild<QAction*>("DarkMode1");

        // The default dark choice is the dark Windows 10 look, which changes the window palette.
        dark->trigger();
        QCOMPARE(form.StyleManager().ActiveStyle(), TStyleManager::kWindows10Dark);
        QVERIFY(dark->isChecked() && !light->isChecked());
        QVERIFY(form.palette().color(QPalette::Window) !=
                QApplication::palette().color(QPalette::Window));

        // Light restores the application's own palette.
        light->trigger();
        QCOMPARE(form.StyleManager().ActiveStyle(), TStyleManager::kWindows);
        QCOMPARE(form.palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Window));

        // With only Windows and Carbon available, dark falls back to Carbon without any message
        // box.
        form.StyleManager().SetAvailable({TStyleManager::kWindows, TStyleManager::kCarbon});
        dark->trigger();
        QCOMPARE(form.StyleManager().ActiveStyle(), TStyleManager::kCarbon);
        QVERIFY(form.findChildren<QMessageBox*>().isEmpty());

        // Neither dark look: the window keeps its look and the failure is shown.
        light->trigger();
        form.StyleManager().SetAvailable({TStyleManager::kWindows});
        // With no dark look available, the style stays Windows and exactly one message box reports
        // it.
        dark->trigger();
        QCOMPARE(form.StyleManager().ActiveStyle(), TStyleManager::kWindows);
        QCOMPARE(form.findChildren<QMessageBox*>().size(), 1);
    }

    void aboutBoxKeepsThePlatformLook()
    {
        TestDir dir;
        TMainForm form(Beside(dir));
        form.show();
        // Dark mode is set first, so the box is checked against a dark window.
        form.DarkMode1Click();
        form.findChild<QAction*>("About1")->trigger();
        auto* box = form.findChild<QMessageBox*>("AboutBox");
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Tovaline 情報"));
        QCOMPARE(box->text(), QStringLiteral("Tovaline V1.3\r\n\r\nExplorer Sample Project for "
                                             "Wayfold\r\nTKivShellTree 1.0.0"));
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        // The box keeps the application palette and no style sheet, so it does not take the dark
        // look.
        QCOMPARE(box->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Window));
        QVERIFY(box->styleSheet().isEmpty());
        // The box is closed so the test does not leave it open.
        box->accept();
    }

    void exitClosesTheWindow()
    {
        TestDir dir;
        TMainForm form(Beside(dir));
        form.show();
        // Exit hides the window and goes through the same close path that writes data.ini.
        form.findChild<QAction*>("Exit1")->trigger();
        QVERIFY(!form.isVisible());
        QVERIFY(QFile::exists(dir.Join("data.ini")));
    }
};

// Builds a main that runs only MainFormTest.
QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
