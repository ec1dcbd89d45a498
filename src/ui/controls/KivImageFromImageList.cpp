/*
 * A widget that shows one picture of an image list, picked by state, with an optional overlay
 * picture drawn over it and an optional frame in the mid colour. The normal, hot, pressed and
 * disabled indices are kept apart from the index actually shown. UpdateCurrentImage works that
 * index out whenever the state or an index changes, and repaints only when it differs. Painting
 * places each picture with TargetRect inside the client area left within the frame, scaling it
 * only when stretching would change its size noticeably.
 */
#include "KivImageFromImageList.h"

#include "core/images/KivImageList.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kiv {
namespace {

// Outside this band a stretched picture is scaled; inside it, drawn as it is.
constexpr double kStretchAtLeast = 1.2;
// Example: a scale of 1.1 or 0.99 draws the picture at its own size; 1.5 or 0.5 scales it.
constexpr double kShrinkBelow = 0.98;

} // namespace

TCustomKivImageFromImageList::TCustomKivImageFromImageList(QWidget* pParent)
    : QWidget(pParent)
{
    // The parent's colour shows through; the picture alone is painted.
    setAutoFillBackground(false);
}

TCustomKivImageFromImageList::~TCustomKivImageFromImageList() = default;

QRect TCustomKivImageFromImageList::TargetRect(QSize pImage, QSize pClient, bool pStretch,
                                               bool pCenterVertically)
{
    if (pImage.isEmpty())
        return {};
    double width = pImage.width();
    double height = pImage.height();
    if (pStretch) {
        // The smaller of the two ratios keeps the whole picture inside the client. Example: 16x16
        // in 40x24 gives min(1.5, 2.5) = 1.5, so 24x24 at left (40 - 24) / 2 = 8.
        const double factor = std::min(double(pClient.height()) / pImage.height(),
                                       double(pClient.width()) / pImage.width());
        if (factor >= kStretchAtLeast || factor < kShrinkBelow) {
            width *= factor;
            height *= factor;
        }
    }
    // A picture wider than the client starts at its left edge instead of a negative offset;
    // vertically it sits at the top unless centring is asked for.
    const double left = std::max(0.0, (pClient.width() - width) / 2);
    const double top = pCenterVertically ? std::max(0.0, (pClient.height() - height) / 2) : 0.0;
    return QRect(int(std::lround(left)), int(std::lround(top)), int(std::lround(width)),
                 int(std::lround(height)));
}

TKivImageList* TCustomKivImageFromImageList::ImageList() const
{
    return fImageList;
}

void TCustomKivImageFromImageList::SetImageList(TKivImageList* pImageList)
{
    fImageList = pImageList;
    // The shown index may stay the same while the list behind it changed, so a repaint is asked
    // for here regardless.
    UpdateCurrentImage();
    update();
}

void TCustomKivImageFromImageList::SetImageIndex(int pIndex)
{
    fImageIndex = pIndex;
    UpdateCurrentImage();
}

void TCustomKivImageFromImageList::SetHotImageIndex(int pIndex)
{
    fHotImageIndex = pIndex;
    UpdateCurrentImage();
}

void TCustomKivImageFromImageList::SetPressedImageIndex(int pIndex)
{
    fPressedImageIndex = pIndex;
    UpdateCurrentImage();
}

void TCustomKivImageFromImageList::SetDisabledImageIndex(int pIndex)
{
    fDisabledImageIndex = pIndex;
    UpdateCurrentImage();
}

void TCustomKivImageFromImageList::SetOverlayIndex(int pIndex)
{
    // An unchanged value returns early and saves a repaint.
    if (pIndex == fOverlayIndex)
        return;
    fOverlayIndex = pIndex;
    update();
}

void TCustomKivImageFromImageList::SetStretch(bool pValue)
{
    if (pValue == fStretch)
        return;
    fStretch = pValue;
    update();
}

void TCustomKivImageFromImageList::SetCenterVertically(bool pValue)
{
    if (pValue == fCenterVertically)
        return;
    fCenterVertically = pValue;
    update();
}

void TCustomKivImageFromImageList::SetBorderStyle(TKivBorderStyle pStyle)
{
    fBorderStyle = pStyle;
    update();
}

void TCustomKivImageFromImageList::SetBorderWidth(int pWidth)
{
    // Negative widths are taken as 0.
    fBorderWidth = std::max(0, pWidth);
    update();
}

void TCustomKivImageFromImageList::SetParentBackground(bool pValue)
{
    fParentBackground = pValue;
    update();
}

