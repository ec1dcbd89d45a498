#pragma once

#include "LinuxTransfers.h"
#include "core/platform/IDragDrop.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QWidget;

namespace kiv::pf::lnx {

// What a file-system folder does with items dropped on it. The effect follows the keys held
// (Ctrl copies, Shift moves, Ctrl+Shift or Alt links) and, with none, where the items come from:
// a move on the folder's own mount, a copy from another one. Entries of ZIP archives are only
// ever copied out. A folder never takes itself or one of its ancestors, nor a move of items that
// are all in it already. After a right-button drag the drop asks with a menu at the drop point.
//
// Drop answers at once; the transfer runs from the event loop after the drag has ended, through
// the file operation engine (or as symbolic links), its progress and questions owned by the
// owner window while it lives.
//
// Made by a folder (TLinuxFolder::GetDropTarget, CreateDropTarget) through the factory the
// application gives the platform (lnx::SetFolderDropTargets): this code links Qt Widgets, which
// the folders do not. User-interface thread only.
class TLinuxFolderDropTarget final : public IDropTarget
{
public:
    // pFolder: the destination's path; pOwner: a QWidget* or null.
    TLinuxFolderDropTarget(QString pFolder, WindowRef pOwner);
    static std::shared_ptr<IDropTarget> Create(const QString& pFolder, WindowRef pOwner);

    HResult DragEnter(const IDataObjectPtr& pData, std::uint32_t pKeyState, QPoint pPoint,
                      std::uint32_t& pEffect) override;
    HResult DragOver(std::uint32_t pKeyState, QPoint pPoint, std::uint32_t& pEffect) override;
    HResult DragLeave() override;
    HResult Drop(const IDataObjectPtr& pData, std::uint32_t pKeyState, QPoint pPoint,
                 std::uint32_t& pEffect) override;

private:
    // The effects this drag can have here at all, whatever the source allows.
    std::uint32_t PossibleEffects() const;
    // What the keys ask for, before the source's say.
    std::uint32_t WantedEffect(std::uint32_t pKeyState) const;
    std::uint32_t EffectFor(std::uint32_t pKeyState, std::uint32_t pAllowed) const;
    std::uint32_t ChooseFromMenu(QPoint pPoint, std::uint32_t pEnabled,
                                 std::uint32_t pDefault) const;
    void StartTransfer(std::uint32_t pEffect) const;
    void Forget();

    const QString fFolder;
    const QPointer<QWidget> fOwner;
    // The drag under way, from enter to leave or drop.
    std::vector<TTransferSource> fSources;
    bool fAllOnFileSystem = false;
    // The first source is on the folder's mount (decided once at enter, from the mount table).
    bool fSameMount = false;
    // The folder is one of the sources or inside one of them.
    bool fIntoItself = false;
    // Every source is in the folder already: a move would do nothing.
    bool fAllHere = false;
    // The right button was held at some point of the drag (a drop no longer reports it).
    bool fRightButton = false;
};

} // namespace kiv::pf::lnx
