#pragma once

// TKivShellBreadCrumbBarRefreshButton is the square refresh button at the right end of the
// breadcrumb bar. A click refreshes every control of its shell link, unless the application
// set OnClick: then the handler alone decides what a click does. Its hint names the folder the
// link shows.
//
// Ownership: a widget of Qt's parent tree; it registers with its link and unregisters when the
// link is cleared or it is destroyed. Threads: the user-interface thread only.

#include "core/base/KivShellTypes.h"
#include "core/link/KivShellLink.h"
#include "ui/navbar/KivGlyphButton.h"
#include "ui/navbar/NavBarShellControl.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace kiv {

class TKivShellBreadCrumbBarRefreshButton final
    : public QWidget
    , public TKivNavBarShellControl
{
public:
    // Replaces the refresh of the link.
    std::function<void(TKivShellBreadCrumbBarRefreshButton& pSender)> OnClick;

    explicit TKivShellBreadCrumbBarRefreshButton(QWidget* pParent = nullptr);
    ~TKivShellBreadCrumbBarRefreshButton() override;

    // The character drawn on the button (a clockwise open circle arrow unless set).
    QChar Caption() const { return fCaption; }
    void SetCaption(QChar pCaption);
    TKivGlyphButton& Button() const { return *fRefresh; }

    // What a click does.
    void Click();

    // The application's pictures in place of the glyph (not owned); null returns to the glyph.
    TKivImageList* Images() const { return fRefresh->CustomImages(); }
    void SetImages(TKivImageList* pImages) { fRefresh->SetCustomImages(pImages); }
    // The pictures of the four states in Images: without Images they read -1 and ignore
    // writes, as the glyph's own pictures are no business of the application's.
    int ImageIndex() const;
    void SetImageIndex(int pIndex);
    int HotImageIndex() const;
    void SetHotImageIndex(int pIndex);
    int PressedImageIndex() const;
    void SetPressedImageIndex(int pIndex);
    int DisabledImageIndex() const;
    void SetDisabledImageIndex(int pIndex);

    // The glyphs' colours in the four states (unset: the palette's).
    const TKivGlyphColors& Colors() const { return fColors; }
    void SetColors(const TKivGlyphColors& pColors);

    QSize sizeHint() const override;

    // ---- IKivShellControl ----
    // The hint names the new folder.
    void ChangeFolder(const IItemIdListPtr& pFolderList) override;

protected:
    void ShellLinkChanged() override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    TKivGlyphButton* fRefresh;
    QChar fCaption;
    QString fRefreshHint;
    TKivGlyphColors fColors;
};

} // namespace kiv
