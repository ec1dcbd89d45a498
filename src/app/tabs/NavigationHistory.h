#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class IFolderCheck;
class IFolderTree;

// The window's own history of the folders shown in the tree (the invisible list known as
// lbxRireki, and its cursor), walked by the back/forward button, and the way up. Every change
// of the tree's folder is appended, never removed or merged; the cursor moves as the window has
// always moved it: a press moves it once, selects the entry reached, and moves it again, the
// change the selection causes counting one forward. The cursor stays within the entries.
//
// A folder is selected only once a worker has seen it exists (IFolderCheck), so a press never
// waits; the press's second move waits for the change the selection causes, or is made as soon
// as it is clear that none will come. User-interface thread only.
class TNavigationHistory
{
public:
    // pTree and pCheck outlive the history.
    TNavigationHistory(IFolderTree& pTree, IFolderCheck& pCheck);

    const QStringList& Entries() const { return fEntries; }
    int Cursor() const { return fCursor; }
    // Start-up: the cursor at 0.
    void ResetCursor() { fCursor = 0; }

    // The tree shows pPath now (whoever changed it).
    void FolderChanged(const QString& pPath);
    // The back/forward button: a left press goes back, a right one forward.
    void Back() { Walk(-1); }
    void Forward() { Walk(+1); }
    // The parent of the tree's folder: "/a/b" gives "/a/", "/" itself; a parsing name without a
    // path ("::{GUID}\…") loses its last "\" part.
    void Up();

    // The text up to the tree's parent folder, as Up selects it; empty when there is none.
    static QString ParentText(const QString& pPath);

private:
    // A press's second move, waiting for the outcome of its selection.
    struct TPendingMove
    {
        // -1 back, +1 forward.
        int Direction = 0;
        std::uint64_t Press = 0;
        // The selection was asked for and its change has not come yet.
        bool AwaitingChange = false;
    };

    void Walk(int pDirection);
    void Move(int pDirection);
    void FinishMove(std::uint64_t pPress);
    void FinishMove();

    IFolderTree& fTree;
    IFolderCheck& fCheck;
    QStringList fEntries;
    int fCursor = 0;
    std::uint64_t fLastPress = 0;
    std::optional<TPendingMove> fPending;
};
