#pragma once

#include "WidgetPreviewHandler.h"
#include "core/preview/TextEncoding.h"

#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>

namespace kiv::ui {

// The plain-text previewer: the first 5 MiB of the file, read-only, in the window's font.
// Initialize reads and decodes on the calling thread (the host's handler thread); the window
// calls make and fill a QPlainTextEdit and need the user-interface thread.
class TTextPreviewHandler final : public TWidgetPreviewHandler
{
public:
    // What is read of a file: 5 MiB, the first part of a log or dump is what a glance needs.
    static constexpr std::uint64_t kMaxBytes = 5242880;

    TTextPreviewHandler();

    // The decoded text and its encoding (after a successful Initialize).
    const QString& Text() const { return fText; }
    TTextEncoding Encoding() const { return fEncoding; }
    QPlainTextEdit* Editor() const;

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
};

} // namespace kiv::ui
