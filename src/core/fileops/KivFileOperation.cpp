/*
 * Runs file operations (copy, move, delete, rename, new file or folder, property writes, zip and
 * unzip) through the platform's file-operation engine. A TKivFileOperation holds the settings.
 * Execute copies them into a task and resolves the destination from text or list, then either runs
 * PerformTask at once or hands the task to the worker pool. PerformTask queues one kind of work on
 * a fresh engine, advises a progress sink that records cancellation in an outcome shared with the
 * caller, runs the engine, and turns failures into EWayfoldError. Execute maps those errors to
 * fLastErrorCode, rethrows them when asked, and clears the properties and destination list after
 * each run. The class operations wrap all of this in a temporary object that raises.
 */
#include "KivFileOperation.h"

#include "core/base/KivExceptions.h"
#include "core/base/KivVersion.h"
#include "core/columns/ShellColumns.h"
#include "core/idlist/ItemIdListCollection.h"
#include "core/paths/PathUtils.h"
#include "core/platform/FindData.h"
#include "core/platform/IArchive.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/PropertySystem.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/SystemErrorTexts.h"
#include "core/threading/ThreadPool.h"

#include <mutex>
#include <stdexcept>

namespace kiv {
namespace {

using namespace pf;

// The engine flag of each option, in the options' order; soAsync has none (it decides where the
// run happens, not how).
constexpr std::uint32_t kOptionFlags[] = {
    fof::FOF_ALLOWUNDO,             // soAllowUndo
    fof::FOF_FILESONLY,             // soFilesOnly
    fof::FOF_NOCONFIRMATION,        // soNoConfirmation
    fof::FOF_NOCONFIRMMKDIR,        // soNoConfirmMkDir
    fof::FOF_NOERRORUI,             // soNoErrorUI
    fof::FOF_RENAMEONCOLLISION,     // soRenameCollision
    fof::FOF_SILENT,                // soSilent
    fof::FOFX_DONTDISPLAYLOCATIONS, // soSimpleProgress
    0,                              // soAsync
    fof::FOFX_KEEPNEWERFILE,        // soKeepNewer
};

// The one text used for the error raised when an operation needs a destination and has none
// usable.
const QString& InvalidDestinationText()
{
    static const QString text =
        QStringLiteral("Destination is invalid: Parameter 'Destination' contains an invalid path");
    return text;
}

// The folder part and the name part of a path, split at its last delimiter.
std::pair<QString, QString> SplitPath(const QString& pPath)
{
    // Scans from the end for the last delimiter. For example, "/a/b" splits at index 2 into "/a"
    // and "b", "/b" into "/" and "b", and "C:\x" into "C:\" and "x".
    for (qsizetype i = pPath.size() - 1; i >= 0; --i) {
        // IsPathDelimiter counts from 1.
        if (TPathUtils::IsPathDelimiter(pPath, i + 1)) {
            QString folder = pPath.left(i);
            // The root keeps its delimiter: "/" rather than nothing.
            if (folder.isEmpty() || folder.endsWith(QLatin1Char(':')))
                folder = pPath.left(i + 1);
            return {folder, pPath.mid(i + 1)};
        }
    }
    // Without a delimiter the whole path is the name: "a.txt" gives an empty folder and "a.txt".
    return {QString(), pPath};
}

// Set by SetDefaultParentWindow and read by Execute(). An empty function means the engine gets no
// owner window.
std::function<WindowRef()>& DefaultParentProvider()
{
    static std::function<WindowRef()> provider;
    return provider;
}

// Guards the provider: it is written and copied only under this lock, so any thread may set or
// read it.
std::mutex& DefaultParentLock()
{
    static std::mutex lock;
    return lock;
}

// Turns every item into its file-system path, in the collection's order. The first item without a
// path, or a null item, stops the whole run with file-not-found, whose message is the item's
// display path (empty for null).
QStringList SourcePaths(const IItemIdListCollection& pSource)
{
    QStringList paths;
    for (const IItemIdListPtr& item : pSource.Items()) {
        const QString path = item ? item->Path() : QString();
        // Items without a place in the file system are beyond the engine.
        if (path.isEmpty())
            throw EWayfoldError(HResultFromWin32(win32::ERROR_FILE_NOT_FOUND),
                                item ? item->DisplayPath() : QString());
        paths << path;
    }
    return paths;
}

bool Valid(const IItemIdListPtr& pList)
{
    // Usable as an engine path: the list is present, not invalid, and has a non-empty file-system
    // path.
    return pList && !pList->IsInvalid() && !pList->Path().isEmpty();
}

IArchives& Archives()
{
    // A platform without archive support makes every zip run fail with E_NOTIMPL.
    IArchives* archives = Platform().Archives();
    if (!archives)
        throw EWayfoldError(E_NOTIMPL);
    return *archives;
}

// The ZIP file a task writes to: the destination's path, or the text it was made from when it
// names nothing yet.
QString ZipPath(const TKivFileOperationTask& pTask)
{
    // For example, a destination text "/out/new.zip" whose list has no path yet gives
    // "/out/new.zip".
    const QString path = pTask.Destination ? pTask.Destination->Path() : QString();
    return path.isEmpty() ? pTask.DestinationName : path;
}

// The size of an archive without entries: its end record alone.
constexpr std::uint64_t kEmptyZipSize = 22;

// A missing ZIP file is made empty, so that the items can be added to it as to any archive;
// pCreated receives its path when this call made it.
IItemIdListPtr EnsureZipFile(const TKivFileOperationTask& pTask, QString& pCreated)
{
    // An existing destination is used as it is, and nothing is created.
    if (Valid(pTask.Destination))
        return pTask.Destination;
    const QString path = ZipPath(pTask);
    // With no path at all, the invalid destination is returned, and PerformTask rejects it with
    // the invalid-destination error.
    if (path.isEmpty())
        return pTask.Destination;
    // A failure to create the archive is reported as a write error, with the system's text for the
    // underlying result.
    if (const HResult result = Archives().CreateEmpty(path); Failed(result))
        throw EWayfoldError(static_cast<HResult>(win32::ERROR_CANTWRITE), SystemErrorText(result));
    // Set only after a successful creation, so only a file this run made can be removed again.
    pCreated = path;
    return TKivItemIdList::Create(path);
}

// A run that made a ZIP file and then failed or was cancelled takes it away again, as long as
// it is still the empty archive it made: the user is left with what was there before.
void RemoveUnfilledZip(const QString& pPath)
{
    FindData data;
    IFileSystem& files = Platform().FileSystem();
    // Deleted only while it still has the empty-archive size. An archive that received any entries
    // stays, and a failing delete is ignored.
    if (Succeeded(files.GetFindData(pPath, data)) && data.Size == kEmptyZipSize)
        files.DeleteFile(pPath);
}

// The engine's form of the properties to write; a value the property system has no type for
// is an invalid argument.
std::vector<TPropertyChange> PropertyChanges(const TKivShellProperties& pProperties)
{
    std::vector<TPropertyChange> changes;
    // Each column becomes its property key; the conversion of the value decides whether the engine
    // can write it.
    for (const auto& [column, value] : pProperties) {
        TPropertyChange change;
        change.Key = TShellColumns::ToPropertyKey(column);
        if (!VariantToPropVariant(value.FPropertyVariant, change.Value))
            throw std::invalid_argument("Properties: a value of no property type");
        changes.push_back(std::move(change));
    }
    return changes;
}

} // namespace

// Bit i of the result comes from option i of the table. For example, the defaults {soAllowUndo,
// soNoConfirmMkDir} give FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR, and soAsync adds nothing.
std::uint32_t OperationFlags(TOperationOptions pOptions)
{
    std::uint32_t flags = 0;
    for (std::size_t i = 0; i < std::size(kOptionFlags); ++i) {
        if (pOptions.Contains(static_cast<TOperationOption>(i)))
            flags |= kOptionFlags[i];
    }
    return flags;
}

// Marks the run as started; the run counts as aborted until a progress report shows the work
// complete.
HResult TKivFileOperationProgressSink::StartOperations()
{
    fWorkInProgress = true;
    return S_OK;
}

HResult TKivFileOperationProgressSink::FinishOperations(HResult)
{
    // Aborted means the run ended while work was still in progress. A run that never reported its
    // work so far equal to its total therefore counts as aborted.
    fOutcome->OperationAborted = fWorkInProgress;
    return S_OK;
}

HResult TKivFileOperationProgressSink::UpdateProgress(std::uint32_t pWorkTotal,
                                                      std::uint32_t pWorkSoFar)
{
    // Reports with a zero total or zero progress are ignored. Otherwise, 5 of 10 keeps the work in
    // progress, and 10 of 10 ends it.
    if (pWorkTotal != 0 && pWorkSoFar != 0)
        fWorkInProgress = pWorkSoFar < pWorkTotal;
    return S_OK;
}

// SourceCount is filled in before the sink is advised, so it is known when the first item is
// reported.
HResult TKivFileOperationProgressSink::PostDeleteItem(std::uint32_t, const QString&,
                                                      HResult pResult, const QString&)
{
    // One source: its failure is the operation's. Several: the others still go.
    return Failed(pResult) && fOutcome->SourceCount == 1 ? pResult : S_OK;
}

// Starts with an empty source collection and the options soAllowUndo and soNoConfirmMkDir.
TKivFileOperation::TKivFileOperation(void*)
    : fSourceFiles(TItemIdListCollection::Create())
    , fOptions{TOperationOption::soAllowUndo, TOperationOption::soNoConfirmMkDir}
{
}

TKivFileOperation::~TKivFileOperation() = default;

QString TKivFileOperation::Version() const
{
    return ComponentVersion(u"TKivFileOperation");
}

// Replaces the provider for every later Execute() without an owner window; an empty function
// removes it.
void TKivFileOperation::SetDefaultParentWindow(std::function<WindowRef()> pProvider)
{
    const std::scoped_lock lock(DefaultParentLock());
    DefaultParentProvider() = std::move(pProvider);
}

bool TKivFileOperation::Execute()
{
    // The object's own owner window comes first; the default provider is asked only without one.
    if (fOwnerWindow)
        return Execute(fOwnerWindow);
    std::function<WindowRef()> provider;
    {
        const std::scoped_lock lock(DefaultParentLock());
        // Copied under the lock and called outside it, so a provider that itself calls
        // SetDefaultParentWindow does not wait on the lock it holds.
        provider = DefaultParentProvider();
    }
    return Execute(provider ? provider() : nullptr);
}

// Runs the configured operation with pParentWnd as the engine's owner. The return value and
// fLastErrorCode tell the result, and with fRaiseExceptions the EWayfoldError or invalid_argument
// is rethrown instead. Any other exception passes through without the clean-up below.
bool TKivFileOperation::Execute(WindowRef pParentWnd)
{
    TKivFileOperationTask task;
    task.Operation = fOperation;
    // Filled by the run's sink; null until a synchronous run starts.
    std::shared_ptr<TKivFileOperationOutcome> outcome;
    // The task gets its own copy of the source items, so a background run does not see later
    // changes to fSourceFiles.
    auto source = TItemIdListCollection::Create();
    source->Add(*fSourceFiles);
    task.Source = std::move(source);
    try {
        if (fOperation == TKivOperationType::otNewFile ||
            fOperation == TKivOperationType::otNewFolder) {
            // For a new item, fDestination is a full path such as "/docs/new.txt". Its folder
            // becomes the destination only when no destination list was set, and the name then
            // replaces fDestination.
            auto [folder, name] = SplitPath(fDestination);
            if (!fDestinationIdList)
                fDestinationIdList = TKivItemIdList::Create(folder);
            fDestination = name;
        } else if (fOperation != TKivOperationType::otRename && !fDestinationIdList) {
            fDestinationIdList = TKivItemIdList::Create(fDestination);
        }
        // Copied by value into the task, so that a background run does not depend on this object
        // staying alive.
        task.Destination = fDestinationIdList;
        task.DestinationName = fDestination;
        task.Properties = fProperties;
        task.Options = fOptions;
        // A ZIP file is written in the background too: adding a large folder takes long, and
        // the window must not wait for it.
        task.AsyncOperation = fOptions.Contains(TOperationOption::soAsync);

        if (task.AsyncOperation) {
            // The task moves into the work item, and the call returns without waiting. No outcome
            // is kept, so cancellation of a background run is not reported here.
            TWorkerThreadPool::Instance()->AddWorkItem(
                TKivFileOperationWorkItem::Create(std::move(task), pParentWnd));
        } else {
            // A fresh outcome for each synchronous run; its abort flag is read back after
            // PerformTask returns.
            outcome = std::make_shared<TKivFileOperationOutcome>();
            PerformTask(task, pParentWnd, outcome);
            fOperationAborted = outcome->OperationAborted;
            if (fOperationAborted) {
                // A cancelled run is recorded as the cancel error, and raised only when exceptions
                // are wanted.
                fLastErrorCode = HResultFromWin32(win32::ERROR_CANCELLED);
                if (fRaiseExceptions)
                    throw EWayfoldError(static_cast<HResult>(win32::ERROR_CANCELLED));
            }
        }
    } catch (const std::invalid_argument&) {
        // Raised by PropertyChanges for a value of no property type.
        fLastErrorCode = E_INVALIDARG;
        fProperties.clear();
        fDestinationIdList.reset();
        if (fRaiseExceptions)
            throw;
        return false;
    } catch (const EWayfoldError& error) {
        const HResult code = error.ErrorCode();
        // A plain system error number becomes the result it stands for.
        fLastErrorCode =
            code > 0 && code <= 0xFFFF ? HResultFromWin32(static_cast<std::uint32_t>(code)) : code;
        // The outcome exists only when a synchronous run got as far as starting, so only then can
        // its abort flag be read.
        if (outcome)
            fOperationAborted = outcome->OperationAborted;
        fOperationAborted =
            fOperationAborted || fLastErrorCode == HResultFromWin32(win32::ERROR_CANCELLED);
        // Whatever the ending, the properties and the destination list are cleared, so the next
        // run resolves its destination from the text again.
        fProperties.clear();
        fDestinationIdList.reset();
        if (fRaiseExceptions)
            throw;
        return false;
    }
    fProperties.clear();
    fDestinationIdList.reset();
    // Reports success from fLastErrorCode, which this method sets only on a cancel or a caught
    // error.
    return Succeeded(fLastErrorCode);
}

// Does one operation on the calling thread, for Execute and for the work items alike. Failures
// leave as EWayfoldError or invalid_argument; a cancel reported by the engine leaves through
// pOutcome instead.
void TKivFileOperation::PerformTask(const TKivFileOperationTask& pTask, WindowRef pParentWnd,
                                    const std::shared_ptr<TKivFileOperationOutcome>& pOutcome)
{
    const TKivOperationType operation = pTask.Operation;
    // Delete, rename and property writes work on the sources alone; every other operation needs a
    // usable destination.
    const bool needsDestination = operation != TKivOperationType::otDelete &&
                                  operation != TKivOperationType::otRename &&
                                  operation != TKivOperationType::otSetProperties;
    IItemIdListPtr destinationList = pTask.Destination;
    QString createdZip;
    // A zip target that does not exist yet is created empty first, so that it can pass the check
    // below.
    if (operation == TKivOperationType::otZip)
        destinationList = EnsureZipFile(pTask, createdZip);
    if (needsDestination && !Valid(destinationList))
        throw EWayfoldError(static_cast<HResult>(win32::ERROR_PATH_NOT_FOUND),
                            InvalidDestinationText());

    const IItemIdListCollection& source = *pTask.Source;
    // Checked before any engine exists. A single virtual folder among the sources sends the whole
    // collection to the delete command and skips the engine, so no outcome fields are set.
    if (operation == TKivOperationType::otDelete) {
        for (const IItemIdListPtr& item : source.Items()) {
            // A virtual folder with content (a library, the trash) is emptied by its own
            // delete command, which knows what deleting means there.
            if (item && item->Path().isEmpty() && item->HasAttributes(sfgao::FOLDER) &&
                !item->HasAttributes(sfgao::STREAM)) {
                source.InvokeCommand(QStringLiteral("delete"));
                return;
            }
        }
    }
    // Without a file-operation service or engine the run stops before anything is queued.
    IFileOps* service = Platform().FileOps();
    if (!service)
        throw EWayfoldError(E_NOTIMPL);
    const IFileOperationPtr engine = service->CreateFileOperation();
    if (!engine)
        throw EWayfoldError(E_FAIL);
    // Owner window and flags are set before the work is queued; each failure stops the run through
    // Check.
    EWayfoldError::Check(engine->SetOwnerWindow(pParentWnd));
    EWayfoldError::Check(engine->SetOperationFlags(OperationFlags(pTask.Options)));

    // The destination path is read only when one is needed, because destinationList may be null
    // otherwise.
    const QString destination = needsDestination ? destinationList->Path() : QString();
    // Only the last part of the destination text is used as a name. For example, "sub/new.txt"
    // gives "new.txt".
    const QString name = SplitPath(pTask.DestinationName).second;
    // The cases only queue work; nothing is changed on disk until PerformOperations below.
    switch (operation) {
    case TKivOperationType::otCopy:
        EWayfoldError::Check(engine->CopyItems(SourcePaths(source), destination));
        break;
    case TKivOperationType::otDelete:
        EWayfoldError::Check(engine->DeleteItems(SourcePaths(source)));
        break;
    case TKivOperationType::otMove:
        EWayfoldError::Check(engine->MoveItems(SourcePaths(source), destination));
        break;
    case TKivOperationType::otRename:
        EWayfoldError::Check(engine->RenameItems(SourcePaths(source), name));
        break;
    case TKivOperationType::otNewFile:
        EWayfoldError::Check(
            engine->NewItem(destination, newitem::FILE_ATTRIBUTE_NORMAL, name, QString()));
        break;
    case TKivOperationType::otNewFolder:
        EWayfoldError::Check(
            engine->NewItem(destination, newitem::FILE_ATTRIBUTE_DIRECTORY, name, QString()));
        break;
    case TKivOperationType::otSetProperties:
        EWayfoldError::Check(engine->SetProperties(PropertyChanges(pTask.Properties)));
        EWayfoldError::Check(engine->ApplyPropertiesToItems(SourcePaths(source)));
        break;
    case TKivOperationType::otZip:
        // Written on the engine's worker with its progress and cancel: the archive is rewritten
        // aside and replaces the old one only when complete.
        EWayfoldError::Check(
            engine->ZipItems(SourcePaths(source), destination, IArchives::kDefaultLevel));
        break;
    case TKivOperationType::otUnzip:
        // Each archive is extracted beside the destination's items, then moved in by the
        // engine with its rules for what exists there.
        for (const QString& zipFile : SourcePaths(source))
            EWayfoldError::Check(engine->ExtractItems(zipFile, destination), zipFile);
        break;
    }

    // Set before Advise so that PostDeleteItem can tell one source from several.
    pOutcome->SourceCount = source.Count();
    auto sink = std::make_shared<TKivFileOperationProgressSink>(pOutcome);
    std::uint32_t cookie = 0;
    // Advised after queueing, so the sink sees only the run itself.
    EWayfoldError::Check(engine->Advise(sink, cookie));
    const HResult result = engine->PerformOperations();
    // Unadvised before any result is looked at, so the sink is released on every path out of this
    // method.
    engine->Unadvise(cookie);
    // Only an archive this run created is taken away, and only while it is still empty.
    if (!createdZip.isEmpty() && (Failed(result) || pOutcome->OperationAborted))
        RemoveUnfilledZip(createdZip);
    // A cancelled run is told by the outcome; the caller raises 1223 for it.
    if (Failed(result) &&
        !(pOutcome->OperationAborted && result == HResultFromWin32(win32::ERROR_CANCELLED))) {
        const std::vector<TFileOpError> errors = engine->Errors();
        // The message names the first failing path the engine recorded, or is empty without one.
        throw EWayfoldError(EWayfoldError::CodeOfResult(result),
                            errors.empty() ? QString() : errors.front().Path);
    }
}

// The base of the class operations: a local object with the given options that always raises,
// filled by pFill and run through Execute(), so the default parent window applies. Nothing of it
// outlives the call.
bool TKivFileOperation::RunTemporary(TKivOperationType pOperation,
                                     const std::function<void(TKivFileOperation&)>& pFill,
                                     TOperationOptions pOptions)
{
    TKivFileOperation operation;
    operation.SetOperation(pOperation);
    // The given options replace the defaults of the constructor.
    operation.SetOptions(pOptions);
    operation.SetRaiseExceptions(true);
    pFill(operation);
    return operation.Execute();
}

bool TKivFileOperation::Copy(const QString& pFileName, const QString& pFolder,
                             TOperationOptions pOptions)
{
    // One name is handled as a one-element list; the other overloads take the list or collection
    // forms.
    return Copy(QStringList{pFileName}, pFolder, pOptions);
}

bool TKivFileOperation::Copy(const QStringList& pFileNames, const QString& pFolder,
                             TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otCopy,
        [&](TKivFileOperation& pOp) {
            pOp.SourceFiles().AddStrings(pFileNames);
            pOp.SetDestination(pFolder);
        },
        pOptions);
}

