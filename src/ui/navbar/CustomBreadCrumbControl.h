#pragma once

// TCustomBreadCrumbControl: the generic crumb strip. It keeps a row of crumbs, lays them out
// (collapsing the leading ones into one overflow chevron when the row does not fit), tracks the
// mouse and the keyboard over their zones, paints through an exchangeable painter and switches
// into edit mode, where an editor (IBreadCrumbEditor) covers the strip. Without a derived class
// it shows a plain text path split at backslashes.
//
// Ownership: a widget of Qt's parent tree; it owns its crumbs and its painter. The editor
// belongs to whoever GetEditor takes it from; the control only refers to it during edit mode.
// Threads: the user-interface thread only. No exception leaves an event handler: each one
// catches at its edge and hands the error to threading::HandleException.

#include "ui/navbar/BreadCrumbItem.h"
#include "ui/navbar/BreadCrumbTypes.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace kiv {

class EWayfoldError;
class IBreadCrumbEditor;
class TBreadCrumbPainter;
class TKivImageList;

class TCustomBreadCrumbControl : public QWidget
{
    Q_OBJECT

public:
    using TClickEvent = std::function<void(TCustomBreadCrumbControl& pSender,
                                           TBreadCrumbItem& pItem, bool pButton, bool pClicked)>;
    using TItemClickEvent =
        std::function<void(TCustomBreadCrumbControl& pSender, TBreadCrumbItem& pItem, bool pButton,
                           bool pClicked, bool& pHandled)>;
    using TNotifyEvent = std::function<void(TCustomBreadCrumbControl& pSender)>;
    using TEndEditEvent =
        std::function<void(TCustomBreadCrumbControl& pSender, QString& pEditText, bool& pApply)>;

    explicit TCustomBreadCrumbControl(QWidget* pParent = nullptr);
    ~TCustomBreadCrumbControl() override;

    TClickEvent OnBreadCrumbClick;
    TItemClickEvent OnItemClick;
    TNotifyEvent OnComboClick;
    TNotifyEvent OnBeginEdit;
    TEndEditEvent OnEndEdit;
    TNotifyEvent OnPathChanged;

    TBreadCrumbItems& Items() { return fItems; }
    const TBreadCrumbItems& Items() const { return fItems; }

    void BeginEdit();
    // Leaves edit mode, applying the text when pApply.
    void EndEdit(bool pApply);
    bool EditMode() const { return fEditor != nullptr; }
    void SetEditMode(bool pValue);
    // The typed text is being applied in the background (edit mode lasts until it is done).
    bool ApplyPending() const { return fApplyPending; }
    IBreadCrumbEditor* Editor() const { return fEditor; }

    // Selection off, no drop-down down, every crumb and the combo button back to normal.
    void ResetState();
    virtual void CloseMenu() {}
    // Focuses the control; outside edit mode the selected crumb (else the first one shown)
    // takes the keyboard focus.
    void SetFocus();

