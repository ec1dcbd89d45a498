/*
 * Tests the shell list's keyboard commands and its background context menu against the Linux
 * platform, each test in a fresh temporary home built by init. That home holds an XDG templates
 * folder with two documents, a shell script registered as the default application for text/plain
 * that writes its arguments to "<script>.out", and a work folder holding a.txt and a subfolder
 * inner. Dialogs are swapped for in-memory ones that record what would have been shown. cleanup
 * waits for menu work and the worker pools to drain and delivers posted events, then tears
 * everything down in the reverse order of creation. Small helpers put file URLs on the clipboard,
 * turn menu actions into captions and collect the recorded dialog texts.
 */
#include "ui/views/KivShellList.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "core/thumbnail/KivShellThumbnail.h"
#include "platform/linux/LinuxMenus.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryDialogs.h"
#include "ui/views/KivBackgroundContextMenu.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

namespace kiv {

// The list's commands and its background menu over the Linux platform, in a home of their own
// with templates, a recording application and a trash.
class KivShellListCommandsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDir> fHome;
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::shared_ptr<pf::mem::TMemoryDialogs> fDialogs;
    QString fWork;
    QString fRecorder;

    // No work of the rows left on the workers: icons, and thumbnails on their own pool.
    static bool PoolIdle()
    {
        // The thumbnail pool counts only when it is a TWorkerThreadPool; if the cast fails, only
        // the icon pool has to be empty.
        const auto thumbnails =
            std::dynamic_pointer_cast<TWorkerThreadPool>(TThumbnailThreadPool::Instance());
        return TWorkerThreadPool::Instance()->WorkItemsCount() == 0 &&
               (!thumbnails || thumbnails->WorkItemsCount() == 0);
    }

    void Open(TKivShellList& pList, const QString& pPath)
    {
        // Both settings come before SetPath so that they already hold for the listing it starts.
        pList.Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
        pList.SetShowErrorMessages(true);
        pList.SetPath(pPath);
    }

