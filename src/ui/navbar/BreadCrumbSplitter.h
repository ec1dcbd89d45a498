#pragma once

// TBreadCrumbSplitter: the narrow handle between the breadcrumb bar's crumbs and its search
// box; dragging it tells the bar how far the pointer moved.
//
// Ownership: a child widget of the bar. Threads: the user-interface thread only.

#include <QWidget>

#include <functional>

namespace kiv {

class TBreadCrumbSplitter final : public QWidget
{
    Q_OBJECT

public:
    // 10 pixels: enough to hit with the pointer without taking room from the crumbs.
    static constexpr int kWidth = 10;

    explicit TBreadCrumbSplitter(QWidget* pParent);

    // The pointer moved pDelta pixels to the right while the handle was held.
    std::function<void(int pDelta)> OnMoved;

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    int fLastX = 0;
    bool fHeld = false;
};

} // namespace kiv
