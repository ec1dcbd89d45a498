#pragma once

#include "WidgetPreviewHandler.h"
#include "core/preview/TextEncoding.h"
#include "ui/controls/HighlightableText.h"

#include <QByteArray>
#include <QString>

namespace kiv {
class THighlightableRichEdit;
}

namespace kiv::ui {

// The plain-text previewer: the first 5 MiB of the file, read-only, in the window's font.
// Initialize reads and decodes on the calling thread (the host's handler thread) and prepares the
// view's content there too (line breaks and the line index); the window calls make a
// THighlightableRichEdit, hand it the prepared content (no work on the text) and need the
// user-interface thread.
class TTextPreviewer final : public TWidgetPreviewHandler
{
public:
    // What is read of a file: 5 MiB, the first part of a log or dump is what a glance needs.
    static constexpr std::uint64_t kMaxBytes = 5242880;

    TTextPreviewer();

    // The decoded text and its encoding (after a successful Initialize).
    const QString& Text() const { return fText; }
    TTextEncoding Encoding() const { return fEncoding; }
    // What the view shows, prepared by Initialize (null before).
    const THighlightableTextPtr& Content() const { return fContent; }
    THighlightableRichEdit* Editor() const;

private:
    bool Loaded() const override { return fLoaded; }
    pf::HResult Load(QByteArray pBytes, bool pTruncated, const QString& pFileName) override;
    QWidget* MakeWidget(QWidget& pParent) override;
    void ShowContent(QWidget& pWidget) override;
    void ApplyColours(QWidget& pWidget) override { ApplyPaletteColours(pWidget); }
    void Clear() override;

    bool fLoaded = false;
    QString fText;
    TTextEncoding fEncoding = TTextEncoding::Utf8;
    THighlightableTextPtr fContent;
};

} // namespace kiv::ui
