/*
 * Keeps a completion list filled with the entries of the folder named by typed text. SetText takes
 * the text up to its last slash. When that folder changes, it cancels the previous listing, clears
 * the rows and queues ListFolder on a worker with a fresh token. The completion runs afterwards
 * and fills the model, then calls OnFilled, but only if the model still exists, the token is not
 * cancelled and the folder is still the wanted one. ListFolder resolves the path through the
 * platform namespace, enumerates it and returns full paths sorted ignoring case.
 */
#include "core/controls/ShellAutoComplete.h"

#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/threading/KivThreading.h"

#include <QPointer>

#include <algorithm>

namespace kiv {

TShellAutoCompleteModel::TShellAutoCompleteModel(TKivShellAutoCompleteOptions pOptions,
                                                 QObject* pParent)
    : QStringListModel(pParent)
    , fOptions(pOptions)
    , fCancel(std::make_unique<CancellationToken>())
{
}

TShellAutoCompleteModel::~TShellAutoCompleteModel()
{
    // Cancelling here makes a queued or running listing stop at its next check. The completion
    // holds only a QPointer, so it never touches a destroyed model.
    fCancel->Cancel();
}

void TShellAutoCompleteModel::SetText(const QString& pText)
{
    const qsizetype slash = pText.lastIndexOf(u'/');
    // Example: "/home/user/Doc" has its last slash at index 10, giving "/home/user/". "Doc" has no
    // slash and gives an empty folder.
    const QString folder = slash < 0 ? QString() : pText.left(slash + 1);
    if (folder == fFolder)
        return;
    // A new folder: what was being listed for the old one is no longer wanted.
    fCancel->Cancel();
    // The old token stays cancelled, so the old listing's worker and completion both see the
    // cancellation; the new listing gets its own token.
    fCancel = std::make_unique<CancellationToken>();
    fFolder = folder;
    setStringList({});
    // fFolder is recorded even for relative or empty folders, so further typing in the same text
    // leaves the cleared model alone instead of clearing it again.
    if (folder.isEmpty() || !folder.startsWith(u'/'))
        return;
    // An empty option set lists files too; folders only is chosen just when acoFolderOnly is set
    // without acoFileSystem.
    const bool foldersOnly = fOptions.Contains(TKivShellAutoCompleteOption::acoFolderOnly) &&
                             !fOptions.Contains(TKivShellAutoCompleteOption::acoFileSystem);
    const ICancellationTokenPtr token = fCancel->Token();
    // Shared between the worker, which writes it, and the completion, which reads it afterwards on
    // the user-interface thread.
    auto entries = std::make_shared<QStringList>();
    QPointer<TShellAutoCompleteModel> self(this);
    TAsyncProcedure::CreateAndQueue(
        [folder, foldersOnly, token, entries] {
            *entries = ListFolder(folder, foldersOnly,
                                  [token] { return token->IsCancellationRequested(); });
        },
        token,
        [self, folder, token, entries] {
            // The completion gives up if the model is gone, the listing was cancelled, or the text
            // has since moved to another folder.
            if (!self || token->IsCancellationRequested() || self->fFolder != folder)
                return;
            self->setStringList(*entries);
            if (self->OnFilled)
                self->OnFilled(*self);
        });
}

QStringList TShellAutoCompleteModel::ListFolder(const QString& pFolder, bool pFoldersOnly,
                                                const std::function<bool()>& pCancelled)
{
    if (!pf::HasPlatform() || !pFolder.endsWith(u'/'))
        return {};
    pf::INamespace& ns = pf::Platform().Namespace();
    // The trailing slash is dropped except for the root: "/home/user/" becomes "/home/user", while
    // "/" stays "/".
    const QString path = pFolder.size() > 1 ? pFolder.chopped(1) : pFolder;
    pf::IdListBytes list;
    pf::IShellFolderPtr folder;
    if (pf::Failed(ns.Desktop()->ParseDisplayName(nullptr, nullptr, path, list, nullptr)) ||
        pf::Failed(ns.BindToFolder(pf::IdSpan(list), folder)) || !folder)
        return {};
    const std::uint32_t flags =
        pf::shcontf::FOLDERS | (pFoldersOnly ? 0u : pf::shcontf::NONFOLDERS);
    pf::IEnumIDListPtr items;
    // Only S_OK counts here, not every code that is not a failure.
    if (folder->EnumObjects(nullptr, flags, items) != pf::S_OK || !items)
        return {};
    QStringList entries;
    pf::IdListBytes item;
    while (items->Next(item) == pf::S_OK) {
        // Checked before each item; a cancelled listing returns nothing rather than a partial
        // list.
        if (pCancelled && pCancelled())
            return {};
        QString name;
        if (pf::Failed(folder->GetDisplayNameOf(pf::IdSpan(item),
                                                pf::shgdn::INFOLDER | pf::shgdn::FORPARSING, name)))
            continue;
        // pFolder ends with "/", so this yields a full path such as "/home/user/Docs".
        entries << pFolder + name;
    }
    // Ignoring case gives "alpha.txt", "Docs", "Report.txt", where a plain compare would put the
    // capitals first.
    std::sort(entries.begin(), entries.end(), [](const QString& pA, const QString& pB) {
        return pA.compare(pB, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

} // namespace kiv
