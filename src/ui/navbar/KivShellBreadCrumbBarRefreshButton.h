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
    int ImageIndex() const { return CustomIndex(&TKivGlyphButton::ImageIndex); }
    void SetImageIndex(int pIndex) { SetCustomIndex(&TKivGlyphButton::SetImageIndex, pIndex); }
    int HotImageIndex() const { return CustomIndex(&TKivGlyphButton::HotImageIndex); }
    void SetHotImageIndex(int pIndex)
    {
        SetCustomIndex(&TKivGlyphButton::SetHotImageIndex, pIndex);
    }
    int PressedImageIndex() const { return CustomIndex(&TKivGlyphButton::PressedImageIndex); }
    void SetPressedImageIndex(int pIndex)
    {
        SetCustomIndex(&TKivGlyphButton::SetPressedImageIndex, pIndex);
    }
    int DisabledImageIndex() const { return CustomIndex(&TKivGlyphButton::DisabledImageIndex); }
    void SetDisabledImageIndex(int pIndex)
    {
        SetCustomIndex(&TKivGlyphButton::SetDisabledImageIndex, pIndex);
    }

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
    using TIndexRead = int (TCustomKivImageFromImageList::*)() const;
    using TIndexWrite = void (TCustomKivImageFromImageList::*)(int);
    int CustomIndex(TIndexRead pRead) const { return Images() ? (fRefresh->*pRead)() : -1; }
    void SetCustomIndex(TIndexWrite pWrite, int pIndex)
    {
        if (Images())
            (fRefresh->*pWrite)(pIndex);
    }

    TKivGlyphButton* fRefresh;
    QChar fCaption;
    QString fRefreshHint;
    TKivGlyphColors fColors;
};

} // namespace kiv
