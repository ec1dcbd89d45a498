/*
 * Runs the back, forward, recent-locations and up buttons against the shell link's history. Every
 * path that can change what a move would do ends in UpdateButtons: a click, a menu choice, a
 * folder change, a new link or an enable change. UpdateButtons reads the link's position to enable
 * the buttons and to fill their hints. Entries other than the current one are read by moving the
 * link's position and putting it back, so HistoryEntries and EntryAt must leave the position as
 * they found it. The pane's GoUp acts only while MoveUp holds fGoingUp around the link's GoUp
 * call.
 */
#include "ui/navbar/KivShellHistoryPane.h"

#include "core/idlist/KivItemIdList.h"
#include "core/idlist/ShellWin32.h"
#include "core/platform/IInfo.h"
#include "ui/navbar/GuardedCall.h"
#include "ui/navbar/KivGlyphButton.h"
#include "ui/navbar/KivShellSearchEdit.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QScopedValueRollback>

namespace kiv {

namespace {

// The pane's height when nothing sizes it.
constexpr int kDefaultHeight = 25;
// The back button is wider than the others: it is the one hit most.
constexpr int kBackExtraWidth = 10;
// The arrows are drawn at half the button's height, the size the bar's text has.
constexpr qreal kGlyphScale = 0.5;

// A null list gives an empty name, so a hint or menu entry is blank instead of dereferencing null.
QString InFolderName(const IItemIdListPtr& pList)
{
    return pList ? pList->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder) : QString();
}

} // namespace

// The three hints are format strings whose placeholder FormatSearchHint fills with a folder name
// in UpdateButtons; the literals are used when the resource string cannot be loaded.
TKivShellHistoryPane::TKivShellHistoryPane(QWidget* pParent)
    : QWidget(pParent)
    , fNavigateBackward(new TKivGlyphButton(this))
    , fNavigateForward(new TKivGlyphButton(this))
    , fDropDown(new TKivGlyphButton(this))
    , fNavigateUp(new TKivGlyphButton(this))
    , fNavigateBackwardHint(TShellWin32::LoadResourceString(pf::StringModule::Shell32, 49856,
                                                            QStringLiteral("Back to %s")))
    , fNavigateForwardHint(TShellWin32::LoadResourceString(pf::StringModule::Shell32, 49857,
                                                           QStringLiteral("Forward to %s")))
    , fNavigateUpHint(TShellWin32::LoadResourceString(pf::StringModule::ExplorerFrame, 14342,
                                                      QStringLiteral("Up to %s")))
{
    setObjectName(QStringLiteral("KivShellHistoryPane"));
    fNavigateBackward->setObjectName(QStringLiteral("MoveBackButton"));
    fNavigateForward->setObjectName(QStringLiteral("MoveForwardButton"));
    fNavigateUp->setObjectName(QStringLiteral("ParentButton"));
    fNavigateBackward->SetGlyph(QString(QChar(0x25C4)), kGlyphScale);
    fNavigateForward->SetGlyph(QString(QChar(0x25BA)), kGlyphScale);
    fDropDown->SetGlyph(QString(QChar(0x25BC)), kGlyphScale);
    fNavigateUp->SetGlyph(QString(QChar(0x25B2)), kGlyphScale);
    fDropDown->setToolTip(TShellWin32::LoadResourceString(pf::StringModule::ExplorerFrame, 14337,
                                                          QStringLiteral("Recent locations")));
    // Each click goes through a move function, and that function checks again that the move is
    // allowed.
    fNavigateBackward->OnClick = [this] { MoveBack(); };
    fNavigateForward->OnClick = [this] { MoveForward(); };
    fDropDown->OnClick = [this] { ShowHistoryMenu(); };
    fNavigateUp->OnClick = [this] { MoveUp(); };
    // Gives the pane 110 by 25 (4 * 25 + 10), and the resize event then places the buttons.
    resize(sizeHint());
    // With no link yet, this disables all four buttons and empties their hints.
    UpdateButtons();
}

TKivShellHistoryPane::~TKivShellHistoryPane() = default;

void TKivShellHistoryPane::SetImageList(TKivImageList* pImages)
{
    for (TKivGlyphButton* button : Buttons())
        button->SetCustomImages(pImages);
}

