#pragma once

// Fakes of the tree and the folder check for the tests of the tab set and the history.

#include "FolderCheck.h"
#include "FolderTree.h"

#include <QSet>
#include <QStringList>

#include <deque>
#include <functional>
#include <utility>

namespace tabs::test {

// A tree that shows one folder; selecting another reports the change at once (as the window's
// handler would), selecting the one shown reports nothing.
class TFakeTree final : public IFolderTree
{
public:
    std::function<void(const QString& pPath)> OnChange;
    QString Shown;
    QStringList Selections;

    QString SelectedFolder() const override { return Shown; }
    void SelectFolder(const QString& pPath) override
    {
        Selections.append(pPath);
        if (pPath == Shown)
            return;
        Shown = pPath;
        if (OnChange)
            OnChange(pPath);
    }
};

// Answers from a set of folders and a set of dead places, when the test delivers.
class TFakeCheck final : public IFolderCheck
{
public:
    QSet<QString> Folders;
    QSet<QString> Dead;
    QStringList Asked;

    void Check(const QString& pPath, TThen pThen) override
    {
        Asked.append(pPath);
        if (!fPending.empty()) {
            TThen replaced = std::move(fPending.front().second);
            fPending.clear();
            replaced(TFolderAnswer::faReplaced);
        }
        fPending.emplace_back(pPath, std::move(pThen));
    }
    bool Waiting() const { return !fPending.empty(); }
    // Answers the pending request.
    void Deliver()
    {
        if (fPending.empty())
            return;
        auto [path, then] = std::move(fPending.front());
        fPending.clear();
        then(Dead.contains(path)      ? TFolderAnswer::faUnreachable
             : Folders.contains(path) ? TFolderAnswer::faFolder
                                      : TFolderAnswer::faMissing);
    }

private:
    std::deque<std::pair<QString, TThen>> fPending;
};

} // namespace tabs::test
