#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/link/KivShellLink.h"
#include "core/platform/IPlatform.h"
#include "core/platform/KnownFolderIds.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/views/KivShellTree.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kiv {
namespace {

using pf::mem::TMemoryNode;

// Far beyond any wait of the window's own (the probe's 40 ms, the path look-up's 100 ms): a
// caller still held then is one the window thread waits for.
constexpr std::chrono::seconds kHangLimit{30};

// A folder that stopped answering, as one on a dead network mount does: once armed, a worker
// that reads it (lists it, asks whether it has sub-folders, looks up its icon or the icon of an
// item in it, parses a name through it) waits until Release. A read on the window thread before
// Release is only recorded and goes on, so that a test that finds one fails instead of hanging
// with it. Shared by the platform's hooks on every thread.
class THang
{
public:
    explicit THang(const QString& pPath)
        : fNames(pPath.split(u'/', Qt::SkipEmptyParts))
    {
    }
    ~THang() { Release(); }
    THang(const THang&) = delete;
    THang& operator=(const THang&) = delete;

    // Paths compare by their names: "//a/b" is "/a/b", as parsing reads it.
    bool IsFolder(const QString& pPath) const
    {
        return pPath.split(u'/', Qt::SkipEmptyParts) == fNames;
    }
    bool IsBelow(const QString& pPath) const
    {
        const QStringList names = pPath.split(u'/', Qt::SkipEmptyParts);
        return names.size() > fNames.size() && names.mid(0, fNames.size()) == fNames;
    }

    // From now on the folder hangs (until Release).
    void Arm() { fArmed = true; }

    void Touch(const QString& pWhat)
    {
        if (!fArmed)
            return;
        std::unique_lock lock(fLock);
        if (!pf::Ui().IsUiThread()) {
            fByWorkers << pWhat;
            if (!fReleased.wait_for(lock, kHangLimit, [this] { return fOpen; }))
                fTimedOut = true;
        } else if (!fOpen) {
            fByWindow << pWhat;
        }
    }

    void Release()
    {
        const std::scoped_lock lock(fLock);
        fOpen = true;
        fReleased.notify_all();
    }

    QStringList ByWindow() const
    {
        const std::scoped_lock lock(fLock);
        return fByWindow;
    }
    // Whether a worker asked something starting with pWhat.
    bool AskedByWorker(const QString& pWhat) const
    {
        const std::scoped_lock lock(fLock);
        return std::any_of(fByWorkers.begin(), fByWorkers.end(),
                           [&](const QString& pAsked) { return pAsked.startsWith(pWhat); });
    }
    bool TimedOut() const
    {
        const std::scoped_lock lock(fLock);
        return fTimedOut;
    }

private:
    const QStringList fNames;
    std::atomic<bool> fArmed{false};
    mutable std::mutex fLock;
    std::condition_variable fReleased;
    bool fOpen = false;     // guarded by fLock
    bool fTimedOut = false; // guarded by fLock
    QStringList fByWindow;  // guarded by fLock
    QStringList fByWorkers; // guarded by fLock
};

TKivShellTreeNode* Child(const TKivShellTreeNode& pNode, const QString& pText)
{
    for (const auto& child : pNode.Children())
        if (!child->IsGap() && child->Text() == pText)
            return child.get();
    return nullptr;
}

bool PoolsIdle()
{
    return TWorkerThreadPool::Instance()->WorkItemsCount() == 0 &&
           TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0;
}

} // namespace

// The folder tree over the in-memory platform, with the application's dispatcher on Qt's event
// loop: a folder that hangs on a network mount (/share/hang, listed in the background without a
// probe) and one in a slow place that is no mount (/Network/hang, a host of the Network folder,
// probed first), each with sub/deeper inside.
class KivShellTreeMemoryTest : public QObject
{
    Q_OBJECT

    pf::mem::TMemoryPlatform* fMemory = nullptr;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<THang> fHang;
    TMemoryNode* fShare = nullptr;
    TMemoryNode* fNetwork = nullptr;

    IItemIdListPtr ListOf(const TMemoryNode& pNode) const
    {
        return TKivItemIdList::Create(fMemory->ListOf(pNode));
    }

    static void AddPlace(TMemoryNode& pParent, bool pVirtual)
    {
        TMemoryNode& hang = pParent.AddFolder(QStringLiteral("hang"));
        TMemoryNode& sub = hang.AddFolder(QStringLiteral("sub"));
        TMemoryNode& deeper = sub.AddFolder(QStringLiteral("deeper"));
        for (TMemoryNode* node : {&hang, &sub, &deeper})
            node->Virtual = pVirtual;
    }

