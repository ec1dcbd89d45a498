/*
 * Turns a held left-button drag into horizontal pixel steps for the bar. The press records the
 * start x, each move reports the change since the last report, and the release stops the
 * reporting.
 */
#include "BreadCrumbSplitter.h"

#include <QMouseEvent>

namespace kiv {

TBreadCrumbSplitter::TBreadCrumbSplitter(QWidget* pParent)
    : QWidget(pParent)
{
    setCursor(Qt::SizeHorCursor);
}

void TBreadCrumbSplitter::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton)
        return;
    fHeld = true;
    fLastX = pEvent->globalPosition().toPoint().x();
}

void TBreadCrumbSplitter::mouseMoveEvent(QMouseEvent* pEvent)
{
    if (!fHeld)
        return;
    const int x = pEvent->globalPosition().toPoint().x();
    // Screen coordinates keep the step right even if the handle itself moves; a move with no step
    // is not reported.
    const int delta = x - fLastX;
    fLastX = x;
    if (delta != 0 && OnMoved)
        OnMoved(delta);
}

void TBreadCrumbSplitter::mouseReleaseEvent(QMouseEvent*)
{
    // A release of any button ends the drag.
    fHeld = false;
}

} // namespace kiv
