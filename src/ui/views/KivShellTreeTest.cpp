/*
 * Qt Test cases for TKivShellTree, each run against the Linux platform inside a fresh temporary
 * directory that serves as home and configuration. init builds that environment and cleanup waits
 * for the worker pools before tearing it down in reverse order. The tests build trees rooted at
 * test folders and let them finish with Settle. They then check root layout, listing order and
 * options, background fills, locating paths, following changes on disk, and driving a
 * TKivShellLink. Watches start asynchronously, so tests that expect change notifications first
 * call WaitUntilWatched.
 */
#include "ui/views/KivShellTree.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/threading/ThreadPool.h"
#include "core/threading/KivThreading.h"
#include "core/idlist/ItemIdListHelper.h"
#include "platform/linux/LinuxPlatform.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace kiv {

// A linked control that records what the link tells it.
class TStubControl final : public IKivShellControl
{
public:
    // Re-linking unregisters from the old link before registering with the new one. The destructor
    // passes null so that the link never keeps a destroyed control.
    void SetShellLink(TKivShellLink* pLink) override
    {
        if (fLink)
            fLink->UnregisterShellControl(this);
        fLink = pLink;
        if (fLink)
            fLink->RegisterShellControl(this);
    }
    TKivShellLink* GetShellLink() const override { return fLink; }
    // Only ChangeFolder is recorded; the other notifications are ignored.
    void ChangeFolder(const IItemIdListPtr& pFolderList) override { Folders.push_back(pFolderList); }
    void SelectFile(const IItemIdListPtr&, const IItemIdListPtr&) override {}
    void SelectAll() override {}
    void Refresh(TRefreshLevel, const IItemIdListPtr&) override {}
    bool GoUp() override { return false; }
    ~TStubControl() override { SetShellLink(nullptr); }

    // Holds the folders in call order. Tests clear it before the action they check.
    std::vector<IItemIdListPtr> Folders;

private:
    TKivShellLink* fLink = nullptr;
};

class KivShellTreeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDir> fDir;
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;

    // init points HOME at this folder.
    QString Home() const { return fDir->Join(QStringLiteral("home")); }

    // Gap rows are skipped, so the result can be compared directly with the list of root names.
    static QStringList Texts(const TKivShellTreeNode& pNode)
    {
        QStringList texts;
        for (const auto& child : pNode.Children())
            if (!child->IsGap())
                texts << child->Text();
        return texts;
    }

    // Returns the first child whose text matches exactly, case included, or null if there is none.
    static TKivShellTreeNode* Child(const TKivShellTreeNode& pNode, const QString& pText)
    {
        for (const auto& child : pNode.Children())
            if (child->Text() == pText)
                return child.get();
        return nullptr;
    }

    // Until the tree's listings and the workers are done, and what they posted has run.
    static bool Settle(TKivShellTree& pTree, int pTimeoutMs = 20000)
    {
        // Polls every 20 ms. Only when the tree is not filling and both pools are idle does it
        // wait once more and check Filling again, since finished work can post a new fill to the
        // event loop. Returns false after pTimeoutMs.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < pTimeoutMs) {
            QTest::qWait(20);
            if (!pTree.Filling() && TWorkerThreadPool::Instance()->WorkItemsCount() == 0 &&
                TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0) {
                QTest::qWait(20);
                if (!pTree.Filling())
                    return true;
            }
        }
        return false;
    }

    // Watches are set up on the notifier's own thread: new folders are made in pFolder until
    // the node shows one; they are removed again. A folder made before its watch is never
    // reported, so each attempt makes another.
    static bool WaitUntilWatched(TKivShellTreeNode& pNode, const QString& pFolder)
    {
        QElapsedTimer timer;
        timer.start();
        // The attempt number also names the probe. For example, if probe0 goes unreported and
        // probe1 shows up on attempt 1, both probe0 and probe1 are removed.
        for (int attempt = 0; timer.elapsed() < 10000; ++attempt) {
            const QString name = QStringLiteral("probe%1").arg(attempt);
            QDir().mkdir(pFolder + u'/' + name);
            QTest::qWait(50);
            for (const auto& child : pNode.Children()) {
                if (child->Text().startsWith(QLatin1String("probe"))) {
                    // Every probe made is removed, including the unreported ones, since they all
                    // exist on disk.
                    for (int i = 0; i <= attempt; ++i)
                        QDir().rmdir(pFolder + QStringLiteral("/probe%1").arg(i));
                    // Succeeds only once the removals have been reported as well, leaving the node
                    // with the children it had before.
                    return QTest::qWaitFor(
                        [&] {
                            for (const auto& left : pNode.Children())
                                if (left->Text().startsWith(QLatin1String("probe")))
                                    return false;
                            return true;
                        },
                        10000);
                }
            }
        }
        return false;
    }

    // A tree rooted at one folder of the test, shown, listed at once.
    std::unique_ptr<TKivShellTree> TreeAt(const QString& pFolder)
    {
        // Without a listing budget, listings are not pushed to the background.
        auto tree = std::make_unique<TKivShellTree>();
        tree->SetListingBudget(TWayfold::kNoListingBudget);
        tree->SetRootedAtFileSystemFolder(pFolder);
        tree->show();
        return tree;
    }

    // In a single-root tree there are no gaps, so the root is row 0 of the top.
    TKivShellTreeNode& Root(TKivShellTree& pTree) { return *pTree.Model().Top().Child(0); }

