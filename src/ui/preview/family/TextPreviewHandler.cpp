/*
 * Previews a file as text. Load makes a disabled rich edit that fills the host, then queues
 * ReadText on a worker with a fresh cancellation token. The worker's result lands in a shared
 * TReadText, and the completion fills and enables the view and reports success or the error text
 * to the host. Unload and the destructor cancel the token and delete the view, after which the
 * completion and the search methods do nothing. Search hits are found in the view's text and
 * painted into it.
 */
#include "TextPreviewHandler.h"

#include "core/idlist/KivItemIdList.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/IStream.h"
#include "core/platform/UiDispatcher.h"
#include "core/preview/TextCheck.h"
#include "core/preview/TextEncoding.h"
#include "core/preview/TextHitRanges.h"
#include "ui/controls/HighlightableRichEdit.h"
#include "ui/controls/HighlightableText.h"
#include "ui/preview/handlers/PreviewContent.h"

#include <QLocale>

namespace kiv {

namespace {

// What a read gives the view: the prepared text, or why there is none.
struct TReadText
{
    THighlightableTextPtr Content;
    QString Error;
};

// The head of pPath, decoded; stops between reads when pStop asks.
TReadText ReadText(const QString& pPath, const std::stop_token& pStop)
{
    TReadText result;
    pf::IStreamPtr stream;
    if (pPath.isEmpty() || pf::Failed(pf::Platform().FileSystem().OpenRead(pPath, stream)) ||
        !stream) {
        result.Error = QStringLiteral("The file could not be opened.");
        return result;
    }
    QByteArray bytes;
    bool truncated = false;
    const pf::HResult read =
        ui::ReadStreamHead(*stream, TTextPreviewHandler::kMaxBytes, bytes, truncated, pStop);
    // Cancellation leaves both Content and Error empty, while every other outcome sets exactly one
    // of them.
    if (read == ui::E_PREVIEW_CANCELLED)
        return result;
    if (pf::Failed(read)) {
        result.Error = QStringLiteral("The file could not be read.");
        return result;
    }
    std::uint64_t size = 0;
    bool known = false;
    const bool sized = pf::Succeeded(stream->Size(size, known)) && known;
    // The text check gets the file size only when the stream knows it, and at most kTextCheckBytes
    // of the head.
    if (!CanLoadAsText(sized ? std::optional<std::uint64_t>(size) : std::nullopt,
                       QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(),
                                                                       kTextCheckBytes)))) {
        result.Error = QStringLiteral("No text file.");
        return result;
    }
    // In the user's language: a file in neither Unicode form is read in its legacy code page.
    TDecodedText decoded = DecodeText(bytes, truncated, QLocale());
    if (decoded.EncodingError) {
        result.Error = QStringLiteral("Encoding error. File doesn't seem to be a valid text file.");
        return result;
    }
    result.Content = THighlightableText::Create(std::move(decoded.Text));
    return result;
}

} // namespace

std::shared_ptr<TTextPreviewHandler> TTextPreviewHandler::Create(TPreviewHostLinkPtr pHost)
{
    return std::make_shared<TTextPreviewHandler>(std::move(pHost));
}

TTextPreviewHandler::TTextPreviewHandler(TPreviewHostLinkPtr pHost)
    : TBasePreviewHandler(std::move(pHost))
{
}

TTextPreviewHandler::~TTextPreviewHandler()
{
    if (fRead)
        fRead->Cancel();
    delete fTextBox.data();
}

bool TTextPreviewHandler::Load(const IItemIdListPtr& p_AbsolutePidl,
                               const pf::Guid& p_PreviewHandlerGUID)
{
    KIV_ASSERT_UI_THREAD();
    TBasePreviewHandler::Load(p_AbsolutePidl, p_PreviewHandlerGUID);
    auto* view = MakeFillingWidget<THighlightableRichEdit>(QStringLiteral("PreviewText"));
    if (!view)
        return false;
    view->setEnabled(false);
    view->show();
    fTextBox = view;

    const QString path = p_AbsolutePidl ? p_AbsolutePidl->Path() : QString();
    // The token is kept in fRead so Unload can cancel this read. The worker and the completion
    // share it, and the outcome, through shared pointers.
    const std::shared_ptr<TCancellationToken> cancel = TCancellationToken::Create();
    fRead = cancel;
    auto outcome = std::make_shared<TReadText>();
    TAsyncProcedure::CreateAndQueue(
        [outcome, path, cancel] { *outcome = ReadText(path, cancel->StopToken()); }, cancel,
        [weak = weak_from_this(), outcome] {
            const auto self = weak.lock();
            // fTextBox is a QPointer, which is null once Unload has deleted the view.
            if (!self || !self->fTextBox)
                return;
            IKivPreviewHost* shownIn = self->Host();
            if (outcome->Content) {
                self->fTextBox->SetContent(outcome->Content);
                self->fTextBox->setEnabled(true);
            }
            if (shownIn)
                shownIn->PreviewShown(outcome->Content != nullptr, outcome->Error);
        });
    // True means only that the view exists; the host is told later, through PreviewShown, whether
    // the text came.
    return true;
}

void TTextPreviewHandler::Unload()
{
    KIV_ASSERT_UI_THREAD();
    if (fRead)
        fRead->Cancel();
    if (!fTextBox)
        return;
    fTextBox->hide();
    // Deleting through the QPointer nulls it, so the destructor's delete and any later calls see
    // no view.
    delete fTextBox.data();
}

void TTextPreviewHandler::Resize()
{
    KIV_ASSERT_UI_THREAD();
    FillHost(fTextBox);
}

int TTextPreviewHandler::SelectString(const QString& pTerm, const TSelectionOptions& pOptions)
{
    KIV_ASSERT_UI_THREAD();
    if (!fTextBox || !fTextBox->Content())
        return -1;
    // A pattern that does not compile finds nothing.
    const std::optional<std::vector<TTextRange>> ranges =
        FindTextHitRanges(fTextBox->Text(), pTerm, pOptions.SearchOptions());
    if (!ranges || ranges->empty())
        return -1;
    THighlightableRichEdit& view = *fTextBox;
    // Only as many hits are painted as CountHitRangesToPaint allows for the view's last visible
    // line and its highlight limit. The return value is still the first hit, so hits at 10, 50 and
    // 900 give 10 even when fewer are painted.
    const qsizetype painted =
        CountHitRangesToPaint(*ranges, view.LastVisibleLine(),
                              [&view](qsizetype pPosition) { return int(view.LineOfPosition(pPosition)); },
                              view.MaxHitsToHighlight());
    for (qsizetype i = 0; i < painted; ++i)
        view.SelectPos((*ranges)[std::size_t(i)].Start, (*ranges)[std::size_t(i)].Length,
                       pOptions.BackColor, pOptions.FontColor);
    return int(ranges->front().Start);
}

void TTextPreviewHandler::UnselectAll()
{
    if (fTextBox)
        fTextBox->UnselectAll();
}

void TTextPreviewHandler::ScrollTo(int pPos)
{
    if (fTextBox)
        fTextBox->ScrollTo(pPos);
}

} // namespace kiv
