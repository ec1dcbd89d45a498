/*
 * Drives one link with three recording controls over an in-memory platform with folders a to d.
 * Each test reads the shared journal to check who was told what, in which order, and that the
 * sender is left out. The tests cover a navigation reported from inside a broadcast, the
 * navigation veto and its per-folder caching, and history moves, including a far MoveTo and
 * rollback after a veto. They also cover file, select-all, filter, refresh and go-up requests,
 * batched check-box refreshes from the selection list, the release order when the link is
 * destroyed, and the process-wide custom icon handler.
 */
#include "core/link/KivShellLink.h"

#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IPlatform.h"
#include "core/selection/KivSelectionList.h"
#include "core/threading/KivThreading.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/MemoryPlatform.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <map>

namespace kiv {
namespace {

// A control that records what the link tells it, as "Name:call:folder" lines in one journal
// shared by all controls, so the order across controls shows too.
class TRecordingControl
    : public IKivShellControl
    , public IKivSupportsFilter
{
public:
    // The journal is held by reference, so the fixture declares fJournal before the controls to
    // keep it alive longer than they are.
    TRecordingControl(QString pName, QStringList& pJournal)
        : fName(std::move(pName))
        , fJournal(pJournal)
    {
    }

    void SetShellLink(TKivShellLink* pLink) override
    {
        fLink = pLink;
        // Logging link and unlink lets the destruction test see the order in which controls are
        // released.
        fJournal.append(fName + (pLink ? QStringLiteral(":link") : QStringLiteral(":unlink")));
    }
    TKivShellLink* GetShellLink() const override { return fLink; }
    void ChangeFolder(const IItemIdListPtr& pFolder) override
    {
        // The hook runs after the log line, so a test can reply with a navigation from inside the
        // broadcast.
        fJournal.append(fName + QStringLiteral(":folder:") + pFolder->Name());
        if (OnChangeFolder)
            OnChangeFolder(pFolder);
    }
    void SelectFile(const IItemIdListPtr& pFolder, const IItemIdListPtr& pFile) override
    {
        // Joins folder and relative file, so selecting f in a logs as file:f.
        fJournal.append(fName + QStringLiteral(":file:") + pFolder->Concat(pFile)->Name());
    }
    void SelectAll() override { fJournal.append(fName + QStringLiteral(":all")); }
    void Refresh(TRefreshLevel pLevel, const IItemIdListPtr& pList) override
    {
        // The level is logged as a number and the list by its last path segment, or "-" for null.
        // The expectations show rfSmart as 1 and rfCheckboxes as 2.
        fJournal.append(fName + QStringLiteral(":refresh:") + QString::number(int(pLevel)) +
                        QChar(u':') +
                        (pList ? pList->Path().section(QChar(u'/'), -1) : QStringLiteral("-")));
    }
    bool GoUp() override
    {
        fJournal.append(fName + QStringLiteral(":up"));
        // False by default, so GoUp moves on to the next control.
        return CanGoUp;
    }
    void SetFilter(const QString& pFilter) override
    {
        fJournal.append(fName + QStringLiteral(":filter:") + pFilter);
    }

    bool CanGoUp = false;
    std::function<void(const IItemIdListPtr&)> OnChangeFolder;

private:
    QString fName;
    QStringList& fJournal;
    TKivShellLink* fLink = nullptr;
};

// Folders a..d in memory; a tree, a list and a bar linked to one link.
class ShellLinkTest : public ::testing::Test
{
protected:
    // fPlatform takes ownership of the memory platform, and fMemory stays as a plain pointer for
    // building nodes.
    ShellLinkTest()
        : fMemory(new pf::mem::TMemoryPlatform())
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
    {
        TSpecialFolders::Reset();
        for (const char* name : {"a", "b", "c", "d"})
            fNodes[name] = &fMemory->Root().AddFolder(QString::fromLatin1(name));
        fNodes["a"]->AddFile(QStringLiteral("f"), 3);
        fNodes["a"]->AddFile(QStringLiteral("g"), 4);
        fLink = std::make_unique<TKivShellLink>();
        // The selection list's folder listings run on this test's pool.
        fLink->SelectionList().SetWorkerPool(fPool);
        // This control's SetShellLink only stores the pointer, so the explicit registration is
        // what puts it in the list. Registering tree, list, bar in that order fixes the order seen
        // in every expectation.
        for (TRecordingControl* control : {&fTree, &fList, &fBar}) {
            fLink->RegisterShellControl(control);
            control->SetShellLink(fLink.get());
        }
        fLink->OnChange = [this](TKivShellLink&, const IItemIdListPtr& pFolder) {
            fJournal.append(QStringLiteral("OnChange:") +
                            (pFolder ? pFolder->Name() : QStringLiteral("-")));
        };
        // Drops the three link lines from setup, so each test starts with an empty journal.
        fJournal.clear();
    }
    // The selection list's folder listings run on the test's pool; joining its workers before
    // the memory platform goes keeps a listing from reading a freed tree.
    ~ShellLinkTest() override
    {
        // Freeing the link first unlinks the controls while the journal and the platform still
        // exist.
        fLink.reset();
        if (auto* pool = dynamic_cast<TWorkerThreadPool*>(fPool.get()))
            pool->TerminateAllThreads(true);
        fPool.reset();
        TSpecialFolders::Reset();
    }

