/*
 * Tests the folder tree's rename, new-folder, delete and paste commands against real folders on
 * the Linux platform. Before each test, init builds a fresh home holding work/a, work/m/inner/deep
 * and work/q, points the desktop environment at it, installs the Linux platform with in-memory
 * dialogs that record messages, and empties the clipboard. After each test, cleanup waits for menu
 * work and the worker pools, delivers posted events, then tears everything down in reverse order
 * of creation. Helpers find children by text, build a tree rooted at a folder, and drive an F2
 * rename through the inline editor.
 */
#include "PoolsIdle.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/base/KivExceptions.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/selection/KivSelectionList.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxMenus.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryDialogs.h"
#include "ui/views/KivShellTree.h"

#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

namespace kiv {

namespace {

// A linked control that records the folders the link shows.
class TFollower final : public IKivShellControl
{
public:
    // Unlinks before the follower goes, so no link is left attached to it.
    ~TFollower() override { SetShellLink(nullptr); }
    void SetShellLink(TKivShellLink* pLink) override { RelinkShellControl(*this, fLink, pLink); }
    TKivShellLink* GetShellLink() const override { return fLink; }
    // Each folder change appends its path, so Paths.back() is the latest folder the link showed.
    void ChangeFolder(const IItemIdListPtr& pFolderList) override { Paths << pFolderList->Path(); }
    void SelectFile(const IItemIdListPtr&, const IItemIdListPtr&) override {}
    void SelectAll() override {}
    void Refresh(TRefreshLevel, const IItemIdListPtr&) override {}
    bool GoUp() override { return false; }

    QStringList Paths;

private:
    TKivShellLink* fLink = nullptr;
};

// Exact, case-sensitive match on the first non-gap child; gaps are skipped so a placeholder never
// matches. Null when none matches.
TKivShellTreeNode* Child(const TKivShellTreeNode& pNode, const QString& pText)
{
    for (const auto& child : pNode.Children())
        if (!child->IsGap() && child->Text() == pText)
            return child.get();
    return nullptr;
}

// Row order with gaps included, so a comparison also checks how the children are sorted.
QStringList Texts(const TKivShellTreeNode& pNode)
{
    QStringList texts;
    for (const auto& child : pNode.Children())
        texts << child->Text();
    return texts;
}

} // namespace

// The tree's commands over the Linux platform, in a home of its own with a trash: each renames,
// makes, deletes or pastes real folders.
class KivShellTreeCommandsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDir> fHome;
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::shared_ptr<pf::mem::TMemoryDialogs> fDialogs;
    // Absolute path of the work folder, set in init; Work joins a relative name onto it.
    QString fWork;

    QString Work(const QString& pName) const { return QDir(fWork).filePath(pName); }

    // Texts of every message the memory dialogs recorded, used to see that an error reached the
    // user.
    QStringList Messages() const
    {
        QStringList texts;
        for (const auto& shown : fDialogs->Shown())
            texts << shown.Text;
        return texts;
    }

    // A tree rooted at pFolder, shown, its root expanded and listed at once.
    static std::unique_ptr<TKivShellTree> TreeAt(const QString& pFolder)
    {
        auto tree = std::make_unique<TKivShellTree>();
        tree->SetListingBudget(TWayfold::kNoListingBudget);
        tree->SetRootedAtFileSystemFolder(pFolder);
        tree->SetShowErrorMessages(true);
        tree->resize(300, 400);
        tree->show();
        // The result is ignored; later steps wait on their own conditions.
        static_cast<void>(QTest::qWaitForWindowExposed(tree.get()));
        // The visible root is the first child of the model's top node.
        TKivShellTreeNode& root = *tree->Model().Top().Child(0);
        tree->Expand(root);
        return tree;
    }

    static TKivShellTreeNode& Root(TKivShellTree& pTree) { return *pTree.Model().Top().Child(0); }

