/*
 * A line edit with a square button at its right end and an optional leading action. Typing
 * restarts a single-shot timer, and its timeout passes the text to OnInvokeSearch. Enter does the
 * same when quick search is off, and emptying the box stops the timer and asks at once with the
 * empty text. The scoped TUpdate sets fUpdating around changes the box makes itself, so their text
 * changes ask for nothing. Pictures are made on first show and again after a resize or a change of
 * look. Each one comes from OnGetButtonIcon, the application's list, a character or a drawn
 * default symbol.
 */
#include "ui/navbar/KivSearchEdit.h"

#include "core/platform/ThreadingHooks.h"
#include "ui/navbar/SearchEditButton.h"
#include "ui/navbar/SearchEditImages.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace kiv {

namespace {

constexpr int kDefaultWidth = 200;

// Every Qt callback below passes through this, so an exception from a handler reaches the
// application's handler and not the event loop.
template <typename F> void Guarded(F&& pCall)
{
    try {
        pCall();
    } catch (...) {
        threading::HandleException(std::current_exception());
    }
}

} // namespace

// The earlier flag is saved and restored, so a nested update does not clear the outer one. Outer:
// false→true; inner: true→true, restored to true; outer end: back to false.
TKivSearchEdit::TUpdate::TUpdate(TKivSearchEdit& pEdit)
    : fEdit(pEdit)
    , fWas(pEdit.fUpdating)
{
    fEdit.fUpdating = true;
}

TKivSearchEdit::TUpdate::~TUpdate()
{
    fEdit.fUpdating = fWas;
}

TKivSearchEdit::TKivSearchEdit(QWidget* pParent)
    : QLineEdit(pParent)
    , fButton(new TSearchEditButton(this))
    , fLeftButton(new QAction(this))
{
    // The default width is 200, and the height is the style's.
    resize(kDefaultWidth, sizeHint().height());
    fQuickSearchTimer.setSingleShot(true);
    fQuickSearchTimer.setInterval(fQuickSearchDelay);
    // The timer is single-shot, so a pause gives one search. Its interval follows
    // SetQuickSearchDelay.
    connect(&fQuickSearchTimer, &QTimer::timeout, this, [this] { Guarded([&] { QuickSearchTimeout(); }); });
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& pText) { Guarded([&] { TextChanged(pText); }); });
    // The button only reports through Reset; the OnReset handler is what empties the box.
    fButton->OnClick = [this] { Reset(); };
}

TKivSearchEdit::~TKivSearchEdit() = default;

void TKivSearchEdit::SetQuickSearchDelay(int pMilliseconds)
{
    // A negative delay becomes 0, and the timer then fires on the next turn of the event loop.
    fQuickSearchDelay = std::max(0, pMilliseconds);
    fQuickSearchTimer.setInterval(fQuickSearchDelay);
}

bool TKivSearchEdit::ShowButton() const
{
    // isHidden answers what SetShowButton set, even while the box itself is not shown.
    return !fButton->isHidden();
}

void TKivSearchEdit::SetShowButton(bool pValue)
{
    fButton->setVisible(pValue);
    PlaceButton();
}

void TKivSearchEdit::SetImages(QList<QImage> pImages)
{
    fApplicationImages = std::move(pImages);
    // Whether the application's pictures are used is decided only until the pictures are first
    // made. A list given later replaces the stored one, but the earlier decision stays.
    if (!fImagesMade)
        fImagesAssigned = !fApplicationImages.isEmpty();
    Repaint();
}

void TKivSearchEdit::Clear()
{
    setText(QString());
}

void TKivSearchEdit::Repaint()
{
    MakeImages();
    update();
}

QImage TKivSearchEdit::ButtonImage(TKivSearchEditButtonType pButton) const
{
    // The array is indexed by the enum's value, five entries in the enum's order.
    return fImages[static_cast<std::size_t>(pButton)];
}

QImage TKivSearchEdit::RightButtonImage() const
{
    return fButton->CurrentImage();
}

// ---- text and keys ----------------------------------------------------------------------------

void TKivSearchEdit::TextChanged(const QString& pText)
{
    // This runs on every change, including changes made inside an update, so the glass and clear
    // pictures follow the text.
    ApplyButtonImages();
    if (!pText.isEmpty()) {
        // Only a pause in typing asks: every key starts the wait again.
        if (fQuickSearch && !fUpdating)
            fQuickSearchTimer.start();
        return;
    }
    // An emptied box never lets a search typed before it go out afterwards.
    fQuickSearchTimer.stop();
    // Inside an update, such as the OnReset handler emptying the box, no empty query goes out. The
    // timer still stopped above, so the earlier query is dropped too.
    if (!fUpdating)
        InvokeSearch(QString());
}

void TKivSearchEdit::QuickSearchTimeout()
{
    fQuickSearchTimer.stop();
    // The query is the text when the pause ends, not when the timer started.
    InvokeSearch(text());
}

void TKivSearchEdit::InvokeSearch(const QString& pQuery)
{
    if (OnInvokeSearch)
        OnInvokeSearch(*this, pQuery);
}

void TKivSearchEdit::Reset()
{
    if (text().isEmpty())
        return;
    // The update covers the handler's own setText(""), so clearing sends no empty search;
    // TextChanged still stops a waiting query.
    const TUpdate update(*this);
    if (OnReset)
        OnReset(*this);
}