private slots:
    void init()
    {
        // Each test gets a new directory, environment and platform, so no state carries over
        // between tests.
        fDir = std::make_unique<test::TestDir>();
        fEnv = std::make_unique<test::TScopedEnvironment>();
        fDir->CreateFolder(QStringLiteral("home"));
        // config/tovaline holds registry.ini, which RootsFollowTheSettings writes for each of its
        // rows.
        fDir->CreateFolder(QStringLiteral("config/tovaline"));
        fEnv->Set("HOME", Home().toUtf8());
        fEnv->Set("XDG_CONFIG_HOME", fDir->Join(QStringLiteral("config")).toUtf8());
        fEnv->Set("XDG_DATA_HOME", fDir->Join(QStringLiteral("data")).toUtf8());
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
    }
    void cleanup()
    {
        // Work still running for a tree finds its platform.
        QElapsedTimer timer;
        timer.start();
        // Waits up to 10 s for both pools to drain, then tears down in reverse order of creation,
        // platform first.
        while ((TWorkerThreadPool::Instance()->WorkItemsCount() > 0 ||
                TItemIdListHelperThreadPool::Instance()->WorkItemsCount() > 0) &&
               timer.elapsed() < 10000)
            QTest::qWait(10);
        fPlatform.reset();
        fEnv.reset();
        fDir.reset();
    }

    void RootsFollowTheSettings_data()
    {
        // Each row pairs the settings text written to registry.ini with the expected non-gap root
        // names in order.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("roots");
        const QString trash = QStringLiteral("[HKCU\\SOFTWARE\\Classes\\CLSID\\"
                                             "{645FF040-5081-101B-9F08-00AA002F954E}]\n");
        const QString home = QStringLiteral("[HKCU\\SOFTWARE\\Classes\\CLSID\\"
                                            "{5E6C858F-0E22-4760-9AFE-EA3317B67173}]\n");
        const QString unpin = QStringLiteral("System.IsPinnedToNameSpaceTree=dword:0\n");
        // Empty settings produce the default roots.
        QTest::newRow("defaults") << QString()
                                  << QStringList{"Quick access", "Home", "This PC", "Network",
                                                 "Trash"};
        QTest::newRow("no quick access")
            << QStringLiteral("[HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer]\n"
                              "HubMode=dword:1\n")
            << QStringList{"Home", "This PC", "Network", "Trash"};
        // Each class section is followed by its own unpin value, so both entries are hidden.
        QTest::newRow("home and trash unpinned")
            << home + unpin + trash + unpin << QStringList{"Quick access", "This PC", "Network"};
        // Pinning this entry adds Libraries between This PC and Network, matching AutoRoots' fixed
        // order.
        QTest::newRow("libraries")
            << QStringLiteral("[HKCU\\Software\\Classes\\CLSID\\{031E4825-7B94-4dc3-B131-"
                              "E946B44C8DD5}]\nSystem.IsPinnedToNameSpaceTree=dword:1\n")
            << QStringList{"Quick access", "Home", "This PC", "Libraries", "Network", "Trash"};
        // With all folders shown, only Quick access and Desktop remain.
        QTest::newRow("all folders")
            << QStringLiteral("[HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                              "Advanced]\nNavPaneShowAllFolders=dword:1\n")
            << QStringList{"Quick access", "Desktop"};
    }
    void RootsFollowTheSettings()
    {
        QFETCH(QString, settings);
        QFETCH(QStringList, roots);
        // The settings are written before the tree exists, so CreateRoots reads them.
        fDir->CreateFile(QStringLiteral("config/tovaline/registry.ini"), settings.toUtf8());
        TKivShellTree tree;
        // Keeps AddRoot from expanding, so only the top level is built.
        tree.SetNoFillOnStartup(true);
        tree.show();
        tree.CreateRoots();
        QCOMPARE(Texts(tree.Model().Top()), roots);
        // Gaps stand between the roots and are never selected.
        QCOMPARE(tree.Model().Top().ChildCount(), 2 * roots.size() - 1);
        // Row 1 is the first gap, which must not be selectable.
        QVERIFY(tree.Model().Top().Child(1)->IsGap());
        QVERIFY(!(tree.Model().flags(tree.IndexOf(tree.Model().Top().Child(1))) &
                  Qt::ItemIsSelectable));
    }

    void RootingAtAFileFails()
    {
        const QString file = fDir->CreateFile(QStringLiteral("home/f.txt"), "x");
        TKivShellTree tree;
        try {
            tree.SetRootedAtFileSystemFolder(file);
            // Reaching this line means no exception was thrown.
            QFAIL("no error");
        } catch (const EWayfoldError& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("TKivShellTree cannot be rooted at a file or non existing "
                                    "folder. Path: ") +
                         file);
        }
    }

    void FillsInNaturalOrderWithTheOptions()
    {
        // The expected order sorts a2 before a10 and places B after both. .hid stays out until
        // hidden folders are shown, and a2/inner gives a2 an expand button.
        for (const char* name : {"t/a10", "t/a2", "t/B", "t/.hid", "t/a2/inner"})
            fDir->CreateFolder(QString::fromUtf8(name));
        fDir->CreateFile(QStringLiteral("t/f.txt"), "x");
        // The zip holds archive content, yet the expectations below treat it as a plain file.
        fDir->CreateFile(QStringLiteral("t/z.zip"), QByteArray("PK\x05\x06", 4) +
                                                        QByteArray(18, '\0'));
        auto tree = TreeAt(fDir->Join(QStringLiteral("t")));
        TKivShellTreeNode& root = Root(*tree);
        QVERIFY(Settle(*tree));
        QCOMPARE(Texts(root), (QStringList{"a2", "a10", "B"}));
        QVERIFY(Child(root, "a2")->Has(sit::HasButton));

        // Each option change relists the root; Settle waits for that.
        tree->SetShowHidden(true);
        QVERIFY(Settle(*tree));
        QCOMPARE(Texts(root), (QStringList{".hid", "a2", "a10", "B"}));
        // Hidden folders are drawn dimmed.
        QVERIFY(Child(root, ".hid")->Has(sit::Cut));

        tree->SetShowHidden(false);
        // Hidden folders are turned off again before files are turned on, so .hid is absent from
        // the next expectation.
        tree->SetShowFiles(true);
        QVERIFY(Settle(*tree));
        QCOMPARE(Texts(root), (QStringList{"a2", "a10", "B", "f.txt", "z.zip"}));
        // An archive is a file here: no button, nothing to expand.
        QVERIFY(!Child(root, "z.zip")->IsFolder());
        QVERIFY(!Child(root, "z.zip")->Has(sit::HasButton));
    }

    void CollapsingDuringABackgroundFillLeavesNoStrayNode()
    {
        // The 3000 folders, together with the zero budget set below, keep the listing in the
        // background long enough to collapse it midway.
        for (int i = 0; i < 3000; ++i)
            fDir->CreateFolder(QStringLiteral("big/d%1").arg(i));
        // Background results obey the options like any other: no hidden folder among them.
        fDir->CreateFolder(QStringLiteral("big/.hidden"));
        auto tree = std::make_unique<TKivShellTree>();
        tree->SetListingBudget(TWayfold::kNoListingBudget);
        tree->SetRootedAtFileSystemFolder(fDir->Path());
        tree->show();
        QVERIFY(Settle(*tree));
        TKivShellTreeNode* big = Child(Root(*tree), "big");
        QVERIFY(big);
        // A zero budget sends every listing to the background, so Expand only starts the fill and
        // sets FilledAsync.
        tree->SetListingBudget(std::chrono::milliseconds(0));
        tree->Expand(*big);
        QVERIFY(big->Has(sit::FilledAsync));
        // Collapsing while the fill runs must discard its results: after settling, big has no
        // children but keeps its button.
        tree->Collapse(*big);
        QVERIFY(Settle(*tree));
        QCOMPARE(big->ChildCount(), 0);
        QVERIFY(big->Has(sit::HasButton));
        // Expanded again, it is listed afresh, each folder once.
        tree->Expand(*big);
        QVERIFY(Settle(*tree));
        QCOMPARE(big->ChildCount(), 3000);
        QSet<QString> names;
        for (const auto& child : big->Children())
            names.insert(child->Text());
        QCOMPARE(names.size(), 3000);
        // Natural order: d10 comes after d9, and d2999 is last.
        QCOMPARE(big->Child(0)->Text(), QStringLiteral("d0"));
        QCOMPARE(big->Child(2999)->Text(), QStringLiteral("d2999"));
        // ...and a refresh drops what is gone.
        tree->SetAutomaticRefresh(false);
        QVERIFY(QDir().rmdir(fDir->Join(QStringLiteral("big/d7"))));
        tree->RefreshNode(*big, false, false);
        QVERIFY(Settle(*tree));
        QCOMPARE(big->ChildCount(), 2999);
        QVERIFY(!Child(*big, "d7"));
    }

    void ExpandsLevelByLevelUntilCollapsed()
    {
        // a has a1 (with a11) and a2; b has b1 (with b11).
        for (const char* name : {"r/a/a1/a11", "r/a/a2", "r/b/b1/b11"})
            fDir->CreateFolder(QString::fromUtf8(name));
        auto tree = TreeAt(fDir->Join(QStringLiteral("r")));
        QVERIFY(Settle(*tree));
        TKivShellTreeNode& root = Root(*tree);
        // Every level in the background, one after the other.
        tree->SetListingBudget(std::chrono::milliseconds(0));
        // Expands recursively in the background; b is collapsed straight away, while its levels
        // are still pending.
        tree->Expand(root, true);
        TKivShellTreeNode* b = Child(root, "b");
        tree->Collapse(*b);
        QVERIFY(Settle(*tree));
        TKivShellTreeNode* a1 = Child(*Child(root, "a"), "a1");
        QVERIFY(a1);
        // Branch a went down through a1 and listed a11.
        QVERIFY(tree->isExpanded(tree->IndexOf(a1)));
        QCOMPARE(Texts(*a1), QStringList{"a11"});
        // The collapsed branch went no further.
        QCOMPARE(b->ChildCount(), 0);
        QVERIFY(!b->Has(sit::ExpandRecursive));
        QVERIFY(!tree->isExpanded(tree->IndexOf(b)));
    }

    void LocatesDeepHiddenAndCaseDifferentFolders()
    {
        fDir->CreateFolder(QStringLiteral("home/a/b/c/d/e"));
        fDir->CreateFolder(QStringLiteral("home/.secret/x"));
        fDir->CreateFolder(QStringLiteral("home/A"));
        auto tree = TreeAt(Home());
        QVERIFY(Settle(*tree));
        TKivShellTreeNode& root = Root(*tree);

        // lmSelect adds and expands each missing level down to the target and selects it.
        const IItemIdListPtr deep = TKivItemIdList::Create(Home() + QStringLiteral("/a/b/c/d/e"));
        TKivShellTreeNode* node = tree->GotoFolderIdList(deep, TLocateMode::lmSelect);
        QVERIFY(node);
        QCOMPARE(tree->Selected(), node);
        QCOMPARE(node->AbsoluteItemIdList()->Path(), Home() + QStringLiteral("/a/b/c/d/e"));
        QVERIFY(tree->isExpanded(tree->IndexOf(node->Parent())));
        QCOMPARE(tree->SelectedFolder(), Home() + QStringLiteral("/a/b/c/d/e"));

        // A hidden folder is shown for the navigation all the same.
        const IItemIdListPtr hidden = TKivItemIdList::Create(Home() + QStringLiteral("/.secret/x"));
        node = tree->GotoFolderIdList(hidden, TLocateMode::lmSelect);
        QVERIFY(node);
        QVERIFY(node->Parent()->Has(sit::Sticky));
        QCOMPARE(node->Parent()->Text(), QStringLiteral(".secret"));

        // "a" and "A" are two folders.
        node = tree->GotoFolderIdList(TKivItemIdList::Create(Home() + QStringLiteral("/A")),
                                      TLocateMode::lmSelect);
        QVERIFY(node);
        QCOMPARE(node->Text(), QStringLiteral("A"));
        node = tree->GotoFolderIdList(TKivItemIdList::Create(Home() + QStringLiteral("/a")),
                                      TLocateMode::lmSelect);
        QCOMPARE(node->Text(), QStringLiteral("a"));
        // Navigating to a again reuses the existing node rather than adding a duplicate.
        QCOMPARE(Texts(root).count(QStringLiteral("a")), 1);
    }

    void LocatesDeepBelowFoldersListedInTheBackground()
    {
        QString deep = QStringLiteral("home");
        // Sixteen levels, l0 to l15, each with a -sibling folder next to it.
        for (int level = 0; level < 16; ++level) {
            deep += QStringLiteral("/l%1").arg(level);
            // A sibling on every level, which the listings bring once the way is there.
            fDir->CreateFolder(deep + QStringLiteral("-sibling"));
        }
        fDir->CreateFolder(deep);
        auto tree = TreeAt(Home());
        QVERIFY(Settle(*tree));
        // Every listing goes to the background: the way down is added node by node.
        tree->SetListingBudget(std::chrono::milliseconds(0));
        const QString path = fDir->Join(deep);
        // The node is returned at once even though every listing on the way runs in the
        // background.
        TKivShellTreeNode* node =
            tree->GotoFolderIdList(TKivItemIdList::Create(path), TLocateMode::lmSelect);
        QVERIFY(node);
        QCOMPARE(tree->Selected(), node);
        QCOMPARE(node->AbsoluteItemIdList()->Path(), path);
        QVERIFY(Settle(*tree));
        QCOMPARE(tree->Selected()->AbsoluteItemIdList()->Path(), path);
        // After settling, l14 holds just l15 and its sibling. The loop checks every ancestor from
        // l14 up to l0, stopping before the root, for exactly two children: the background listing
        // merged with the added path without duplicating it.
        QCOMPARE(Texts(*node->Parent()), (QStringList{"l15", "l15-sibling"}));
        for (TKivShellTreeNode* up = node->Parent(); up->Parent() != &tree->Model().Top();
             up = up->Parent())
            QCOMPARE(up->ChildCount(), 2);
    }

    void FollowsChangesOnDisk()
    {
        fDir->CreateFolder(QStringLiteral("home/p/keep/inner"));
        fDir->CreateFolder(QStringLiteral("home/q"));
        fDir->CreateFolder(QStringLiteral("home/w/x/y/z"));
        auto tree = TreeAt(Home());
        QVERIFY(Settle(*tree));
        TKivShellTreeNode& root = Root(*tree);
        // lmFind adds no nodes, and z has not been listed yet, so the lookup fails.
        QVERIFY(!tree->GotoFolderIdList(TKivItemIdList::Create(Home() + QStringLiteral("/w/x/y/z")),
                                        TLocateMode::lmFind));
        // Selecting y and expanding it lists z, which the lmFind lookup below then finds.
        tree->Expand(*tree->GotoFolderIdList(
            TKivItemIdList::Create(Home() + QStringLiteral("/w/x/y")), TLocateMode::lmSelect));
        QVERIFY(Settle(*tree));
        // inner is selected so the rename of keep below can be checked through the selection.
        TKivShellTreeNode* inner = tree->GotoFolderIdList(
            TKivItemIdList::Create(Home() + QStringLiteral("/p/keep/inner")), TLocateMode::lmSelect);
        QVERIFY(inner);
        TKivShellTreeNode* p = Child(root, "p");

        // Watches are set up on the notifier's thread: create until one is seen.
        QVERIFY(WaitUntilWatched(*p, Home() + "/p"));
        QVERIFY(QDir().mkdir(Home() + "/p/new"));
        QTRY_VERIFY_WITH_TIMEOUT(Child(*p, "new") != nullptr, 10000);
        // Four levels below the root.
        TKivShellTreeNode* z = tree->GotoFolderIdList(
            TKivItemIdList::Create(Home() + QStringLiteral("/w/x/y/z")), TLocateMode::lmFind);
        QVERIFY(z);
        tree->Expand(*z);
        QVERIFY(Settle(*tree));
        QVERIFY(WaitUntilWatched(*z, Home() + "/w/x/y/z"));
        QVERIFY(QDir().mkdir(Home() + "/w/x/y/z/four"));
        QTRY_VERIFY_WITH_TIMEOUT(Child(*z, "four") != nullptr, 10000);

        // Renamed in place: the node and the node below take the new path.
        QVERIFY(QDir().rename(Home() + "/p/keep", Home() + "/p/kept"));
        QTRY_VERIFY_WITH_TIMEOUT(Child(*p, "kept") != nullptr, 10000);
        QVERIFY(!Child(*p, "keep"));
        QCOMPARE(tree->Selected()->AbsoluteItemIdList()->Path(), Home() + "/p/kept/inner");
        QCOMPARE(tree->SelectedFolder(), Home() + "/p/kept/inner");

        // Changes during a rename wait for its end, then apply.
        tree->BeginRename();
        QVERIFY(QDir().mkdir(Home() + "/p/during"));
        QTest::qWait(300);
        QVERIFY(!Child(*p, "during"));
        tree->EndRename();
        QTRY_VERIFY_WITH_TIMEOUT(Child(*p, "during") != nullptr, 10000);

        // Moved to another folder: gone here.
        QVERIFY(QDir().rename(Home() + "/p/new", Home() + "/q/new"));
        QTRY_VERIFY_WITH_TIMEOUT(Child(*p, "new") == nullptr, 10000);

        // The selected folder deleted: its parent is selected.
        QVERIFY(QDir(Home() + "/p/kept").removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(Child(*p, "kept") == nullptr, 10000);
        QCOMPARE(tree->Selected(), p);
    }

    void ManyCreationsGiveExactlyTheFoldersOnDisk()
    {
        fDir->CreateFolder(QStringLiteral("home/burst"));
        auto tree = TreeAt(Home());
        QVERIFY(Settle(*tree));
        TKivShellTreeNode* burst = Child(Root(*tree), "burst");
        tree->Expand(*burst);
        QVERIFY(Settle(*tree));
        QVERIFY(WaitUntilWatched(*burst, Home() + "/burst"));
        // 10000 creations in a burst: the tree must end with exactly one node for each folder on
        // disk, none lost and none doubled.
        for (int i = 0; i < 10000; ++i)
            QDir().mkdir(Home() + QStringLiteral("/burst/n%1").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(burst->ChildCount(), 10000, 60000);
        QSet<QString> names;
        for (const auto& child : burst->Children())
            names.insert(child->Text());
        QCOMPARE(names.size(), 10000);
        // In the folder's order once the burst is over.
        QVERIFY(Settle(*tree));
        QTRY_COMPARE_WITH_TIMEOUT(burst->Child(9999)->Text(), QStringLiteral("n9999"), 10000);
        QCOMPARE(burst->Child(0)->Text(), QStringLiteral("n0"));
        QCOMPARE(burst->Child(4711)->Text(), QStringLiteral("n4711"));
    }

    void DrivesAndFollowsTheLink()
    {
        fDir->CreateFolder(QStringLiteral("home/one/two"));
        fDir->CreateFolder(QStringLiteral("home/veto"));
        // The stub registers with the link so that ChangeFolder calls reaching it can be counted.
        TKivShellLink link;
        TStubControl stub;
        stub.SetShellLink(&link);
        auto tree = std::make_unique<TKivShellTree>();
        tree->SetListingBudget(TWayfold::kNoListingBudget);
        tree->SetRootedAtFileSystemFolder(Home());
        tree->SetShellLink(&link);
        // A selection reaches the link only after this 50 ms delay.
        tree->SetChangeDelay(50);
        tree->show();
        QVERIFY(Settle(*tree));

        // The user's selection reaches the others once the delay passed.
        TKivShellTreeNode* one = Child(Root(*tree), "one");
        stub.Folders.clear();
        tree->setCurrentIndex(tree->IndexOf(one));
        // Nothing has been sent yet; the single call arrives after the delay.
        QVERIFY(stub.Folders.empty());
        QTRY_COMPARE_WITH_TIMEOUT(stub.Folders.size(), std::size_t{1}, 5000);
        QCOMPARE(stub.Folders.back()->Path(), Home() + "/one");

        // Another control's navigation selects the node, adding and expanding on the way.
        link.PathChanged(nullptr, TKivItemIdList::Create(Home() + "/one/two"));
        QCOMPARE(tree->SelectedFolder(), Home() + "/one/two");

        // A vetoed folder is not shown.
        link.OnNavigating = [&](IKivShellControl*, const IItemIdListPtr& pFolder, bool& pCancel) {
            pCancel = pFolder->Path().endsWith(QLatin1String("/veto"));
        };
        stub.Folders.clear();
        tree->setCurrentIndex(tree->IndexOf(Child(Root(*tree), "veto")));
        QTest::qWait(200);
        // The vetoed selection never reaches the stub.
        QVERIFY(stub.Folders.empty());
        tree->SetShellLink(nullptr);
    }
};

} // namespace kiv

// Builds the application and runs each private slot as a test, calling init before and cleanup
// after every one.
QTEST_MAIN(kiv::KivShellTreeTest)
#include "KivShellTreeTest.moc"
