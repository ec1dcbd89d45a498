#pragma once

// TElidedLabel: a one-line label of the details pane's table that ends with "…" when its text
// does not fit (the name and value cells). A dimmed one paints in the palette's disabled text
// colour, read at each paint so that it follows a change of the look (light or dark).
//
// A widget of Qt's parent tree; the user-interface thread only.

#include <QLabel>

namespace kiv {

class TElidedLabel final : public QLabel
{
public:
    TElidedLabel(const QString& pText, Qt::Alignment pAlignment, bool pDimmed, QWidget* pParent);

    bool Dimmed() const { return fDimmed; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    const bool fDimmed;
};

} // namespace kiv