int TCustomKivImageFromImageList::BevelWidth() const
{
    // A frame of style bsNone takes no space, whatever the width.
    return fBorderStyle == TKivBorderStyle::bsNone ? 0 : fBorderWidth;
}

QRect TCustomKivImageFromImageList::ClientRect() const
{
    const int bevel = BevelWidth();
    return rect().adjusted(bevel, bevel, -bevel, -bevel);
}

void TCustomKivImageFromImageList::UpdateCurrentImage()
{
    // Precedence: disabled, then pressed (only while the pointer is over the widget), then hot,
    // then normal; a pressed or hot index below 0 falls through to the next.
    int index = fImageIndex;
    // Disabled without a picture of its own for that state: nothing at all, rather than a
    // normal picture that looks active.
    if (!isEnabled())
        index = fDisabledImageIndex;
    else if (fIsHot && fPressed && fPressedImageIndex >= 0)
        index = fPressedImageIndex;
    else if (fIsHot && fHotImageIndex >= 0)
        index = fHotImageIndex;
    // The index setters rely on this to repaint only when the picture shown actually changes.
    if (index == fCurrentImageIndex)
        return;
    fCurrentImageIndex = index;
    update();
}

void TCustomKivImageFromImageList::PaintImage(QPainter& pPainter, int pIndex,
                                              bool pWithBackground) const
{
    // An index of -1 or past the list draws nothing, which is how the disabled state without a
    // picture of its own shows empty.
    if (!fImageList || pIndex < 0 || pIndex >= fImageList->Count())
        return;
    const QImage image = fImageList->GetImage(pIndex);
    if (image.isNull())
        return;
    // A picture made for a high-density screen carries its ratio and is placed at its size in
    // logical pixels.
    const QSize logical = image.deviceIndependentSize().toSize();
    const QRect client = ClientRect();
    const QRect target = TargetRect(logical, client.size(), fStretch, fCenterVertically)
                             .translated(client.topLeft());
    // Only the main picture gets a background, and only when the parent's background is not meant
    // to show through; the overlay is drawn without one.
    if (pWithBackground && !fParentBackground)
        pPainter.fillRect(target, palette().color(QPalette::Window));
    // A picture placed at its own size is drawn unscaled; otherwise it is scaled with smoothing.
    if (target.size() == logical) {
        pPainter.drawImage(target.topLeft(), image);
        return;
    }
    pPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    pPainter.drawImage(target, image);
}

void TCustomKivImageFromImageList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (BevelWidth() > 0) {
        const int bevel = BevelWidth();
        const QColor frame = palette().color(QPalette::Mid);
        // Four strips (top, bottom, left, right), each as thick as the bevel; the corners are
        // filled twice.
        painter.fillRect(QRect(0, 0, width(), bevel), frame);
        painter.fillRect(QRect(0, height() - bevel, width(), bevel), frame);
        painter.fillRect(QRect(0, 0, bevel, height()), frame);
        painter.fillRect(QRect(width() - bevel, 0, bevel, height()), frame);
    }
    // The overlay is drawn second so it covers the main picture.
    PaintImage(painter, fCurrentImageIndex, true);
    PaintImage(painter, fOverlayIndex, false);
}

void TCustomKivImageFromImageList::enterEvent(QEnterEvent* pEvent)
{
    fIsHot = true;
    UpdateCurrentImage();
    QWidget::enterEvent(pEvent);
}

void TCustomKivImageFromImageList::leaveEvent(QEvent* pEvent)
{
    fIsHot = false;
    UpdateCurrentImage();
    QWidget::leaveEvent(pEvent);
}

void TCustomKivImageFromImageList::mousePressEvent(QMouseEvent* pEvent)
{
    // Only the left button counts as pressing, and the pressed picture also needs the pointer over
    // the widget.
    if (pEvent->button() == Qt::LeftButton) {
        fPressed = true;
        UpdateCurrentImage();
    }
    QWidget::mousePressEvent(pEvent);
}

void TCustomKivImageFromImageList::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::LeftButton) {
        fPressed = false;
        UpdateCurrentImage();
    }
    QWidget::mouseReleaseEvent(pEvent);
}

void TCustomKivImageFromImageList::changeEvent(QEvent* pEvent)
{
    // Enabling or disabling changes which picture is shown.
    if (pEvent->type() == QEvent::EnabledChange)
        UpdateCurrentImage();
    QWidget::changeEvent(pEvent);
}

} // namespace kiv