bool TKivFileOperation::Copy(const IItemIdListPtr& pFileName, const IItemIdListPtr& pFolder,
                             TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otCopy,
        [&](TKivFileOperation& pOp) {
            pOp.SourceFiles().Add(pFileName);
            pOp.SetDestinationIdList(pFolder);
        },
        pOptions);
}

bool TKivFileOperation::Copy(const IItemIdListCollection& pFileNames, const IItemIdListPtr& pFolder,
                             TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otCopy,
        [&](TKivFileOperation& pOp) {
            pOp.SourceFiles().Add(pFileNames);
            pOp.SetDestinationIdList(pFolder);
        },
        pOptions);
}

bool TKivFileOperation::Move(const QString& pFileName, const QString& pFolder,
                             TOperationOptions pOptions)
{
    return Move(QStringList{pFileName}, pFolder, pOptions);
}

bool TKivFileOperation::Move(const QStringList& pFileNames, const QString& pFolder,
                             TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otMove,
        [&](TKivFileOperation& pOp) {
            pOp.SourceFiles().AddStrings(pFileNames);
            pOp.SetDestination(pFolder);
        },
        pOptions);
}

bool TKivFileOperation::Move(const IItemIdListPtr& pFileName, const IItemIdListPtr& pFolder,
                             TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otMove,
        [&](TKivFileOperation& pOp) {
            pOp.SourceFiles().Add(pFileName);
            pOp.SetDestinationIdList(pFolder);
        },
        pOptions);
}

