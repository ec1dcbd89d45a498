#pragma once

// The two Qt views a shell list switches between over one model and one selection: a table set
// up as a file list for the report view (whole rows, no grid, rows of one height, the header as
// the column header), and a list view with batched layout for the icon, small-icon and list
// views. Both leave type-ahead, keys, clicks on check boxes and the empty text to the list that
// owns them.
//
// User-interface thread only.

#include <QListView>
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

class TKivListReportView final : public QTableView
{
public:
    TKivListReportView(IKivListViewHost& pHost, QWidget* pParent);

    // Rows pHeight pixels high.
    void SetRowHeight(int pHeight);

    void keyboardSearch(const QString& pSearch) override;
    bool Editing() const { return state() == EditingState; }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    IKivListViewHost& fHost;
};

class TKivListIconView final : public QListView
{
public:
    TKivListIconView(IKivListViewHost& pHost, QWidget* pParent);

    void keyboardSearch(const QString& pSearch) override;
    bool Editing() const { return state() == EditingState; }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    IKivListViewHost& fHost;
};

// Draws pText centred under the top of pView's viewport when the view has no rows.
void PaintEmptyText(QAbstractItemView& pView, const QString& pText);

} // namespace kiv
