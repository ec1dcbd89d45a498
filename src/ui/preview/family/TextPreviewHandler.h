#pragma once

// The file as plain text in a read-only view that can show search hits. The head of the file
// (5 MiB at most) is read and decoded on a worker, with the text laid out by lines there too;
// the view takes it over on the user-interface thread in no time, however long the file.

#include "KivPreviewHandler.h"
#include "core/threading/KivThreading.h"

#include <QPointer>

namespace kiv {

class THighlightableRichEdit;

class TTextPreviewHandler final
    : public TBasePreviewHandler
    , public IPreviewHighlightable
    , public std::enable_shared_from_this<TTextPreviewHandler>
{
public:
    // What is read of a file: the first part of a log or dump is what a glance needs.
    static constexpr std::uint64_t kMaxBytes = 5242880;

    static std::shared_ptr<TTextPreviewHandler> Create(TPreviewHostLinkPtr pHost);
    explicit TTextPreviewHandler(TPreviewHostLinkPtr pHost);
    ~TTextPreviewHandler() override;

    // Makes the view (disabled until the text comes) and reads in the background; the outcome
    // reaches the host when the text is there.
    bool Load(const IItemIdListPtr& p_AbsolutePidl, const pf::Guid& p_PreviewHandlerGUID) override;
    void Unload() override;
    void Resize() override;
    void* GetObject() override { return static_cast<IPreviewHighlightable*>(this); }

    int SelectString(const QString& pTerm, const TSelectionOptions& pOptions) override;
    void UnselectAll() override;
    void ScrollTo(int pPos) override;

    THighlightableRichEdit* TextBox() const { return fTextBox.data(); }

private:
    QPointer<THighlightableRichEdit> fTextBox;
    // The read under way: cancelled when the handler unloads (its text is then not shown).
    std::shared_ptr<TCancellationToken> fRead;
};

} // namespace kiv
