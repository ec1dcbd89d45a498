#pragma once

// The button inside the search box's edge: it shows one image for each of its states (normal,
// under the mouse, pressed, disabled) and reports a click released over it. The box sizes and
// places it and gives it its images; an empty image leaves the button blank.
//
// Threads: the user-interface thread only.

#include <QImage>
#include <QWidget>

#include <functional>

namespace kiv {

class TSearchEditButton final : public QWidget
{
public:
    struct TImages
    {
        QImage Normal;
        QImage Hot;
        QImage Pressed;
        QImage Disabled;
    };

    std::function<void()> OnClick;

    explicit TSearchEditButton(QWidget* pParent);

    void SetImages(TImages pImages);
    const TImages& Images() const { return fImages; }
    // The image the button paints now.
    const QImage& CurrentImage() const;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void enterEvent(QEnterEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    TImages fImages;
    bool fHot = false;
    bool fPressed = false;
};

} // namespace kiv
