#pragma once

// TKivGlyphButton is an image button of the navigation bar whose four state pictures (normal,
// under the mouse, pressed, disabled) are one character of the interface font in the state's
// colour of the palette: the history pane's arrows and the refresh button's circle. The
// pictures are made again at the button's height, so they follow its size, font and look.
//
// Ownership: a widget of Qt's parent tree; it owns its image list. Threads: the user-interface
// thread only.

#include "ui/controls/KivImageFromImageList.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace kiv {

// The glyph's colour in each state; an invalid colour takes the palette's.
struct TKivGlyphColors
{
    QColor Normal;
    QColor Hot;
    QColor Pressed;
    QColor Disabled;
};

class TKivGlyphButton final : public TKivImageFromImageList
{
public:
    // A release of the left button over the button while it is enabled.
    std::function<void()> OnClick;

    explicit TKivGlyphButton(QWidget* pParent = nullptr);
    ~TKivGlyphButton() override;

    const QString& Glyph() const { return fGlyph; }
    // pGlyph is drawn with a pixel size of the button's height × pScale.
    void SetGlyph(const QString& pGlyph, qreal pScale);
    // Pictures of the application's in place of the glyph (not owned; the indexes are the
    // application's to set); null returns to the glyph.
    TKivImageList* CustomImages() const;
    void SetCustomImages(TKivImageList* pImages);
    const TKivGlyphColors& Colors() const { return fColors; }
    void SetColors(const TKivGlyphColors& pColors);

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    void RenderImages();

    std::unique_ptr<TKivImageList> fImages;
    QString fGlyph;
    QPointer<TKivImageList> fCustomImages;
    TKivGlyphColors fColors;
    qreal fScale = 0.5;
};

} // namespace kiv
