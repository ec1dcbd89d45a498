/*
 * Decides and carries out what a drop on one file-system folder does. DragEnter reads the sources
 * out of the data object and caches facts about them that moving the pointer can't change.
 * DragOver and Drop then only recompute the effect from the keys through EffectFor, which narrows
 * the wanted effect to what both the source and PossibleEffects allow. After a right-button drag,
 * Drop asks through ChooseFromMenu. StartTransfer posts the work to the event loop, and Forget
 * clears the cached drag on leave and after each drop.
 */
#include "LinuxFolderDropTarget.h"

#include "MountTable.h"
#include "core/platform/FileNames.h"
#include "core/platform/IDebug.h"
#include "core/platform/IDialogs.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/SystemErrorTexts.h"
#include "core/platform/UiDispatcher.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace kiv::pf::lnx {

TLinuxFolderDropTarget::TLinuxFolderDropTarget(QString pFolder, WindowRef pOwner)
    : fFolder(std::move(pFolder))
    , fOwner(static_cast<QWidget*>(const_cast<void*>(pOwner)))
{
}

std::shared_ptr<IDropTarget> TLinuxFolderDropTarget::Create(const QString& pFolder,
                                                            WindowRef pOwner)
{
    return std::make_shared<TLinuxFolderDropTarget>(pFolder, pOwner);
}

HResult TLinuxFolderDropTarget::DragEnter(const IDataObjectPtr& pData, std::uint32_t pKeyState,
                                          QPoint, std::uint32_t& pEffect)
{
    KIV_ASSERT_UI_THREAD();
    // Clears what a previous drag left if it ended without a leave or a drop, so no flag of that
    // drag leaks into this one.
    Forget();
    // With no data object the sources stay empty, and PossibleEffects then refuses every effect.
    if (pData)
        fSources = TransferSources(*pData);
    // Encoded once here, so each source's encoded path is compared against the same bytes.
    const std::string folder = EncodeFileName(fFolder);
    fAllOnFileSystem = std::all_of(fSources.begin(), fSources.end(),
                                   [](const auto& pSource) { return pSource.OnFileSystem; });
    // True when a source is the folder or one of its ancestors. For example, dragging /h/src/sub
    // onto /h/src/sub/inner: /h/src/sub is a prefix of the folder.
    fIntoItself = std::any_of(fSources.begin(), fSources.end(), [&](const auto& pSource) {
        return IsPathPrefix(EncodeFileName(pSource.Path), folder);
    });
    // For example, /h/src/a.txt dropped on /h/src has parent /h/src, so the flag is set. With an
    // empty list all_of gives true, but PossibleEffects refuses that case anyway.
    fAllHere = std::all_of(fSources.begin(), fSources.end(), [&](const auto& pSource) {
        return ParentOf(EncodeFileName(pSource.Path)) == folder;
    });
    // Only the first source decides the mount. If it isn't on the file system, fSameMount keeps
    // the false that Forget gave it, and no keys then mean copy.
    if (!fSources.empty() && fSources.front().OnFileSystem) {
        // The mount table by the paths' text: no disk access while the pointer moves.
        IFileSystem& fs = Platform().FileSystem();
        fSameMount = fs.MountOf(fSources.front().Path).MountPath == fs.MountOf(fFolder).MountPath;
    }
    fRightButton = (pKeyState & mk::RBUTTON) != 0;
    // On entry pEffect holds what the source allows; on return it holds the effect chosen here.
    pEffect = EffectFor(pKeyState, pEffect);
    return S_OK;
}

HResult TLinuxFolderDropTarget::DragOver(std::uint32_t pKeyState, QPoint, std::uint32_t& pEffect)
{
    KIV_ASSERT_UI_THREAD();
    // Sticky: once the right button was seen it stays set, because the key state of the drop
    // itself may lack the button.
    fRightButton = fRightButton || (pKeyState & mk::RBUTTON);
    pEffect = EffectFor(pKeyState, pEffect);
    return S_OK;
}

HResult TLinuxFolderDropTarget::DragLeave()
{
    KIV_ASSERT_UI_THREAD();
    Forget();
    return S_OK;
}

HResult TLinuxFolderDropTarget::Drop(const IDataObjectPtr&, std::uint32_t pKeyState, QPoint pPoint,
                                     std::uint32_t& pEffect)
{
    KIV_ASSERT_UI_THREAD();
    // Kept before pEffect is overwritten, because both EffectFor and the menu's enabled entries
    // need the source's original allowance.
    const std::uint32_t allowed = pEffect;
    std::uint32_t effect = EffectFor(pKeyState, allowed);
    // No menu when the drop would be refused anyway; the key-chosen effect becomes the menu's
    // default.
    if (fRightButton && effect != DROPEFFECT_NONE) {
        std::uint32_t enabled = allowed & PossibleEffects();
        if (fAllHere)
            enabled &= ~DROPEFFECT_MOVE;
        effect = ChooseFromMenu(pPoint, enabled, effect);
    }
    // StartTransfer must run before Forget: it copies the source paths that Forget is about to
    // clear.
    if (effect != DROPEFFECT_NONE)
        StartTransfer(effect);
    Forget();
    pEffect = effect;
    return S_OK;
}

std::uint32_t TLinuxFolderDropTarget::PossibleEffects() const
{
    // An empty drag or one into a source's own subtree takes no effect at all.
    if (fSources.empty() || fIntoItself)
        return DROPEFFECT_NONE;
    // Sources that are not on the file system can only be copied out.
    return fAllOnFileSystem ? DROPEFFECT_ALL : DROPEFFECT_COPY;
}