bool TKivFileOperation::Move(const IItemIdListCollection& pFileNames, const IItemIdListPtr& pFolder,
                             TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otMove,
        [&](TKivFileOperation& pOp) {
            pOp.SourceFiles().Add(pFileNames);
            pOp.SetDestinationIdList(pFolder);
        },
        pOptions);
}

bool TKivFileOperation::Delete(const QString& pFileName, TOperationOptions pOptions)
{
    return Delete(QStringList{pFileName}, pOptions);
}

bool TKivFileOperation::Delete(const QStringList& pFileNames, TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otDelete,
        [&](TKivFileOperation& pOp) { pOp.SourceFiles().AddStrings(pFileNames); }, pOptions);
}

bool TKivFileOperation::Delete(const IItemIdListCollection& pFileNames, TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otDelete,
        [&](TKivFileOperation& pOp) { pOp.SourceFiles().Add(pFileNames); }, pOptions);
}

bool TKivFileOperation::Rename(const QString& pFileName, const QString& pNewName,
                               TOperationOptions pOptions)
{
    // A single rename does not add soRenameCollision; the list form below does.
    return RunTemporary(
        TKivOperationType::otRename,
        [&](TKivFileOperation& pOp) {
            pOp.SourceFiles().Add(pFileName);
            pOp.SetDestination(pNewName);
        },
        pOptions);
}