    // The platform's reads of the hanging folder go to fHang. Set before the tree exists, while
    // no other thread uses the platform.
    void HookReads()
    {
        THang* hang = fHang.get();
        fMemory->OnEnumerate = [hang](const QString& pFolder) {
            if (hang->IsFolder(pFolder))
                hang->Touch(QStringLiteral("read ") + pFolder);
        };
        fMemory->OnParse = [hang](const QString& pName) {
            if (hang->IsBelow(pName))
                hang->Touch(QStringLiteral("parse ") + pName);
        };
        fMemory->OnIconQuery = [hang](const QString& pPath) {
            if (hang->IsFolder(pPath) || hang->IsBelow(pPath))
                hang->Touch(QStringLiteral("icon ") + pPath);
        };
    }

    // A tree with pTop as its only root, shown and expanded.
    std::unique_ptr<TKivShellTree> TreeAt(const TMemoryNode& pTop)
    {
        auto tree = std::make_unique<TKivShellTree>();
        tree->SetMultipleRoots(TMultipleRoots::mrMultipleRoots);
        tree->resize(300, 400);
        tree->show();
        tree->AddRoot(ListOf(pTop), true);
        return tree;
    }

private slots:
    void init()
    {
        fMemory = new pf::mem::TMemoryPlatform();
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        TSpecialFolders::Reset();
        fShare = &fMemory->Root().AddFolder(QStringLiteral("share"));
        AddPlace(*fShare, false);
        fMemory->SetRemoteMount(QStringLiteral("/share"));
        fNetwork = &fMemory->Root().AddFolder(QStringLiteral("Network"));
        fNetwork->Virtual = true;
        fMemory->SetKnownFolder({pf::csidl::NETWORK, pf::folderid::NetworkFolder}, fNetwork);
        AddPlace(*fNetwork, true);
    }
    void cleanup()
    {
        // The folder answers again, so that the workers it held end, and what they posted runs,
        // before their platform goes.
        if (fHang)
            fHang->Release();
        QTRY_VERIFY_WITH_TIMEOUT(PoolsIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        fPlatform.reset();
        fHang.reset();
        TSpecialFolders::Reset();
    }

    // Checking a folder inside one that stopped answering: the window goes on, the folder's
    // mount does not answer in time so it cannot be checked (the error shown, the box back),
    // and nothing of it is asked on the window thread.
    void CheckingBelowAHangingFolderDoesNotWait()
    {
        TMemoryNode& hanging = *fShare->Child(QStringLiteral("hang"));
        fHang = std::make_unique<THang>(fMemory->PathOf(hanging));
        HookReads();
        fMemory->OnFileQuery = [hang = fHang.get()](const QString& pPath) {
            if (hang->IsFolder(pPath) || hang->IsBelow(pPath))
                hang->Touch(QStringLiteral("file ") + pPath);
        };
        TKivShellLink link;
        const std::unique_ptr<TKivShellTree> tree = TreeAt(*fShare);
        tree->SetShellLink(&link);
        tree->SetShowErrorMessages(true);
        TKivShellTreeNode& root = *tree->Model().Top().Child(0);
        QTRY_VERIFY(Child(root, QStringLiteral("hang")));
        TKivShellTreeNode& node = *Child(root, QStringLiteral("hang"));
        tree->Expand(node);
        QTRY_VERIFY(!tree->Filling() && Child(node, QStringLiteral("sub")));
        TKivShellTreeNode& sub = *Child(node, QStringLiteral("sub"));
        (void)tree->Model().data(tree->IndexOf(&sub), Qt::DecorationRole);
        tree->SetCheckboxes(true);
        QTRY_VERIFY(PoolsIdle() && sub.CheckState() == TKivSelectionState::ssUnChecked);
        fHang->Arm();

        tree->SetChecked(sub, true);
        QCOMPARE(sub.CheckState(), TKivSelectionState::ssChecked);
        bool turned = false;
        QTimer::singleShot(0, tree.get(), [&] { turned = true; });
        QTRY_VERIFY(turned);
        QTRY_COMPARE(fMemory->MemoryDialogs().Shown().size(), std::size_t{1});
        QVERIFY(fMemory->MemoryDialogs().Shown()[0].Text.endsWith(fMemory->PathOf(*hanging.Child(
            QStringLiteral("sub")))));
        QTRY_COMPARE(sub.CheckState(), TKivSelectionState::ssUnChecked);
        QVERIFY(link.SelectionList().IsEmpty());
        QVERIFY(fHang->AskedByWorker(QStringLiteral("file ")));
        QVERIFY2(fHang->ByWindow().isEmpty(), qPrintable(fHang->ByWindow().join(u", ")));
        fHang->Release();
        QTRY_VERIFY(PoolsIdle());
        tree->SetShellLink(nullptr);
    }

    void AHangingFolderIsNeverAskedOnTheWindowThread_data()
    {
        QTest::addColumn<bool>("mount");
        QTest::addColumn<QString>("action");
        // What a worker asks the folder while the window goes on.
        QTest::addColumn<QString>("asked");
        struct TAction
        {
            const char* Name;
            const char* Asked;
            // A path names a place of the file system: the Network's hosts have none.
            bool ByPath;
        };
        const TAction actions[] = {{"expand", "read", false},
                                   {"probe", "icon", false},
                                   {"select by list", "read", false},
                                   {"select by path", "parse", true},
                                   // The same place as a network path is written.
                                   {"select by UNC path", "parse", true},
                                   {"full refresh", "read", false},
                                   {"refresh node", "read", false}};
        for (const bool mount : {true, false})
            for (const TAction& action : actions) {
                if (!mount && action.ByPath)
                    continue;
                const QByteArray name =
                    QByteArray(mount ? "network mount: " : "slow place: ") + action.Name;
                QTest::newRow(name.constData()) << mount << QString::fromLatin1(action.Name)
                                                << QString::fromLatin1(action.Asked);
            }
    }
    void AHangingFolderIsNeverAskedOnTheWindowThread()
    {
        QFETCH(bool, mount);
        QFETCH(QString, action);
        QFETCH(QString, asked);
        TMemoryNode& top = mount ? *fShare : *fNetwork;
        TMemoryNode& hanging = *top.Child(QStringLiteral("hang"));
        TMemoryNode& sub = *hanging.Child(QStringLiteral("sub"));
        TMemoryNode& deeper = *sub.Child(QStringLiteral("deeper"));
        fHang = std::make_unique<THang>(fMemory->PathOf(hanging));
        HookReads();
        const bool refresh = action.contains(QLatin1String("refresh"));
        // A refresh finds the folder listed while it answered, the selection inside it.
        if (!refresh)
            fHang->Arm();

        const std::unique_ptr<TKivShellTree> tree = TreeAt(top);
        TKivShellTreeNode& root = *tree->Model().Top().Child(0);
        QTRY_VERIFY(Child(root, QStringLiteral("hang")));
        TKivShellTreeNode& node = *Child(root, QStringLiteral("hang"));
        if (refresh) {
            tree->Expand(node);
            QTRY_VERIFY(!tree->Filling() && Child(node, QStringLiteral("sub")));
            tree->Select(Child(node, QStringLiteral("sub")));
            QTRY_VERIFY(PoolsIdle());
            fHang->Arm();
        }
        // Selections aim two levels below the folder (the nodes on the way are added too); a
        // refresh keeps the one made before.
        const IItemIdListPtr selection = ListOf(refresh ? sub : deeper);

        if (action == QLatin1String("expand")) {
            tree->Expand(node);
        } else if (action == QLatin1String("probe")) {
            // Drawn: its icon and its sub-folders are asked for in the background.
            (void)tree->Model().data(tree->IndexOf(&node), Qt::DecorationRole);
        } else if (action == QLatin1String("select by list")) {
            tree->GotoFolderIdList(selection, TLocateMode::lmSelect);
        } else if (action == QLatin1String("select by path")) {
            tree->SetSelectedFolder(fMemory->PathOf(deeper));
        } else if (action == QLatin1String("select by UNC path")) {
            tree->SetSelectedFolder(u'/' + fMemory->PathOf(deeper));
        } else if (action == QLatin1String("full refresh")) {
            tree->FullRefresh();
        } else {
            tree->RefreshNode(node, true, false);
        }
        QVERIFY2(fHang->ByWindow().isEmpty(), qPrintable(fHang->ByWindow().join(u", ")));
        // The rest waits for the folder, on a worker.
        if (action.endsWith(QLatin1String("path")))
            QVERIFY(tree->SelectedFolderPending());
        else if (action != QLatin1String("probe"))
            QVERIFY(tree->Filling());
        QTRY_VERIFY(fHang->AskedByWorker(asked));

        fHang->Release();
        // Once it answers, the tree catches up: the folder listed, the selection where it was
        // asked to be.
        if (action == QLatin1String("probe")) {
            QTRY_VERIFY(fHang->AskedByWorker(QStringLiteral("read")));
            QTRY_VERIFY(node.Has(sit::Initialized));
            QVERIFY(node.Has(sit::HasButton));
        } else {
            QTRY_VERIFY(!tree->Filling() && Child(node, QStringLiteral("sub")));
        }
        if (action.startsWith(QLatin1String("select")) || refresh)
            QTRY_VERIFY(
                tree->SelectedItemIdList() &&
                tree->SelectedItemIdList()->Equals(selection, TItemIdListComparison::ilcDisplay));
        QVERIFY2(fHang->ByWindow().isEmpty(), qPrintable(fHang->ByWindow().join(u", ")));
        QVERIFY(!fHang->TimedOut());
    }
};

} // namespace kiv

QTEST_MAIN(kiv::KivShellTreeMemoryTest)
#include "KivShellTreeMemoryTest.moc"