std::uint32_t TLinuxFolderDropTarget::WantedEffect(std::uint32_t pKeyState) const
{
    const bool control = pKeyState & mk::CONTROL;
    const bool shift = pKeyState & mk::SHIFT;
    // Ctrl+Shift and Alt are checked first, because Ctrl or Shift alone would otherwise win.
    if ((control && shift) || (pKeyState & mk::ALT))
        return DROPEFFECT_LINK;
    if (control)
        return DROPEFFECT_COPY;
    if (shift)
        return DROPEFFECT_MOVE;
    // No keys: move only when the first source shares the folder's mount and every source is on
    // the file system.
    return fSameMount && fAllOnFileSystem ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
}

std::uint32_t TLinuxFolderDropTarget::EffectFor(std::uint32_t pKeyState,
                                                std::uint32_t pAllowed) const
{
    // When the wanted effect isn't allowed, the first allowed one in the order copy, move, link is
    // taken. For example, Shift wants move; with copy|link allowed, the result is copy.
    const std::uint32_t allowed = pAllowed & PossibleEffects();
    std::uint32_t effect = WantedEffect(pKeyState);
    if (!(allowed & effect)) {
        const std::uint32_t order[] = {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK};
        const auto* first = std::find_if(std::begin(order), std::end(order),
                                         [&](std::uint32_t pOne) { return allowed & pOne; });
        effect = first == std::end(order) ? DROPEFFECT_NONE : *first;
    }
    // A move into the folder the items already sit in turns into no effect, even when move was the
    // only one allowed.
    return effect == DROPEFFECT_MOVE && fAllHere ? DROPEFFECT_NONE : effect;
}

std::uint32_t TLinuxFolderDropTarget::ChooseFromMenu(QPoint pPoint, std::uint32_t pEnabled,
                                                     std::uint32_t pDefault) const
{
    // Parentless: the owner may go while the menu's own loop runs.
    QMenu menu;
    // The menu's entries, in their display order.
    const std::pair<std::uint32_t, QString> entries[] = {
        {DROPEFFECT_COPY, QCoreApplication::translate("TLinuxFolderDropTarget", "&Copy here")},
        {DROPEFFECT_MOVE, QCoreApplication::translate("TLinuxFolderDropTarget", "&Move here")},
        {DROPEFFECT_LINK, QCoreApplication::translate("TLinuxFolderDropTarget", "&Link here")},
    };
    std::vector<std::pair<QAction*, std::uint32_t>> actions;
    for (const auto& [effect, text] : entries) {
        QAction* action = menu.addAction(text);
        action->setEnabled(pEnabled & effect);
        // If pDefault is none of the three effects, the menu has no default entry.
        if (effect == pDefault)
            menu.setDefaultAction(action);
        actions.emplace_back(action, effect);
    }
    menu.addSeparator();
    menu.addAction(QCoreApplication::translate("TLinuxFolderDropTarget", "Cancel"));
    // Returns null when the menu is closed without a choice. Cancel isn't in actions, so either
    // outcome yields DROPEFFECT_NONE.
    const QAction* chosen = menu.exec(pPoint, menu.defaultAction());
    const auto found = std::find_if(actions.begin(), actions.end(),
                                    [&](const auto& pEntry) { return pEntry.first == chosen; });
    return found == actions.end() ? DROPEFFECT_NONE : found->second;
}

void TLinuxFolderDropTarget::StartTransfer(std::uint32_t pEffect) const
{
    // Queued, so the drag's source lets go of the data before a long copy begins; the engine
    // keeps the event loop going while it waits for its worker.
    QStringList paths;
    for (const TTransferSource& source : fSources) {
        // Links are made only to sources on the file system; copy and move pass every source to
        // the engine.
        if (pEffect != DROPEFFECT_LINK || source.OnFileSystem)
            paths.push_back(source.Path);
    }
    // The lambda holds copies of the paths, the folder and the owner pointer, so it doesn't depend
    // on this target still existing when it runs.
    QMetaObject::invokeMethod(
        qApp,
        [paths, folder = fFolder, owner = fOwner, pEffect] {
            const HResult result =
                pEffect == DROPEFFECT_LINK
                    ? MakeLinks(paths, EncodeFileName(folder))
                    : EngineTransfer(paths, folder, pEffect == DROPEFFECT_MOVE, owner.data());
            // Reports only when a platform is still installed at the time the queued call runs.
            if (Failed(result) && HasPlatform()) {
                // The result is printed as eight zero-padded hex digits, so 0x5 shows as 00000005.
                Platform().Debug().Write(
                    QStringLiteral("Drop into \"%1\" failed: 0x%2")
                        .arg(folder)
                        .arg(static_cast<std::uint32_t>(result), 8, 16, QLatin1Char('0')));
                // The engine told of its failures itself; links are made here.
                if (IDialogs* dialogs = Platform().Dialogs();
                    pEffect == DROPEFFECT_LINK && owner && dialogs)
                    dialogs->MessageBox(
                        static_cast<const QWidget*>(owner.data()), QString(),
                        QStringLiteral("Not every link could be made in \"%1\".\n%2")
                            .arg(folder, SystemErrorText(static_cast<std::uint32_t>(result))),
                        TMsgIcon::Error, TMsgButtons::Ok);
            }
        },
        Qt::QueuedConnection);
}

// Returns every field of the drag to its state before any enter; fFolder and fOwner stay.
void TLinuxFolderDropTarget::Forget()
{
    fSources.clear();
    fAllOnFileSystem = false;
    fSameMount = false;
    fIntoItself = false;
    fAllHere = false;
    fRightButton = false;
}

} // namespace kiv::pf::lnx