    // Another program's copy of pPaths, written the way file managers write it.
    static void OfferFiles(const QStringList& pPaths)
    {
        // The clipboard takes ownership of the QMimeData given to setMimeData, so it is not
        // deleted here.
        auto* mime = new QMimeData();
        QList<QUrl> urls;
        for (const QString& path : pPaths)
            urls << QUrl::fromLocalFile(path);
        mime->setUrls(urls);
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    static QStringList Captions(const QList<QAction*>& pActions)
    {
        QStringList captions;
        for (const QAction* action : pActions)
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return captions;
    }

    QStringList Messages() const
    {
        QStringList texts;
        // The texts of every dialog the memory dialogs recorded, in the order they were shown.
        for (const auto& shown : fDialogs->Shown())
            texts << shown.Text;
        return texts;
    }

private slots:
    void init()
    {
        fHome = std::make_unique<test::TestDir>();
        fEnv = std::make_unique<test::TScopedEnvironment>();
        test::UseTestDesktopHome(*fEnv, *fHome);
        // The user-dirs file points the templates folder at $HOME/Templates, where the two .odt
        // templates below are created.
        fHome->CreateFile(QStringLiteral(".config/user-dirs.dirs"),
                          "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n");
        fHome->CreateFile(QStringLiteral("Templates/Letter.odt"), "letter");
        fHome->CreateFile(QStringLiteral("Templates/Memo.odt"), "memo");
        // The script writes each argument on its own line to a temporary file, then renames it to
        // ".out", so a test that sees ".out" sees it complete.
        fRecorder = fHome->CreateFile(QStringLiteral("bin/record"),
                                      "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && "
                                      "mv \"$0.tmp\" \"$0.out\"\n");
        // Owner read, write and execute, so that the desktop entry can run the script.
        QFile::setPermissions(fRecorder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        // %f hands the script one local file path; mimeapps.list below makes this entry the
        // default for text/plain.
        fHome->CreateFile(QStringLiteral("system/share/applications/recorder.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" +
                              fRecorder.toUtf8() + "\" %f\nMimeType=text/plain;\n");
        fHome->CreateFile(QStringLiteral(".config/mimeapps.list"),
                          "[Default Applications]\ntext/plain=recorder.desktop;\n");
        fWork = fHome->CreateFolder(QStringLiteral("work"));
        fHome->CreateFile(QStringLiteral("work/a.txt"), "a");
        fHome->CreateFolder(QStringLiteral("work/inner"));
        // The platform comes after the home and the environment are in place; its dialogs are then
        // replaced so that messages are recorded, not shown.
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        fDialogs = std::make_shared<pf::mem::TMemoryDialogs>();
        pf::Platform().SetDialogs(fDialogs);
        // Cleared so that no earlier test's copy enables Paste.
        QGuiApplication::clipboard()->clear();
    }
    void cleanup()
    {
        // Menu work and the pools are drained, and posted events delivered, while the platform and
        // the home still exist; only then are they reset.
        pf::lnx::WaitForMenuWork();
        QTRY_VERIFY_WITH_TIMEOUT(PoolIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        fDialogs.reset();
        fPlatform.reset();
        fEnv.reset();
        fHome.reset();
    }

    // Six rows: three places, each with and without a file on the clipboard. New is shown only in
    // a real folder, while paste is enabled exactly when files are copied, in every place.
    void BackgroundMenuFollowsTheFolderAndTheClipboard_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("files");
        QTest::addColumn<bool>("newShown");
        QTest::addColumn<bool>("pasteEnabled");
        for (const bool files : {false, true}) {
            const char* clipboard = files ? " with files copied" : "";
            QTest::addRow("a folder%s", clipboard) << "work" << files << true << files;
            QTest::addRow("this computer%s", clipboard) << "drives" << files << false << files;
            QTest::addRow("the trash%s", clipboard) << "trash" << files << false << files;
        }
    }
    void BackgroundMenuFollowsTheFolderAndTheClipboard()
    {
        QFETCH(QString, place);
        QFETCH(bool, files);
        QFETCH(bool, newShown);
        QFETCH(bool, pasteEnabled);
        if (files)
            OfferFiles({fHome->Join(QStringLiteral("work/a.txt"))});
        TKivShellList list;
        // No Open here: the two special folders are set with SetSpecialFolder, and error messages
        // stay at their default.
        list.Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
        if (place == QLatin1String("work"))
            list.SetPath(fWork);
        else
            list.SetSpecialFolder(place == QLatin1String("drives")
                                      ? TKivShellFolder::SF_DRIVES
                                      : TKivShellFolder::SF_BITBUCKET);
        TKivBackgroundContextMenu menu(list);
        // Prepare brings the entries' visibility and enabled state in line with the list as it is
        // now.
        menu.Prepare();
        QCOMPARE(menu.MenuItemNew()->isVisible(), newShown);
        QVERIFY(!menu.MenuItemNewFolder()->isVisible());
        QCOMPARE(menu.MenuItemFilePaste()->isEnabled(), pasteEnabled);
        QCOMPARE(menu.MenuItemFilePasteShortcut()->isEnabled(), pasteEnabled);
        // The order of the captions is the same in all six rows; only visibility and enabled state
        // differ.
        QCOMPARE(Captions(menu.actions()),
                 (QStringList{"View", "-", "Sort by", "Refresh", "-", "Paste", "Shortcut paste",
                              "-", "New", "-", "Properties", "-", "New folder"}));
    }

    void ViewAndSortEntriesFollowTheList()
    {
        TKivShellList list;
        Open(list, fWork);
        TKivBackgroundContextMenu menu(list);
        // Returns the index of the first checked entry of the four view entries, or -1 if none is
        // checked.
        const auto checkedView = [&] {
            menu.Prepare();
            for (int i = 0; i < 4; ++i)
                if (menu.MenuItemsView()[static_cast<std::size_t>(i)]->isChecked())
                    return i;
            return -1;
        };
        struct TCase
        {
            TKivListViewStyle Style;
            TKivIconSize Size;
            int Checked;
        };
        // Report checks entry 3 and list checks entry 2; icons at extra-large size and small icons
        // both check entry 1, while icons at large size check none.
        const TCase cases[] = {
            {TKivListViewStyle::vsReport, TKivIconSize::Small, 3},
            {TKivListViewStyle::vsList, TKivIconSize::Small, 2},
            {TKivListViewStyle::vsIcon, TKivIconSize::ExtraLarge, 1},
            {TKivListViewStyle::vsIcon, TKivIconSize::Large, -1},
            {TKivListViewStyle::vsSmallIcon, TKivIconSize::Small, 1},
        };
        for (const TCase& c : cases) {
            // The size is set before the style for each case.
            list.SetIconSize(c.Size);
            list.SetViewStyle(c.Style);
            QCOMPARE(checkedView(), c.Checked);
        }
        list.SetThumbnails(true);
        // With thumbnails on, entry 0 is the checked one.
        QCOMPARE(checkedView(), 0);
        // The entries switch the list.
        menu.MenuItemsView()[3]->trigger();
        QCOMPARE(list.ViewStyle(), TKivListViewStyle::vsReport);
        menu.MenuItemsView()[1]->trigger();
        QCOMPARE(list.ViewStyle(), TKivListViewStyle::vsIcon);
        QCOMPARE(list.IconSize(), TKivIconSize::ExtraLarge);

        // One sort entry per visible column, the sort column checked.
        list.SetViewStyle(TKivListViewStyle::vsReport);
        menu.Prepare();
        // Sort entries are rebuilt by Prepare, one for each visible column.
        const QList<QAction*> sorts = menu.MenuItemSort()->menu()->actions();
        int visible = 0;
        for (int i = 0; i < list.Model().Columns().Count(); ++i)
            visible += list.Model().Columns()[i].Visible ? 1 : 0;
        QCOMPARE(sorts.size(), visible);
        QVERIFY(visible >= 2);
        QCOMPARE(sorts.front()->objectName(), QStringLiteral("_SortColumnPopupMenuItem0"));
        QCOMPARE(sorts.front()->text(), list.Model().Columns()[0].Caption);
        QVERIFY(sorts.front()->isChecked());
        // Triggering the second sort entry sorts by column 1, and after the next Prepare that
        // entry is the checked one.
        sorts[1]->trigger();
        QCOMPARE(list.SortColumn(), 1);
        menu.Prepare();
        QVERIFY(menu.MenuItemSort()->menu()->actions()[1]->isChecked());
    }

    void NewFileEntriesComeFromTheTemplates()
    {
        // Classes set by hand: the ones no template stands for stay out.
        fHome->CreateFile(
            QStringLiteral(".config/tovaline/registry.ini"),
            "[HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\"
            "PostSetup\\ShellNew]\nClasses=multi:.lnk;Folder;Briefcase;.library-ms;.odt;.txt\n");
        TKivShellList list;
        Open(list, fWork);
        TKivBackgroundContextMenu menu(list);
        QList<TKivNewFileMenuItem*> items;
        for (QAction* action : menu.NewFileDropDownItems().actions())
            if (auto* item = dynamic_cast<TKivNewFileMenuItem*>(action))
                items << item;
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->Extension(), QStringLiteral(".odt"));
        // .odt takes Letter.odt, the first of the two templates.
        QCOMPARE(items[0]->Template(), fHome->Join(QStringLiteral("Templates/Letter.odt")));
        QCOMPARE(items[1]->Extension(), QStringLiteral(".txt"));
        // .txt has no template, so its entry makes an empty file.
        QVERIFY(items[1]->Template().isEmpty());

        // A template is copied; its name goes into the editor.
        list.show();
        items[0]->trigger();
        const QString odt = items[0]->Name() + QStringLiteral(".odt");
        QFile copied(QDir(fWork).filePath(odt));
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("letter"));
        QVERIFY(list.IsEditing());
        QCOMPARE(list.FirstSelectedRow(), list.FindRow(odt));

        // Empty files, numbered up to " (4)", then the message.
        const QString stem = items[1]->Name();
        // Five triggers give stem.txt, then " (1)" up to " (4)". Sorted by name, " (n)" comes
        // before ".txt" because a space sorts before a dot.
        for (int i = 0; i < 5; ++i)
            items[1]->trigger();
        const QStringList names = QDir(fWork).entryList({stem + "*"}, QDir::Files, QDir::Name);
        QCOMPARE(names, (QStringList{stem + " (1).txt", stem + " (2).txt", stem + " (3).txt",
                                     stem + " (4).txt", stem + ".txt"}));
        QCOMPARE(QFileInfo(QDir(fWork).filePath(stem + ".txt")).size(), 0);
        QVERIFY(Messages().isEmpty());
        // A sixth trigger only brings the message; the count of files stays at five.
        items[1]->trigger();
        QCOMPARE(Messages(), QStringList{"File already exists"});
        QCOMPARE(QDir(fWork).entryList({stem + "*"}, QDir::Files).size(), 5);
    }

    void NewFolderEditsTheFolderJustMade()
    {
        // A name that differs only in case is another folder here.
        fHome->CreateFolder(QStringLiteral("work/new folder"));
        TKivShellList list;
        list.show();
        Open(list, fWork);
        // An empty name gets the default name, and true opens the rename editor, as the checks
        // below show.
        list.CreateDir(QString(), true);
        QVERIFY(QFileInfo(QDir(fWork).filePath("New folder")).isDir());
        QVERIFY(list.IsEditing());
        QCOMPARE(list.FirstSelectedRow(), list.FindRow(QStringLiteral("New folder")));
        QVERIFY(list.FindRow(QStringLiteral("new folder")) != list.FirstSelectedRow());
    }

    void EnterOpensFilesAndFollowsLinksToFolders()
    {
        // A symlink "to inner" pointing at work/inner, used to check that Return follows links
        // into folders.
        QFile::link(fHome->Join(QStringLiteral("work/inner")),
                    fHome->Join(QStringLiteral("work/to inner")));
        TKivShellList list;
        Open(list, fWork);
        list.SelectRow(list.FindRow(QStringLiteral("a.txt")));
        // Return on a.txt opens it with the recorder, which writes the file's path to ".out"; this
        // may take up to 10 seconds.
        QTest::keyClick(&list.ActiveView(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fRecorder + ".out"), 10000);
        QFile out(fRecorder + ".out");
        QVERIFY(out.open(QIODevice::ReadOnly));
        // trimmed drops the newline that printf wrote after the path.
        QCOMPARE(out.readAll().trimmed(), fHome->Join(QStringLiteral("work/a.txt")).toUtf8());

        list.SelectionModel().clearSelection();
        list.SelectRow(list.FindRow(QStringLiteral("to inner")));
        QTest::keyClick(&list.ActiveView(), Qt::Key_Return);
        // Canonical paths are compared, since Path may keep the link's own path rather than its
        // target.
        QCOMPARE(QDir(list.Path()).canonicalPath(),
                 QDir(fHome->Join(QStringLiteral("work/inner"))).canonicalPath());
    }

    void DeleteKeysGoThroughTheEngine()
    {
        fHome->CreateFile(QStringLiteral("work/b.txt"), "b");
        QStringList asked;
        pf::lnx::TMenuHooks hooks;
        // The hook stands in for the confirmation, records the paths with the for-good flag, and
        // always approves.
        hooks.ConfirmDelete = [&](const QStringList& pPaths, bool pForGood) {
            asked << QStringLiteral("%1:%2").arg(pPaths.join(u',')).arg(pForGood);
            return true;
        };
        pf::lnx::SetMenuHooks(hooks);
        TKivShellList list;
        Open(list, fWork);
        list.SelectRow(list.FindRow(QStringLiteral("a.txt")));
        QTest::keyClick(&list.ActiveView(), Qt::Key_Delete);
        QTRY_VERIFY(!QFile::exists(QDir(fWork).filePath("a.txt")));
        // Plain Delete moves the file into the test home's trash.
        QTRY_VERIFY(QFile::exists(fHome->Join(QStringLiteral(".local/share/Trash/files/a.txt"))));

        list.SelectionModel().clearSelection();
        // The row of b.txt is looked for again once the list has caught up with the first
        // deletion.
        QTRY_VERIFY(list.FindRow(QStringLiteral("b.txt")) >= 0);
        list.SelectRow(list.FindRow(QStringLiteral("b.txt")));
        // Shift+Delete removes b.txt for good, with no copy in the trash.
        QTest::keyClick(&list.ActiveView(), Qt::Key_Delete, Qt::ShiftModifier);
        QTRY_VERIFY(!QFile::exists(QDir(fWork).filePath("b.txt")));
        QVERIFY(!QFile::exists(fHome->Join(QStringLiteral(".local/share/Trash/files/b.txt"))));
        QCOMPARE(asked.size(), 2);
        // arg(bool) writes true as 1, so the second request was asked for good.
        QVERIFY(asked[1].endsWith(QLatin1String(":1")));
        // The hooks are cleared so that no later test gets this confirmation.
        pf::lnx::SetMenuHooks({});
    }

    void PasteShortcutsLinksAndNamesFailures()
    {
        // One file that exists and one that does not, so that the shortcut paste both links and
        // fails.
        const QString source = fHome->CreateFile(QStringLiteral("elsewhere/a.txt"), "other a");
        const QString missing = fHome->Join(QStringLiteral("elsewhere/gone.txt"));
        OfferFiles({source, missing});
        TKivShellList list;
        Open(list, fWork);
        TKivBackgroundContextMenu menu(list);
        menu.Prepare();
        menu.MenuItemFilePasteShortcut()->trigger();
        // "a.txt" is taken in the folder: the link gets the next free name.
        const QFileInfo link(QDir(fWork).filePath("a (2).txt"));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), source);
        QCOMPARE(Messages().size(), 1);
        // The one message names the missing file.
        QVERIFY(Messages().front().contains(missing));
    }

    void PasteReportsTheTransferReadBeforeIt_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<bool>("moved");
        // The gnome format with a "cut\n" prefix asks for a move; a plain uri-list asks for a
        // copy.
        QTest::newRow("another file manager's cut")
            << "x-special/gnome-copied-files" << QByteArray("cut\n") << true;
        QTest::newRow("a plain list of files") << "text/uri-list" << QByteArray() << false;
    }
    void PasteReportsTheTransferReadBeforeIt()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, prefix);
        QFETCH(bool, moved);
        const QString source = fHome->CreateFile(QStringLiteral("elsewhere/pasted.txt"), "m");
        auto* mime = new QMimeData();
        // The clipboard data is written by hand in the given format, the prefix followed by the
        // encoded file URL.
        mime->setData(format, prefix + QUrl::fromLocalFile(source).toEncoded());
        QGuiApplication::clipboard()->setMimeData(mime);
        TKivShellList list;
        Open(list, fWork);
        QStringList reports;
        // Each operation the list reports is recorded as "operation:files:destination".
        list.OnOperation = [&](TKivBaseShellListView&, TKivShellOperations pOperation,
                               const QStringList& pFiles, const QString& pDestination) {
            reports << QStringLiteral("%1:%2:%3").arg(pOperation).arg(pFiles.join(u','),
                                                                        pDestination);
        };
        QTest::keyClick(&list.ActiveView(), Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(QFile::exists(QDir(fWork).filePath("pasted.txt")));
        // Waits for the menu work to finish before checking whether the source is still there.
        pf::lnx::WaitForMenuWork();
        QCOMPARE(QFile::exists(source), !moved);
        // A cut is pasted once: the clipboard lets the files go.
        const QMimeData* now = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(now && now->hasFormat(format), !moved);
        // Exactly one report: Move or Copy together with Paste and Add, with the source as the
        // file and the work folder as the destination.
        QCOMPARE(reports, QStringList{QStringLiteral("%1:%2:%3")
                                          .arg((moved ? sop::Move : sop::Copy) | sop::Paste |
                                               sop::Add)
                                          .arg(source, fWork)});
    }
};

} // namespace kiv

// QTEST_MAIN supplies main; the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(kiv::KivShellListCommandsTest)
#include "KivShellListCommandsTest.moc"
