#pragma once

// The two Qt views a shell list switches between over one model and one selection: a table set
// up as a file list for the report view (whole rows, no grid, rows of one height, the header as
// the column header), and a list view with batched layout for the icon, small-icon and list
// views. Both leave type-ahead, keys, clicks on check boxes and the empty text to the list that
// owns them.
//
// User-interface thread only.

#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QTableView>

namespace kiv {

// What the inner views hand to their list.
class IKivListViewHost
{
public:
    virtual ~IKivListViewHost() = default;
    // Type-ahead: pText as typed so far.
    virtual void KeyboardSearch(const QString& pText) = 0;
    // True when the list handled the key.
    virtual bool HandleKey(QKeyEvent& pEvent) = 0;
    // True when the list handled the press (a click on a check box).
    virtual bool HandleMousePress(QAbstractItemView& pView, QMouseEvent& pEvent) = 0;
    // The text drawn when there are no rows.
    virtual QString EmptyText() const = 0;
};

// Draws pText centred under the top of pView's viewport when the view has no rows.
void PaintEmptyText(QAbstractItemView& pView, const QString& pText);

// What both views hand to their list: type-ahead, keys, presses, and the empty text.
template <typename TView> class TKivHostedView : public TView
{
public:
    TKivHostedView(IKivListViewHost& pHost, QWidget* pParent)
        : TView(pParent)
        , fHost(pHost)
    {
    }

    void keyboardSearch(const QString& pSearch) override { fHost.KeyboardSearch(pSearch); }
    bool Editing() const { return this->state() == QAbstractItemView::EditingState; }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override
    {
        if (!fHost.HandleKey(*pEvent))
            TView::keyPressEvent(pEvent);
    }
    void mousePressEvent(QMouseEvent* pEvent) override
    {
        if (!fHost.HandleMousePress(*this, *pEvent))
            TView::mousePressEvent(pEvent);
    }
    // A quick second click on a check box is another toggle, not an open.
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override
    {
        if (!fHost.HandleMousePress(*this, *pEvent))
            TView::mouseDoubleClickEvent(pEvent);
    }
    void paintEvent(QPaintEvent* pEvent) override
    {
        TView::paintEvent(pEvent);
        PaintEmptyText(*this, fHost.EmptyText());
    }

private:
    IKivListViewHost& fHost;
};

class TKivListReportView final : public TKivHostedView<QTableView>
{
public:
    TKivListReportView(IKivListViewHost& pHost, QWidget* pParent);

    // Rows pHeight pixels high.
    void SetRowHeight(int pHeight);
};

class TKivListIconView final : public TKivHostedView<QListView>
{
public:
    TKivListIconView(IKivListViewHost& pHost, QWidget* pParent);
};

} // namespace kiv
