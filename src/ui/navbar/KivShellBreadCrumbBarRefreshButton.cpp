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

TKivShellBreadCrumbBarRefreshButton::TKivShellBreadCrumbBarRefreshButton(QWidget* pParent)
    : QWidget(pParent)
    , fRefresh(new TKivGlyphButton(this))
    , fCaption(QChar(0x21BB))
    , fRefreshHint(TShellWin32::LoadResourceString(pf::StringModule::ExplorerFrame, 12662,
                                                   QStringLiteral("Refresh %s")))
{
    setObjectName(QStringLiteral("KivShellBreadCrumbBarRefreshButton"));
    fRefresh->setObjectName(QStringLiteral("Refresh"));
    fRefresh->SetGlyph(QString(fCaption), kGlyphScale);
    fRefresh->OnClick = [this] { Click(); };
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

int TKivShellBreadCrumbBarRefreshButton::ImageIndex() const
{
    return Images() ? fRefresh->ImageIndex() : -1;
}

void TKivShellBreadCrumbBarRefreshButton::SetImageIndex(int pIndex)
{
    if (Images())
        fRefresh->SetImageIndex(pIndex);
}

int TKivShellBreadCrumbBarRefreshButton::HotImageIndex() const
{
    return Images() ? fRefresh->HotImageIndex() : -1;
}

void TKivShellBreadCrumbBarRefreshButton::SetHotImageIndex(int pIndex)
{
    if (Images())
        fRefresh->SetHotImageIndex(pIndex);
}

int TKivShellBreadCrumbBarRefreshButton::PressedImageIndex() const
{
    return Images() ? fRefresh->PressedImageIndex() : -1;
}

void TKivShellBreadCrumbBarRefreshButton::SetPressedImageIndex(int pIndex)
{
    if (Images())
        fRefresh->SetPressedImageIndex(pIndex);
}

int TKivShellBreadCrumbBarRefreshButton::DisabledImageIndex() const
{
    return Images() ? fRefresh->DisabledImageIndex() : -1;
}

void TKivShellBreadCrumbBarRefreshButton::SetDisabledImageIndex(int pIndex)
{
    if (Images())
        fRefresh->SetDisabledImageIndex(pIndex);
}

QSize TKivShellBreadCrumbBarRefreshButton::sizeHint() const
{
    return {kDefaultSide, kDefaultSide};
}

void TKivShellBreadCrumbBarRefreshButton::Click()
{
    if (OnClick || !fShellLink) {
        if (OnClick)
            OnClick(*this);
        return;
    }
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
    fRefresh->setGeometry(rect());
}

} // namespace kiv
