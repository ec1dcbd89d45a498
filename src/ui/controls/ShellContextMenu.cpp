/*
 * Builds and shows a Qt context menu that merges an application's QMenu actions with the
 * platform's entries for a TWayfold folder. The folder fills a pf::MenuModel, which
 * FillMenuFromModel turns into actions. Their ids come back through Run to the folder, and their
 * help goes out as Hint. A TShellContextMenu holds one showing at a time: each build deletes the
 * previous merged menu and platform menu, and Exec builds and then shows. After the popup closes,
 * ShowAndEnd releases the platform menu and ends the folder's context menu. fBackground and
 * fBeforeCommand, set by Build or BuildBackground, decide which folder method Run calls.
 */
#include "ui/controls/ShellContextMenu.h"

#include "core/base/KivExceptions.h"
#include "core/folder/Wayfold.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QtDebug>

namespace kiv {

namespace {

// Platform menus give help texts in buffers of this many characters.
constexpr int kMaxHelpLength = 2600;

// Every action and sub-menu made here is parented to pMenu and goes with it. Separators get no
// handlers; an item with children becomes a QMenu whose menuAction is returned.
QAction* ActionFor(QMenu& pMenu, const pf::MenuItem& pItem, const TMenuChosenFunc& pOnChosen,
                   const TMenuHoverFunc& pOnHover)
{
    if (pItem.Separator) {
        auto* separator = new QAction(&pMenu);
        separator->setSeparator(true);
        return separator;
    }
    QAction* action = nullptr;
    if (!pItem.Children.empty()) {
        auto* sub = new QMenu(pItem.Caption, &pMenu);
        action = sub->menuAction();
        // Large sub-menus (Open with, Send to) cost only when opened.
        QObject::connect(sub, &QMenu::aboutToShow, sub,
                         [sub, children = pItem.Children, pOnChosen, pOnHover] {
                             // Filled only while empty, so opening the sub-menu again adds no
                             // duplicates; the entries go at its end.
                             if (sub->actions().isEmpty())
                                 FillMenuFromModel(*sub, children, nullptr, pOnChosen, pOnHover);
                         });
    } else {
        action = new QAction(pItem.Caption, &pMenu);
        if (pItem.Checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // The id is copied for the same reason the children are: the model item does not outlive
        // this call.
        const std::uint32_t id = pItem.Id;
        QObject::connect(action, &QAction::triggered, &pMenu, [pOnChosen, id] {
            if (pOnChosen)
                pOnChosen(id);
        });
    }
    action->setEnabled(pItem.Enabled);
    action->setStatusTip(pItem.HelpText);
    if (!pItem.IconName.isEmpty())
        action->setIcon(QIcon::fromTheme(pItem.IconName));
    if (pItem.IsDefault) {
        QFont font = action->font();
        font.setBold(true);
        action->setFont(font);
    }
    // Connected for every entry that is not a separator, sub-menu entries included; the status tip
    // is read when the hover happens.
    QObject::connect(action, &QAction::hovered, &pMenu, [action, pOnHover, id = pItem.Id] {
        if (pOnHover)
            pOnHover(id, action->statusTip());
    });
    return action;
}

} // namespace

void FillMenuFromModel(QMenu& pMenu, const std::vector<pf::MenuItem>& pItems, QAction* pBefore,
                       const TMenuChosenFunc& pOnChosen, const TMenuHoverFunc& pOnHover)
{
    // A null pBefore appends; the entries keep pItems' order either way.
    for (const pf::MenuItem& item : pItems)
        pMenu.insertAction(pBefore, ActionFor(pMenu, item, pOnChosen, pOnHover));
}

TShellContextMenu::TShellContextMenu(TWayfold& pFolder, QWidget* pOwner)
    : fFolder(pFolder)
    , fOwner(pOwner)
{
}

TShellContextMenu::~TShellContextMenu()
{
    // If the menu's parent has already deleted it, the QPointer is null and deleting it does
    // nothing.
    delete fMenu.data();
}

// Walks nested sub-menus recursively; fMenu is the connection context, so these connections end
// when the merged menu is deleted.
void TShellContextMenu::ConnectSubMenuHints(const QList<QAction*>& pActions)
{
    for (QAction* action : pActions) {
        QMenu* sub = action->menu();
        if (!sub)
            continue;
        connect(sub, &QMenu::hovered, fMenu,
                [this](QAction* pHovered) { emit Hint(pHovered->statusTip()); });
        ConnectSubMenuHints(sub->actions());
    }
}

QMenu*
TShellContextMenu::BuildMerged(QMenu* pAppMenu, QAction* pAnchor,
                               const std::function<pf::IContextMenuPtr(pf::MenuModel&)>& pPrepare)
{
    // addActions does not take ownership, so deleting the earlier merged menu leaves the
    // application's actions in pAppMenu.
    delete fMenu.data();
    fShellMenu.reset();
    fMenu = new QMenu(fOwner);
    int anchorIndex = -1;
    int appCount = 0;
    if (pAppMenu) {
        // The application updates its items as it would before showing its own menu.
        emit pAppMenu->aboutToShow();
        const QList<QAction*> actions = pAppMenu->actions();
        // -1 when there is no anchor or the anchor is not among the application's actions.
        anchorIndex = pAnchor ? static_cast<int>(actions.indexOf(pAnchor)) : -1;
        appCount = static_cast<int>(actions.size());
        fMenu->addActions(actions);
        // Application entries hint with their status tips, in their sub-menus too.
        for (QAction* action : actions)
            connect(action, &QAction::hovered, fMenu,
                    [this, action] { emit Hint(action->statusTip()); });
        ConnectSubMenuHints(actions);
    }
    pf::MenuModel model;
    fShellMenu = pPrepare(model);
    if (fShellMenu) {
        // fMenu holds only the application's actions at this point, so the position indexes them
        // directly. For example, with appCount 3 and position 1, the entries go before the second
        // application action; a position of 3 or more appends them.
        const int position = fFolder.ShellMenuInsertPosition(anchorIndex, appCount);
        QAction* before = position < appCount ? fMenu->actions().at(position) : nullptr;
        FillMenuFromModel(
            *fMenu, model.Items, before, [this](std::uint32_t pId) { Run(pId); },
            [this](std::uint32_t pId, const QString& pHelp) { emit Hint(HelpOf(pId, pHelp)); });
    }
    // Null when neither the application nor the platform supplied anything.
    if (fMenu->actions().isEmpty())
        return nullptr;
    return fMenu;
}

QMenu* TShellContextMenu::Build(QMenu* pAppMenu, QAction* pAnchor, bool pShiftDown,
                                TBeforeCommandFunc pBeforeCommand)
{
    fBackground = false;
    fBeforeCommand = std::move(pBeforeCommand);
    return BuildMerged(pAppMenu, pAnchor, [this, pShiftDown](pf::MenuModel& pModel) {
        return fFolder.PrepareContextMenu(pModel, 0, pShiftDown);
    });
}

QMenu* TShellContextMenu::BuildBackground(QMenu* pAppMenu)
{
    fBackground = true;
    fBeforeCommand = nullptr;
    return BuildMerged(pAppMenu, nullptr, [this](pf::MenuModel& pModel) {
        return fFolder.PrepareBackgroundMenu(pModel, 0, fOwner.data());
    });
}

// A help text that was given wins. Otherwise, for an id in the platform range, the platform menu
// is asked with the id less kShellMenuIdFirst; a failed request gives "".
QString TShellContextMenu::HelpOf(std::uint32_t pId, const QString& pGiven) const
{
    if (!pGiven.isEmpty() || !fShellMenu || !TWayfold::IsShellMenuId(pId))
        return pGiven;
    QString text;
    if (pf::Failed(fShellMenu->GetCommandString(pId - TWayfold::kShellMenuIdFirst,
                                                pf::CommandString::HelpTextW, text)))
        return {};
    text.truncate(kMaxHelpLength);
    return text;
}

void TShellContextMenu::Run(std::uint32_t pId)
{
    // Cleared first, so an id arriving with no platform menu leaves "".
    fLastVerb.clear();
    if (!fShellMenu)
        return;
    // Exceptions stop here: this runs inside the menu's event loop.
    try {
        // fBackground, set by the last build, picks the folder method; fBeforeCommand applies only
        // to the object menu.
        fLastVerb = fBackground ? fFolder.RunBackgroundMenuEntry(*fShellMenu, pId, fOwner.data())
                                : fFolder.RunContextMenuEntry(*fShellMenu, pId, fOwner.data(),
                                                              fBeforeCommand);
    } catch (const std::exception& error) {
        qWarning() << "context menu command failed:" << error.what();
        // The error verb stands in for a thrown command.
        fLastVerb = QString::fromLatin1(kErrorVerb);
    }
}

QString TShellContextMenu::ShowAndEnd(const QPoint& pScreenPoint, QMenu* pMenu)
{
    // With a null menu nothing is shown, but the cleanup still runs and Closed is still emitted.
    if (pMenu)
        pMenu->exec(pScreenPoint);
    fShellMenu.reset();
    // True for the object or selection menu, false for the background menu.
    fFolder.EndContextMenu(!fBackground);
    emit Closed();
    return fLastVerb;
}

QString TShellContextMenu::Exec(const QPoint& pScreenPoint, QMenu* pAppMenu, QAction* pAnchor,
                                const TBeforeCommandFunc& pBeforeCommand)
{
    fLastVerb.clear();
    // The wait cursor is up only while building and is restored before the popup opens.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool shift = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    QMenu* menu = Build(pAppMenu, pAnchor, shift, pBeforeCommand);
    QGuiApplication::restoreOverrideCursor();
    // Read before ShowAndEnd, which resets fShellMenu and would make this always true.
    const bool failed = !HasShellEntries();
    const QString verb = ShowAndEnd(pScreenPoint, menu);
    // Without platform entries the answer is kErrorVerb, even when an application entry ran.
    return failed ? QString::fromLatin1(kErrorVerb) : verb;
}

QString TShellContextMenu::Exec(const QPoint& pScreenPoint, QAction* pAnchor,
                                const TBeforeCommandFunc& pBeforeCommand)
{
    QMenu* appMenu = nullptr;
    // The anchor also belongs to the merged menu of an earlier showing, which is not its own.
    if (pAnchor)
        for (QObject* object : pAnchor->associatedObjects())
            if (object != fMenu && (appMenu = qobject_cast<QMenu*>(object)))
                break;
    return Exec(pScreenPoint, appMenu, pAnchor, pBeforeCommand);
}

QString TShellContextMenu::ExecBackground(const QPoint& pScreenPoint, QMenu* pAppMenu)
{
    fLastVerb.clear();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QMenu* menu = BuildBackground(pAppMenu);
    QGuiApplication::restoreOverrideCursor();
    // No failure check here, so a missing background menu answers "" rather than kErrorVerb.
    return ShowAndEnd(pScreenPoint, menu);
}

bool InvokeContextMenuCommand(TWayfold& pFolder, const TShellCommand& pCommand)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on the way out, also when the folder's call throws.
    struct TRestore
    {
        ~TRestore() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    return pFolder.InvokeContextMenuCommand(pCommand);
}

} // namespace kiv
