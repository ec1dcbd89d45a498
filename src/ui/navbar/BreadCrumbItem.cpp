/*
 * Keeps a crumb's caption and button zones in step and turns a zone going down into click
 * callbacks. Each state setter moves its own zone, sets the other one from a coupling table,
 * repaints, and then, if the crumb is now down, calls the crumb's own callback before the
 * control's ItemClicked. TBreadCrumbItems holds the row in order; a crumb finds its index by
 * searching it.
 */
#include "BreadCrumbItem.h"

#include "ui/navbar/CustomBreadCrumbControl.h"

#include <algorithm>
#include <array>

namespace kiv {

namespace {

using Z = TBreadCrumbZoneState;

// The state the other zone takes, indexed by the new state of one zone. A hot caption makes
// its button hot as well; a hot button (or the keyboard focus on it) only lights its caption.
constexpr std::array<Z, 5> kButtonForCaption{Z::zsHidden, Z::zsNormal, Z::zsHot, Z::zsHot,
                                             Z::zsDown};
// Both tables follow the declaration order of TBreadCrumbZoneState's five values, because Coupled
// indexes them with the state's underlying value.
constexpr std::array<Z, 5> kCaptionForButton{Z::zsHidden, Z::zsNormal, Z::zsActive, Z::zsActive,
                                             Z::zsDown};

Z Coupled(const std::array<Z, 5>& pTable, Z pState)
{
    return pTable[static_cast<size_t>(pState)];
}

} // namespace

TBreadCrumbItem::TBreadCrumbItem(TBreadCrumbItems& pOwner)
    : fOwner(pOwner)
{
}

TBreadCrumbItem::~TBreadCrumbItem() = default;

int TBreadCrumbItem::Index() const
{
    return fOwner.IndexOf(this);
}

TBreadCrumbItem* TBreadCrumbItem::Parent() const
{
    const int index = Index();
    // A crumb that is not in the row has index -1, so it gets no parent, just as the first crumb
    // does.
    return index > 0 ? &fOwner[index - 1] : nullptr;
}

void TBreadCrumbItem::SetCaption(const QString& pValue)
{
    if (fCaption == pValue)
        return;
    fCaption = pValue;
    Relayout();
}

void TBreadCrumbItem::SetImageIndex(int pValue)
{
    if (fImageIndex == pValue)
        return;
    fImageIndex = pValue;
    Relayout();
}

void TBreadCrumbItem::SetHasButton(bool pValue)
{
    if (fHasButton == pValue)
        return;
    fHasButton = pValue;
    // Switching the button on or off resets its zone to normal or hidden, whatever state it was
    // in.
    fButtonState = pValue ? Z::zsNormal : Z::zsHidden;
    Relayout();
}

void TBreadCrumbItem::SetDown(bool pValue)
{
    const Z state = pValue ? Z::zsDown : Z::zsNormal;
    // Hidden zones stay hidden; only the shown ones are pressed or released. Nothing is reported
    // as a click here.
    if (fCaptionState != Z::zsHidden)
        fCaptionState = state;
    if (fButtonState != Z::zsHidden)
        fButtonState = state;
    fDown = pValue;
    Repaint();
}

void TBreadCrumbItem::SetCaptionState(TBreadCrumbZoneState pState, bool pClicked)
{
    const Z coupled = Coupled(kButtonForCaption, pState);
    // Returns early when neither zone would change.
    if (pState == fCaptionState && (fButtonState == Z::zsHidden || fButtonState == coupled))
        return;
    fCaptionState = pState;
    // The button is left alone while it is hidden or hot (holding the keyboard focus), and also
    // when the caption itself is being hidden.
    if (fButtonState != Z::zsHidden && fButtonState != Z::zsHot && pState != Z::zsHidden)
        fButtonState = coupled;
    fDown = fCaptionState == Z::zsDown;
    Repaint();
    if (!fDown)
        return;
    if (OnClickCaption)
        OnClickCaption(*this, pClicked);
    // false marks the caption zone to the control; the crumb's own handler runs first.
    fOwner.Control().ItemClicked(*this, false, pClicked);
}

void TBreadCrumbItem::SetButtonState(TBreadCrumbZoneState pState, bool pClicked)
{
    const Z coupled = Coupled(kCaptionForButton, pState);
    if (pState == fButtonState && (fCaptionState == Z::zsHidden || fCaptionState == coupled))
        return;
    fButtonState = pState;
    // Unlike the caption setter, the caption always follows the button unless it is hidden.
    if (fCaptionState != Z::zsHidden)
        fCaptionState = coupled;
    fDown = fButtonState == Z::zsDown;
    Repaint();
    if (!fDown)
        return;
    if (OnClickButton)
        OnClickButton(*this, pClicked);
    fOwner.Control().ItemClicked(*this, true, pClicked);
}

void TBreadCrumbItem::Repaint() const
{
    // Hidden crumbs request neither a repaint nor a layout.
    if (Visible())
        fOwner.Control().ItemRepaint(*this);
}

void TBreadCrumbItem::Relayout() const
{
    if (Visible())
        fOwner.Control().RequestLayout();
}

int TBreadCrumbItems::IndexOf(const TBreadCrumbItem* pItem) const
{
    const auto it = std::find_if(fItems.begin(), fItems.end(),
                                 [pItem](const auto& pEach) { return pEach.get() == pItem; });
    // -1 when pItem is not in this row.
    return it == fItems.end() ? -1 : static_cast<int>(it - fItems.begin());
}

TBreadCrumbItem& TBreadCrumbItems::Add(std::unique_ptr<TBreadCrumbItem> pItem)
{
    fItems.push_back(std::move(pItem));
    fControl.ItemsChanged();
    return *fItems.back();
}

void TBreadCrumbItems::Clear()
{
    // Out of the row first: a crumb's destructor may still ask for its index.
    auto items = std::move(fItems);
    // The moved-from vector is cleared so that fItems is certainly empty while the crumbs are
    // destroyed; IndexOf then gives -1.
    fItems.clear();
    items.clear();
    fControl.ItemsChanged();
}

TBreadCrumbItem* TBreadCrumbItems::GetItemAtPos(int pX, int pY) const
{
    for (const auto& item : fItems)
        if (item->Visible() && item->BoundsRect().contains(pX, pY))
            return item.get();
    return nullptr;
}

} // namespace kiv
