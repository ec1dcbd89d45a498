#pragma once

// The shell list's in-place rename, without its editor: how much of a name the editor selects
// when it opens, and the rename of one row once the user has typed the new name. The list makes
// a TKivListRename for the folder it shows and hands it the row and the text when the editor
// closes.
//
// User-interface thread only. In a slow folder (remote mounts) the platform's rename runs on a
// worker and the row is updated when the answer is back on the user-interface thread; the row's
// work token carries the answer, so a row that went meanwhile (rows replaced, list gone) drops it.

#include "core/controls/ShellControlHelper.h"
#include "core/platform/IdList.h"
#include "core/platform/WindowRef.h"

#include <QString>

class QObject;

#include <functional>
#include <memory>

namespace kiv {

class IItemIdList;
using IItemIdListPtr = std::shared_ptr<const IItemIdList>;
class TKivCheckableListItem;
class TKivShellListModel;
class TWayfold;

// What one rename came to. Made where the platform was asked (a worker in a slow folder), so it
// holds values only; applied to the row or node on the user-interface thread.
struct TKivRenameResult
{
    // The prepared name is the item's own name.
    bool Unchanged = false;
    QString OldPath;
    QString NewPath;
    // The new item relative to the folder.
    pf::IdListBytes NewRelative;
    // Empty on success.
    QString Error;
};

// Renames the item pRelative of pFolder to pText as the user typed it (an extension pFormat
// hides is put back): the platform is asked from the folder's list on, so binding it may block
// in a slow folder too. Never raises, so it may run on a worker as it is.
TKivRenameResult RenameItemIn(const IItemIdListPtr& pFolder, const pf::IdListBytes& pRelative,
                              const QString& pText, TKivFileNameFormat pFormat,
                              pf::WindowRef pOwner);

// Shows a failed rename's error in the platform's message box after the current event, so the
// editor's handler that started the rename has returned before the box waits for the user.
// Tagged with pContext: a control that goes drops the box with its other pending calls.
void ReportRenameError(const QObject& pContext, pf::WindowRef pOwner, const QString& pText);

// How many characters of pText the editor selects when a rename starts: the base name, up to
// the last dot, when that dot comes after the first character ("a.tar.gz": "a.tar"); else all
// of it (".bashrc", "noext").
int RenameSelectionLength(const QString& pText);

// What Rename did at once.
enum class TKivRenameOutcome
{
    // Empty or unchanged text: nothing to do.
    roNothing,
    // Renamed; the row shows the new name and OnRenamed has run.
    roRenamed,
    // The platform refused; the message box tells the user and the row keeps its name.
    roFailed,
    // Running on a worker; the answer comes back on the user-interface thread.
    roPending,
};

// The full paths of the row's item before and after a rename that succeeded. The list fires
// its operation event from here and sorts again.
using TKivRenamedFunc = std::function<void(const QString& pOldPath, const QString& pNewPath)>;

class TKivListRename
{
public:
    // pFolder: the list's folder (absolute). pSlow: its platform calls may block (the folder
    // columns' IsSlow), so the rename runs on a worker.
    TKivListRename(TKivShellListModel& pModel, IItemIdListPtr pFolder, bool pSlow);
    // The folder and slowness of the folder component the list reads its folder through.
    TKivListRename(TKivShellListModel& pModel, TWayfold& pFolder);

    // The window error messages belong to (the list's); null: none.
    pf::WindowRef Owner() const { return fOwner; }
    void SetOwner(pf::WindowRef pOwner) { fOwner = pOwner; }
    // How the list names files: an extension it hides is put back when the typed name has none.
    TKivFileNameFormat FileNameFormat() const { return fFileNameFormat; }
    void SetFileNameFormat(TKivFileNameFormat pFormat) { fFileNameFormat = pFormat; }

    // Renames the item of pItem (a row of the model) to pText as the user typed it. On success
    // the row drops its caption, takes the new item's bytes and loads again, then pOnRenamed
    // runs. On failure the platform's message box shows the error (after the current event) and
    // nothing changes: a name that is taken is never overwritten.
    TKivRenameOutcome Rename(TKivCheckableListItem& pItem, const QString& pText,
                             TKivRenamedFunc pOnRenamed);

private:
    TKivShellListModel& fModel;
    IItemIdListPtr fFolder;
    bool fSlow = false;
    pf::WindowRef fOwner = nullptr;
    TKivFileNameFormat fFileNameFormat = TKivFileNameFormat::Auto;
};

} // namespace kiv
