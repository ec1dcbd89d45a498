/*
 * Provides scripted preview handlers and the factory that makes them. Each handler returns a
 * preset result from its script for every call and appends the call's name to a log guarded by a
 * mutex. The factory keeps registered classes with their scripts, a case-insensitive ProgId table,
 * a countdown of forced creation failures and a strong reference to every handler it made. Create
 * uses up a pending failure first, then looks the class up by CLSID and gives the new handler its
 * own copy of that class's script. The accessors return copies taken under the lock.
 */
#include "MemoryPreviews.h"

#include <algorithm>

namespace kiv::pf::mem {

// Appends the name under the lock and passes the scripted result through, so the log order is the
// order in which callers took the lock.
HResult TMemoryPreviewHandler::Record(const char* pName, HResult pResult)
{
    std::lock_guard lock(fLock);
    fCalls << QString::fromLatin1(pName);
    return pResult;
}

HResult TMemoryPreviewHandler::InitializeWithStream(const IStreamPtr& /*pStream*/,
                                                    std::uint32_t /*pMode*/)
{
    // The wait happens before Record and without the lock, so a held gate blocks only this caller
    // and Calls() still answers from other threads. The call joins the log only after release. A
    // default-constructed shared_future is not valid, so a handler with no gate goes straight
    // through.
    if (fScript.InitializeGate.valid())
        fScript.InitializeGate.wait();
    return Record("InitializeWithStream", fScript.InitializeWithStream);
}

HResult TMemoryPreviewHandler::InitializeWithItem(const IShellItemPtr& /*pItem*/,
                                                  std::uint32_t /*pMode*/)
{
    return Record("InitializeWithItem", fScript.InitializeWithItem);
}

HResult TMemoryPreviewHandler::InitializeWithFile(const QString& /*pPath*/, std::uint32_t /*pMode*/)
{
    return Record("InitializeWithFile", fScript.InitializeWithFile);
}

HResult TMemoryPreviewHandler::SetWindow(WindowRef /*pParent*/, const QRect& /*pRect*/)
{
    return Record("SetWindow", fScript.SetWindow);
}

HResult TMemoryPreviewHandler::SetRect(const QRect& /*pRect*/)
{
    // SetRect, Unload and the two colour setters have no script entry and always return S_OK.
    return Record("SetRect", S_OK);
}

HResult TMemoryPreviewHandler::DoPreview()
{
    return Record("DoPreview", fScript.DoPreview);
}

HResult TMemoryPreviewHandler::Unload()
{
    return Record("Unload", S_OK);
}

HResult TMemoryPreviewHandler::SetBackgroundColor(const QColor& /*pColor*/)
{
    return Record("SetBackgroundColor", S_OK);
}

HResult TMemoryPreviewHandler::SetTextColor(const QColor& /*pColor*/)
{
    return Record("SetTextColor", S_OK);
}

QStringList TMemoryPreviewHandler::Calls() const
{
    std::lock_guard lock(fLock);
    // Returns a copy so the caller can inspect it without holding the lock.
    return fCalls;
}

void TMemoryPreviews::Register(const PreviewHandlerClass& pClass, const TPreviewScript& pScript)
{
    std::lock_guard lock(fLock);
    // Duplicate CLSIDs are all kept, but Create and IsRegistered search from the front, so the
    // first registration wins.
    fClasses.emplace_back(pClass, pScript);
}

void TMemoryPreviews::RegisterProgId(const QString& pProgId, const Guid& pClsid)
{
    std::lock_guard lock(fLock);
    // Keys are lowercased here and in ClsidFromProgId, so lookups ignore case; registering the
    // same ProgId again overwrites the old one.
    fProgIds[pProgId.toLower()] = pClsid;
}

void TMemoryPreviews::FailCreations(int pCount, HResult pResult)
{
    std::lock_guard lock(fLock);
    // Replaces any remaining count rather than adding to it; a count of zero or less turns the
    // failures off.
    fFailures = pCount;
    fFailure = pResult;
}

std::vector<std::shared_ptr<TMemoryPreviewHandler>> TMemoryPreviews::Made() const
{
    std::lock_guard lock(fLock);
    return fMade;
}

int TMemoryPreviews::CreateCalls() const
{
    std::lock_guard lock(fLock);
    return fCreateCalls;
}

HResult TMemoryPreviews::Create(const Guid& pClsid, IPreviewHandlerPtr& pHandler)
{
    // Cleared before anything else, so every failure path leaves the output empty.
    pHandler.reset();
    std::lock_guard lock(fLock);
    // Counts every call, forced failures and unknown classes included. For example, after
    // FailCreations(2), three Create calls return fFailure twice, CreateCalls() reports 3, and
    // only the third call makes a handler.
    ++fCreateCalls;
    if (fFailures > 0) {
        --fFailures;
        // Forced failures are used up before the class lookup, so they hit unregistered CLSIDs
        // too.
        return fFailure;
    }
    const auto found = std::find_if(fClasses.begin(), fClasses.end(), [&](const auto& pEntry) {
        return pEntry.first.Clsid == pClsid;
    });
    if (found == fClasses.end())
        return REGDB_E_CLASSNOTREG;
    // The script is copied by value, but the copy's InitializeGate still shares state with the
    // registered one, so every handler of the class waits on the same gate.
    auto handler = std::make_shared<TMemoryPreviewHandler>(found->second);
    // The strong reference here keeps each handler alive for inspection after the caller drops it.
    fMade.push_back(handler);
    pHandler = std::move(handler);
    return S_OK;
}

bool TMemoryPreviews::IsRegistered(const Guid& pClsid) const
{
    std::lock_guard lock(fLock);
    return std::any_of(fClasses.begin(), fClasses.end(),
                       [&](const auto& pEntry) { return pEntry.first.Clsid == pClsid; });
}

HResult TMemoryPreviews::ClsidFromProgId(const QString& pProgId, Guid& pClsid) const
{
    std::lock_guard lock(fLock);
    const auto found = fProgIds.find(pProgId.toLower());
    // On a miss, pClsid is set to a default Guid and the result is CO_E_CLASSSTRING.
    pClsid = found == fProgIds.end() ? Guid{} : found->second;
    return found == fProgIds.end() ? CO_E_CLASSSTRING : S_OK;
}

HResult TMemoryPreviews::CreatePdfControl(WindowRef /*pParent*/, IPdfControlPtr& pControl)
{
    pControl.reset();
    return REGDB_E_CLASSNOTREG;
}

std::vector<PreviewHandlerClass> TMemoryPreviews::Classes() const
{
    std::lock_guard lock(fLock);
    // Returns the classes in registration order, without their scripts.
    std::vector<PreviewHandlerClass> classes;
    for (const auto& entry : fClasses)
        classes.push_back(entry.first);
    return classes;
}

} // namespace kiv::pf::mem