void TKivShellHistoryPane::SetColors(const TKivGlyphColors& pColors)
{
    fColors = pColors;
    for (TKivGlyphButton* button : Buttons())
        button->SetColors(pColors);
}

QSize TKivShellHistoryPane::sizeHint() const
{
    return {ButtonsWidth(kDefaultHeight), kDefaultHeight};
}

int TKivShellHistoryPane::ButtonsWidth(int pHeight)
{
    // For example, height 30 gives 130: four 30-pixel squares plus 10 for the wider back button.
    return 4 * pHeight + kBackExtraWidth;
}

void TKivShellHistoryPane::ShellLinkChanged()
{
    Clear();
}

void TKivShellHistoryPane::ChangeFolder(const IItemIdListPtr&)
{
    // The folder passed in is not used, because the buttons are rebuilt from the link's own state.
    GuardedCall([this] { UpdateButtons(); });
}

void TKivShellHistoryPane::Clear()
{
    if (fShellLink)
        fShellLink->Clear();
    // This runs even with no link, which leaves every button disabled.
    UpdateButtons();
}

std::vector<IItemIdListPtr> TKivShellHistoryPane::HistoryEntries() const
{
    std::vector<IItemIdListPtr> entries;
    if (!fShellLink)
        return entries;
    // The position is saved so that it can be restored after the walk.
    const int position = fShellLink->GetPosition();
    const int count = fShellLink->GetCount();
    entries.reserve(static_cast<std::size_t>(count));
    // Walking the positions moves no control: only the history's pointer moves, and back.
    for (int i = 0; i < count; ++i) {
        fShellLink->SetPosition(i);
        entries.push_back(fShellLink->GetCurrentItemIDList());
    }
    // Without this restore, the link would be left on the last entry.
    fShellLink->SetPosition(position);
    return entries;
}

IItemIdListPtr TKivShellHistoryPane::EntryAt(int pIndex) const
{
    // Assumes a link is set: UpdateButtons calls this only when canForward or canBack is true, and
    // both require one.
    const int position = fShellLink->GetPosition();
    fShellLink->SetPosition(pIndex);
    IItemIdListPtr entry = fShellLink->GetCurrentItemIDList();
    fShellLink->SetPosition(position);
    return entry;
}

void TKivShellHistoryPane::UpdateButtons()
{
    // A disabled pane, or one with no link, reports no possible move at all.
    const bool active = fShellLink && isEnabled();
    const bool canForward = active && fShellLink->IsMovePossible(1);
    const bool canBack = active && fShellLink->IsMovePossible(-1);
    const IItemIdListPtr current = active ? fShellLink->CurrentFolderItemIdList() : nullptr;
    // Depth 0 is taken as having no parent, so up is disabled there.
    const bool canUp = current && current->Depth() > 0;
    fNavigateForward->setEnabled(canForward);
    fNavigateBackward->setEnabled(canBack);
    fNavigateUp->setEnabled(canUp);
    // The menu is only worth opening when the history holds an entry on either side.
    fDropDown->setEnabled(canForward || canBack);

    // With history a, b, c at position 1, the forward hint reads entry 2 (c) and the back hint
    // reads entry 0 (a).
    const int position = active ? fShellLink->GetPosition() : -1;
    const QString forwardHint =
        canForward ? FormatSearchHint(fNavigateForwardHint, InFolderName(EntryAt(position + 1)))
                   : QString();
    const QString backHint =
        canBack ? FormatSearchHint(fNavigateBackwardHint, InFolderName(EntryAt(position - 1)))
                : QString();
    fNavigateForward->setToolTip(forwardHint);
    fNavigateBackward->setToolTip(backHint);
    fNavigateUp->setToolTip(
        canUp ? FormatSearchHint(fNavigateUpHint, InFolderName(current->GetParent())) : QString());
}

void TKivShellHistoryPane::MoveBack()
{
    MoveOne(-1);
}

void TKivShellHistoryPane::MoveForward()
{
    MoveOne(1);
}

