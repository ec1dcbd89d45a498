/*
 * Paints a one-line label that cuts its text with a trailing ellipsis to whatever width the layout
 * gives it. The text is drawn in the active window-text colour or, when dimmed, in a shell-look
 * colour derived from that colour.
 */
#include "ElidedLabel.h"

#include "ui/controls/ShellControlLook.h"

#include <QPainter>

namespace kiv {

TElidedLabel::TElidedLabel(const QString& pText, Qt::Alignment pAlignment, bool pDimmed,
                           QWidget* pParent)
    : QLabel(pText, pParent)
    , fDimmed(pDimmed)
{
    setAlignment(pAlignment | Qt::AlignVCenter);
    // The table's columns decide the width; the text is cut to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(1);
}

void TElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor live = palette().color(QPalette::Active, QPalette::WindowText);
    painter.setPen(fDimmed ? TShellControlLook::DimmedTextColor(*this, live, QPalette::WindowText)
                           : live);
    const QRect area = contentsRect();
    // The text is elided again at each paint against the contents width, so a resized column needs
    // no other update.
    painter.drawText(area, int(alignment()),
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

} // namespace kiv
