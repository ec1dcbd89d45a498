#include "PressButton.h"

#include "core/platform/UiDispatcher.h"

#include <QMouseEvent>

TPressButton::TPressButton(QWidget* pParent)
    : QToolButton(pParent)
{
    KIV_ASSERT_UI_THREAD();
    // Not even deferred to the toolbar, whose window would show its menu of toolbars.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void TPressButton::mousePressEvent(QMouseEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    const Qt::MouseButton button = pEvent->button();
    if (button == Qt::LeftButton)
        QToolButton::mousePressEvent(pEvent);
    else
        pEvent->accept();
    if (button == Qt::LeftButton || button == Qt::RightButton)
        emit Pressed(button);
}
