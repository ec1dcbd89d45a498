#pragma once

#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

// The strip of folder tabs at the bottom of the window: tabs of one size (100 × 30 pixels at 96
// dots per inch) that wrap into as many rows as the width needs, with the selected tab's row next
// to the content above (the rows before it move to the far side, as a multi-row tab control
// scrolls them), and none selected until the user picks one. It only shows captions; what a tab
// stands for is the tab set's. A left press selects the tab under the pointer; releases and
// moves are reported with their position for the window to act on (TabAt finds the tab).
// User-interface thread only.
class TTabStrip : public QWidget
{
    Q_OBJECT

public:
    explicit TTabStrip(QWidget* pParent = nullptr);

    int TabHeight() const { return fTabHeight; }
    void SetTabHeight(int pHeight);
    int TabWidth() const { return fTabWidth; }
    void SetTabWidth(int pWidth);

    // Replaces the tabs; the selection stays when its index still exists.
    void SetCaptions(const QStringList& pCaptions);
    const QStringList& Captions() const { return fCaptions; }
    int Count() const { return int(fCaptions.size()); }
    QString TabText(int pIndex) const { return fCaptions.value(pIndex); }

    // The selected tab, -1 for none.
    int TabIndex() const { return fTabIndex; }
    void SetTabIndex(int pIndex);

    // Tabs in a row at the present width (at least one), and the rows the tabs fill.
    int TabsPerRow() const;
    int RowCount() const;
    // How high the strip must be to show every row: one row at least.
    int RowsHeight() const;
    // The tab at pPoint, -1 where there is none.
    int TabAt(QPoint pPoint) const;
    QRect TabRect(int pIndex) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The number of rows changed (tabs came or went, the width changed).
    void RowCountChanged(int pRows);
    // pTab: the tab released on, as the rows lay when the button went down (a press on another
    // row moves the rows, and the tab the user pressed is the one meant); -1 for none.
    void MouseReleased(Qt::MouseButton pButton, QPoint pPosition, int pTab);
    // The pointer moved over the strip; when it leaves, a point outside every tab.
    void MouseMoved(QPoint pPosition);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    // The style's picture of an empty tab at pPosition (QStyleOptionTab::TabPosition), drawn
    // once: the tabs differ only in their text, and a style takes long enough per tab that
    // thousands of them would hold the window for a visible moment at every repaint.
    const QPixmap& TabShape(int pPosition, bool pSelected);
    int PositionOf(int pIndex) const;
    // Rows counted from the content side: the selected tab's row first.
    int DisplayRow(int pRow) const;
    // The row shown next to the content: the selected tab's, else the first.
    int FrontRow() const;
    int TabAt(QPoint pPoint, int pFrontRow) const;
    void CheckRowCount();

    QStringList fCaptions;
    int fTabHeight = 30;
    int fTabWidth = 100;
    int fTabIndex = -1;
    int fReportedRows = 0;
    // FrontRow when the button went down; -1 while none is down.
    int fFrontRowAtPress = -1;
    QHash<int, QPixmap> fShapes;
};
