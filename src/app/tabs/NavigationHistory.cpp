#include "NavigationHistory.h"

#include "FolderCheck.h"
#include "FolderTree.h"
#include "core/platform/UiDispatcher.h"

#include <algorithm>

namespace {

// "/a/b/" and "/a/b" name one folder; the tree reports the second.
QString WithoutTrailingSlash(QString pPath)
{
    while (pPath.size() > 1 && pPath.endsWith(u'/'))
        pPath.chop(1);
    return pPath;
}

} // namespace

TNavigationHistory::TNavigationHistory(IFolderTree& pTree, IFolderCheck& pCheck)
    : fTree(pTree)
    , fCheck(pCheck)
{
}

void TNavigationHistory::FolderChanged(const QString& pPath)
{
    KIV_ASSERT_UI_THREAD();
    ++fCursor;
    fEntries.append(pPath);
    if (fPending && fPending->AwaitingChange)
        FinishMove();
}

void TNavigationHistory::Move(int pDirection)
{
    const int last = std::max(int(fEntries.size()) - 1, 0);
    fCursor = std::clamp(fCursor + pDirection, 0, last);
}

void TNavigationHistory::Walk(int pDirection)
{
    KIV_ASSERT_UI_THREAD();
    // The previous press ends first, whatever became of its selection.
    FinishMove();
    Move(pDirection);
    if (fEntries.isEmpty()) {
        // Nothing to select: the failure is ignored and the press makes its second move.
        Move(pDirection);
        return;
    }
    const std::uint64_t press = ++fLastPress;
    fPending = TPendingMove{pDirection, press, false};
    const QString target = fEntries[fCursor];
    fCheck.Check(target, [this, target, press](TFolderAnswer pAnswer) {
        if (!fPending || fPending->Press != press)
            return;
        if (pAnswer != TFolderAnswer::faFolder) {
            // A folder that is gone: the selection fails, which is ignored.
            FinishMove(press);
            return;
        }
        if (WithoutTrailingSlash(target) == WithoutTrailingSlash(fTree.SelectedFolder())) {
            // The folder shown already: selected again, no change will come.
            fTree.SelectFolder(target);
            FinishMove(press);
            return;
        }
        fPending->AwaitingChange = true;
        fTree.SelectFolder(target);
    });
}

void TNavigationHistory::FinishMove(std::uint64_t pPress)
{
    if (fPending && fPending->Press == pPress)
        FinishMove();
}

void TNavigationHistory::FinishMove()
{
    if (!fPending)
        return;
    const int direction = fPending->Direction;
    fPending.reset();
    Move(direction);
}

QString TNavigationHistory::ParentText(const QString& pPath)
{
    if (pPath.startsWith(QLatin1String("::"))) {
        const qsizetype backslash = pPath.lastIndexOf(u'\\');
        return backslash < 0 ? QString() : pPath.left(backslash);
    }
    const qsizetype slash = pPath.lastIndexOf(u'/');
    return slash < 0 ? QString() : pPath.left(slash + 1);
}

void TNavigationHistory::Up()
{
    KIV_ASSERT_UI_THREAD();
    const QString parent = ParentText(fTree.SelectedFolder());
    if (parent.isEmpty())
        return;
    fCheck.Check(parent, [this, parent](TFolderAnswer pAnswer) {
        if (pAnswer == TFolderAnswer::faFolder)
            fTree.SelectFolder(parent);
    });
}
