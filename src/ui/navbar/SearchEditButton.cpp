/*
 * Draws a button in one of four images, chosen from its enabled, hover and pressed state. It runs
 * OnClick when a left press that started on it is released inside it. Enter, leave, press and
 * release each update a flag and repaint.
 */
#include "ui/navbar/SearchEditButton.h"

#include "core/platform/ThreadingHooks.h"

#include <QMouseEvent>
#include <QPainter>

namespace kiv {

TSearchEditButton::TSearchEditButton(QWidget* pParent)
    : QWidget(pParent)
{
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

void TSearchEditButton::SetImages(TImages pImages)
{
    fImages = std::move(pImages);
    update();
}

const QImage& TSearchEditButton::CurrentImage() const
{
    if (!isEnabled())
        return fImages.Disabled;
    // The pressed image shows only while the pointer is over the button; dragging out shows the
    // normal image.
    if (fPressed && fHot)
        return fImages.Pressed;
    return fHot ? fImages.Hot : fImages.Normal;
}

void TSearchEditButton::paintEvent(QPaintEvent*)
{
    const QImage& image = CurrentImage();
    if (image.isNull())
        return;
    QPainter painter(this);
    const QSizeF size = image.deviceIndependentSize();
    // Centred by device-independent size, so high-DPI images are placed in logical pixels.
    painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                      image);
}

void TSearchEditButton::enterEvent(QEnterEvent*)
{
    fHot = true;
    update();
}

void TSearchEditButton::leaveEvent(QEvent*)
{
    fHot = false;
    update();
}

void TSearchEditButton::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    fPressed = true;
    update();
}

void TSearchEditButton::mouseReleaseEvent(QMouseEvent* pEvent)
{
    // A release with no press that began here is ignored.
    if (pEvent->button() != Qt::LeftButton || !fPressed)
        return;
    fPressed = false;
    update();
    // A release outside the button cancels the click, and an exception from OnClick goes to the
    // threading hook instead of leaving the event handler.
    if (rect().contains(pEvent->position().toPoint()) && OnClick) {
        try {
            OnClick();
        } catch (...) {
            threading::HandleException(std::current_exception());
        }
    }
}

} // namespace kiv