bool TKivFileOperation::Rename(const QStringList& pFileNames, const QString& pNewName,
                               TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otRename,
        [&](TKivFileOperation& pOp) {
            pOp.SourceFiles().AddStrings(pFileNames);
            pOp.SetDestination(pNewName);
        },
        pOptions | TOperationOption::soRenameCollision);
}

bool TKivFileOperation::NewFile(const QString& pFileName, TOperationOptions pOptions)
{
    // pFileName is a full path; Execute splits it into the folder and the new file's name.
    return RunTemporary(
        TKivOperationType::otNewFile,
        [&](TKivFileOperation& pOp) { pOp.SetDestination(pFileName); }, pOptions);
}

bool TKivFileOperation::NewFile(const QString& pFolder, const QString& pNewName,
                                TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otNewFile,
        [&](TKivFileOperation& pOp) {
            // The folder list is set first, so Execute uses only the last part of pNewName as the
            // name.
            pOp.SetDestinationIdList(TKivItemIdList::Create(pFolder));
            pOp.SetDestination(pNewName);
        },
        pOptions);
}

bool TKivFileOperation::NewFolder(const QString& pFolderName, TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otNewFolder,
        [&](TKivFileOperation& pOp) { pOp.SetDestination(pFolderName); }, pOptions);
}

