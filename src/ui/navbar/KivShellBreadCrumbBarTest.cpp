/*
 * Exercises the shell breadcrumb bar on a real temporary folder tree under the Linux platform, and
 * over the in-memory platform for the typed-path list and error dialogs. init builds w/a/b, w/a:b,
 * "w/with blank ", w/a/f.txt and x under a test home. cleanup lets pending work finish before it
 * destroys the bar, then tears down the platform, the environment and the folder. The helpers find
 * caption and button centres after a fresh layout, send pointer moves straight to a widget, and
 * type and apply text until the asynchronous apply ends. A fake drop-down records what it was
 * asked to list, so that key and hover navigation can be checked without a popup.
 */
#include "ui/navbar/KivShellBreadCrumbBar.h"

#include "HeldPool.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/images/KivImageList.h"
#include "core/link/KivShellLink.h"
#include "core/platform/IPlatform.h"
#include "core/threading/KivThreading.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/navbar/BreadCrumbComboBox.h"
#include "ui/navbar/BreadCrumbEditor.h"
#include "ui/navbar/BreadCrumbTestSettle.h"
#include "ui/navbar/KivGlyphButton.h"
#include "ui/navbar/KivShellBreadCrumbBarRefreshButton.h"
#include "ui/navbar/KivShellBreadCrumbPopupMenu.h"
#include "ui/navbar/KivShellHistoryPane.h"
#include "ui/navbar/KivShellSearchEdit.h"
#include "ui/views/KivShellList.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <utility>

using namespace kiv;

namespace {

using Z = TBreadCrumbZoneState;

// A drop-down that shows nothing: it writes down what it was asked to list.
class TFakeDropDown final : public IBreadCrumbDropDown
{
public:
    void Popup(const QPoint&, const IItemIdListPtr& pFolder,
               const std::vector<IItemIdListPtr>& pOverflow) override
    {
        // Each opening is appended, so tests can count the openings and see which folder each one
        // was for; Overflow keeps only the last call's list.
        Folders.push_back(pFolder);
        Overflow = pOverflow;
        fVisible = true;
    }
    void Close() override { fVisible = false; }
    bool IsVisible() const override { return fVisible; }
    void SetFileSystemOnly(bool pOnly) override { FileSystemOnly = pOnly; }
    void SetShowHidden(bool pShow) override { ShowHidden = pShow; }
    // What the real one does when the folder turns out empty.
    void CloseEmpty()
    {
        fVisible = false;
        // true reports an empty folder; the bar then takes the crumb's button away, as
        // AClosedEmptyDropDownLeavesNoButtonDown checks.
        OnClosed(true);
    }

    std::vector<IItemIdListPtr> Folders;
    std::vector<IItemIdListPtr> Overflow;
    bool FileSystemOnly = false;
    bool ShowHidden = false;

private:
    bool fVisible = false;
};

QStringList Captions(const TKivShellBreadCrumbBar& pBar)
{
    QStringList captions;
    // Listed in item order; when the bar is rooted at the Desktop, the first caption is empty.
    for (int i = 0; i < pBar.Items().Count(); ++i)
        captions << pBar.Items()[i].Caption();
    return captions;
}

using test::PathOf;
using test::Settle;

} // namespace

class ShellBreadCrumbBarTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TestDir> fDir;
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<TKivShellBreadCrumbBar> fBar;

    IItemIdListPtr List(const QString& pRelative) const
    {
        // The path is joined under the test folder and need not exist, so the "missing" case can
        // use it too.
        return TKivItemIdList::Create(fDir->Join(pRelative));
    }
    void ShowBar(int pWidth)
    {
        // Each call replaces any earlier bar.
        fBar = std::make_unique<TKivShellBreadCrumbBar>();
        // A fixed font keeps caption widths, and with them the collapse tests, apart from the
        // system font.
        fBar->setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        // The height comes from sizeHint, which matches the editor's height.
        fBar->resize(pWidth, fBar->sizeHint().height());
        fBar->show();
        QVERIFY(QTest::qWaitForWindowExposed(fBar.get()));
    }
    // The in-memory platform in place of the Linux one, with /home/u (and what pFill adds), and
    // a bar there.
    pf::mem::TMemoryPlatform&
    UseMemoryPlatform(const std::function<void(pf::mem::TMemoryPlatform&)>& pFill)
    {
        // The previous scoped platform is released before the memory one is installed.
        fPlatform.reset();
        auto* memory = new pf::mem::TMemoryPlatform();
        memory->Root().AddFolder(QStringLiteral("home")).AddFolder(QStringLiteral("u"));
        if (pFill)
            pFill(*memory);
        // The scoped platform takes ownership; the returned reference stays valid for as long as
        // fPlatform lives.
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(memory));
        // Special folders are looked up again, so that places such as Home resolve inside the
        // memory tree.
        TSpecialFolders::Reset();
        ShowBar(800);
        // /home/u is the folder that the error test expects the bar to remain in.
        fBar->Select(TKivItemIdList::Create(QStringLiteral("/home/u")));
        return *memory;
    }
    // Types pText into the editor and applies it; waits until the bar is done with it.
    void TypeAndApply(const QString& pText)
    {
        fBar->BeginEdit();
        QVERIFY(fBar->EditMode());
        fBar->Editor()->SetText(pText);
        fBar->EndEdit(true);
        // Parsing runs on a worker, so the check waits until the bar reports the apply as done.
        QTRY_VERIFY(!fBar->ApplyPending());
        // Settle lets follow-up work, such as the subfolder probe of the new last crumb, land
        // before the caller checks anything.
        Settle();
    }
    // The pointer moving over the bar without a button held, as the window system delivers it
    // (QTest's move goes through the cursor, and so to whichever window lies there).
    void Hover(const QPoint& pPos) const { MovePointer(fBar.get(), pPos, Qt::NoButton); }
    static void MovePointer(QWidget* pWidget, const QPoint& pPos, Qt::MouseButtons pHeld)
    {
        // The event is built and sent directly, so it reaches pWidget wherever the cursor really
        // is. pHeld supplies the held buttons, such as the left button for the splitter drag.
        QMouseEvent move(QEvent::MouseMove, pPos, pWidget->mapToGlobal(pPos), Qt::NoButton, pHeld,
                         Qt::NoModifier);
        QApplication::sendEvent(pWidget, &move);
    }
    QPoint CaptionCenter(int pIndex) const
    {
        // Laying out first makes the bounds match the current width and crumbs.
        fBar->LayoutItems();
        const TBreadCrumbItem& item = fBar->Items()[pIndex];
        // The caption takes the left CaptionWidth pixels of the bounds, so its middle is half that
        // from the left edge.
        return {item.BoundsRect().left() + item.CaptionWidth() / 2, item.BoundsRect().center().y()};
    }
    QPoint ButtonCenter(int pIndex) const
    {
        fBar->LayoutItems();
        const TBreadCrumbItem& item = fBar->Items()[pIndex];
        // The button starts where the caption ends, so its middle is CaptionWidth plus half of
        // ButtonWidth.
        return {item.BoundsRect().left() + item.CaptionWidth() + item.ButtonWidth() / 2,
                item.BoundsRect().center().y()};
    }