    // The text path (plain mode): captions joined by backslashes.
    QString Path();
    void SetPath(const QString& pValue);

    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool pValue);
    bool HasComboButton() const { return fHasComboButton && !fReadOnly; }
    void SetHasComboButton(bool pValue);
    int TextMargin() const { return fTextMargin; }
    void SetTextMargin(int pValue);
    int ReservedSpace() const { return fReservedSpace; }
    // Negative values are ignored.
    void SetReservedSpace(int pValue);
    TBreadCrumbStyle Style() const { return fStyle; }
    void SetStyle(TBreadCrumbStyle pValue);
    TBreadCrumbStyle ActualStyle() const { return fActualStyle; }
    // The platform's interface font in place of one of the control's own (the default); a font
    // set on the control turns it off.
    bool UseSystemFont() const { return fUseSystemFont; }
    void SetUseSystemFont(bool pValue);
    bool ShowErrorMessages() const { return fShowErrorMessages; }
    void SetShowErrorMessages(bool pValue) { fShowErrorMessages = pValue; }

    // The crumbs' icons (not owned; the caller keeps the list alive while it is set).
    TKivImageList* Images() const { return fImages; }
    void SetImages(TKivImageList* pImages);
    int DefaultImageIndex() const { return fDefaultImageIndex; }
    void SetDefaultImageIndex(int pValue);
    // The icon drawn at the left: the last crumb's, else the default one; -1 for none.
    int GlyphIndex() const;

    int OverflowCount() const { return fOverflowCount; }
    // A drop-down is open or a crumb's zone is being pressed.
    bool ButtonDown() const { return fButtonDown; }
    int SelectedIndex() const { return fSelectedIndex; }
    TBreadCrumbItem* ItemFocused() const;
    TBreadCrumbZoneState ComboState() const { return fComboState; }
    QRect ComboRect();
    bool NeedMetrics() const { return fNeedMetrics; }
    // Lays the crumbs out now when a layout is pending.
    void LayoutItems();
    int CalcDefaultHeight() const;
    // The part of the control the crumbs and the editor share (the panes at its ends are not).
    virtual QRect ClientArea() const { return rect(); }
    // The tool tip over pPos: the whole caption of a trimmed crumb.
    QString ToolTipAt(const QPoint& pPos);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The collection factory: the crumb type of the row.
    virtual std::unique_ptr<TBreadCrumbItem> CreateItem();
    virtual IBreadCrumbEditor* GetEditor() { return nullptr; }
    virtual QString GetEditText();
    virtual QString TranslateEditText(const QString& pText) { return pText; }
    // Applies typed text; true when done, false when the result comes later (the derived class
    // then calls FinishApply or FailApply). Raises EWayfoldError for text that names nothing.
    virtual bool ApplyEditText(const QString& pText);
    // A pending apply is abandoned (Escape).
    virtual void CancelApply() {}
    virtual void DoDropDown(TBreadCrumbItem& /*pItem*/) {}
    virtual void DoItemClick(TBreadCrumbItem& pItem, bool pButton, bool pClicked);
    virtual void DoComboClick();
    // The left part of the strip that the crumbs may not use (panes, the folder's icon).
    virtual QRect CrumbArea() const;
    // A new layout before the next painting.
    void LayoutItemsLater() { RequestLayout(); }
    // The pending apply succeeded: edit mode ends.
    void FinishApply();
    // The pending apply failed: the error is reported, edit mode and its text stay.
    void FailApply(const EWayfoldError& pError, const QString& pText);
    void SetButtonDown(bool pValue) { fButtonDown = pValue; }
    // Left or right while a crumb's drop-down is open (the drop-down has the keys): the
    // neighbouring crumb's drop-down replaces it, wrapping round as the arrow keys do.
    void MoveDropDown(bool pLeft);
    TBreadCrumbItem* DropDownItem() const { return fDropDownItem; }
    TBreadCrumbPainter& Painter() const { return *fPainter; }
    // Runs pHandler, stopping any exception there: the event loop must never see one.
    static void Guarded(const std::function<void()>& pHandler) noexcept;

    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    friend class TBreadCrumbItem;
    friend class TBreadCrumbItems;
    // Calls from the crumbs.
    void ItemRepaint(const TBreadCrumbItem& pItem);
    void ItemsChanged();
    void RequestLayout();
    void ItemClicked(TBreadCrumbItem& pItem, bool pButton, bool pClicked);

    void UpdateMouseState(int pX, int pY);
    bool HitTest(TBreadCrumbItem& pItem, bool pPressed, int pX, int pY, bool pMenuOpen);
    void MeasureItem(TBreadCrumbItem& pItem) const;
    void MoveSelection(bool pLeft);
    void FocusSelected();
    void PressSelected();
    void ReportEditError(const EWayfoldError& pError, const QString& pText);
    void HideEditor(IBreadCrumbEditor& pEditor);
    void ApplyStyle();
    void SetComboState(TBreadCrumbZoneState pState);
    // Not hot, nothing selected, every shown zone and the combo button normal.
    void ResetZones();

    TBreadCrumbItems fItems;
    QPoint fLastMousePos{-1, -1};
    bool fNeedMetrics = true;
    bool fNeedPath = true;
    int fOverflowCount = 0;
    TBreadCrumbZoneState fComboState = TBreadCrumbZoneState::zsNormal;
    bool fHot = false;
    QRect fComboRect;
    QString fPath;
    TBreadCrumbStyle fActualStyle = TBreadCrumbStyle::bsClassic;
    int fTextMargin = 6;
    int fReservedSpace = 16;
    bool fHasComboButton = true;
    TBreadCrumbStyle fStyle = TBreadCrumbStyle::bsBreadCrumbThemed;
    IBreadCrumbEditor* fEditor = nullptr;
    bool fReadOnly = false;
    TKivImageList* fImages = nullptr;
    int fDefaultImageIndex = -1;
    bool fShowErrorMessages = false;
    bool fUseSystemFont = true;
    // Set while the control puts the system font in place: that is no font of the user's.
    bool fChangingFont = false;
    unsigned fOverflowMinItemCount = 2;
    unsigned fOverflowMinItemWidth = 40;
    int fSelectedIndex = -1;
    std::unique_ptr<TBreadCrumbPainter> fPainter;
    bool fButtonDown = false;
    // The left button went down here and no zone took the press yet (a release then clicks).
    bool fClicked = false;
    bool fApplyPending = false;
    TBreadCrumbItem* fDropDownItem = nullptr;
};

} // namespace kiv
