/*
 * Holds the state every preview handler shares: a process-wide id for diagnostic lines, the item
 * and class id recorded by Load, and the host link that Host() reads. It also turns a selection's
 * flags into text search options.
 */
#include "KivPreviewHandler.h"

#include "core/base/DebugLog.h"
#include "core/idlist/KivItemIdList.h"

namespace kiv {

std::atomic<int> TBasePreviewHandler::sRunningNumber{0};

// The pre-increment on the atomic counter makes the first handler "PH1", and ids stay distinct
// even when handlers are made on different threads.
TBasePreviewHandler::TBasePreviewHandler(TPreviewHostLinkPtr pHost)
    : fId(QStringLiteral("PH") + QString::number(++sRunningNumber))
    , fHostControl(std::move(pHost))
{
}

// Only records the item and class id and logs the path, so it always returns true.
bool TBasePreviewHandler::Load(const IItemIdListPtr& p_AbsolutePidl,
                               const pf::Guid& p_PreviewHandlerGUID)
{
    fItemIdList = p_AbsolutePidl;
    fPreviewHandlerGUID = p_PreviewHandlerGUID;
    TDebugLog::LogDebugVerboseMessage(QStringLiteral("Loading ") + Path());
    return true;
}

// Does nothing once the link's host has been cleared or when pWidget is null.
void TBasePreviewHandler::FillHost(QWidget* pWidget) const
{
    if (IKivPreviewHost* host = Host(); host && pWidget)
        pWidget->setGeometry(host->HostWidget().rect());
}

QString TBasePreviewHandler::Path() const
{
    return fItemIdList ? fItemIdList->DisplayPath() : QString();
}

// Each true flag adds its option. With all three false the set stays empty, which asks for a plain
// search.
TTextSearchOptions TSelectionOptions::SearchOptions() const
{
    TTextSearchOptions options;
    if (IgnoreCase)
        options.Include(TTextSearchOption::soIgnoreCase);
    if (WholeWord)
        options.Include(TTextSearchOption::soWholeWord);
    if (RegEx)
        options.Include(TTextSearchOption::soRegEx);
    return options;
}

} // namespace kiv