    // Each call builds a new list, so comparisons depend on Equals rather than pointer identity.
    IItemIdListPtr Folder(const char* pName)
    {
        return TKivItemIdList::Create(fMemory->ListOf(*fNodes.at(pName)));
    }
    QStringList TakeJournal() { return std::exchange(fJournal, {}); }

    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;
    IWorkerThreadPoolPtr fPool = TWorkerPool::CreateInstance(TWorkerPoolConfig{});
    std::map<std::string, pf::mem::TMemoryNode*> fNodes;
    QStringList fJournal;
    TRecordingControl fTree{QStringLiteral("tree"), fJournal};
    TRecordingControl fList{QStringLiteral("list"), fJournal};
    TRecordingControl fBar{QStringLiteral("bar"), fJournal};
    std::unique_ptr<TKivShellLink> fLink;
};

TEST_F(ShellLinkTest, ThreeControlsFollowOneNavigation)
{
    // The list answers the change with a navigation of its own: the link is off meanwhile.
    fList.OnChangeFolder = [this](const IItemIdListPtr&) {
        // The link is off during the first broadcast, so this call returns at the Enabled check
        // and d never appears.
        fLink->PathChanged(&fList, Folder("d"));
    };
    fLink->PathChanged(&fTree, Folder("a"));
    EXPECT_EQ(TakeJournal(),
              (QStringList{QStringLiteral("list:folder:a"), QStringLiteral("bar:folder:a"),
                           QStringLiteral("OnChange:a")}));
    EXPECT_EQ(fLink->CurrentFolderItemIdList()->Name(), QStringLiteral("a"));
    // Only one visit has been recorded.
    EXPECT_EQ(fLink->GetCount(), 1);

    // The current folder again: nobody is told, but the event still fires.
    fList.OnChangeFolder = nullptr;
    fLink->PathChanged(&fBar, Folder("a"));
    EXPECT_EQ(TakeJournal(), QStringList{QStringLiteral("OnChange:a")});

    // The application navigates: every control follows.
    fLink->PathChanged(nullptr, Folder("b"));
    // With a null sender the tree is told as well.
    EXPECT_EQ(TakeJournal(),
              (QStringList{QStringLiteral("tree:folder:b"), QStringLiteral("list:folder:b"),
                           QStringLiteral("bar:folder:b"), QStringLiteral("OnChange:b")}));
}

TEST_F(ShellLinkTest, VetoStopsNavigationAndIsAskedOncePerFolderInARow)
{
    int asked = 0;
    fLink->OnNavigating = [&](IKivShellControl*, const IItemIdListPtr& pFolder, bool& pCancel) {
        ++asked;
        pCancel = pFolder->Name() == QStringLiteral("b");
    };
    fLink->PathChanged(&fTree, Folder("a"));
    TakeJournal();
    fLink->PathChanged(&fTree, Folder("b"));
    fLink->PathChanged(&fList, Folder("b"));
    EXPECT_TRUE(TakeJournal().isEmpty());
    // The handler runs for a and for the first b; the second b is answered from the cache.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(fLink->CurrentFolderItemIdList()->Name(), QStringLiteral("a"));
    // The vetoed b added no entry.
    EXPECT_EQ(fLink->GetCount(), 1);

    fLink->PathChanged(&fTree, Folder("c"));
    fLink->PathChanged(&fTree, Folder("b"));
    // c replaced the cached folder, so both c and b were asked.
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(fLink->CurrentFolderItemIdList()->Name(), QStringLiteral("c"));
}

TEST_F(ShellLinkTest, HistoryMovesTakeEveryControlAlong)
{
    for (const char* name : {"a", "b", "c"})
        fLink->PathChanged(&fTree, Folder(name));
    TakeJournal();
    // At the newest entry, no forward move is possible.
    EXPECT_FALSE(fLink->IsMovePossible(1));

    fLink->MoveBack(1);
    EXPECT_EQ(TakeJournal(),
              (QStringList{QStringLiteral("tree:folder:b"), QStringLiteral("list:folder:b"),
                           QStringLiteral("bar:folder:b"), QStringLiteral("OnChange:b")}));
    EXPECT_EQ(fLink->GetCount(), 3); // a move is not a new visit
    EXPECT_EQ(fLink->GetPosition(), 1);

    fLink->MoveForward(1);
    EXPECT_EQ(fLink->CurrentFolderItemIdList()->Name(), QStringLiteral("c"));
    // Two steps back from c reach a in one navigation.
    fLink->MoveBack(2);
    EXPECT_EQ(fLink->CurrentFolderItemIdList()->Name(), QStringLiteral("a"));
    TakeJournal();
    fLink->MoveBack(1); // at the first entry
    // At position 0 a backward move is refused, so nobody is told.
    EXPECT_TRUE(TakeJournal().isEmpty());

    // A move the application vetoes leaves the history with the controls.
    fLink->OnNavigating = [](IKivShellControl*, const IItemIdListPtr&, bool& pCancel) {
        pCancel = true;
    };
    fLink->MoveForward(1);
    // The forward move was vetoed, so the history returned to position 0.
    EXPECT_EQ(fLink->GetPosition(), 0);
    EXPECT_EQ(fLink->CurrentFolderItemIdList()->Name(), QStringLiteral("a"));

    fLink->Clear();
    // Clear keeps only the current entry, a.
    EXPECT_EQ(fLink->GetCount(), 1);
    EXPECT_EQ(fLink->GetCurrentItemIDList()->Name(), QStringLiteral("a"));
}

TEST_F(ShellLinkTest, MoveToReachesAFarEntryInOneNavigation)
{
    // 300 visits: the oldest lies further back than an 8-bit step count reaches.
    constexpr int kVisits = 300;
    for (int i = 0; i < kVisits; ++i) {
        pf::mem::TMemoryNode& node = fMemory->Root().AddFolder(QStringLiteral("h%1").arg(i));
        // Each folder is new, so each visit adds an entry.
        fLink->PathChanged(&fTree, TKivItemIdList::Create(fMemory->ListOf(node)));
    }
    ASSERT_EQ(fLink->GetCount(), kVisits);
    TakeJournal();

    // From 299 to 0 is 299 steps, beyond the 255 a step count can hold.
    fLink->MoveTo(0);
    EXPECT_EQ(TakeJournal(),
              (QStringList{QStringLiteral("tree:folder:h0"), QStringLiteral("list:folder:h0"),
                           QStringLiteral("bar:folder:h0"), QStringLiteral("OnChange:h0")}));
    EXPECT_EQ(fLink->GetPosition(), 0);
    EXPECT_EQ(fLink->GetCount(), kVisits);

    fLink->MoveTo(kVisits - 1);
    EXPECT_EQ(fLink->CurrentFolderItemIdList()->Name(), QStringLiteral("h299"));
    TakeJournal();
    // 299 is the current index; 300 and -1 lie outside.
    for (int outside : {kVisits - 1, kVisits, -1})
        fLink->MoveTo(outside);
    EXPECT_TRUE(TakeJournal().isEmpty());

    // A vetoed move leaves the history with the controls.
    fLink->OnNavigating = [](IKivShellControl*, const IItemIdListPtr&, bool& pCancel) {
        pCancel = true;
    };
    fLink->MoveTo(7);
    // The veto put the position back at the last entry.
    EXPECT_EQ(fLink->GetPosition(), kVisits - 1);
}

TEST_F(ShellLinkTest, OtherRequestsReachEveryControlButTheSender)
{
    fLink->PathChanged(&fTree, Folder("a"));
    TakeJournal();
    fLink->FileChanged(
        &fList, Folder("a"),
        TKivItemIdList::Create(fMemory->ListOf(*fNodes["a"]->Child(QStringLiteral("f"))))
            ->GetLastPart());
    fLink->SelectAll(&fTree);
    fLink->FilterChanged(&fBar, QStringLiteral("*.txt"));
    fLink->Refresh(TRefreshLevel::rfSmart);
    // The sender is missing from each group; Refresh without a sender reaches all three controls.
    EXPECT_EQ(TakeJournal(),
              (QStringList{QStringLiteral("tree:file:f"), QStringLiteral("bar:file:f"),
                           QStringLiteral("list:all"), QStringLiteral("bar:all"),
                           QStringLiteral("tree:filter:*.txt"), QStringLiteral("list:filter:*.txt"),
                           QStringLiteral("tree:refresh:1:-"), QStringLiteral("list:refresh:1:-"),
                           QStringLiteral("bar:refresh:1:-")}));

    // The first control that can go up ends the request; when none can, the sender goes.
    fBar.CanGoUp = true;
    fLink->GoUp(&fTree);
    // The list cannot go up and the bar can, so the request stops and the tree is not asked.
    EXPECT_EQ(TakeJournal(), (QStringList{QStringLiteral("list:up"), QStringLiteral("bar:up")}));
    fBar.CanGoUp = false;
    fLink->GoUp(&fTree);
    EXPECT_EQ(TakeJournal(), (QStringList{QStringLiteral("list:up"), QStringLiteral("bar:up"),
                                          QStringLiteral("tree:up")}));
}

TEST_F(ShellLinkTest, SelectionChangesRefreshCheckBoxesOncePerUpdate)
{
    TKivSelectionList& selection = fLink->SelectionList();
    selection.SetCalculateSelectedFiles(false);
    selection.AddPathToSelection(QStringLiteral("/a/f"));
    // A single mark refreshes check boxes with the item that changed.
    EXPECT_EQ(TakeJournal(),
              (QStringList{QStringLiteral("tree:refresh:2:f"), QStringLiteral("list:refresh:2:f"),
                           QStringLiteral("bar:refresh:2:f")}));
    selection.BeginUpdate();
    selection.AddPathToSelection(QStringLiteral("/b"));
    selection.AddPathToSelection(QStringLiteral("/c"));
    EXPECT_TRUE(fJournal.isEmpty());
    // The batched marks yield one refresh per control with a null list.
    selection.EndUpdate();
    EXPECT_EQ(TakeJournal(),
              (QStringList{QStringLiteral("tree:refresh:2:-"), QStringLiteral("list:refresh:2:-"),
                           QStringLiteral("bar:refresh:2:-")}));
}

TEST_F(ShellLinkTest, DestroyingTheLinkReleasesControlsLastFirst)
{
    fLink.reset();
    // The controls are released in the reverse of their registration order.
    EXPECT_EQ(TakeJournal(),
              (QStringList{QStringLiteral("bar:unlink"), QStringLiteral("list:unlink"),
                           QStringLiteral("tree:unlink")}));
    // SetShellLink(nullptr) cleared the control's pointer.
    EXPECT_EQ(fTree.GetShellLink(), nullptr);
}

TEST(GlobalCustomIconHandlerTest, AnswersFromTheHandlerAndResetsWithoutOne)
{
    TGlobalCustomIconHandler::SetOnGetCustomIconForPath(
        [](const IKivShellControl*, const QString& pPath, TCustomizeIconEventArgs& pArgs) {
            if (pPath.endsWith(QStringLiteral(".kiv"))) {
                // Only .kiv paths are customised.
                pArgs.SetImageIndex(7);
                pArgs.fCaption = QStringLiteral("mine");
            }
        });
    EXPECT_TRUE(TGlobalCustomIconHandler::HasCustomization(nullptr, QStringLiteral("/x.kiv")));
    EXPECT_EQ(TGlobalCustomIconHandler::GetCustomization().fImageIndex, 7);
    EXPECT_FALSE(TGlobalCustomIconHandler::HasCustomization(nullptr, QStringLiteral("/x.txt")));
    // The unmatched path stores a fresh answer rather than keeping the .kiv one.
    EXPECT_FALSE(TGlobalCustomIconHandler::GetCustomization().fCustomized);
    TGlobalCustomIconHandler::SetOnGetCustomIconForPath(nullptr);
    EXPECT_FALSE(TGlobalCustomIconHandler::HasCustomization(nullptr, QStringLiteral("/x.kiv")));
    // With no handler, the answer is reset to its default.
    EXPECT_EQ(TGlobalCustomIconHandler::GetCustomization().fImageIndex, -1);
}

} // namespace
} // namespace kiv