    // F2 on the node, the text typed into the editor, Enter.
    static void RenameByKeys(TKivShellTree& pTree, TKivShellTreeNode& pNode, const QString& pText)
    {
        pTree.Select(&pNode);
        QTest::keyClick(&pTree, Qt::Key_F2);
        QVERIFY(pTree.IsEditing());
        QLineEdit* editor = nullptr;
        // A non-empty preselection shows the editor has been filled with the current name.
        QTRY_VERIFY((editor = pTree.findChild<QLineEdit*>()) != nullptr &&
                    !editor->selectedText().isEmpty());
        // Typing goes to the editor once it has the focus.
        QTRY_VERIFY(editor->hasFocus());
        // Selecting everything makes the typed text replace the whole name, not just the
        // preselected part.
        editor->selectAll();
        QTest::keyClicks(editor, pText);
        // The editor commits on the next turn of the event loop.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!pTree.IsEditing());
    }

private slots:
    void init()
    {
        fHome = std::make_unique<test::TestDir>();
        fEnv = std::make_unique<test::TScopedEnvironment>();
        // The trash used by the delete test then lies under this home.
        test::UseTestDesktopHome(*fEnv, *fHome);
        fWork = fHome->CreateFolder(QStringLiteral("work"));
        for (const char* folder : {"work/a", "work/m/inner/deep", "work/q"})
            fHome->CreateFolder(QString::fromLatin1(folder));
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        fDialogs = std::make_shared<pf::mem::TMemoryDialogs>();
        pf::Platform().SetDialogs(fDialogs);
        // An empty clipboard keeps one test's cut files from pasting in the next.
        QGuiApplication::clipboard()->clear();
    }
    void cleanup()
    {
        // Menu work and pool tasks may still use the platform or dialogs, and posted events may
        // still arrive, so all of them finish before the teardown.
        pf::lnx::WaitForMenuWork();
        QTRY_VERIFY_WITH_TIMEOUT(test::PoolsIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        fDialogs.reset();
        fPlatform.reset();
        fEnv.reset();
        fHome.reset();
    }

    void RenameMovesTheNodeItsChildrenTheListAndTheCheck()
    {
        TKivShellLink link;
        TFollower list;
        list.SetShellLink(&link);
        // The deep folder is checked in the selection list before the tree exists, so the rename
        // must carry the check along.
        link.SelectionList().AddPathToSelection(Work("m/inner/deep"));
        auto tree = TreeAt(fWork);
        tree->SetShellLink(&link);
        TKivShellTreeNode& root = Root(*tree);
        TKivShellTreeNode* m = Child(root, "m");
        QVERIFY(m);
        tree->Expand(*m);
        TKivShellTreeNode* inner = Child(*m, "inner");
        QVERIFY(inner);
        tree->Expand(*inner);
        QVERIFY(Child(*inner, "deep"));
        tree->Select(m);
        // Selecting m drives the link, so the follower records m's path.
        QTRY_VERIFY(!list.Paths.isEmpty() && list.Paths.back() == Work("m"));

        RenameByKeys(*tree, *m, QStringLiteral("z"));
        QVERIFY(QFileInfo(Work("z/inner/deep")).isDir());
        // Sorted again among its siblings, still expanded, its children on the new path.
        QCOMPARE(Texts(root), (QStringList{"a", "q", "z"}));
        QCOMPARE(m->Text(), QStringLiteral("z"));
        QVERIFY(tree->isExpanded(tree->IndexOf(m)));
        QVERIFY(tree->isExpanded(tree->IndexOf(inner)));
        QCOMPARE(inner->AbsoluteItemIdList()->Path(), Work("z/inner"));
        QCOMPARE(Child(*inner, "deep")->AbsoluteItemIdList()->Path(), Work("z/inner/deep"));
        // The list follows; the checked folder moved with it.
        QTRY_COMPARE(list.Paths.back(), Work("z"));
        QVERIFY(!link.SelectionList().CompletePathSelected(Work("z/inner/deep")).isEmpty());
        QCOMPARE(link.SelectionList().Count(), 1);
        QCOMPARE(tree->SelectedFolder(), Work("z"));
        // The expanded child is watched on its new path: a folder made in it appears. The watch
        // is set up on the notifier's thread, and a folder made before it is never reported, so
        // each attempt makes another.
        const auto seen = [&] {
            for (const auto& child : inner->Children())
                if (child->Text().startsWith(QLatin1String("later")))
                    return true;
            return false;
        };
        // Up to 50 attempts, 200 ms apart, about 10 s in all.
        for (int attempt = 0; attempt < 50 && !seen(); ++attempt) {
            QVERIFY(QDir().mkdir(Work(QStringLiteral("z/inner/later%1").arg(attempt))));
            QTest::qWait(200);
        }
        QVERIFY(seen());
        // Unlinks the tree while the link still exists.
        tree->SetShellLink(nullptr);
    }

    void ATakenNameKeepsTheOldTextAndShowsTheError()
    {
        auto tree = TreeAt(fWork);
        TKivShellTreeNode* a = Child(Root(*tree), "a");
        QVERIFY(a);
        // q already exists, so the rename fails and, with error messages on, a message is
        // recorded.
        RenameByKeys(*tree, *a, QStringLiteral("q"));
        QTRY_VERIFY(!Messages().isEmpty());
        QCOMPARE(a->Text(), QStringLiteral("a"));
        QVERIFY(QFileInfo(Work("a")).isDir());
        QCOMPARE(Texts(Root(*tree)), (QStringList{"a", "m", "q"}));
    }

    void AnExpandedRootStaysExpanded()
    {
        // Rooted at m itself, so the rename acts on the root node.
        auto tree = TreeAt(Work("m"));
        TKivShellTreeNode& root = Root(*tree);
        QVERIFY(tree->isExpanded(tree->IndexOf(&root)));
        RenameByKeys(*tree, root, QStringLiteral("m2"));
        QVERIFY(QFileInfo(Work("m2/inner")).isDir());
        QCOMPARE(root.Text(), QStringLiteral("m2"));
        QCOMPARE(root.AbsoluteItemIdList()->Path(), Work("m2"));
        QVERIFY(tree->isExpanded(tree->IndexOf(&root)));
        QTRY_COMPARE(Texts(root), QStringList{"inner"});
        QCOMPARE(root.Child(0)->AbsoluteItemIdList()->Path(), Work("m2/inner"));
    }

    void CreateDirRefusesMissingParents_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // Each row gives a parent path and the exact text the EInvalidArgument must carry.
        QTest::newRow("empty") << QString() << "Parent folder must be specified.";
        QTest::newRow("no such folder") << "/no/such/place"
                                        << "Parent folder of a new folder must be valid.";
    }
    void CreateDirRefusesMissingParents()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        auto tree = TreeAt(fWork);
        try {
            tree->CreateDir(path, QString(), false);
            QFAIL("no exception");
        } catch (const EInvalidArgument& error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }

