/*
 * Tests the breadcrumb drop-down over real temporary folders, with HOME and the Linux platform
 * pointed at a private directory. init builds a fresh directory, environment, platform, shell
 * link, a recording control on that link and the menu, and routes OnClosed and OnItemClicked into
 * vectors the slots inspect. cleanup takes these down in the reverse order, waiting for the worker
 * pool to drain before the platform goes. The helpers make zero-padded folders, open the drop-down
 * and read the rows of both lists. Each slot checks one behaviour: listing and bolding, overflow
 * order, height caps, background listing, empty folders, outside clicks and key moves.
 */
#include "ui/navbar/KivShellBreadCrumbPopupMenu.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "core/views/KivShellListModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/navbar/NavBarTestLink.h"
#include "ui/views/KivListInnerViews.h"
#include "ui/views/KivShellList.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <QtTest>

#include <memory>

using namespace kiv;

// The drop-down over real temporary folders, offscreen.
class ShellBreadCrumbPopupMenuTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TestDir> fDir;
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<TKivShellLink> fLink;
    std::unique_ptr<test::TRecordingControl> fRecorder;
    std::unique_ptr<TKivShellBreadCrumbPopupMenu> fMenu;
    // One entry per OnClosed call, in order: true when the drop-down closed because the folder had
    // no subfolders.
    std::vector<bool> fClosed;
    // Each folder reported through OnItemClicked, in order.
    std::vector<IItemIdListPtr> fClicked;

    IItemIdListPtr Folder(const QString& pRelative)
    {
        return TKivItemIdList::Create(fDir->CreateFolder(pRelative));
    }
    // Folders pCount "<pPrefix>NN" in pRelative.
    IItemIdListPtr FolderWith(const QString& pRelative, int pCount, const QString& pPrefix)
    {
        // Names are padded to two digits, so with pCount 4 and prefix "s" they are s00 to s03 and
        // sort as their numbers do, up to 100.
        for (int i = 0; i < pCount; ++i)
            fDir->CreateFolder(pRelative +
                               QStringLiteral("/%1%2").arg(pPrefix).arg(i, 2, 10, QChar(u'0')));
        return Folder(pRelative);
    }
    void Open(const IItemIdListPtr& pFolder, const std::vector<IItemIdListPtr>& pOverflow = {})
    {
        // A fixed global corner (10, 10); only the on-screen test opens elsewhere.
        fMenu->Popup(QPoint(10, 10), pFolder, pOverflow);
    }
    QStringList Names() const
    {
        QStringList names;
        const TKivShellListModel& model = fMenu->ShellList().Model();
        // Reads the list's model rather than its view, so the names are the rows listed so far.
        for (int row = 0; row < model.Count(); ++row)
            names << model.CaptionOf(model.Item(row));
        return names;
    }
    QStringList OverflowNames() const
    {
        QStringList names;
        const QAbstractItemModel& model = *fMenu->OverflowList().model();
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.index(row, 0).data().toString();
        return names;
    }
    // The report view takes the keys and holds the current row of the subfolder list.
    QAbstractItemView& Subfolders() const { return fMenu->ShellList().ReportView(); }
    int CurrentRow(QAbstractItemView& pView) const
    {
        // -1 when the view has no current index, so the tests can see that a crossing left a list.
        return pView.currentIndex().isValid() ? pView.currentIndex().row() : -1;
    }