void TKivShellHistoryPane::MoveOne(int pDirection)
{
    const TKivGlyphButton& button = pDirection < 0 ? *fNavigateBackward : *fNavigateForward;
    // A click on a button that has since been disabled, or one made with no link, does nothing.
    if (!fShellLink || !button.isEnabled())
        return;
    if (pDirection < 0)
        fShellLink->MoveBack(1);
    else
        fShellLink->MoveForward(1);
    // The buttons are updated before the event, so a handler sees the state after the move.
    UpdateButtons();
    const TNotifyEvent& event = pDirection < 0 ? OnMoveBackward : OnMoveForward;
    if (event)
        event(*this);
}

void TKivShellHistoryPane::MoveUp()
{
    if (!fShellLink || !fNavigateUp->isEnabled())
        return;
    {
        // fGoingUp is true only while the link's GoUp runs, and the rollback restores it when this
        // block ends.
        const QScopedValueRollback<bool> goingUp(fGoingUp, true);
        fShellLink->GoUp(this);
    }
    UpdateButtons();
    if (OnMoveUp)
        OnMoveUp(*this);
}

bool TKivShellHistoryPane::GoUp()
{
    // Refuses when the link asks outside the pane's own up move, or when no link is set.
    if (!fGoingUp || !fShellLink)
        return false;
    const IItemIdListPtr current = fShellLink->CurrentFolderItemIdList();
    if (!current || current->Depth() == 0)
        return false;
    // Sends the link to the parent, with the pane as the sender.
    fShellLink->PathChanged(this, current->GetParent());
    return true;
}

void TKivShellHistoryPane::RebuildHistoryMenu()
{
    // The menu is built once as a child of the pane; the QPointer becomes null if the menu is
    // destroyed.
    if (!fHistoryList)
        fHistoryList = new QMenu(this);
    fHistoryList->clear();
    const std::vector<IItemIdListPtr> entries = HistoryEntries();
    const int position = fShellLink ? fShellLink->GetPosition() : -1;
    // Newest first: the entries are walked from the last.
    for (int i = static_cast<int>(entries.size()) - 1; i >= 0; --i) {
        QAction* action = fHistoryList->addAction(InFolderName(entries[std::size_t(i)]));
        action->setData(i);
        if (i == position) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
            fHistoryList->setDefaultAction(action);
        }
        connect(action, &QAction::triggered, this,
                [this, i] { GuardedCall([&] { MoveToHistoryEntry(i); }); });
    }
}

void TKivShellHistoryPane::ShowHistoryMenu()
{
    if (!fShellLink)
        return;
    RebuildHistoryMenu();
    // Subtracting the menu's width lines the menu's right edge up with the pane's, one pixel below
    // it.
    fHistoryList->popup(mapToGlobal(QPoint(width(), height() + 1)) -
                        QPoint(fHistoryList->sizeHint().width(), 0));
}

void TKivShellHistoryPane::MoveToHistoryEntry(int pIndex)
{
    if (!fShellLink)
        return;
    const int position = fShellLink->GetPosition();
    // Choosing the current entry moves nothing and fires no event.
    if (pIndex == position)
        return;
    // Unlike MoveOne, the direction's event fires before the move; MoveTo then reaches any index
    // in a single step.
    const TNotifyEvent& event = pIndex < position ? OnMoveBackward : OnMoveForward;
    if (event)
        event(*this);
    fShellLink->MoveTo(pIndex);
    UpdateButtons();
}

void TKivShellHistoryPane::PlaceButtons()
{
    const int side = height();
    int left = 0;
    for (TKivGlyphButton* button : Buttons()) {
        // At height 30 the lefts are 0, 40, 70 and 100, because back is 40 wide.
        const int width = button == fNavigateBackward ? side + kBackExtraWidth : side;
        button->setGeometry(left, 0, width, side);
        left += width;
    }
}

void TKivShellHistoryPane::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    // The buttons are square (back a little wider): the height the bar gives sets the width.
    if (width() != ButtonsWidth(height()))
        setFixedWidth(ButtonsWidth(height()));
    PlaceButtons();
}

void TKivShellHistoryPane::changeEvent(QEvent* pEvent)
{
    QWidget::changeEvent(pEvent);
    // active depends on isEnabled, so enabling or disabling the pane must refresh the buttons.
    if (pEvent->type() == QEvent::EnabledChange)
        GuardedCall([this] { UpdateButtons(); });
}

} // namespace kiv
