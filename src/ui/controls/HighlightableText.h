#pragma once

// The text a THighlightableRichEdit shows, prepared where it is cheap to prepare: line breaks made
// one "\n" each and an index of where the view's lines start. Made by Create on any thread (a
// preview's handler thread reads, decodes and indexes); immutable after that, so it is handed to
// the view on the user-interface thread as a shared pointer without copying anything.
//
// The view's lines are the text's lines, except that a line longer than kMaxLineLength characters
// is cut into pieces of at most that length (after a space where one is near the cut): a piece is
// what the view lays out at once, so a line of a megabyte never costs more than a screenful.
// Positions are indexes into Text(), the normalised text; they are what the view's highlighting
// and selection take.

#include <QString>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

namespace kiv {

class THighlightableText;
using THighlightableTextPtr = std::shared_ptr<const THighlightableText>;

class THighlightableText
{
public:
    // Characters in one view line at most: 1,024 fill about ten rows of a preview pane, lay out
    // in well under a millisecond and keep a hit that ScrollTo brings to the top in view; a cut
    // at a space hardly shows among the wraps.
    static constexpr qsizetype kMaxLineLength = 1024;

    // Any thread. CR LF and a lone CR count as one line break each and become "\n"; a text
    // without CR is taken over without a copy.
    static THighlightableTextPtr Create(QString pText);

    const QString& Text() const { return fText; }
    // At least 1: an empty text is one empty line, and a text ending in a break has an empty
    // last line.
    qsizetype LineCount() const { return static_cast<qsizetype>(fLineStarts.size()); }
    qsizetype LineStart(qsizetype pLine) const { return fLineStarts[static_cast<size_t>(pLine)]; }
    // Where pLine ends, before its line break.
    qsizetype LineEnd(qsizetype pLine) const;
    QStringView Line(qsizetype pLine) const;
    // The line pPos is on (a break belongs to the line it ends); positions outside the text go
    // to the first or the last line.
    qsizetype LineOfPosition(qsizetype pPos) const;

private:
    // Only Create makes one, from a text whose breaks it has normalised.
    struct TNormalised
    {
        explicit TNormalised(QString pText)
            : Text(std::move(pText))
        {
        }
        QString Text;
    };

public:
    explicit THighlightableText(TNormalised pText);

private:
    QString fText;
    std::vector<qsizetype> fLineStarts;
};

} // namespace kiv
