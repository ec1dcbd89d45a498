/*
 * Draws one character into four state pictures (normal, hot, pressed, disabled) in the button's
 * own image list and points the base image button's four indexes at them. SetCustomImages can put
 * an application list in place of that one, and the indexes then become the caller's. RenderImages
 * runs again after every change of glyph, colours, size, palette or font, and it does nothing
 * while custom images are set. A left release over the enabled, pressed button runs OnClick, and
 * any exception goes to the application's handler.
 */
#include "ui/navbar/KivGlyphButton.h"

#include "core/images/KivImageList.h"
#include "ui/controls/KivImageFromChar.h"
#include "ui/controls/ShellControlLook.h"
#include "ui/navbar/GuardedCall.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace kiv {

TKivGlyphButton::TKivGlyphButton(QWidget* pParent)
    : TKivImageFromImageList(pParent)
    , fImages(std::make_unique<TKivImageList>())
{
    // The own list draws transparently and has no background colour of its own.
    fImages->SetBkColor(QColor());
    fImages->SetDrawingStyle(TKivDrawingStyle::dsTransparent);
    // Nothing is rendered here: RenderImages needs the button's real size, so the first
    // resizeEvent draws the pictures.
    SetImageList(fImages.get());
}

TKivGlyphButton::~TKivGlyphButton() = default;

void TKivGlyphButton::SetGlyph(const QString& pGlyph, qreal pScale)
{
    fGlyph = pGlyph;
    fScale = pScale;
    RenderImages();
}

void TKivGlyphButton::SetColors(const TKivGlyphColors& pColors)
{
    fColors = pColors;
    RenderImages();
}

TKivImageList* TKivGlyphButton::CustomImages() const
{
    return fCustomImages;
}

void TKivGlyphButton::SetCustomImages(TKivImageList* pImages)
{
    fCustomImages = pImages;
    // Null brings the glyph back. The pictures are drawn again because RenderImages skipped every
    // size or look change while custom images were set.
    if (!pImages) {
        SetImageList(fImages.get());
        RenderImages();
        return;
    }
    SetImageList(pImages);
    // The glyph's four pictures mean nothing in the application's list.
    SetImageIndex(-1);
    SetHotImageIndex(-1);
    SetPressedImageIndex(-1);
    SetDisabledImageIndex(-1);
    UpdateCurrentImage();
    update();
}

void TKivGlyphButton::RenderImages()
{
    if (fCustomImages)
        return;
    fImages->Clear();
    // The picture is a square with the button's shorter side, and at least 1 so an empty button
    // still gets a valid list size. For example, a 24×18 button gives 18×18 pictures.
    const int side = std::max(1, std::min(width(), height()));
    fImages->SetSize(side, side);
    TKivImageFromChar painter(this, QSize(side, side));
    // The palette's colour of each state unless one is set; then the colours are painted as
    // they are, and only the glyph: the pane's own background shows through.
    painter.SetStyleElements(TKivStyleElements{TKivStyleElement::seFont});
    const auto pick = [&](const QColor& pSet, TKivButtonState pState) {
        return pSet.isValid() ? pSet : painter.GlyphColor(static_cast<int>(pState));
    };
    const QColor normal = pick(fColors.Normal, TKivButtonState::bsNormal);
    const QColor hot = pick(fColors.Hot, TKivButtonState::bsHot);
    const QColor pressed = pick(fColors.Pressed, TKivButtonState::bsPressed);
    // An unset disabled colour is derived from the chosen normal colour, so a custom normal colour
    // also tints the disabled picture.
    const QColor disabled = fColors.Disabled.isValid()
                                 ? fColors.Disabled
                                 : TShellControlLook::DimmedTextColor(*this, normal,
                                                                      QPalette::ButtonText);
    painter.SetStyleElements(TKivStyleElements{});
    painter.SetColorNormal(normal);
    painter.SetColorHot(hot);
    painter.SetColorPressed(pressed);
    painter.SetColorDisabled(disabled);
    painter.SetColorBackground(Qt::transparent);
    QFont font = this->font();
    // The pixel size is height × fScale, rounded, and never below 6. Height 24 at the default 0.5
    // gives 12; height 10 gives 5, which is raised to 6.
    font.setPixelSize(std::max(6, qRound(height() * fScale)));
    painter.SetFont(font);
    // The painting order gives indexes 0–3 below, so changing this list means changing those
    // indexes too.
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
    // This is decided before the base class sees the release, so the pressed state tested is the
    // one the press left.
    const bool click = pEvent->button() == Qt::LeftButton && Pressed() && isEnabled() &&
                       rect().contains(pEvent->position().toPoint());
    TKivImageFromImageList::mouseReleaseEvent(pEvent);
    if (!click || !OnClick)
        return;
    GuardedCall(OnClick);
}

} // namespace kiv
