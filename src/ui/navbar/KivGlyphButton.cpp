#include "ui/navbar/KivGlyphButton.h"

#include "core/images/KivImageList.h"
#include "ui/controls/KivImageFromChar.h"
#include "ui/navbar/GuardedCall.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace kiv {

TKivGlyphButton::TKivGlyphButton(QWidget* pParent)
    : TKivImageFromImageList(pParent)
    , fImages(std::make_unique<TKivImageList>())
{
    fImages->SetBkColor(QColor());
    fImages->SetDrawingStyle(TKivDrawingStyle::dsTransparent);
    SetImageList(fImages.get());
}

TKivGlyphButton::~TKivGlyphButton() = default;

void TKivGlyphButton::SetGlyph(const QString& pGlyph, qreal pScale)
{
    fGlyph = pGlyph;
    fScale = pScale;
    RenderImages();
}

void TKivGlyphButton::RenderImages()
{
    fImages->Clear();
    const int side = std::max(1, std::min(width(), height()));
    fImages->SetSize(side, side);
    TKivImageFromChar painter(this, QSize(side, side));
    // The pane's own background shows through: only the glyph is drawn.
    painter.SetStyleElements(TKivStyleElements{TKivStyleElement::seFont});
    painter.SetColorBackground(Qt::transparent);
    QFont font = this->font();
    font.setPixelSize(std::max(6, qRound(height() * fScale)));
    painter.SetFont(font);
    for (TKivButtonState state : {TKivButtonState::bsNormal, TKivButtonState::bsHot,
                                  TKivButtonState::bsPressed, TKivButtonState::bsDisabled}) {
        painter.Paint(fGlyph, static_cast<int>(state));
        fImages->Add(painter.Image());
    }
    SetImageIndex(0);
    SetHotImageIndex(1);
    SetPressedImageIndex(2);
    SetDisabledImageIndex(3);
    UpdateCurrentImage();
    update();
}

void TKivGlyphButton::resizeEvent(QResizeEvent* pEvent)
{
    TKivImageFromImageList::resizeEvent(pEvent);
    RenderImages();
}

void TKivGlyphButton::changeEvent(QEvent* pEvent)
{
    TKivImageFromImageList::changeEvent(pEvent);
    if (pEvent->type() == QEvent::PaletteChange || pEvent->type() == QEvent::FontChange)
        RenderImages();
}

void TKivGlyphButton::mouseReleaseEvent(QMouseEvent* pEvent)
{
    const bool click = pEvent->button() == Qt::LeftButton && Pressed() && isEnabled() &&
                       rect().contains(pEvent->position().toPoint());
    TKivImageFromImageList::mouseReleaseEvent(pEvent);
    if (!click || !OnClick)
        return;
    GuardedCall(OnClick);
}

} // namespace kiv