    void NewFolderEditsTheFolderJustMade()
    {
        // A name that differs only in case is another folder here.
        fHome->CreateFolder(QStringLiteral("work/new folder"));
        auto tree = TreeAt(fWork);
        TKivShellTreeNode& root = Root(*tree);
        tree->Select(&root);
        // The command creates "New folder" beside "new folder"; both nodes must exist, and the new
        // one is selected, current and being edited.
        QVERIFY(tree->InvokeCommandOnSelected(TShellCommand(QStringLiteral("NewFolder"))));
        QVERIFY(QFileInfo(Work("New folder")).isDir());
        TKivShellTreeNode* made = Child(root, "New folder");
        QVERIFY(made);
        QVERIFY(Child(root, "new folder"));
        QCOMPARE(tree->Selected(), made);
        QVERIFY(tree->IsEditing());
        QCOMPARE(tree->currentIndex(), tree->IndexOf(made));
    }

    void NewFolderInTheFirstLevelRebuildsTheRoots()
    {
        TKivShellTree tree;
        tree.SetListingBudget(TWayfold::kNoListingBudget);
        tree.SetRootedAtFileSystemFolder(fWork);
        // With the first level as roots, the folders of work are the top nodes, so a folder made
        // in work must show up among them.
        tree.SetMultipleRoots(TMultipleRoots::mrFirstLevel);
        tree.show();
        tree.CreateDir(fWork, QStringLiteral("fresh"), false);
        QVERIFY(QFileInfo(Work("fresh")).isDir());
        QStringList roots;
        for (const auto& root : tree.Model().Top().Children())
            if (!root->IsGap())
                roots << root->Text();
        // Sorted here because the check is on which roots exist, not their order.
        roots.sort();
        QCOMPARE(roots, (QStringList{"a", "fresh", "m", "q"}));
        QCOMPARE(tree.Selected()->Text(), QStringLiteral("fresh"));
    }

