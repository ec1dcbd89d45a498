/*
 * Binds a search box to a shell link: a typed query becomes a search-results folder over the
 * current scope, and the link is asked to navigate there. Emptying the box ends the search by
 * moving the link back one step, but only while the link still shows those results. ChangeFolder,
 * called by the link, keeps three folders in step: fSearchScope (what a query searches),
 * fSearchFolder (the running search's results, null when none) and fCurrentFolder, which always
 * copies the scope. The base class's OnInvokeSearch and OnReset handlers are where typed text
 * enters, through QueryRequested and ResetRequested. The hint format is loaded once, and its one
 * "%s" is filled with each new folder's name.
 */
#include "ui/navbar/KivShellSearchEdit.h"

#include "core/idlist/KivItemIdList.h"
#include "core/idlist/ShellWin32.h"
#include "core/platform/IInfo.h"
#include "core/platform/ThreadingHooks.h"

namespace kiv {

namespace {

QString SearchHintFormat()
{
    // The loaded format gets a leading space before its text.
    return QLatin1Char(' ') + TShellWin32::LoadResourceString(pf::StringModule::Shell32, 13122,
                                                              QStringLiteral("Search %s"));
}

} // namespace

QString FormatSearchHint(const QString& pFormat, const QString& pArgument)
{
    QString text = pFormat;
    // Only the first "%s" is replaced, so a "%s" inside the argument stays literal; a format
    // without "%s" is returned unchanged.
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, pArgument);
    return text;
}

TKivShellSearchEdit::TKivShellSearchEdit(QWidget* pParent)
    : TKivSearchEdit(pParent)
    , fTextHint(SearchHintFormat())
{
    setObjectName(QStringLiteral("KivShellSearchEdit"));
    // No folder is known yet, so the placeholder is the format with an empty name.
    setPlaceholderText(FormatSearchHint(fTextHint, QString()));
    OnInvokeSearch = [this](TKivSearchEdit&, const QString& pQuery) { QueryRequested(pQuery); };
    OnReset = [this](TKivSearchEdit&) { ResetRequested(); };
}

TKivShellSearchEdit::~TKivShellSearchEdit()
{
    SetShellLink(nullptr);
}

void TKivShellSearchEdit::SetShellLink(TKivShellLink* pLink)
{
    // Computed before RelinkShellControl, which swaps fShellLink; the box syncs only with a
    // different link that already has a folder.
    const bool changed = pLink != fShellLink;
    RelinkShellControl(*this, fShellLink, pLink);
    if (changed && fShellLink && fShellLink->CurrentFolderItemIdList())
        ChangeFolder(fShellLink->CurrentFolderItemIdList());
}

void TKivShellSearchEdit::QueryRequested(const QString& pQuery)
{
    if (pQuery.isEmpty())
        EndSearch();
    else
        Search(pQuery);
}

void TKivShellSearchEdit::Search(const QString& pQuery)
{
    // Whitespace-only queries, and queries made before any ChangeFolder set a scope, do nothing.
    if (pQuery.trimmed().isEmpty() || !fSearchScope)
        return;
    IItemIdListPtr folder;
    try {
        folder = TKivItemIdList::CreateSearchFolder(pQuery, fSearchScope);
    } catch (...) {
        threading::HandleException(std::current_exception());
        return;
    }
    if (!folder || folder->IsInvalid())
        return;
    // If the link refuses the navigation, fSearchFolder keeps its previous value.
    if (fShellLink && !fShellLink->CanNavigate(this, folder))
        return;
    fSearchFolder = folder;
    if (OnSearchFolderCreate)
        OnSearchFolderCreate(*this, pQuery, fSearchScope->Path());
    if (fShellLink)
        fShellLink->PathChanged(this, folder);
}

bool TKivShellSearchEdit::ShowsSearchFolder() const
{
    if (!fSearchFolder)
        return false;
    if (!fShellLink)
        return true;
    const IItemIdListPtr current = fShellLink->CurrentFolderItemIdList();
    // Identity is checked first, then an exact comparison; a null current folder never matches.
    return current == fSearchFolder ||
           (current && current->Equals(fSearchFolder, TItemIdListComparison::ilcExact));
}

void TKivShellSearchEdit::EndSearch()
{
    // Only results the link still shows are left by going back: otherwise going back would
    // leave the folder the user is in.
    const bool shown = fSearchScope && ShowsSearchFolder();
    // Forgotten even when not shown, so a second EndSearch finds nothing and never moves back
    // twice.
    fSearchFolder.reset();
    if (!shown)
        return;
    if (OnSearchFolderDestroy)
        OnSearchFolderDestroy(*this);
    if (fShellLink)
        fShellLink->MoveBack(1);
}

void TKivShellSearchEdit::EmptyBox()
{
    StopQuickSearch();
    if (text().isEmpty())
        return;
    const TUpdate update(*this);
    setText(QString());
}

void TKivShellSearchEdit::ResetRequested()
{
    // An already empty box makes a reset a no-op, whereas Clear always ends the search.
    if (text().isEmpty())
        return;
    EmptyBox();
    EndSearch();
}

void TKivShellSearchEdit::Clear()
{
    EmptyBox();
    EndSearch();
}

bool TKivShellSearchEdit::GoUp()
{
    EmptyBox();
    fSearchFolder.reset();
    // The search is forgotten without moving back, and false leaves going up to the link.
    return false;
}

void TKivShellSearchEdit::ChangeFolder(const IItemIdListPtr& pFolderList)
{
    if (!pFolderList || pFolderList->IsInvalid())
        return;
    const TUpdate update(*this);
    const QString name = pFolderList->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder);
    // For a results folder, its own scope becomes the scope, so a new query searches the same
    // place.
    if (const auto* search = dynamic_cast<const TKivSearchFolder*>(pFolderList.get())) {
        fSearchFolder = pFolderList;
        fSearchScope = search->SearchScope();
        StopQuickSearch();
        setText(name);
        setCursorPosition(static_cast<int>(text().size()));
        if (OnSearchFolderCreate)
            OnSearchFolderCreate(*this, text(), name);
    } else {
        // The destroy event fires only when a search existed and the box still held its text.
        if (fSearchFolder && !text().isEmpty() && OnSearchFolderDestroy)
            OnSearchFolderDestroy(*this);
        fSearchFolder.reset();
        fSearchScope = pFolderList;
        EmptyBox();
    }
    fCurrentFolder = fSearchScope;
    SetHint(name);
}

void TKivShellSearchEdit::SetHint(const QString& pName)
{
    // Example: format " Search %s" and name Docs give the hint " Search "Docs"".
    setPlaceholderText(FormatSearchHint(fTextHint, QLatin1Char('"') + pName + QLatin1Char('"')));
}

} // namespace kiv
