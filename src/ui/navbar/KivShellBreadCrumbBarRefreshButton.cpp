/*
 * Makes the square refresh button: a glyph button child that covers the widget, and whose click
 * either runs the application's OnClick or asks the shell link for a full refresh. Folder changes
 * from the link reach ChangeFolder, which rewrites the tool tip from a format text and the
 * folder's in-folder display name. ShellLinkChanged replays the link's current folder, so a newly
 * attached link sets the hint at once. resizeEvent keeps the widget square and the glyph button
 * filling it.
 */
#include "ui/navbar/KivShellBreadCrumbBarRefreshButton.h"

#include "core/idlist/KivItemIdList.h"
#include "core/idlist/ShellWin32.h"
#include "core/platform/IInfo.h"
#include "ui/navbar/GuardedCall.h"
#include "ui/navbar/KivGlyphButton.h"
#include "ui/navbar/KivShellSearchEdit.h"

namespace kiv {

namespace {

// 16 × 16: the size of the bar's small icons.
constexpr int kDefaultSide = 16;
// The circle arrow fills most of the square; at half the height it reads as a dot.
constexpr qreal kGlyphScale = 0.8;

} // namespace

// The hint format is loaded with a fallback text whose %s FormatSearchHint later fills with the
// folder name, giving for example "Refresh a".
TKivShellBreadCrumbBarRefreshButton::TKivShellBreadCrumbBarRefreshButton(QWidget* pParent)
    : QWidget(pParent)
    , fRefresh(new TKivGlyphButton(this))
    , fCaption(QChar(0x21BB))
    , fRefreshHint(TShellWin32::LoadResourceString(pf::StringModule::ExplorerFrame, 12662,
                                                   QStringLiteral("Refresh %s")))
{
    setObjectName(QStringLiteral("KivShellBreadCrumbBarRefreshButton"));
    fRefresh->setObjectName(QStringLiteral("Refresh"));
    // Set here so the default caption shows before any SetCaption; SetCaption repeats the call
    // with the same scale.
    fRefresh->SetGlyph(QString(fCaption), kGlyphScale);
    fRefresh->OnClick = [this] { Click(); };
    // Starts at the small-icon square; the bar's layout later gives it its real height, and
    // resizeEvent matches the width to it.
    resize(kDefaultSide, kDefaultSide);
}

TKivShellBreadCrumbBarRefreshButton::~TKivShellBreadCrumbBarRefreshButton() = default;

void TKivShellBreadCrumbBarRefreshButton::SetCaption(QChar pCaption)
{
    fCaption = pCaption;
    fRefresh->SetGlyph(QString(fCaption), kGlyphScale);
}

void TKivShellBreadCrumbBarRefreshButton::SetColors(const TKivGlyphColors& pColors)
{
    fColors = pColors;
    fRefresh->SetColors(pColors);
}

QSize TKivShellBreadCrumbBarRefreshButton::sizeHint() const
{
    return {kDefaultSide, kDefaultSide};
}

void TKivShellBreadCrumbBarRefreshButton::Click()
{
    // With a handler set, the link is never refreshed. With neither a handler nor a link, the
    // click does nothing.
    if (OnClick || !fShellLink) {
        if (OnClick)
            OnClick(*this);
        return;
    }
    // The button passes itself as the sender, and null as the list.
    fShellLink->Refresh(this, TRefreshLevel::rfFull, nullptr);
}

void TKivShellBreadCrumbBarRefreshButton::ShellLinkChanged()
{
    if (fShellLink)
        ChangeFolder(fShellLink->CurrentFolderItemIdList());
}

void TKivShellBreadCrumbBarRefreshButton::ChangeFolder(const IItemIdListPtr& pFolderList)
{
    GuardedCall([&] {
        // A null or invalid list leaves the previous hint in place.
        if (!pFolderList || pFolderList->IsInvalid())
            return;
        fRefresh->setToolTip(FormatSearchHint(
            fRefreshHint, pFolderList->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder)));
    });
}

void TKivShellBreadCrumbBarRefreshButton::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    // Square: the width follows the height the bar gives it.
    if (width() != height())
        setFixedWidth(height());
    // Runs after the width is fixed, so the glyph button covers the final square.
    fRefresh->setGeometry(rect());
}

} // namespace kiv