bool TKivFileOperation::NewFolder(const QString& pFolder, const QString& pNewName,
                                  TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otNewFolder,
        [&](TKivFileOperation& pOp) {
            pOp.SetDestinationIdList(TKivItemIdList::Create(pFolder));
            pOp.SetDestination(pNewName);
        },
        pOptions);
}

bool TKivFileOperation::SetProperty(const QString& pFileName, const TShellColumnId& pProperty,
                                    const TShellPropertyValue& pValue, TOperationOptions pOptions)
{
    // One file and one property, as a one-element list and map.
    return SetProperties(QStringList{pFileName}, {{pProperty, pValue}}, pOptions);
}

bool TKivFileOperation::SetProperties(const QStringList& pFileNames,
                                      const TKivShellProperties& pProperties,
                                      TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otSetProperties,
        [&](TKivFileOperation& pOp) {
            pOp.SourceFiles().AddStrings(pFileNames);
            pOp.Properties() = pProperties;
        },
        pOptions);
}

bool TKivFileOperation::Zip(const QString& pFileName, const QString& pZipFile)
{
    return Zip(QStringList{pFileName}, pZipFile);
}

bool TKivFileOperation::Zip(const QStringList& pFileNames, const QString& pZipFile)
{
    // Without options the zip runs synchronously, with no undo and the engine's confirmations.
    return Zip(pFileNames, pZipFile, {});
}