    void DeleteSendsTheFolderToTheTrash_data()
    {
        QTest::addColumn<bool>("automatic");
        // Runs once with automatic refresh and once without.
        QTest::newRow("notifications on") << true;
        QTest::newRow("notifications off") << false;
    }
    void DeleteSendsTheFolderToTheTrash()
    {
        QFETCH(bool, automatic);
        pf::lnx::TMenuHooks hooks;
        // Answers yes to the delete confirmation so no prompt blocks the test.
        hooks.ConfirmDelete = [](const QStringList&, bool) { return true; };
        pf::lnx::SetMenuHooks(hooks);
        auto tree = TreeAt(fWork);
        tree->SetAutomaticRefresh(automatic);
        TKivShellTreeNode& root = Root(*tree);
        TKivShellTreeNode* q = Child(root, "q");
        tree->Select(q);
        QTest::keyClick(tree.get(), Qt::Key_Delete);
        if (!automatic) {
            // Gone at once, before the engine is done; the parent took the selection.
            QVERIFY(!Child(root, "q"));
        }
        // With automatic refresh, the node may leave later; this waits up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(!Child(root, "q"), 10000);
        QCOMPARE(tree->Selected(), &root);
        QTRY_VERIFY(!QFileInfo::exists(Work("q")));
        // The trash is the one under the test home.
        QTRY_VERIFY(QFileInfo(fHome->Join(QStringLiteral(".local/share/Trash/files/q"))).isDir());
        // Clears the hooks so later tests do not inherit the yes answer.
        pf::lnx::SetMenuHooks({});
    }

    void PasteOfCutFilesReportsAMove()
    {
        const QString source = fHome->CreateFile(QStringLiteral("elsewhere/pasted.txt"), "m");
        // The clipboard takes ownership of the mime data.
        auto* mime = new QMimeData();
        // The "cut" line marks the file as cut, so the paste is a move.
        mime->setData(QStringLiteral("x-special/gnome-copied-files"),
                      "cut\n" + QUrl::fromLocalFile(source).toEncoded());
        QGuiApplication::clipboard()->setMimeData(mime);
        auto tree = TreeAt(fWork);
        QStringList reports;
        tree->OnOperation = [&](TKivShellTree&, TKivShellOperations pOperation,
                                const QStringList& pFiles, const QString& pDestination) {
            reports
                << QStringLiteral("%1:%2:%3").arg(pOperation).arg(pFiles.join(u','), pDestination);
        };
        tree->Select(Child(Root(*tree), "a"));
        QTest::keyClick(tree.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(QFile::exists(Work("a/pasted.txt")));
        // Waits for the move to finish before checking that the source is gone.
        pf::lnx::WaitForMenuWork();
        QVERIFY(!QFile::exists(source));
        // One report: the move, paste and add flags, the source path and destination folder a.
        QCOMPARE(reports, QStringList{QStringLiteral("%1:%2:%3")
                                          .arg(sop::Move | sop::Paste | sop::Add)
                                          .arg(source, Work("a"))});
    }
};

} // namespace kiv

QTEST_MAIN(kiv::KivShellTreeCommandsTest)
#include "KivShellTreeCommandsTest.moc"
