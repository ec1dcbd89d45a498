#pragma once

// A small panel that paints one picture of an image list, centred and optionally stretched, with
// pictures of their own for the hot (pointer inside), pressed and disabled states and an overlay
// on top. It has no caption, no border and no bevel unless told, takes its parent's background
// and holds no child widgets. TCustomKivImageFromImageList keeps its settings protected for
// controls built on it (the thumbnail image); TKivImageFromImageList offers them to everyone.
//
// Ownership: the image list is not owned (it usually belongs to the form); the panel keeps a
// QPointer and paints nothing once the list is gone. Threads: the user-interface thread only.

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace kiv {

class TKivImageList;

enum class TKivBorderStyle
{
    bsNone,
    // A one-colour frame of BorderWidth pixels inside the panel's rectangle.
    bsSingle,
};

class TCustomKivImageFromImageList : public QWidget
{
public:
    explicit TCustomKivImageFromImageList(QWidget* pParent = nullptr);
    ~TCustomKivImageFromImageList() override;

    // Where a picture of pImage (logical pixels) goes in a client area of pClient: centred
    // horizontally, vertically too when pCenterVertically (else at the top), never at negative
    // offsets. With pStretch it is scaled by the smaller of the two ratios client / picture, but
    // only when that factor is at least 1.2 or below 0.98: a picture nearly the size of its
    // place stays sharp rather than being blurred by a few pixels' scaling.
    static QRect TargetRect(QSize pImage, QSize pClient, bool pStretch, bool pCenterVertically);

    // The index painted now, after the state rules (-1: nothing).
    int CurrentImageIndex() const { return fCurrentImageIndex; }
    bool IsHot() const { return fIsHot; }
    bool Pressed() const { return fPressed; }

protected:
    TKivImageList* ImageList() const;
    void SetImageList(TKivImageList* pImageList);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int pIndex);
    int HotImageIndex() const { return fHotImageIndex; }
    void SetHotImageIndex(int pIndex);
    int PressedImageIndex() const { return fPressedImageIndex; }
    void SetPressedImageIndex(int pIndex);
    int DisabledImageIndex() const { return fDisabledImageIndex; }
    void SetDisabledImageIndex(int pIndex);
    int OverlayIndex() const { return fOverlayIndex; }
    void SetOverlayIndex(int pIndex);
    bool Stretch() const { return fStretch; }
    void SetStretch(bool pValue);
    bool CenterVertically() const { return fCenterVertically; }
    void SetCenterVertically(bool pValue);
    TKivBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TKivBorderStyle pStyle);
    int BorderWidth() const { return fBorderWidth; }
    void SetBorderWidth(int pWidth);
    // Whether the parent's background shows around and behind the picture; without it the
    // panel's own colour fills the picture's rectangle first.
    bool ParentBackground() const { return fParentBackground; }
    void SetParentBackground(bool pValue);

    // The frame's width on each side (0 without a border).
    int BevelWidth() const;
    // The rectangle pictures are placed in: the panel less its frame.
    QRect ClientRect() const;
    // Chooses the current image from the state and the indexes, and repaints when it changed.
    void UpdateCurrentImage();

    void paintEvent(QPaintEvent* pEvent) override;
    void enterEvent(QEnterEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    void PaintImage(QPainter& pPainter, int pIndex, bool pWithBackground) const;

    QPointer<TKivImageList> fImageList;
    int fImageIndex = -1;
    int fHotImageIndex = -1;
    int fPressedImageIndex = -1;
    int fDisabledImageIndex = -1;
    int fOverlayIndex = -1;
    int fCurrentImageIndex = -1;
    bool fIsHot = false;
    bool fPressed = false;
    bool fStretch = false;
    bool fCenterVertically = true;
    bool fParentBackground = true;
    TKivBorderStyle fBorderStyle = TKivBorderStyle::bsNone;
    int fBorderWidth = 1;
};

// The panel with every setting public, for forms that show a picture of their image lists.
class TKivImageFromImageList : public TCustomKivImageFromImageList
{
public:
    using TCustomKivImageFromImageList::TCustomKivImageFromImageList;

    using TCustomKivImageFromImageList::BorderStyle;
    using TCustomKivImageFromImageList::BorderWidth;
    using TCustomKivImageFromImageList::CenterVertically;
    using TCustomKivImageFromImageList::DisabledImageIndex;
    using TCustomKivImageFromImageList::HotImageIndex;
    using TCustomKivImageFromImageList::ImageIndex;
    using TCustomKivImageFromImageList::ImageList;
    using TCustomKivImageFromImageList::OverlayIndex;
    using TCustomKivImageFromImageList::ParentBackground;
    using TCustomKivImageFromImageList::PressedImageIndex;
    using TCustomKivImageFromImageList::SetBorderStyle;
    using TCustomKivImageFromImageList::SetBorderWidth;
    using TCustomKivImageFromImageList::SetCenterVertically;
    using TCustomKivImageFromImageList::SetDisabledImageIndex;
    using TCustomKivImageFromImageList::SetHotImageIndex;
    using TCustomKivImageFromImageList::SetImageIndex;
    using TCustomKivImageFromImageList::SetImageList;
    using TCustomKivImageFromImageList::SetOverlayIndex;
    using TCustomKivImageFromImageList::SetParentBackground;
    using TCustomKivImageFromImageList::SetPressedImageIndex;
    using TCustomKivImageFromImageList::SetStretch;
    using TCustomKivImageFromImageList::Stretch;
};

} // namespace kiv
