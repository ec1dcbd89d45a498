#pragma once

#include "app/settings/settei.h"
#include "core/platform/WindowRef.h"

#include <QString>
#include <QStringList>

#include <functional>

class IFolderCheck;
class IFolderTree;

// The window's folder tabs (the invisible memo known as Memo1 and the captions of the strip):
// an ordered list of folder paths, tab i belonging to path i. Adds the tree's folder, removes a
// tab after asking, opens a tab's folder in the tree once a worker has seen that it is there,
// and loads and saves the list in "memo.ini". Owns the list; the strip only shows Captions().
// Messages go through the platform's dialogs. User-interface thread only.
class TTabSet
{
public:
    // Tabs were added or removed: Captions() changed.
    std::function<void(TTabSet& pSender)> OnChange;

    // pTree and pCheck outlive the tab set; pOwner is the window of its messages.
    TTabSet(IFolderTree& pTree, IFolderCheck& pCheck, kiv::pf::WindowRef pOwner);

    // Memo1: entry i is the folder of tab i.
    const QStringList& Paths() const { return fPaths; }
    const QStringList& Captions() const { return fCaptions; }
    int Count() const { return int(fPaths.size()); }

    // The list saved in pMemoPath, with captions not cut; touches no tab's folder. A file that
    // is there but cannot be read gives no tabs and is kept aside by the next save.
    void Load(const QString& pMemoPath);
    // Writes the list to pMemoPath (replacing the file); on failure the reason is shown and the
    // list stays as it is. False when it failed.
    bool Save(const QString& pMemoPath);

    // Adds the tree's folder as the last tab.
    void Add();
    // Asks whether tab pIndex goes; Yes removes it with its path. False when it stays.
    bool Remove(int pIndex);
    // Shows tab pIndex's folder in the tree once a worker has seen that it exists; otherwise
    // says so (the tab stays). Returns at once.
    void Open(int pIndex);
    // The path of tab pIndex as users read it; empty outside the tabs.
    QString Hint(int pIndex) const;

    // The caption a tab gets at start-up: the text after the last "/", as users read it.
    static QString LoadedCaption(const QString& pPath);
    // The caption an added tab gets: the first kAddedCaptionLength characters of that text,
    // never half a surrogate pair.
    static QString AddedCaption(const QString& pPath);
    static constexpr int kAddedCaptionLength = 10;

    static QString RemoveQuestion(const QString& pPath);
    static QString MissingFolderMessage(const QString& pPath);

private:
    void Changed();

    IFolderTree& fTree;
    IFolderCheck& fCheck;
    const kiv::pf::WindowRef fOwner;
    QStringList fPaths;
    QStringList fCaptions;
    // The file that was there at load but could not be read: moved aside before it is replaced.
    QString fUnreadFile;
};