bool TKivFileOperation::Zip(const QStringList& pFileNames, const QString& pZipFile,
                            TOperationOptions pOptions)
{
    return RunTemporary(
        TKivOperationType::otZip,
        [&](TKivFileOperation& pOp) {
            pOp.SourceFiles().AddStrings(pFileNames);
            pOp.SetDestination(pZipFile);
        },
        pOptions);
}

bool TKivFileOperation::Unzip(const QString& pZipFile, const QString& pFolder,
                              TOperationOptions pOptions)
{
    // One archive is extracted into pFolder.
    return RunTemporary(
        TKivOperationType::otUnzip,
        [&](TKivFileOperation& pOp) {
            pOp.SourceFiles().Add(pZipFile);
            pOp.SetDestination(pFolder);
        },
        pOptions);
}

std::shared_ptr<TKivFileOperationWorkItem>
TKivFileOperationWorkItem::Create(TKivFileOperationTask pTask, WindowRef pParentWnd)
{
    return std::make_shared<TKivFileOperationWorkItem>(std::move(pTask), pParentWnd);
}

TKivFileOperationWorkItem::TKivFileOperationWorkItem(TKivFileOperationTask pTask,
                                                     WindowRef pParentWnd)
    : fParentWnd(pParentWnd)
    , fTask(std::move(pTask))
{
    // The pool is told not to fire its work-done notice synchronized.
    SetFireOnWorkDoneSynchronized(false);
}

void TKivFileOperationWorkItem::DoWork()
{
    try {
        // Each background run gets its own outcome, which nobody reads afterwards. Only
        // EWayfoldError is caught here.
        TKivFileOperation::PerformTask(fTask, fParentWnd,
                                       std::make_shared<TKivFileOperationOutcome>());
    } catch (const EWayfoldError&) {
        // Nobody waits for an asynchronous run: its failures were shown by the engine (or not,
        // as its flags said) and go no further.
    }
}

} // namespace kiv
