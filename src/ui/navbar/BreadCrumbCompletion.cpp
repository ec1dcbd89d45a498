/*
 * Builds completion offers for the breadcrumb bar's editor. Each text is cut to its folder part,
 * up to and including the last '/', and that folder is listed on a worker while the shown list
 * stays empty. A newer folder part cancels the listing before it. A finished listing is applied
 * only if the model still exists and still wants that part, and then OnFilled is called. A folder
 * part may be absolute, start with "~/", or be relative to the base folder; an empty part also
 * offers "~/" and the special folders.
 */
#include "BreadCrumbCompletion.h"

#include "core/base/KivExceptions.h"
#include "core/controls/ShellAutoComplete.h"
#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList.h"
#include "core/threading/KivThreading.h"

#include <QPointer>

namespace kiv {

namespace {

// The special folders a user names in the address bar: the places of the navigation pane.
QStringList SpecialFolderNames()
{
    using F = TKivShellFolder;
    QStringList names;
    for (const F folder : {F::SF_DESKTOP, F::SF_DRIVES, F::SF_NETWORK, F::SF_BITBUCKET,
                           F::SF_PROFILE, F::SF_PERSONAL, F::SF_DOWNLOADS, F::SF_MYPICTURES,
                           F::SF_MY_MUSIC, F::SF_MY_VIDEOS, F::SF_RECENT}) {
        try {
            const IItemIdListPtr list = TKivItemIdList::CreateForSpecialFolder(folder);
            // Places the host cannot resolve are skipped, as are empty and repeated names.
            if (!list || list->IsInvalid())
                continue;
            const QString name = list->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder);
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        } catch (const EWayfoldError&) {
            // A place this host does not have.
        }
    }
    return names;
}

// The folder pFolderPart names, ending with "/"; empty when none can be listed.
QString FolderToList(const QString& pFolderPart, const QString& pBaseFolder)
{
    // An absolute part already ends in '/', since SetText cuts the text there.
    if (pFolderPart.startsWith(u'/'))
        return pFolderPart;
    if (pFolderPart.startsWith(QLatin1String("~/"))) {
        // Only a home that expands to an absolute path is listed.
        QString home = TWayfold::ExpandPathVariables(pFolderPart);
        return home.startsWith(u'/') ? (home.endsWith(u'/') ? home : home + u'/') : QString();
    }
    if (pBaseFolder.isEmpty())
        return {};
    // For example, "docs/" under base "/home/u" gives "/home/u/docs/"; an empty part lists the
    // base folder itself.
    return (pBaseFolder.endsWith(u'/') ? pBaseFolder : pBaseFolder + u'/') + pFolderPart;
}

} // namespace

TBreadCrumbCompletionModel::TBreadCrumbCompletionModel(QObject* pParent)
    : QStringListModel(pParent)
    , fCancel(std::make_unique<CancellationToken>())
{
}

TBreadCrumbCompletionModel::~TBreadCrumbCompletionModel()
{
    fCancel->Cancel();
}

void TBreadCrumbCompletionModel::SetBaseFolder(const QString& pPath)
{
    // Same base: the current offers still hold.
    if (pPath == fBaseFolder)
        return;
    fBaseFolder = pPath;
    // The same text means other names now.
    fFolderPart = QString();
}

void TBreadCrumbCompletionModel::SetText(const QString& pText)
{
    // "docs/re" gives "docs/"; with no '/', lastIndexOf is -1 and the part is empty.
    const QString folderPart = pText.left(pText.lastIndexOf(u'/') + 1);
    // A null fFolderPart means nothing is listed yet (SetBaseFolder sets it so), so the first text
    // after that always lists.
    if (!fFolderPart.isNull() && folderPart == fFolderPart)
        return;
    // Another folder: what was being listed for the old one is no longer wanted.
    fCancel->Cancel();
    fCancel = std::make_unique<CancellationToken>();
    // Kept non-null so the check above can tell an empty part from nothing listed.
    fFolderPart = folderPart.isNull() ? QStringLiteral("") : folderPart;
    setStringList({});
    // Copies for the worker, which must not read the model.
    const QString part = fFolderPart;
    const QString base = fBaseFolder;
    const ICancellationTokenPtr token = fCancel->Token();
    auto offers = std::make_shared<QStringList>();
    // The model may be deleted before the worker ends; this pointer then reads null.
    QPointer<TBreadCrumbCompletionModel> self(this);
    TAsyncProcedure::CreateAndQueue([part, base, offers] { *offers = Offers(part, base); }, token,
                                    [self, part, token, offers] {
                                        // Stale results are dropped: a cancelled token, or a
                                        // folder part changed in the meantime.
                                        if (!self || token->IsCancellationRequested() ||
                                            self->fFolderPart != part)
                                            return;
                                        self->setStringList(*offers);
                                        if (self->OnFilled)
                                            self->OnFilled(*self);
                                    });
}

QStringList TBreadCrumbCompletionModel::Offers(const QString& pFolderPart,
                                               const QString& pBaseFolder)
{
    QStringList offers;
    const QString folder = FolderToList(pFolderPart, pBaseFolder);
    if (!folder.isEmpty()) {
        // Offers keep the text as typed: with part "docs/" and folder "/home/u/docs/", an entry
        // "/home/u/docs/report" becomes "docs/report".
        for (const QString& entry : TShellAutoCompleteModel::ListFolder(folder, false))
            offers << pFolderPart + entry.mid(folder.size());
    }
    if (pFolderPart.isEmpty())
        offers << QStringLiteral("~/") << SpecialFolderNames();
    return offers;
}

} // namespace kiv