private slots:
    void init()
    {
        fDir = std::make_unique<test::TestDir>();
        QVERIFY(fDir->IsValid());
        fEnv = std::make_unique<test::TScopedEnvironment>();
        // The test folder serves as home, so "~" and the Home crumb resolve to fDir->Path(), as
        // TypedHomeStartsTheRowBelowTheDesktop checks.
        test::UseTestDesktopHome(*fEnv, *fDir);
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        // Resolved again after the home and platform change.
        TSpecialFolders::Reset();
        fDir->CreateFolder(QStringLiteral("w/a/b"));
        // A colon in a name, which must not be taken as a scheme or drive.
        fDir->CreateFolder(QStringLiteral("w/a:b"));
        // A trailing blank that belongs to the name.
        fDir->CreateFolder(QStringLiteral("w/with blank "));
        fDir->CreateFile(QStringLiteral("w/a/f.txt"));
        fDir->CreateFolder(QStringLiteral("x"));
    }
    void cleanup()
    {
        // Only a live bar has work left; settling first lets its worker answers arrive before it
        // is destroyed.
        if (fBar)
            Settle();
        fBar.reset();
        // The teardown runs in the reverse order of init.
        TSpecialFolders::Reset();
        fPlatform.reset();
        fEnv.reset();
        fDir.reset();
    }

    // ---- crumbs ----

    void CrumbsAreTheFoldersAncestors_data()
    {
        // In the out-of-the-root row, x lies outside w/a, so the bar stays at w/a and shows only
        // "a".
        QTest::addColumn<QString>("root");     // relative to the test folder; empty: the Desktop
        QTest::addColumn<QString>("folder");   // where the bar is sent
        QTest::addColumn<QString>("current");  // where it shows then
        QTest::addColumn<QStringList>("tail"); // the last captions
        QTest::newRow("root is current") << "w"
                                         << "w"
                                         << "w" << QStringList{"w"};
        QTest::newRow("a path") << ""
                                << "w/a/b"
                                << "w/a/b" << QStringList{"w", "a", "b"};
        QTest::newRow("out of the root") << "w/a"
                                         << "x"
                                         << "w/a" << QStringList{"a"};
        // A file is shown as the folder that holds it.
        QTest::newRow("a file") << ""
                                << "w/a/f.txt"
                                << "w/a" << QStringList{"w", "a"};
        QTest::newRow("a name with a colon") << "w"
                                             << "w/a:b"
                                             << "w/a:b" << QStringList{"w", "a:b"};
    }
    void CrumbsAreTheFoldersAncestors()
    {
        QFETCH(QString, root);
        QFETCH(QString, folder);
        QFETCH(QString, current);
        QFETCH(QStringList, tail);
        ShowBar(2000);
        // An empty root keeps the bar's default root, the Desktop.
        if (!root.isEmpty())
            fBar->SetRootedAtItemIdList(List(root));
        fBar->Select(List(folder));
        QCOMPARE(PathOf(fBar->AbsoluteItemIdList()), fDir->Join(current));
        const QStringList captions = Captions(*fBar);
        // Only the tail is compared, because the ancestors above the test folder depend on where
        // it was made.
        QCOMPARE(captions.mid(captions.size() - tail.size()), tail);
        if (root.isEmpty()) {
            // The Desktop is a caption-less button; then the lists' parents down to the folder.
            QCOMPARE(captions.first(), QString());
            IItemIdListPtr list = fBar->AbsoluteItemIdList();
            // Walks back from the last crumb to crumb 1 beside the list's parents; crumb 0 is the
            // Desktop, so the list must end at depth 0.
            for (int i = fBar->Items().Count() - 1; i > 0; --i, list = list->GetParent())
                QCOMPARE(fBar->Item(i).AbsoluteItemIdList()->Path(), list->Path());
            QCOMPARE(list->Depth(), 0);
        } else {
            // The number of slashes gives the depth. Rooted at w and showing w/a/b, that is 2 - 0
            // + 1 = 3 crumbs; rooted at w/a and left at w/a, it is 1.
            QCOMPARE(captions.size(), current.count(u'/') - root.count(u'/') + 1);
        }
    }

    void TheRootMustBeAFolder()
    {
        ShowBar(2000);
        fBar->Select(List(QStringLiteral("w/a")));
        // A file cannot be a root.
        QVERIFY_THROWS_EXCEPTION(EWayfoldError,
                                 fBar->SetRootedAtItemIdList(List(QStringLiteral("w/a/f.txt"))));
        // Nor can a list that names nothing.
        QVERIFY_THROWS_EXCEPTION(EWayfoldError,
                                 fBar->SetRootedAtItemIdList(List(QStringLiteral("missing"))));
        // A root the current folder lies outside of takes the bar there.
        fBar->SetRootedAtItemIdList(List(QStringLiteral("x")));
        // After the rejected calls, the valid root x lies outside w/a, so the bar moves to x.
        QCOMPARE(PathOf(fBar->AbsoluteItemIdList()), fDir->Join(QStringLiteral("x")));
        QCOMPARE(Captions(*fBar), QStringList{"x"});
        // Rooted at the Desktop again, a special folder by its number.
        fBar->SetRootedAt(TKivShellFolder::SF_DESKTOP);
        fBar->SetSpecialFolder(TKivShellFolder::SF_DRIVES);
        QCOMPARE(fBar->SpecialFolder(), TKivShellFolder::SF_DRIVES);
        // The Desktop root shows as the empty caption, followed by This PC.
        QCOMPARE(Captions(*fBar), (QStringList{"", "This PC"}));
    }

    void TypedHomeStartsTheRowBelowTheDesktop()
    {
        ShowBar(2000);
        fBar->Select(List(QStringLiteral("w")));
        // Home is the test folder, so ~/x names fDir/x; the row is Desktop › Home › x rather than
        // the file-system chain.
        TypeAndApply(QStringLiteral("~/x"));
        QCOMPARE(Captions(*fBar), (QStringList{"", "Home", "x"}));
        QCOMPARE(PathOf(fBar->AbsoluteItemIdList()), fDir->Join(QStringLiteral("x")));
        // The Home crumb's list is the test home itself.
        QCOMPARE(fBar->Item(1).AbsoluteItemIdList()->Path(), fDir->Path());
    }

    void UndecodableBytesShowAsReplacementCharacters()
    {
        // The name is built from raw bytes, because the folder must hold a byte that is not valid
        // UTF-8.
        const QByteArray bytes =
            QFile::encodeName(fDir->Join(QStringLiteral("w"))) + "/bad\xffname";
        // mkdir is given the bytes exactly as they are.
        QCOMPARE(::mkdir(bytes.constData(), 0700), 0);
        ShowBar(2000);
        // A byte that is no UTF-8 stands in paths as the surrogate U+DC00 + byte.
        fBar->Select(List(QStringLiteral("w/bad") + QChar(0xDCFF) + QStringLiteral("name")));
        Settle();
        // The displayed caption replaces the undecodable byte with U+FFFD, while the list keeps
        // the surrogate form used to select it.
        QCOMPARE(fBar->Items().Last()->Caption(), QStringLiteral(u"bad\uFFFDname"));
        // The folder is removed by the same bytes.
        QCOMPARE(::rmdir(bytes.constData()), 0);
    }

    void TheLastCrumbHasAButtonOnlyWithSubfolders()
    {
        ShowBar(2000);
        fBar->Select(List(QStringLiteral("w/a")));
        Settle();
        // w/a holds the subfolder b, so its crumb gets a button.
        QVERIFY(fBar->Items().Last()->HasButton());
        // The folder's icon, found on the same worker, stands left of the crumbs.
        QVERIFY(fBar->GlyphIndex() >= 0);
        fBar->LayoutItems();
        // The crumbs start to the right of the folder icon's width.
        QVERIFY(fBar->Items()[0].BoundsRect().left() >
                fBar->Images()->GetImage(fBar->GlyphIndex()).width());
        fBar->Select(List(QStringLiteral("w/a/b")));
        Settle();
        // b has no subfolders, so its crumb has no button.
        QVERIFY(!fBar->Items().Last()->HasButton());
    }

    // A path 60 levels deep whose last name is 255 bytes long, in a bar 500 pixels wide.
    void LeadingCrumbsCollapseAndTheLastTwoShrink()
    {
        QString relative = QStringLiteral("deep");
        // deep plus 58 levels plus the long name make 60 levels.
        for (int i = 0; i < 58; ++i)
            relative += QStringLiteral("/level%1").arg(i);
        relative += u'/' + QString(255, u'n');
        fDir->CreateFolder(relative);
        ShowBar(500);
        fBar->Select(List(relative));
        Settle();
        fBar->LayoutItems();
        const int count = fBar->Items().Count();
        const int overflow = fBar->OverflowCount();
        QVERIFY(overflow > 0);
        // Every crumb except the last two is in the overflow.
        QCOMPARE(overflow, count - 2);
        for (int i = 0; i < overflow - 1; ++i)
            QCOMPARE(fBar->Items()[i].State(), TBreadCrumbItemState::isHidden);
        // The last overflowed crumb becomes the chevron that stands for the hidden ones.
        QCOMPARE(fBar->Items()[overflow - 1].State(), TBreadCrumbItemState::isOverflow);
        for (int i = count - 2; i < count; ++i) {
            const TBreadCrumbItem& item = fBar->Items()[i];
            QCOMPARE(item.State(), TBreadCrumbItemState::isNormal);
            // The last two crumbs are shrunk, but never below 40 pixels of caption.
            QVERIFY(item.CaptionWidth() >= 40);
        }
        QVERIFY(fBar->Items().Last()->CaptionTrimmed());
        // The trimmed last crumb still ends left of the combo button.
        QVERIFY(fBar->Items().Last()->BoundsRect().right() < fBar->ComboRect().left());
        // The tool tip of a trimmed caption is the whole name.
        QVERIFY(QTest::qWaitForWindowExposed(fBar.get()));
        QCOMPARE(fBar->ToolTipAt(fBar->Items().Last()->BoundsRect().center()), QString(255, u'n'));

        // Wide enough, every crumb shows in full again.
        fBar->resize(12000, fBar->height());
        // At 12000 pixels, the layout recomputes with no overflow and no trimming.
        fBar->LayoutItems();
        QCOMPARE(fBar->OverflowCount(), 0);
        QVERIFY(!fBar->Items().Last()->CaptionTrimmed());
        QCOMPARE(fBar->Items()[0].State(), TBreadCrumbItemState::isNormal);
    }

    void ACaptionClickGoesThereAndTheLinkFollows()
    {
        ShowBar(2000);
        TKivShellLink link;
        fBar->SetShellLink(&link);
        fBar->Select(List(QStringLiteral("w/a/b")));
        Settle();
        QCOMPARE(PathOf(link.CurrentFolderItemIdList()), fDir->Join(QStringLiteral("w/a/b")));
        // For w/a/b the last three crumbs are w, a and b, so w is the third from the end.
        const int w = fBar->Items().Count() - 3;
        QCOMPARE(fBar->Items()[w].Caption(), QStringLiteral("w"));
        QTest::mouseClick(fBar.get(), Qt::LeftButton, {}, CaptionCenter(w));
        // The check is retried until the click's navigation has reached the bar.
        QTRY_COMPARE(PathOf(fBar->AbsoluteItemIdList()), fDir->Join(QStringLiteral("w")));
        QCOMPARE(PathOf(link.CurrentFolderItemIdList()), fDir->Join(QStringLiteral("w")));
        QVERIFY(!fBar->EditMode());
        QVERIFY(!fBar->ButtonDown());
        // The link is a local that dies before the member bar, so the bar must be detached from it
        // first.
        fBar->SetShellLink(nullptr);
    }

    void TheLinkTakesTheBarAlongAndEndsEditing()
    {
        ShowBar(2000);
        TKivShellLink link;
        fBar->SetShellLink(&link);
        fBar->Select(List(QStringLiteral("w")));
        fBar->BeginEdit();
        // A change of the link's path takes the bar along and ends edit mode.
        link.PathChanged(nullptr, List(QStringLiteral("w/a/b")));
        QVERIFY(!fBar->EditMode());
        QCOMPARE(Captions(*fBar).mid(Captions(*fBar).size() - 3), (QStringList{"w", "a", "b"}));
        fBar->SetShellLink(nullptr);
        // Clearing the link unregisters the bar, leaving the link with no controls.
        QVERIFY(link.ShellControls().empty());
    }

    void AFolderChosenInTheDropDownIsGoneTo()
    {
        ShowBar(2000);
        fBar->Select(List(QStringLiteral("w")));
        Settle();
        auto dropDown = std::make_unique<TFakeDropDown>();
        TFakeDropDown* fake = dropDown.get();
        // The bar owns the drop-down; the raw pointer stays valid for as long as the bar does.
        fBar->SetDropDown(std::move(dropDown));
        QString clicked;
        fBar->OnMenuItemClick = [&](TKivShellBreadCrumbBar&, TBreadCrumbItem* pItem) {
            clicked = pItem ? pItem->Caption() : QStringLiteral("<none>");
        };
        // At w, the last crumb is w itself.
        const int w = fBar->Items().Count() - 1;
        QTest::mouseClick(fBar.get(), Qt::LeftButton, {}, ButtonCenter(w));
        QCOMPARE(fake->Folders.size(), size_t(1));
        QCOMPARE(fBar->DropDownItem(), &fBar->Items()[w]);
        // Closing before the item click mirrors the real menu, which closes before it reports a
        // choice.
        fake->Close();
        fake->OnItemClicked(List(QStringLiteral("w/a")));
        // The handler receives the crumb whose drop-down was open, not the folder chosen in it.
        QCOMPARE(clicked, QStringLiteral("w"));
        QVERIFY(!fBar->ButtonDown());
        // The chosen folder w/a is gone to.
        QCOMPARE(PathOf(fBar->AbsoluteItemIdList()), fDir->Join(QStringLiteral("w/a")));
    }

    void ThePointerLeavingPutsEveryCrumbBack()
    {
        ShowBar(2000);
        fBar->Select(List(QStringLiteral("w/a")));
        Settle();
        const int a = fBar->Items().Count() - 1;
        Hover(CaptionCenter(a));
        // Hovering a caption makes it hot and selects its crumb.
        QCOMPARE(fBar->Items()[a].CaptionState(), Z::zsHot);
        QCOMPARE(fBar->SelectedIndex(), a);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(fBar.get(), &leave);
        QCOMPARE(fBar->Items()[a].CaptionState(), Z::zsNormal);
        // Leave puts the hot state and the selection back.
        QCOMPARE(fBar->SelectedIndex(), -1);
    }

    void EditingEndsWhenTheFocusGoesElsewhere()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new TKivShellBreadCrumbBar(&window);
        auto* elsewhere = new QLineEdit(&window);
        layout->addWidget(bar);
        layout->addWidget(elsewhere);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar->Select(List(QStringLiteral("w")));
        bar->BeginEdit();
        QVERIFY(bar->EditMode());
        elsewhere->setFocus(Qt::TabFocusReason);
        // Losing focus ends editing without applying, so the folder stays at w.
        QTRY_VERIFY(!bar->EditMode());
        QCOMPARE(PathOf(bar->AbsoluteItemIdList()), fDir->Join(QStringLiteral("w")));
        Settle();
    }

    void AClickOnEmptySpaceStartsEditingWithThePath()
    {
        ShowBar(2000);
        fBar->Select(List(QStringLiteral("w/a")));
        // x = 1500 lies right of the crumbs in a 2000-pixel bar, on empty space.
        QTest::mouseClick(fBar.get(), Qt::LeftButton, {}, QPoint(1500, fBar->height() / 2));
        QVERIFY(fBar->EditMode());
        // The editor opens with the folder's full path.
        QCOMPARE(fBar->Editor()->Text(), fDir->Join(QStringLiteral("w/a")));
        QTest::keyClick(fBar->Editor()->Control(), Qt::Key_Escape);
        QTRY_VERIFY(!fBar->EditMode());
        QCOMPARE(PathOf(fBar->AbsoluteItemIdList()), fDir->Join(QStringLiteral("w/a")));
    }

    void PaintingTakesThePalettesColours_data()
    {
        QTest::addColumn<TBreadCrumbStyle>("style");
        QTest::newRow("classic") << TBreadCrumbStyle::bsClassic;
        QTest::newRow("themed") << TBreadCrumbStyle::bsWindowsThemed;
        QTest::newRow("breadcrumb themed") << TBreadCrumbStyle::bsBreadCrumbThemed;
    }
    void PaintingTakesThePalettesColours()
    {
        QFETCH(TBreadCrumbStyle, style);
        ShowBar(600);
        fBar->SetStyle(style);
        QPalette palette = fBar->palette();
        // Distinct colours, so that the pixel checks can tell them apart.
        palette.setColor(QPalette::Base, QColor(10, 200, 30));
        palette.setColor(QPalette::Text, QColor(200, 10, 30));
        fBar->setPalette(palette);
        fBar->Select(List(QStringLiteral("w/a")));
        Settle();
        // Hot and pressed zones on the way, so that every zone state is drawn.
        Hover(CaptionCenter(fBar->Items().Count() - 1));
        // The grab paints the bar in the chosen style with the hot caption.
        const QImage image = fBar->grab().toImage();
        const int y = fBar->height() / 2;
        const QRect last = fBar->Items().Last()->BoundsRect();
        // The empty strip is the base colour; the captions are drawn in the text colour.
        QCOMPARE(image.pixelColor(last.right() + 20, y), QColor(10, 200, 30));
        // The captions are antialiased, so a single pixel of exactly the text colour within the
        // crumb before the last is enough.
        bool text = false;
        const QRect caption = fBar->Items()[fBar->Items().Count() - 2].BoundsRect();
        for (int x = caption.left(); x < caption.right() && !text; ++x)
            for (int row = caption.top(); row < caption.bottom() && !text; ++row)
                text = image.pixelColor(x, row) == QColor(200, 10, 30);
        QVERIFY(text);
    }

    void TheSearchBoxSitsAtTheRightEnd()
    {
        ShowBar(800);
        TKivShellLink link;
        fBar->SetShellLink(&link);
        // The search box is made by SetVisiblePanes.
        fBar->SetVisiblePanes({TKivShellBreadCrumbBarPane::bpSearchEdit});
        fBar->Select(List(QStringLiteral("w/a")));
        Settle();
        TKivShellSearchEdit* search = fBar->SearchEdit();
        QVERIFY(search && search->isVisible());
        // The box ends at the bar's last pixel column.
        QCOMPARE(search->geometry().right(), fBar->width() - 1);
        QCOMPARE(search->GetShellLink(), &link);
        fBar->LayoutItems();
        // Both the combo button and the crumbs end left of the box.
        QVERIFY(fBar->ComboRect().right() < search->x());
        QVERIFY(fBar->Items().Last()->BoundsRect().right() < search->x());
        // The handle beside it gives the box the room the pointer takes from the crumbs.
        const int width = search->width();
        // The splitter handle lies just left of the box.
        auto* handle = fBar->childAt(search->x() - 5, fBar->height() / 2);
        QVERIFY(handle);
        // Pressing at x 5 and dragging to x -45 moves the handle 50 pixels left, so the box grows
        // by 50.
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 5));
        MovePointer(handle, QPoint(-45, 5), Qt::LeftButton);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-45, 5));
        QCOMPARE(search->width(), width + 50);
        // The editor covers the crumbs only.
        fBar->BeginEdit();
        // The editor ends left of the box.
        QVERIFY(fBar->Editor()->Control()->geometry().right() < search->x());
        fBar->EndEdit(false);
        // An empty set frees the search box.
        fBar->SetVisiblePanes({});
        QVERIFY(!fBar->SearchEdit());
        fBar->SetShellLink(nullptr);
    }

    void ThePanesStandAtTheEndsOnTheBarsLink()
    {
        ShowBar(800);
        TKivShellLink link;
        fBar->SetShellLink(&link);
        int refreshClicks = 0;
        // The handler takes the refresh button's click.
        fBar->SetOnRefreshClick([&](TKivShellBreadCrumbBarRefreshButton&) { ++refreshClicks; });
        fBar->SetVisiblePanes({TKivShellBreadCrumbBarPane::bpHistory,
                               TKivShellBreadCrumbBarPane::bpRefreshButton,
                               TKivShellBreadCrumbBarPane::bpSearchEdit});
        TKivShellHistoryPane* pane = fBar->HistoryPane();
        QVERIFY(pane && pane->isVisible());
        QCOMPARE(pane->GetShellLink(), &link);
        // The history pane stands at the left end, full height.
        QCOMPARE(pane->geometry(), QRect(0, 0, pane->width(), fBar->height()));
        fBar->Select(List(QStringLiteral("w")));
        // Two selections give the back button a place to return to.
        fBar->Select(List(QStringLiteral("w/a")));
        Settle();
        // The crumbs, the folder's icon and the editor all start right of the buttons.
        fBar->LayoutItems();
        // The first visible crumb is the chevron at OverflowCount - 1; without overflow that gives
        // -1, so max puts it at 0.
        const int shown = std::max(0, fBar->OverflowCount() - 1);
        QVERIFY(fBar->Items()[shown].BoundsRect().left() > pane->geometry().right());
        // The refresh button, square, between the crumbs and the search box.
        TKivShellBreadCrumbBarRefreshButton* refresh = fBar->RefreshButton();
        QVERIFY(refresh && refresh->isVisible());
        QCOMPARE(refresh->GetShellLink(), &link);
        // The refresh button is square, as high as the bar.
        QCOMPARE(refresh->size(), QSize(fBar->height(), fBar->height()));
        QVERIFY(refresh->geometry().right() < fBar->SearchEdit()->x());
        QVERIFY(fBar->ComboRect().right() < refresh->x());
        QVERIFY(fBar->Items().Last()->BoundsRect().right() < refresh->x());
        QTest::mouseClick(&refresh->Button(), Qt::LeftButton);
        // The bar's handler ran once for the click.
        QCOMPARE(refreshClicks, 1);
        fBar->BeginEdit();
        const QRect editor = fBar->Editor()->Control()->geometry();
        // The editor lies between the history pane and the refresh button.
        QVERIFY(editor.left() > pane->geometry().right() && editor.right() < refresh->x());
        fBar->EndEdit(false);
        // Its buttons move the bar through the link.
        QVERIFY(pane->BackwardButton().isEnabled());
        // Back and Forward go through the link, and the bar follows w/a → w → w/a.
        QTest::mouseClick(&pane->BackwardButton(), Qt::LeftButton);
        QCOMPARE(PathOf(fBar->AbsoluteItemIdList()), fDir->Join(QStringLiteral("w")));
        QTest::mouseClick(&pane->ForwardButton(), Qt::LeftButton);
        QCOMPARE(PathOf(fBar->AbsoluteItemIdList()), fDir->Join(QStringLiteral("w/a")));
        Settle();
        fBar->SetVisiblePanes({});
        QVERIFY(!fBar->HistoryPane() && !fBar->RefreshButton());
        fBar->LayoutItems();
        // With no panes, the client area starts at the left edge again.
        QCOMPARE(fBar->ClientArea().left(), 0);
        fBar->SetShellLink(nullptr);
    }

    // The base control alone: a text path split at backslashes.
    void APlainPathSplitsAtBackslashes()
    {
        TCustomBreadCrumbControl strip;
        int changes = 0;
        strip.OnPathChanged = [&](TCustomBreadCrumbControl&) { ++changes; };
        strip.SetPath(QStringLiteral("one\\two\\three"));
        // An empty root crumb plus one crumb per part gives four items.
        QCOMPARE(strip.Items().Count(), 4);
        QCOMPARE(strip.Items()[0].Caption(), QString());
        QCOMPARE(strip.Items()[3].Caption(), QStringLiteral("three"));
        QCOMPARE(strip.Path(), QStringLiteral("one\\two\\three"));
        // Setting the same path again raises no second change.
        strip.SetPath(QStringLiteral("one\\two\\three"));
        QCOMPARE(changes, 1);
        // Each crumb's parent is the crumb before it; the root has none.
        QVERIFY(strip.Items()[2].Parent() == &strip.Items()[1]);
        QVERIFY(!strip.Items()[0].Parent());
    }

    // ---- typed text ----

    void TypedTextIsGoneTo_data()
    {
        // Relative text is resolved against the current folder w.
        QTest::addColumn<QString>("typed"); // "<dir>" stands for the test folder
        QTest::addColumn<QString>("current");
        QTest::newRow("a folder") << "<dir>/w/a/b"
                                  << "w/a/b";
        // An empty current means the test folder itself, which is home.
        QTest::newRow("home") << "~"
                              << "";
        QTest::newRow("below home") << "~/x"
                                    << "x";
        QTest::newRow("relative") << "a/b"
                                  << "w/a/b";
        // ".." from w leads to the test folder.
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("dot") << "./a"
                             << "w/a";
        // The surrounding double quotes are stripped.
        QTest::newRow("quoted") << "\"<dir>/w/a\""
                                << "w/a";
        QTest::newRow("file URL") << "file://<dir>/w/a/b"
                                  << "w/a/b";
        QTest::newRow("a colon in the name") << "a:b"
                                             << "w/a:b";
        // The trailing blank stays part of the name, while in the next row the blanks around a
        // name are trimmed.
        QTest::newRow("blank belongs to the name") << "with blank "
                                                   << "w/with blank ";
        QTest::newRow("blanks around") << "  a  "
                                       << "w/a";
        // A typed file selects its folder.
        QTest::newRow("a file selects its folder") << "a/f.txt"
                                                   << "w/a";
    }
    void TypedTextIsGoneTo()
    {
        QFETCH(QString, typed);
        QFETCH(QString, current);
        ShowBar(2000);
        // Off, so the typed file is taken to its folder instead of being opened.
        fBar->SetOpenFilesExternally(false);
        fBar->Select(List(QStringLiteral("w")));
        // replace edits typed in place, and the result is what gets typed.
        TypeAndApply(typed.replace(QStringLiteral("<dir>"), fDir->Path()));
        QVERIFY(!fBar->EditMode());
        QCOMPARE(PathOf(fBar->AbsoluteItemIdList()),
                 current.isEmpty() ? fDir->Path() : fDir->Join(current));
    }

    void TheComboButtonOpensTheTypedPaths()
    {
        UseMemoryPlatform([](pf::mem::TMemoryPlatform& pMemory) {
            pMemory.Root().AddFolder(QStringLiteral("srv"));
            // The editor reads its typed-path list from this key, under the current user.
            const QString key = QString::fromLatin1(TBreadCrumbComboBox::kTypedPathsKey);
            const auto user = pf::RegistryRoot::CurrentUser;
            pMemory.MemoryRegistry().SetValue(user, key, "url1", QStringLiteral("/srv"));
            // An empty value, which the list leaves out.
            pMemory.MemoryRegistry().SetValue(user, key, "url2", QString());
        });
        // The combo button starts editing and drops the list down.
        QTest::mouseClick(fBar.get(), Qt::LeftButton, {}, fBar->ComboRect().center());
        QVERIFY(fBar->EditMode());
        auto* editor = static_cast<TBreadCrumbComboBox*>(fBar->Editor()->Control());
        // The list is read asynchronously.
        QTRY_VERIFY(!editor->IsReading());
        // Only /srv is listed; the empty value was skipped.
        QCOMPARE(editor->count(), 1);
        QCOMPARE(editor->itemText(0), QStringLiteral("/srv"));
        QTRY_VERIFY(editor->view()->isVisible());
        QVERIFY(fBar->EditMode());
        editor->hidePopup();
    }

    void ReadOnlyNeitherEditsNorHasAComboButton()
    {
        ShowBar(2000);
        fBar->Select(List(QStringLiteral("w")));
        fBar->SetReadOnly(true);
        // Read-only has no combo button area.
        QVERIFY(fBar->ComboRect().isNull());
        // A click on empty space that would begin editing does nothing.
        QTest::mouseClick(fBar.get(), Qt::LeftButton, {}, QPoint(1500, fBar->height() / 2));
        QVERIFY(!fBar->EditMode());
    }

    void EscapeAbandonsAPendingApply()
    {
        ShowBar(2000);
        // The held pool runs queued tasks only on RunAll, so the apply stays pending.
        auto pool = std::make_shared<test::THeldPool>();
        fBar->SetThreadPool(pool);
        fBar->Select(List(QStringLiteral("w")));
        fBar->BeginEdit();
        fBar->Editor()->SetText(QStringLiteral("a"));
        QTest::keyClick(fBar->Editor()->Control(), Qt::Key_Return);
        // Return started the apply; editing lasts until its answer comes.
        QTRY_VERIFY(fBar->ApplyPending());
        QVERIFY(fBar->EditMode());
        // Escape ends editing and abandons the pending apply.
        QTest::keyClick(fBar->Editor()->Control(), Qt::Key_Escape);
        QTRY_VERIFY(!fBar->EditMode());
        QVERIFY(!fBar->ApplyPending());
        // The held parse now runs and delivers its answer.
        pool->RunAll();
        QCoreApplication::processEvents();
        // Two event-loop passes let any posted answer arrive; it is ignored, so the bar stays at
        // w.
        QCoreApplication::processEvents();
        QCOMPARE(PathOf(fBar->AbsoluteItemIdList()), fDir->Join(QStringLiteral("w")));
        // The bar returns to its default pool before the held one goes.
        fBar->SetThreadPool(nullptr);
    }

    // ---- keys and the drop-down ----

    void ArrowsMoveTheFocusAndWrap()
    {
        ShowBar(2000);
        fBar->Select(List(QStringLiteral("w/a")));
        Settle();
        fBar->LayoutItems();
        const int last = fBar->Items().Count() - 1;
        // Focus selects crumb 0.
        fBar->SetFocus();
        QCOMPARE(fBar->SelectedIndex(), 0);
        QVERIFY(fBar->Items()[0].Focused());
        QTest::keyClick(fBar.get(), Qt::Key_Left);
        // Left from the first crumb wraps to the last.
        QCOMPARE(fBar->SelectedIndex(), last);
        QVERIFY(fBar->Items()[last].Focused());
        QVERIFY(!fBar->Items()[0].Focused());
        QTest::keyClick(fBar.get(), Qt::Key_Right);
        // Right from the last wraps to the first.
        QCOMPARE(fBar->SelectedIndex(), 0);
        QTest::keyClick(fBar.get(), Qt::Key_Right);
        QCOMPARE(fBar->SelectedIndex(), 1);
        QTest::keyClick(fBar.get(), Qt::Key_Left);
        QTest::keyClick(fBar.get(), Qt::Key_Left);
        QCOMPARE(fBar->SelectedIndex(), last);
    }

    void ArrowsWrapToTheChevronWhenCollapsed()
    {
        QString relative = QStringLiteral("deep");
        for (int i = 0; i < 20; ++i)
            relative += QStringLiteral("/level%1").arg(i);
        fDir->CreateFolder(relative);
        // 21 levels in 400 pixels are enough to collapse.
        ShowBar(400);
        fBar->Select(List(relative));
        Settle();
        fBar->LayoutItems();
        const int chevron = fBar->OverflowCount() - 1;
        QVERIFY(chevron > 0);
        fBar->SetFocus();
        // Focus goes to the chevron, not to a hidden crumb.
        QCOMPARE(fBar->SelectedIndex(), chevron);
        QTest::keyClick(fBar.get(), Qt::Key_Left);
        QCOMPARE(fBar->SelectedIndex(), fBar->Items().Count() - 1);
        QTest::keyClick(fBar.get(), Qt::Key_Right);
        QCOMPARE(fBar->SelectedIndex(), chevron);
        // Down opens the chevron's drop-down: the root, the collapsed crumbs root first.
        auto dropDown = std::make_unique<TFakeDropDown>();
        TFakeDropDown* fake = dropDown.get();
        fBar->SetDropDown(std::move(dropDown));
        // Down opens the chevron's drop-down on the root.
        QTest::keyClick(fBar.get(), Qt::Key_Down);
        QCOMPARE(fake->Folders.size(), size_t(1));
        QCOMPARE(fake->Folders[0]->Depth(), 0);
        // Each overflowed crumb is listed, root first.
        QCOMPARE(fake->Overflow.size(), size_t(fBar->OverflowCount()));
        QCOMPARE(fake->Overflow[0]->Depth(), 0);
        QVERIFY(fBar->ButtonDown());
        // With a drop-down open, Right moves it to the next crumb.
        QTest::keyClick(fBar.get(), Qt::Key_Right);
        // The second opening is for the crumb just right of the chevron.
        QCOMPARE(fake->Folders.size(), size_t(2));
        QCOMPARE(fake->Folders[1]->Path(), fBar->Item(chevron + 1).AbsoluteItemIdList()->Path());
    }

    // The crumbs named by where they stand: "first", "before last", "last"; "none".
    void KeysMoveTheDropDownAndDropTheTypedPaths_data()
    {
        QTest::addColumn<QString>("open");     // whose drop-down is open before the key
        QTest::addColumn<int>("key");          // pressed in the drop-down, or on the bar
        QTest::addColumn<QString>("expected"); // whose drop-down is open after it, or editing
        // Sideways keys move the open drop-down one crumb, wrapping at both ends.
        QTest::newRow("left") << "last" << int(Qt::Key_Left) << "before last";
        QTest::newRow("right") << "before last" << int(Qt::Key_Right) << "last";
        QTest::newRow("right wraps to the first") << "last" << int(Qt::Key_Right) << "first";
        QTest::newRow("left wraps to the last") << "first" << int(Qt::Key_Left) << "last";
        // F4 with nothing open starts editing and drops down the typed-path list.
        QTest::newRow("F4") << "none" << int(Qt::Key_F4) << "editing, the list down";
    }
    void KeysMoveTheDropDownAndDropTheTypedPaths()
    {
        QFETCH(QString, open);
        QFETCH(int, key);
        QFETCH(QString, expected);
        ShowBar(2000);
        fBar->Select(List(QStringLiteral("w/a")));
        // The custom list gives the dropped editor list an entry.
        fBar->SetCustomDropDownList({fDir->Join(QStringLiteral("x"))}, true);
        // Set so that the check can see the setting reach the drop-down.
        fBar->SetShowHidden(true);
        Settle();
        auto dropDown = std::make_unique<TFakeDropDown>();
        TFakeDropDown* fake = dropDown.get();
        fBar->SetDropDown(std::move(dropDown));
        const int last = fBar->Items().Count() - 1;
        // The names of the crumbs map to indexes; key() maps an index back, or to "another".
        const QHash<QString, int> indexes{{"first", 0}, {"before last", last - 1}, {"last", last}};
        if (open == QLatin1String("none")) {
            fBar->SetFocus();
            QTest::keyClick(fBar.get(), Qt::Key(key));
        } else {
            QTest::mouseClick(fBar.get(), Qt::LeftButton, {}, ButtonCenter(indexes[open]));
            QVERIFY(fake->IsVisible());
            // The drop-down lists as the bar is set.
            QVERIFY(fake->ShowHidden);
            QVERIFY(!fake->FileSystemOnly);
            // The drop-down has the keys; sideways ones it hands to the bar.
            fake->OnSideKey(key);
        }
        // The state stays at this value if neither editing nor an open drop-down is found.
        QString state = QStringLiteral("nothing open");
        if (fBar->EditMode()) {
            auto* editor = static_cast<TBreadCrumbComboBox*>(fBar->Editor()->Control());
            QTRY_VERIFY(editor->view()->isVisible());
            state = QStringLiteral("editing, the list down");
            editor->hidePopup();
        } else if (fBar->ButtonDown() && fBar->DropDownItem() && fake->IsVisible()) {
            state = indexes.key(fBar->DropDownItem()->Index(), QStringLiteral("another"));
            // The crumb the drop-down moved to has its button down.
            QCOMPARE(fBar->DropDownItem()->ButtonState(), Z::zsDown);
            QCOMPARE(fake->Folders.back()->Path(),
                     fBar->Item(fBar->DropDownItem()->Index()).AbsoluteItemIdList()->Path());
            if (open != QLatin1String("none"))
                QCOMPARE(fBar->Items()[indexes[open]].ButtonState(), Z::zsNormal);
        }
        QCOMPARE(state, expected);
    }

    // The system font unless the application sets one; the drop-down lists in the bar's.
    void TheDropDownListsInTheBarsFont()
    {
        const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        TKivShellBreadCrumbBar bar;
        QVERIFY(bar.UseSystemFont());
        // A new bar takes the system's general font.
        QCOMPARE(bar.font(), system);
        auto* dropDown = new TKivShellBreadCrumbPopupMenu(&bar);
        bar.SetDropDown(std::unique_ptr<IBreadCrumbDropDown>(dropDown));
        QFont own(QStringLiteral("DejaVu Serif"));
        own.setPixelSize(17);
        bar.setFont(own);
        // Setting a font turns UseSystemFont off and passes the font to the drop-down and its
        // list.
        QVERIFY(!bar.UseSystemFont());
        QCOMPARE(dropDown->font(), own);
        QCOMPARE(dropDown->ShellList().font(), own);
        // Turning it back on restores the system font in both.
        bar.SetUseSystemFont(true);
        QCOMPARE(bar.font(), system);
        QCOMPARE(dropDown->font(), system);
    }

    void AClosedEmptyDropDownLeavesNoButtonDown()
    {
        ShowBar(2000);
        fBar->Select(List(QStringLiteral("w/a")));
        Settle();
        fBar->LayoutItems();
        auto dropDown = std::make_unique<TFakeDropDown>();
        TFakeDropDown* fake = dropDown.get();
        fBar->SetDropDown(std::move(dropDown));
        const int a = fBar->Items().Count() - 1;
        // Crumb a - 1 is w, and its button opens the drop-down.
        QTest::mouseClick(fBar.get(), Qt::LeftButton, {}, ButtonCenter(a - 1));
        QCOMPARE(fake->Folders.size(), size_t(1));
        QVERIFY(fBar->ButtonDown());
        QVERIFY(!fBar->EditMode());
        // While it is open, hovering another crumb's button (or caption) moves it there.
        Hover(CaptionCenter(a));
        // Hovering while it is open moves the drop-down to crumb a, w/a.
        QCOMPARE(fake->Folders.size(), size_t(2));
        QCOMPARE(fake->Folders[1]->Path(), fDir->Join(QStringLiteral("w/a")));
        QCOMPARE(fBar->Items()[a].ButtonState(), Z::zsDown);
        QCOMPARE(fBar->Items()[a - 1].ButtonState(), Z::zsNormal);
        fake->CloseEmpty();
        QVERIFY(!fBar->ButtonDown());
        // The empty close takes away crumb a's button and leaves no button down.
        QVERIFY(!fBar->Items()[a].HasButton());
        // Merely hovering another crumb's button opens nothing now.
        Hover(ButtonCenter(a - 1));
        // With nothing open, hovering only makes the button hot.
        QCOMPARE(fBar->Items()[a - 1].ButtonState(), Z::zsHot);
        QCOMPARE(fake->Folders.size(), size_t(2));
    }

    void WithoutADropDownAButtonDoesNothing()
    {
        ShowBar(2000);
        fBar->Select(List(QStringLiteral("w/a")));
        Settle();
        fBar->LayoutItems();
        // Without a drop-down, a button click leaves no button down, starts no editing and goes
        // nowhere.
        QTest::mouseClick(fBar.get(), Qt::LeftButton, {}, ButtonCenter(1));
        QVERIFY(!fBar->ButtonDown());
        QVERIFY(!fBar->EditMode());
        QCOMPARE(PathOf(fBar->AbsoluteItemIdList()), fDir->Join(QStringLiteral("w/a")));
    }

    // ---- the file system changing ----

    void TheBarFollowsFoldersOfItsRow_data()
    {
        QTest::addColumn<QString>("change"); // what happens to w/a after the watch is up
        QTest::addColumn<QString>("current");
        // When nothing but a subfolder is added, the bar stays at w/a/b/c.
        QTest::newRow("a new subfolder only") << ""
                                              << "w/a/b/c";
        // Renaming w/a to A2 renames the crumb's folder, so the current path becomes w/A2/b/c.
        QTest::newRow("an ancestor renamed") << "rename"
                                             << "w/A2/b/c";
        // Deleting w/a leaves w as the nearest ancestor that remains.
        QTest::newRow("an ancestor deleted") << "delete"
                                             << "w";
    }
    void TheBarFollowsFoldersOfItsRow()
    {
        QFETCH(QString, change);
        QFETCH(QString, current);
        // c starts without subfolders, so its crumb has no button at first.
        fDir->CreateFolder(QStringLiteral("w/a/b/c"));
        ShowBar(2000);
        fBar->Select(List(QStringLiteral("w/a/b/c")));
        Settle();
        QVERIFY(!fBar->Items().Last()->HasButton());
        // Watches are set up in the background: new subfolders until one gives the last crumb
        // its button show that they are.
        for (int attempt = 0; attempt < 50 && !fBar->Items().Last()->HasButton(); ++attempt) {
            // One new subfolder per try, waiting 100 ms each, for up to 50 tries, until the watch
            // reports one.
            fDir->CreateFolder(QStringLiteral("w/a/b/c/new%1").arg(attempt));
            if (QTest::qWaitFor([&] { return fBar->Items().Last()->HasButton(); }, 100))
                break;
        }
        QVERIFY(fBar->Items().Last()->HasButton());
        if (change == QLatin1String("rename"))
            QVERIFY(QDir().rename(fDir->Join(QStringLiteral("w/a")),
                                  fDir->Join(QStringLiteral("w/A2"))));
        if (change == QLatin1String("delete"))
            QVERIFY(QDir(fDir->Join(QStringLiteral("w/a"))).removeRecursively());
        // The change reaches the bar asynchronously, so the check is retried.
        QTRY_COMPARE(PathOf(fBar->AbsoluteItemIdList()), fDir->Join(current));
        const QStringList captions = Captions(*fBar);
        // The last caption is the last segment of the path.
        QCOMPARE(captions.last(), current.section(u'/', -1));
    }

    // ---- errors, over the in-memory platform ----

    void TextThatNamesNothingKeepsEditing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("saved search") << "search-ms:query=x";
        // Single quotes and trailing blanks around the same text.
        QTest::newRow("quoted saved search") << "'search-ms:query=x'  ";
        QTest::newRow("missing folder") << "/nowhere/at all";
    }
    void TextThatNamesNothingKeepsEditing()
    {
        QFETCH(QString, typed);
        pf::mem::TMemoryPlatform& memory = UseMemoryPlatform({});
        // With the setting on, the error shows as a dialog, which the memory platform records.
        fBar->SetShowErrorMessages(true);
        TypeAndApply(typed);
        // Editing continues with the text exactly as it was typed.
        QVERIFY(fBar->EditMode());
        QCOMPARE(fBar->Editor()->Text(), typed);
        const auto shown = memory.MemoryDialogs().Shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].Title, QStringLiteral("Address bar"));
        // The message is the error's text, then ": " and the typed text.
        QCOMPARE(shown[0].Text, EWayfoldError(3).Message() + QStringLiteral(": ") + typed);
        // The folder stays where UseMemoryPlatform put it.
        QCOMPARE(PathOf(fBar->AbsoluteItemIdList()), QStringLiteral("/home/u"));
        // Escape ends editing without going anywhere.
        fBar->EndEdit(false);
        QVERIFY(!fBar->EditMode());
    }
};

QTEST_MAIN(ShellBreadCrumbBarTest)
#include "KivShellBreadCrumbBarTest.moc"
