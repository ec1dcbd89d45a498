#pragma once

#include <QString>

#include <vector>

// What the drop-area transfer is asked to do and what it reports back.

// How dropped files reach the root folder.
enum class TTransferMode
{
    None,
    // Copies a file that is not there or whose copy there is older (equal times keep it).
    CopyNew,
    // Copies every file over whatever is there.
    CopyUwa,
    // Moves a file that is not there or whose copy there is older; the rest stay where they are.
    MoveNew,
    // Moves every file, replacing whatever is there.
    MoveUwa,
    // The whole set copied or moved as one by the file operation engine (not done here).
    WinCopy,
    WinMove,
};

// One file to transfer; absolute paths.
struct TTransferEntry
{
    QString Source;
    QString Destination;
};

// One report per file, made just before the file is handled. Index counts from 0 in list
// order; Remaining is the files left including this one (Total down to 1). Size is the source's
// from its directory entry, -1 when that cannot be read. Folder and Name are where it goes.
struct TTransferStep
{
    int Index = 0;
    int Remaining = 0;
    qint64 Size = -1;
    QString Folder;
    QString Name;
};

// A file that was not transferred for a reason the user should know: its path and the system's
// text.
struct TTransferProblem
{
    QString Path;
    QString Text;
};

struct TTransferSummary
{
    int Total = 0;
    int Transferred = 0;
    // Left alone by a decision: an older or equal source in the "new" modes, a file that is its
    // own destination.
    int Skipped = 0;
    bool Cancelled = false;
    std::vector<TTransferProblem> Problems;
};
