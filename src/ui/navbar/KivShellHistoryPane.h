#pragma once

// TKivShellHistoryPane is the group of buttons at the left end of the breadcrumb bar: back,
// forward, the recent-locations menu and up. It follows the history of its shell link: the
// buttons are enabled when a move is possible and their hints name where they lead; the menu
// lists every visited folder, newest first, and takes the link to the chosen one in a single
// navigation however far back it lies.
//
// Ownership: a widget of Qt's parent tree; it registers with its link and unregisters when the
// link is cleared or it is destroyed. The recent-locations menu is its child. Threads: the
// user-interface thread only.

#include "core/base/KivShellTypes.h"
#include "core/link/KivShellLink.h"
#include "ui/navbar/KivGlyphButton.h"
#include "ui/navbar/NavBarShellControl.h"

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

namespace kiv {

class TKivImageList;

class TKivShellHistoryPane final
    : public QWidget
    , public TKivNavBarShellControl
{
public:
    using TNotifyEvent = std::function<void(TKivShellHistoryPane& pSender)>;

    // Fired after a move back, forward or up; a choice of the menu fires the one of its direction
    // before the move.
    TNotifyEvent OnMoveBackward;
    TNotifyEvent OnMoveForward;
    TNotifyEvent OnMoveUp;

    explicit TKivShellHistoryPane(QWidget* pParent = nullptr);
    ~TKivShellHistoryPane() override;

    TKivGlyphButton& BackwardButton() const { return *fNavigateBackward; }
    TKivGlyphButton& ForwardButton() const { return *fNavigateForward; }
    TKivGlyphButton& DropDownButton() const { return *fDropDown; }
    TKivGlyphButton& UpwardButton() const { return *fNavigateUp; }

    void MoveBack();
    void MoveForward();
    void MoveUp();
    // Resets the link's history to its current folder.
    void Clear();
    // Enables the buttons and writes their hints from the link's history.
    void UpdateButtons();

    // Rebuilds the recent-locations menu from the history (newest first, the current entry
    // bold and the default) and opens it under the pane's bottom-right corner.
    void ShowHistoryMenu();
    // The menu as last built; null before the first time.
    QMenu* HistoryMenu() const { return fHistoryList; }
    // What choosing the menu's entry for history position pIndex does.
    void MoveToHistoryEntry(int pIndex);

    // The application's pictures for the four buttons (not owned; each button's indexes are
    // set on it); null returns to the glyphs.
    void SetImageList(TKivImageList* pImages);

    // The glyphs' colours in the four states (unset: the palette's).
    const TKivGlyphColors& Colors() const { return fColors; }
    void SetColors(const TKivGlyphColors& pColors);

    QSize sizeHint() const override;

    // ---- IKivShellControl ----
    void ChangeFolder(const IItemIdListPtr& pFolderList) override;
    // Asked last by the link for the pane's own up move: no other control went up (a window
    // without a folder list), so the pane takes the link to the parent itself.
    bool GoUp() override;

protected:
    // A new link's history starts at its current folder.
    void ShellLinkChanged() override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    // Left to right.
    std::array<TKivGlyphButton*, 4> Buttons() const
    {
        return {fNavigateBackward, fNavigateForward, fDropDown, fNavigateUp};
    }
    void PlaceButtons();
    // The four buttons side by side at pHeight.
    static int ButtonsWidth(int pHeight);
    // Back (-1) or forward (+1) one entry, then the event of that direction.
    void MoveOne(int pDirection);
    void RebuildHistoryMenu();
    // The history's entries, oldest first, read without moving the link.
    std::vector<IItemIdListPtr> HistoryEntries() const;
    // The history's entry at pIndex, read the same way.
    IItemIdListPtr EntryAt(int pIndex) const;

    TKivGlyphButton* fNavigateBackward;
    TKivGlyphButton* fNavigateForward;
    TKivGlyphButton* fDropDown;
    TKivGlyphButton* fNavigateUp;
    QString fNavigateBackwardHint;
    QString fNavigateForwardHint;
    QString fNavigateUpHint;
    QPointer<QMenu> fHistoryList;
    // Set while the pane's own up move asks the link's controls.
    bool fGoingUp = false;
    TKivGlyphColors fColors;
};

} // namespace kiv
