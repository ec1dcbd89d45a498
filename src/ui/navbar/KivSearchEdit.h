#pragma once

// TKivSearchEdit is an edit with a button at its right end. Empty, the button shows a
// magnifying glass; with text, a clear symbol that resets the box. A pause in typing (or Enter,
// without quick search) asks for a search; emptying the box asks for one with the empty text.
//
// Reset (Escape, or a click on the clear button) only reports: the handler empties the box.
// Changes the box makes to itself happen inside an internal update and ask for nothing.
//
// Ownership: a widget of Qt's parent tree; it owns its button, its pictures and its timer.
// Threads: the user-interface thread only.

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QTimer>

#include <array>
#include <functional>

namespace kiv {

class TSearchEditButton;

enum class TKivSearchEditButtonType
{
    Search,
    Cancel,
    CancelHot,
    CancelPressed,
    LeftButton,
};

// What an OnGetButtonIcon handler answers for one picture.
struct TKivSearchEditIconEventArgs
{
    // A picture of the application's own (SetImages); -1: none.
    int ImageListIndex = -1;
    // A character to draw instead of the default picture; 0: none.
    char32_t FontGlyph = 0;
    // No picture at all.
    bool Empty = false;
};

class TKivSearchEdit : public QLineEdit
{
    Q_OBJECT

public:
    using TOnInvokeSearch = std::function<void(TKivSearchEdit& pSender, const QString& pQuery)>;
    using TNotifyEvent = std::function<void(TKivSearchEdit& pSender)>;
    using TOnGetButtonIcon = std::function<void(
        TKivSearchEdit& pSender, TKivSearchEditButtonType pButton, TKivSearchEditIconEventArgs&)>;
    using TSymbolFunction = std::function<char32_t()>;

    static constexpr int kDefaultQuickSearchDelay = 250;

    // A search is asked for; pQuery may be empty (the box was emptied).
    TOnInvokeSearch OnInvokeSearch;
    // The user asked to reset while the box had text.
    TNotifyEvent OnReset;
    // Asked for each picture whenever the pictures are made.
    TOnGetButtonIcon OnGetButtonIcon;
    // Characters replacing the default search and clear pictures (0: the default).
    TSymbolFunction GetButtonSymbolFunction;
    TSymbolFunction GetButtonClearSymbolFunction;

    explicit TKivSearchEdit(QWidget* pParent = nullptr);
    ~TKivSearchEdit() override;
    TKivSearchEdit(const TKivSearchEdit&) = delete;
    TKivSearchEdit& operator=(const TKivSearchEdit&) = delete;

    bool QuickSearch() const { return fQuickSearch; }
    void SetQuickSearch(bool pValue) { fQuickSearch = pValue; }
    int QuickSearchDelay() const { return fQuickSearchDelay; }
    void SetQuickSearchDelay(int pMilliseconds);
    bool ShowButton() const;
    void SetShowButton(bool pValue);
    // The application's own pictures, which OnGetButtonIcon's indexes refer to; set before the
    // box is first shown, they replace the drawn ones.
    void SetImages(QList<QImage> pImages);
    bool ImagesAssigned() const { return fImagesAssigned; }

    // Empties the box, as the user would.
    virtual void Clear();
    // Makes the pictures again (after a change of look the box does this itself).
    void Repaint();

    // The picture made for pButton (null when it has none); for the look and its tests.
    QImage ButtonImage(TKivSearchEditButtonType pButton) const;
    // The picture the right button shows now.
    QImage RightButtonImage() const;
    // A quick search waits for the pause to end.
    bool QuickSearchPending() const { return fQuickSearchTimer.isActive(); }

protected:
    // Changes the box makes to itself: the text's change asks for no search.
    class TUpdate
    {
    public:
        explicit TUpdate(TKivSearchEdit& pEdit);
        ~TUpdate();
        TUpdate(const TUpdate&) = delete;
        TUpdate& operator=(const TUpdate&) = delete;

    private:
        TKivSearchEdit& fEdit;
        bool fWas;
    };

    bool Updating() const { return fUpdating; }
    // Stops a quick search that waits for the pause to end.
    void StopQuickSearch() { fQuickSearchTimer.stop(); }

    void keyPressEvent(QKeyEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    void TextChanged(const QString& pText);
    void QuickSearchTimeout();
    void Reset();
    void InvokeSearch(const QString& pQuery);
    void MakeImages();
    QImage MakeImage(TKivSearchEditButtonType pButton, int pSize, qreal pRatio,
                     const QColor& pBackground);
    void ApplyButtonImages();
    void PlaceButton();

    TSearchEditButton* fButton; // child widget
    QAction* fLeftButton;       // shown while the left button has a picture
    QTimer fQuickSearchTimer;
    bool fQuickSearch = true;
    int fQuickSearchDelay = kDefaultQuickSearchDelay;
    bool fUpdating = false;
    bool fImagesAssigned = false;
    bool fImagesMade = false;
    QList<QImage> fApplicationImages;
    std::array<QImage, 5> fImages; // by TKivSearchEditButtonType
};

} // namespace kiv
