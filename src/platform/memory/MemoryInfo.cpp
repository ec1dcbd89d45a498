// What the system in memory tells about itself (profile, strings, locale, known folders) and
// where its debug lines go: answers set by the test, read under the state's lock.

#include "MemoryPlatform_p.h"
#include "core/platform/IDebug.h"
#include "core/platform/SystemErrorTexts.h"

namespace kiv::pf::mem::detail {

namespace {

// Profile and locale are copied out under the state's lock, so the caller gets a snapshot.
class TMemoryInfo final : public IInfo
{
public:
    explicit TMemoryInfo(TMemoryState& pState)
        : fState(pState)
    {
    }
    OsProfile Profile() override
    {
        std::lock_guard lock(fState.fLock);
        return fState.fProfile;
    }
    bool LoadString(StringModule pModule, int pId, QString& pText) override
    {
        std::lock_guard lock(fState.fLock);
        // Strings are keyed by the module's numeric value and the id. A missing pair returns false
        // and leaves pText untouched.
        const auto it = fState.fStrings.find({static_cast<int>(pModule), pId});
        if (it == fState.fStrings.end())
            return false;
        pText = it->second;
        return true;
    }
    QString SystemErrorText(std::uint32_t pCodeOrResult) override
    {
        // Uses the shared error-text table, without taking the state's lock.
        return pf::SystemErrorText(pCodeOrResult);
    }
    QString ExecutablePath() override { return QStringLiteral("/opt/tovaline/tovaline"); }
    bool IsUserAdmin() override { return false; }
    bool IsDebuggerPresent() override { return false; }
    LocaleInfo Locale() override
    {
        std::lock_guard lock(fState.fLock);
        return fState.fLocale;
    }

private:
    TMemoryState& fState;
};

class TMemoryKnownFolders final : public IKnownFolders
{
public:
    explicit TMemoryKnownFolders(TMemoryState& pState)
        : fState(pState)
    {
    }
    bool Available() override
    {
        std::lock_guard lock(fState.fLock);
        return fState.fKnownAvailable;
    }
    HResult GetIdList(const KnownFolderKey& pKey, IdListBytes& pList) override
    {
        std::lock_guard lock(fState.fLock);
        // The first entry in fKnown that matches wins. A key matches by Csidl when pKey.Csidl is
        // non-negative, or by FolderId when that is not null.
        for (const auto& [key, node] : fState.fKnown) {
            if ((pKey.Csidl >= 0 && key.Csidl == pKey.Csidl) ||
                (!pKey.FolderId.IsNull() && key.FolderId == pKey.FolderId)) {
                pList = fState.fOwner.ListOf(*node);
                return S_OK;
            }
        }
        return E_FAIL;
    }
    HResult FindFromIdList(IdSpan pList, Guid& pFolderId) override
    {
        // The hook runs before the lock, so a test can block here without stalling other calls.
        if (fState.fOwner.OnKnownFolderQuery)
            fState.fOwner.OnKnownFolderQuery();
        std::lock_guard lock(fState.fLock);
        const TMemoryNode* target = fState.Resolve(pList);
        for (const auto& [key, node] : fState.fKnown) {
            // Only entries with a non-null FolderId can answer. A list that resolves to no node
            // fails.
            if (target && node == target && !key.FolderId.IsNull()) {
                pFolderId = key.FolderId;
                return S_OK;
            }
        }
        return E_FAIL;
    }
    HResult FindFromPath(const QString& pPath, Guid& pFolderId) override
    {
        if (fState.fOwner.OnKnownFolderQuery)
            fState.fOwner.OnKnownFolderQuery();
        std::lock_guard lock(fState.fLock);
        HResult result = S_OK;
        // The path is resolved to a node and matched like an id list. Its failure code is dropped:
        // a missing path also gives E_FAIL.
        const TMemoryNode* target = fState.FindPath(pPath, result);
        for (const auto& [key, node] : fState.fKnown) {
            if (target && node == target && !key.FolderId.IsNull()) {
                pFolderId = key.FolderId;
                return S_OK;
            }
        }
        return E_FAIL;
    }

private:
    TMemoryState& fState;
};

class TMemoryDebug final : public IDebug
{
public:
    explicit TMemoryDebug(TMemoryState& pState)
        : fState(pState)
    {
    }
    void Write(const QString& pLine) override
    {
        std::lock_guard lock(fState.fLock);
        // Lines are kept in the state, in call order, under the lock.
        fState.fDebugLines.push_back(pLine);
    }

private:
    TMemoryState& fState;
};

} // namespace

// Each factory's object keeps a reference to pState, which must outlive it.
std::unique_ptr<IInfo> CreateMemoryInfo(TMemoryState& pState)
{
    return std::make_unique<TMemoryInfo>(pState);
}

std::unique_ptr<IKnownFolders> CreateMemoryKnownFolders(TMemoryState& pState)
{
    return std::make_unique<TMemoryKnownFolders>(pState);
}

std::unique_ptr<IDebug> CreateMemoryDebug(TMemoryState& pState)
{
    return std::make_unique<TMemoryDebug>(pState);
}

} // namespace kiv::pf::mem::detail
