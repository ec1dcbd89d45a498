#pragma once

// The layouts of the lines a THighlightableRichEdit shows: one QTextLayout per line, wrapped at
// one width in one font, made when a line first comes into view and dropped once it is far out of
// it. Owned by the view; user-interface thread only.

#include "HighlightableText.h"

#include <QFont>
#include <QTextLayout>

#include <map>
#include <memory>

class QPaintDevice;

namespace kiv {

class TLineLayouts
{
public:
    // A laid-out line and its height in pixels (all its rows).
    struct TEntry
    {
        std::unique_ptr<QTextLayout> Layout;
        qreal Height = 0;
    };

    explicit TLineLayouts(QPaintDevice* pDevice)
        : fDevice(pDevice)
    {
    }

    // Forgets every layout; the next ones are wrapped at pWidth in pFont.
    void Reset(const QFont& pFont, qreal pWidth)
    {
        fFont = pFont;
        fWidth = pWidth;
        fEntries.clear();
    }
    // pLine of pText, laid out now unless it is cached.
    const TEntry& At(const THighlightableText& pText, qsizetype pLine);
    // Drops the layouts outside [pFirst, pLast] once there are more than a few screens of them.
    void Keep(qsizetype pFirst, qsizetype pLast);
    qsizetype Made() const { return fMade; }
    void ResetMade() { fMade = 0; }

private:
    QPaintDevice* fDevice;
    QFont fFont;
    qreal fWidth = 0;
    std::map<qsizetype, TEntry> fEntries;
    qsizetype fMade = 0;
};

} // namespace kiv
