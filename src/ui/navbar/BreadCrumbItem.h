#pragma once

// TBreadCrumbItem: one crumb of the breadcrumb strip, a caption zone (jump there) and a button
// zone at its right (open the drop-down of its subfolders). The two zones move together through
// fixed coupling tables; a zone entering zsDown raises that zone's click. TBreadCrumbItems is
// the row of crumbs of one control.
//
// Ownership: the control owns its TBreadCrumbItems, which owns the crumbs (unique_ptr); a crumb
// points up to its collection, the collection to its control (raw pointers).
// Threads: the user-interface thread only.

#include "ui/navbar/BreadCrumbTypes.h"

#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kiv {

class TBreadCrumbItems;
class TCustomBreadCrumbControl;

class TBreadCrumbItem
{
public:
    using TClickEvent = std::function<void(TBreadCrumbItem& pSender, bool pClicked)>;

    explicit TBreadCrumbItem(TBreadCrumbItems& pOwner);
    virtual ~TBreadCrumbItem();
    TBreadCrumbItem(const TBreadCrumbItem&) = delete;
    TBreadCrumbItem& operator=(const TBreadCrumbItem&) = delete;

    TClickEvent OnClickCaption;
    TClickEvent OnClickButton;

    int Index() const;
    const QString& Caption() const { return fCaption; }
    void SetCaption(const QString& pValue);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int pValue);
    bool HasButton() const { return fHasButton; }
    void SetHasButton(bool pValue);
    bool Down() const { return fDown; }
    // Every shown zone down (true) or back to normal (false).
    void SetDown(bool pValue);
    // Shown, with its button zone holding the keyboard focus.
    bool Focused() const { return Visible() && fButtonState == TBreadCrumbZoneState::zsHot; }
    bool Visible() const { return fState != TBreadCrumbItemState::isHidden; }
    bool Overflow() const { return fState != TBreadCrumbItemState::isNormal; }
    // The crumb before this one; null for the first.
    TBreadCrumbItem* Parent() const;
    TBreadCrumbItemState State() const { return fState; }
    const QRect& BoundsRect() const { return fBoundsRect; }
    int CaptionWidth() const { return fCaptionWidth; }
    int ButtonWidth() const { return fButtonWidth; }
    bool CaptionTrimmed() const { return fCaptionTrimmed; }
    TBreadCrumbZoneState CaptionState() const { return fCaptionState; }
    TBreadCrumbZoneState ButtonState() const { return fButtonState; }
    // Moves the caption zone and, through the coupling table, the button zone; entering zsDown
    // raises the caption click.
    void SetCaptionState(TBreadCrumbZoneState pState, bool pClicked = true);
    // The mirror for the button zone.
    void SetButtonState(TBreadCrumbZoneState pState, bool pClicked = true);

private:
    friend class TCustomBreadCrumbControl; // the layout writes bounds, widths and states
    void Repaint() const;
    void Relayout() const;

    TBreadCrumbItems& fOwner;
    TBreadCrumbItemState fState = TBreadCrumbItemState::isNormal;
    QRect fBoundsRect;
    int fCaptionWidth = 0;
    int fButtonWidth = 0;
    TBreadCrumbZoneState fCaptionState = TBreadCrumbZoneState::zsNormal;
    TBreadCrumbZoneState fButtonState = TBreadCrumbZoneState::zsNormal;
    bool fDown = false;
    bool fHasButton = true;
    bool fCaptionTrimmed = false;
    QString fCaption;
    int fImageIndex = -1;
};

class TBreadCrumbItems
{
public:
    explicit TBreadCrumbItems(TCustomBreadCrumbControl& pControl)
        : fControl(pControl)
    {
    }

    TCustomBreadCrumbControl& Control() const { return fControl; }
    int Count() const { return static_cast<int>(fItems.size()); }
    TBreadCrumbItem& operator[](int pIndex) const { return *fItems[static_cast<size_t>(pIndex)]; }
    TBreadCrumbItem* Last() const { return fItems.empty() ? nullptr : fItems.back().get(); }
    int IndexOf(const TBreadCrumbItem* pItem) const;
    // Appends pItem (made for this collection).
    TBreadCrumbItem& Add(std::unique_ptr<TBreadCrumbItem> pItem);
    void Clear();
    // The first shown crumb, from index 0, whose bounds hold the point; null when none.
    TBreadCrumbItem* GetItemAtPos(int pX, int pY) const;

private:
    TCustomBreadCrumbControl& fControl;
    std::vector<std::unique_ptr<TBreadCrumbItem>> fItems;
};

} // namespace kiv
