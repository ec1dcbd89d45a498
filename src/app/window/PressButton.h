#pragma once

#include <QToolButton>

// A tool button that acts when a mouse button goes down, the left one or the right one, rather
// than on a click: the back/forward button goes back on a left press and forward on a right one.
// A right press shows no context menu (the main window would offer its toolbar menu).
// User-interface thread only.
class TPressButton : public QToolButton
{
    Q_OBJECT

public:
    explicit TPressButton(QWidget* pParent = nullptr);

signals:
    void Pressed(Qt::MouseButton pButton);

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
};
