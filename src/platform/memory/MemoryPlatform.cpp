// The root object of the platform in memory, its node tree and the test knobs. The services over
// the shared state (MemoryPlatform_p.h) live in MemoryNamespace.cpp, MemoryMenus.cpp,
// MemoryFileSystem.cpp and MemoryInfo.cpp.

#include "MemoryPlatform.h"

#include "MemoryChangeNotify.h"
#include "MemoryIcons.h"
#include "MemoryImageFactory.h"
#include "MemoryPlatform_p.h"

#include <QStringList>

namespace kiv::pf::mem {

TMemoryNode::TMemoryNode(TMemoryPlatform& pOwner, TMemoryNode* pParent, QString pName,
                         bool pIsFolder, std::uint32_t pId)
    : fOwner(pOwner)
    , fParent(pParent)
    , fName(std::move(pName))
    , fIsFolder(pIsFolder)
    , fId(pId)
{
}

TMemoryNode& TMemoryNode::AddFolder(const QString& pName)
{
    // Ids come from fNextId, which starts at 1; the root was built with id 0 and is not entered in
    // fNodes.
    std::lock_guard lock(fOwner.fState->fLock);
    const std::uint32_t id = fOwner.fState->fNextId++;
    fChildren.push_back(
        std::unique_ptr<TMemoryNode>(new TMemoryNode(fOwner, this, pName, true, id)));
    // The parent's fChildren owns the node, and fNodes keeps a plain pointer so that id lists can
    // find it.
    fOwner.fState->fNodes[id] = fChildren.back().get();
    return *fChildren.back();
}

TMemoryNode& TMemoryNode::AddFile(const QString& pName, std::uint64_t pSize)
{
    std::lock_guard lock(fOwner.fState->fLock);
    const std::uint32_t id = fOwner.fState->fNextId++;
    fChildren.push_back(
        std::unique_ptr<TMemoryNode>(new TMemoryNode(fOwner, this, pName, false, id)));
    // Size is set by hand here, and Content stays empty until the test fills it.
    fChildren.back()->Size = pSize;
    fOwner.fState->fNodes[id] = fChildren.back().get();
    return *fChildren.back();
}

// Scans in insertion order; nothing stops duplicate names, and the first match wins. Returns
// nullptr when no child has the name.
TMemoryNode* TMemoryNode::Child(const QString& pName) const
{
    std::lock_guard lock(fOwner.fState->fLock);
    for (const auto& child : fChildren) {
        if (child->fName == pName)
            return child.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

class TMemoryExec final : public IExec
{
public:
    HResult StartDetached(const QString& pProgram, const QStringList& pArguments,
                          const QString& pWorkingDir) override
    {
        std::lock_guard lock(fLock);
        // Compares the exact program string; a missing program is not added to fLaunches.
        if (fMissing.contains(pProgram))
            return HResultFromWin32(win32::ERROR_FILE_NOT_FOUND);
        fLaunches.push_back({pProgram, pArguments, pWorkingDir});
        return S_OK;
    }

    mutable std::mutex fLock;
    std::vector<TMemoryPlatform::TLaunch> fLaunches; // guarded by fLock
    QStringList fMissing;                            // guarded by fLock
};

// fState is built before fRoot, so node and state code can reach the state. The root is not in
// fNodes, which is why Resolve starts from fRoot and treats scope id 0 as the root.
TMemoryPlatform::TMemoryPlatform()
    : fState(std::make_unique<TMemoryState>(*this))
    , fRoot(new TMemoryNode(*this, nullptr, QStringLiteral("Desktop"), true, 0))
    , fIcons(std::make_unique<TMemoryIcons>(*this))
    , fImageFactory(std::make_unique<TMemoryImageFactory>(*this))
{
    // The services hold the state, so they are made after fState and fRoot exist.
    fState->fNamespace = detail::CreateMemoryNamespace(*fState);
    fState->fInfo = detail::CreateMemoryInfo(*fState);
    fState->fKnownFolders = detail::CreateMemoryKnownFolders(*fState);
    fState->fFileSystem = detail::CreateMemoryFileSystem(*fState);
    fState->fDebug = detail::CreateMemoryDebug(*fState);
    fExec = std::make_unique<TMemoryExec>();
    // Made after the namespace because it refers to it.
    fChangeNotify = std::make_unique<TMemoryChangeNotify>(*fState->fNamespace);
    // A visible root mount exists from the start, so mount queries have an answer before any
    // SetMounts.
    MountInfo root;
    root.MountPath = QStringLiteral("/");
    root.Visible = true;
    fState->fMounts.push_back(root);
}

TMemoryPlatform::~TMemoryPlatform() = default;

IInfo& TMemoryPlatform::Info()
{
    return *fState->fInfo;
}
INamespace& TMemoryPlatform::Namespace()
{
    return *fState->fNamespace;
}
IKnownFolders& TMemoryPlatform::KnownFolders()
{
    return *fState->fKnownFolders;
}
IFileSystem& TMemoryPlatform::FileSystem()
{
    return *fState->fFileSystem;
}
IDebug& TMemoryPlatform::Debug()
{
    return *fState->fDebug;
}
IChangeNotify* TMemoryPlatform::ChangeNotify()
{
    return fChangeNotify.get();
}

IIcons& TMemoryPlatform::Icons()
{
    return *fIcons;
}

IImageFactory* TMemoryPlatform::ImageFactory()
{
    return fImageFactory.get();
}

IExec* TMemoryPlatform::Exec()
{
    return fExec.get();
}

std::vector<TMemoryPlatform::TLaunch> TMemoryPlatform::Launches() const
{
    // Uses the exec's own lock, not the state lock.
    std::lock_guard lock(fExec->fLock);
    return fExec->fLaunches;
}

void TMemoryPlatform::SetMissingPrograms(const QStringList& pPrograms)
{
    std::lock_guard lock(fExec->fLock);
    fExec->fMissing = pPrograms;
}

IdListBytes TMemoryPlatform::ListOf(const TMemoryNode& pNode) const
{
    std::lock_guard lock(fState->fLock);
    std::vector<const TMemoryNode*> chain;
    // Stops before the root, so the root's list is empty. For Desktop/A/B the chain is [B, A], and
    // the reverse walk appends A, then B.
    for (const TMemoryNode* node = &pNode; node->Parent(); node = node->Parent())
        chain.push_back(node);
    IdListBytes list = idl::Empty();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        list = idl::Append(IdSpan(list), detail::NodeItem(**it));
    return list;
}

TMemoryNode* TMemoryPlatform::NodeOf(IdSpan pAbsolute) const
{
    std::lock_guard lock(fState->fLock);
    return fState->Resolve(pAbsolute);
}

QString TMemoryPlatform::PathOf(const TMemoryNode& pNode) const
{
    std::lock_guard lock(fState->fLock);
    return fState->PathOf(pNode);
}

void TMemoryPlatform::Remove(TMemoryNode& pNode)
{
    std::lock_guard lock(fState->fLock);
    TMemoryNode* parent = pNode.Parent();
    // The root has no parent, so it cannot be removed.
    if (!parent)
        return;
    // Forget the node and everything below it.
    std::vector<TMemoryNode*> pending{&pNode};
    while (!pending.empty()) {
        TMemoryNode* node = pending.back();
        pending.pop_back();
        // Dropping the ids makes any list that names this node or a descendant fail in Resolve.
        fState->fNodes.erase(node->Id());
        // Known-folder entries that point into the removed subtree are dropped, so they hold no
        // pointer to freed nodes.
        std::erase_if(fState->fKnown, [&](const auto& pEntry) { return pEntry.second == node; });
        for (const auto& child : node->fChildren)
            pending.push_back(child.get());
    }
    // Erasing the owning pointer frees the whole subtree; any reference a test still holds to
    // these nodes must not be used afterwards.
    std::erase_if(parent->fChildren, [&](const auto& pChild) { return pChild.get() == &pNode; });
}

void TMemoryPlatform::SetProfile(const OsProfile& pProfile)
{
    std::lock_guard lock(fState->fLock);
    fState->fProfile = pProfile;
}

void TMemoryPlatform::SetString(StringModule pModule, int pId, const QString& pText)
{
    std::lock_guard lock(fState->fLock);
    // The key is the module's integer value paired with the string id.
    fState->fStrings[{static_cast<int>(pModule), pId}] = pText;
}

void TMemoryPlatform::SetLocale(const LocaleInfo& pLocale)
{
    std::lock_guard lock(fState->fLock);
    fState->fLocale = pLocale;
}

void TMemoryPlatform::SetKnownFolder(const KnownFolderKey& pKey, TMemoryNode* pNode)
{
    std::lock_guard lock(fState->fLock);
    // Appends without replacing, so a key set twice has two entries. A null node stands for the
    // root.
    fState->fKnown.emplace_back(pKey, pNode ? pNode : fRoot.get());
}

void TMemoryPlatform::SetKnownFoldersAvailable(bool pAvailable)
{
    std::lock_guard lock(fState->fLock);
    fState->fKnownAvailable = pAvailable;
}

void TMemoryPlatform::SetMounts(std::vector<MountInfo> pMounts)
{
    std::lock_guard lock(fState->fLock);
    fState->fMounts = std::move(pMounts);
}

void TMemoryPlatform::SetRemoteMount(const QString& pPath)
{
    // Replaces every mount; this root entry does not set Visible the way the constructor's does.
    MountInfo root;
    root.MountPath = QStringLiteral("/");
    MountInfo remote;
    remote.MountPath = pPath;
    remote.Type = DriveType::Remote;
    SetMounts({root, remote});
}

void TMemoryPlatform::SetEnvironment(const QString& pName, const QString& pValue)
{
    std::lock_guard lock(fState->fLock);
    fState->fEnvironment[pName] = pValue;
}

int TMemoryPlatform::DiskQueries() const
{
    // Atomic, so it is read without the state lock.
    return fState->fDiskQueries.load();
}

void TMemoryPlatform::SetMenuEntries(std::vector<MenuItem> pItemEntries,
                                     std::vector<MenuItem> pBackgroundEntries)
{
    std::lock_guard lock(fState->fLock);
    fState->fItemEntries = std::move(pItemEntries);
    fState->fBackgroundEntries = std::move(pBackgroundEntries);
}

void TMemoryPlatform::SetMenuFailure(HResult pResult)
{
    std::lock_guard lock(fState->fLock);
    fState->fMenuFailure = pResult;
}

void TMemoryPlatform::SetInvokeResult(HResult pResult)
{
    std::lock_guard lock(fState->fLock);
    fState->fInvokeResult = pResult;
}

std::vector<TMemoryPlatform::TMenuCall> TMemoryPlatform::MenuCalls() const
{
    std::lock_guard lock(fState->fLock);
    return fState->fMenuCalls;
}

std::vector<QString> TMemoryPlatform::DebugLines() const
{
    std::lock_guard lock(fState->fLock);
    return fState->fDebugLines;
}

} // namespace kiv::pf::mem