private slots:
    void init()
    {
        fDir = std::make_unique<test::TestDir>();
        fEnv = std::make_unique<test::TScopedEnvironment>();
        // HOME points into the temporary directory before the platform is created.
        fEnv->Set("HOME", fDir->Path().toUtf8());
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        fLink = std::make_unique<TKivShellLink>();
        fRecorder = std::make_unique<test::TRecordingControl>();
        // A second control on the same link.
        fRecorder->SetShellLink(fLink.get());
        fMenu = std::make_unique<TKivShellBreadCrumbPopupMenu>();
        fMenu->SetShellLink(fLink.get());
        fClosed.clear();
        fClicked.clear();
        // Fresh callbacks each test, writing into the vectors cleared just above.
        fMenu->OnClosed = [this](bool pWasEmpty) { fClosed.push_back(pWasEmpty); };
        fMenu->OnItemClicked = [this](const IItemIdListPtr& pList) { fClicked.push_back(pList); };
    }
    void cleanup()
    {
        // The menu and the recorder go before the link, so they unregister from a link that still
        // exists.
        fMenu.reset();
        fRecorder.reset();
        fLink.reset();
        // Icon work of the rows may still be running on a worker: it asks the platform.
        QTRY_VERIFY_WITH_TIMEOUT(TWorkerThreadPool::Instance()->WorkItemsCount() == 0, 20000);
        fPlatform.reset();
        fEnv.reset();
        fDir.reset();
    }

    // Subfolders only; the one on the link's path bold; a pick goes to the link.
    void ListsTheSubfoldersWithThePathRowBold()
    {
        const IItemIdListPtr top = FolderWith(QStringLiteral("top"), 4, QStringLiteral("s"));
        fDir->CreateFile(QStringLiteral("top/file.txt"), "x");
        // The link's path runs through top/s02, so the third subfolder row is the one on the
        // current path.
        fLink->PathChanged(nullptr, Folder(QStringLiteral("top/s02/deep")));
        Open(top);
        QVERIFY(fMenu->IsVisible());
        QTRY_COMPARE(Names(), (QStringList{"s00", "s01", "s02", "s03"}));
        QVERIFY(fMenu->OverflowList().isHidden());
        const TKivShellListModel& model = fMenu->ShellList().Model();
        // QTRY because the row turns bold only once the listing is done; style 1 is bold and 0
        // plain.
        QTRY_COMPARE(model.index(2, 0).data(TKivShellListModel::TextStyleRole).toUInt(), 1u);
        QCOMPARE(model.index(1, 0).data(TKivShellListModel::TextStyleRole).toUInt(), 0u);

        Subfolders().setCurrentIndex(Subfolders().model()->index(3, 0));
        // Return on the fourth row chooses top/s03: the window hides, the click is reported, the
        // link moves and no OnClosed follows.
        QTest::keyClick(&Subfolders(), Qt::Key_Return);
        QVERIFY(!fMenu->IsVisible());
        QCOMPARE(fClicked.size(), std::size_t(1));
        QCOMPARE(fClicked.front()->Path(), fDir->Join(QStringLiteral("top/s03")));
        QCOMPARE(fLink->CurrentFolderItemIdList()->Path(), fDir->Join(QStringLiteral("top/s03")));
        QVERIFY(fClosed.empty());
    }

    void OverflowRowsRunFromTheNearestCrumbToTheRoot()
    {
        // Each folder that is opened gets one subfolder, so the drop-down is not closed as empty.
        const IItemIdListPtr root = FolderWith(QStringLiteral("r"), 1, QStringLiteral("x"));
        const IItemIdListPtr a = Folder(QStringLiteral("r/a"));
        const IItemIdListPtr b = FolderWith(QStringLiteral("r/a/b"), 1, QStringLiteral("y"));
        Open(root, {root});
        QCOMPARE(OverflowNames(), QStringList{"r"});
        QVERIFY(!fMenu->OverflowList().isHidden());
        fMenu->Close();
        Open(b, {root, a, b});
        // Overflow given as root, a, b is shown from the nearest crumb: b, a, r.
        QCOMPARE(OverflowNames(), (QStringList{"b", "a", "r"}));
        // An explicit Close reports nothing.
        QVERIFY(fClosed.empty());
    }

    // Both lists stop growing at DropDownCount rows and scroll beyond.
    void ManyRowsScrollWithinDropDownCount()
    {
        fMenu->SetDropDownCount(1);
        // 1 is raised to the minimum of 2 rows.
        QCOMPARE(fMenu->DropDownCount(), 2);
        fMenu->SetDropDownCount(5);
        // 30 subfolders and 12 overflow rows both exceed the 5-row cap.
        const IItemIdListPtr many = FolderWith(QStringLiteral("many"), 30, QStringLiteral("m"));
        std::vector<IItemIdListPtr> overflow;
        for (int i = 0; i < 12; ++i)
            overflow.push_back(Folder(QStringLiteral("many/m%1").arg(i, 2, 10, QChar(u'0'))));
        Open(many, overflow);
        QTRY_COMPARE(fMenu->ItemCount(), 30);
        QVERIFY(QTest::qWaitForWindowExposed(fMenu.get()));

        QTreeView& overflowList = fMenu->OverflowList();
        // Five rows plus a few pixels of frame at most; a scroll range above 0 means rows lie
        // beyond.
        QVERIFY(overflowList.height() <= 5 * overflowList.sizeHintForRow(0) + 4);
        QVERIFY(overflowList.verticalScrollBar()->maximum() > 0);
        const int rowHeight =
            fMenu->ShellList().ReportView().verticalHeader()->defaultSectionSize();
        // The subfolder list is exactly five default rows plus 4 pixels.
        QCOMPARE(fMenu->ShellList().height(), 5 * rowHeight + 4);
        QVERIFY(Subfolders().verticalScrollBar()->maximum() > 0);
    }

    // A listing handed to a worker at once: the drop-down is up before any row, saying it is
    // working, and stays on the screen however near its edge it opens.
    void OpensBeforeTheListingEndsAndStaysOnScreen()
    {
        const IItemIdListPtr top = FolderWith(QStringLiteral("slow"), 3, QStringLiteral("w"));
        // A budget of zero hands the whole listing to a worker.
        fMenu->ShellList().Wayfold().SetListingBudget(std::chrono::milliseconds(0));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Opened five pixels inside the bottom-right corner; the window must be moved to stay
        // within the screen.
        fMenu->Popup(screen.bottomRight() - QPoint(5, 5), top, {});
        QVERIFY(fMenu->IsVisible());
        QCOMPARE(fMenu->ItemCount(), 0);
        // With no rows yet, the list shows its working text.
        QCOMPARE(fMenu->ShellList().EmptyText(), QStringLiteral("Working on it..."));
        QTRY_COMPARE(fMenu->ItemCount(), 3);
        QVERIFY(fMenu->IsVisible());
        QVERIFY(screen.contains(fMenu->geometry()));
    }

    void AFolderWithoutSubfoldersClosesIt_data()
    {
        QTest::addColumn<bool>("inBackground");
        QTest::newRow("listed at once") << false;
        QTest::newRow("listed in the background") << true;
    }
    void AFolderWithoutSubfoldersClosesIt()
    {
        QFETCH(bool, inBackground);
        if (inBackground)
            fMenu->ShellList().Wayfold().SetListingBudget(std::chrono::milliseconds(0));
        // "files" holds a file but no folder.
        fDir->CreateFile(QStringLiteral("files/only.txt"), "x");
        Open(Folder(QStringLiteral("files")));
        QTRY_VERIFY(!fMenu->IsVisible());
        QCOMPARE(fClosed, std::vector<bool>{true});

        // A folder removed since its crumb was made has nothing either.
        const IItemIdListPtr gone = Folder(QStringLiteral("gone"));
        // The folder is removed after its id list was made.
        QVERIFY(QDir(fDir->Join(QStringLiteral("gone"))).removeRecursively());
        Open(gone);
        QTRY_VERIFY(!fMenu->IsVisible());
        QCOMPARE(fClosed, (std::vector<bool>{true, true}));
    }

    // A click outside closes the drop-down as any pop-up, and the bar hears of it.
    void AClickOutsideClosesIt()
    {
        QWidget bar;
        bar.resize(400, 30);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        fMenu->setParent(&bar, fMenu->windowFlags());
        Open(FolderWith(QStringLiteral("out"), 2, QStringLiteral("o")));
        QVERIFY(QTest::qWaitForWindowExposed(fMenu.get()));
        // (-50, -50) lies outside the menu, above and left of it.
        QTest::mouseClick(fMenu.get(), Qt::LeftButton, {}, QPoint(-50, -50));
        QTRY_VERIFY(!fMenu->IsVisible());
        QCOMPARE(fClosed, std::vector<bool>{false});
        // Detached again: the local bar deletes its children when it goes out of scope, and fMenu
        // already owns the menu.
        fMenu->setParent(nullptr, fMenu->windowFlags());
    }

    void UpAndDownCrossBetweenTheLists()
    {
        const IItemIdListPtr root = FolderWith(QStringLiteral("c"), 3, QStringLiteral("k"));
        const IItemIdListPtr mid = FolderWith(QStringLiteral("c/k00"), 1, QStringLiteral("z"));
        // Overflow root and mid is shown as k00, c, so row 1, the last row, is c.
        Open(mid, {root, mid});
        QTRY_COMPARE(fMenu->ItemCount(), 1);
        QTreeView& overflow = fMenu->OverflowList();
        overflow.setCurrentIndex(overflow.model()->index(1, 0));
        // Down on the overflow's last row moves to the first subfolder and clears the overflow's
        // current row.
        QTest::keyClick(&overflow, Qt::Key_Down);
        QCOMPARE(CurrentRow(Subfolders()), 0);
        QCOMPARE(CurrentRow(overflow), -1);
        // Up on the first subfolder goes back to the overflow's last row.
        QTest::keyClick(&Subfolders(), Qt::Key_Up);
        QCOMPARE(CurrentRow(overflow), 1);
        QCOMPARE(CurrentRow(Subfolders()), -1);
        fMenu->Close();

        // Without an overflow list the subfolders wrap round.
        Open(root);
        QTRY_COMPARE(fMenu->ItemCount(), 3);
        Subfolders().setCurrentIndex(Subfolders().model()->index(0, 0));
        // With no overflow rows, Up on row 0 wraps to row 2 and Down on row 2 back to 0.
        QTest::keyClick(&Subfolders(), Qt::Key_Up);
        QCOMPARE(CurrentRow(Subfolders()), 2);
        QTest::keyClick(&Subfolders(), Qt::Key_Down);
        QCOMPARE(CurrentRow(Subfolders()), 0);

        // Sideways with a row selected stays here; with none it goes to the bar.
        std::vector<int> sideKeys;
        fMenu->OnSideKey = [&](int pKey) { sideKeys.push_back(pKey); };
        QTest::keyClick(&Subfolders(), Qt::Key_Right);
        QVERIFY(sideKeys.empty());
        // With no row selected, the sideways key goes to OnSideKey.
        Subfolders().selectionModel()->clear();
        QTest::keyClick(&Subfolders(), Qt::Key_Left);
        QCOMPARE(sideKeys, std::vector<int>{Qt::Key_Left});

        QTest::keyClick(&Subfolders(), Qt::Key_Escape);
        QVERIFY(!fMenu->IsVisible());
        // Only the Escape is recorded, since the earlier Close reported nothing.
        QCOMPARE(fClosed, std::vector<bool>{false});
    }
};

QTEST_MAIN(ShellBreadCrumbPopupMenuTest)
#include "KivShellBreadCrumbPopupMenuTest.moc"