void TKivSearchEdit::keyPressEvent(QKeyEvent* pEvent)
{
    switch (pEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With quick search on, Enter asks nothing, because the timer does that. The key is still
        // accepted so it does not reach the window.
        if (!fQuickSearch)
            Guarded([&] { InvokeSearch(text()); });
        pEvent->accept();
        return;
    case Qt::Key_Escape:
        // A box with text takes Escape; an empty one leaves it to the window.
        if (text().isEmpty())
            break;
        Guarded([&] { Reset(); });
        pEvent->accept();
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(pEvent);
}

// ---- look -------------------------------------------------------------------------------------

void TKivSearchEdit::resizeEvent(QResizeEvent* pEvent)
{
    QLineEdit::resizeEvent(pEvent);
    PlaceButton();
    if (fImagesMade)
        MakeImages();
}

void TKivSearchEdit::changeEvent(QEvent* pEvent)
{
    QLineEdit::changeEvent(pEvent);
    switch (pEvent->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
        if (fImagesMade)
            Guarded([&] { MakeImages(); });
        break;
    default:
        break;
    }
}

void TKivSearchEdit::showEvent(QShowEvent* pEvent)
{
    QLineEdit::showEvent(pEvent);
    if (!fImagesMade)
        Guarded([&] { MakeImages(); });
}

void TKivSearchEdit::PlaceButton()
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The button is a square as tall as the space inside the frame, set at the right edge. Height
    // 24 with frame 2 gives 20×20 at x = width − 22. The right text margin keeps typed text out
    // from under it.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    const int side = std::max(1, height() - 2 * frame);
    fButton->setGeometry(width() - frame - side, frame, side, side);
    setTextMargins(0, 0, fButton->isHidden() ? 0 : side, 0);
}

void TKivSearchEdit::MakeImages()
{
    fImagesMade = true;
    QStyleOptionFrame option;
    initStyleOption(&option);
    // Unlike PlaceButton, the frame counts here only when the edit has one.
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this)
                                 : 0;
    const int size = std::max(1, height() - 2 * frame);
    const qreal ratio = devicePixelRatioF();
    const QColor background = palette().color(QPalette::Base);
    for (std::size_t i = 0; i < fImages.size(); ++i)
        fImages[i] = MakeImage(static_cast<TKivSearchEditButtonType>(i), size, ratio, background);
    // Applying the new pictures counts as the box's own change.
    const TUpdate update(*this);
    ApplyButtonImages();
}

QImage TKivSearchEdit::MakeImage(TKivSearchEditButtonType pButton, int pSize, qreal pRatio,
                                 const QColor& pBackground)
{
    TKivSearchEditIconEventArgs args;
    if (OnGetButtonIcon)
        OnGetButtonIcon(*this, pButton, args);
    if (args.Empty)
        return {};
    // An index counts only when the application's images were assigned. An index out of range
    // gives no picture, not the default one.
    if (args.ImageListIndex >= 0 && fImagesAssigned) {
        if (args.ImageListIndex < fApplicationImages.size())
            return fApplicationImages[args.ImageListIndex];
        return {};
    }
    const QColor color = SearchEditImageColor(palette(), pButton);
    const bool isSearch = pButton == TKivSearchEditButtonType::Search;
    char32_t glyph = args.FontGlyph;
    // The left button has no symbol function: it gets a character from the handler or no picture
    // at all.
    if (glyph == 0 && pButton != TKivSearchEditButtonType::LeftButton) {
        const TSymbolFunction& symbol =
            isSearch ? GetButtonSymbolFunction : GetButtonClearSymbolFunction;
        if (symbol)
            glyph = symbol();
    }
    if (glyph != 0)
        return GlyphButtonImage(glyph, font(), pSize, pRatio, color, pBackground);
    if (pButton == TKivSearchEditButtonType::LeftButton)
        return {};
    return SymbolButtonImage(isSearch ? TSearchEditSymbol::MagnifyingGlass
                                      : TSearchEditSymbol::Clear,
                             pSize, pRatio, color, pBackground);
}

void TKivSearchEdit::ApplyButtonImages()
{
    // The edit keeps room for an action even while it is hidden: the left button is there
    // only while it has a picture.
    const QImage& left = ButtonImage(TKivSearchEditButtonType::LeftButton);
    if (left.isNull()) {
        removeAction(fLeftButton);
    } else {
        fLeftButton->setIcon(QIcon(QPixmap::fromImage(left)));
        if (!actions().contains(fLeftButton))
            addAction(fLeftButton, QLineEdit::LeadingPosition);
    }
    // An empty box shows the glass in all four states, so it has no hot or pressed look. With
    // text, the disabled state reuses the plain cancel picture.
    if (text().isEmpty()) {
        const QImage& glass = ButtonImage(TKivSearchEditButtonType::Search);
        fButton->SetImages({glass, glass, glass, glass});
        return;
    }
    const QImage& cancel = ButtonImage(TKivSearchEditButtonType::Cancel);
    fButton->SetImages({cancel, ButtonImage(TKivSearchEditButtonType::CancelHot),
                        ButtonImage(TKivSearchEditButtonType::CancelPressed), cancel});
}

} // namespace kiv
