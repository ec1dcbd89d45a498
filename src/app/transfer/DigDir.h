#pragma once

#include "DigMask.h"

#include <QString>

#include <deque>
#include <functional>
#include <vector>

namespace kiv::pf {
class IFileSystem;
struct NameEntry;
} // namespace kiv::pf

// The directory digger: walks a folder tree depth first and reports every folder and every file
// whose name matches FileMask to OnFound, in listing order, a folder's contents right after the
// folder. The handler may keep the walk out of a folder (pDigDir) or end the listing of the
// folder that holds the entry (pCancel; at level 0 that ends the walk). Folders that cannot be
// listed are passed over silently. Symbolic links are never followed, so no cycle of links can
// keep it going: a link is reported as a file. Nothing is opened but folders, so a FIFO is
// reported and left alone.
//
// Owned by the main window (DigDirectory1), which collects the files of dropped folders with it.
// Execute runs on the caller's thread and calls the handler synchronously; one walk at a time.
class TDigDirectory
{
public:
    // pPath is the listed folder, a "/" and the entry's name; pLevel 0 for the entries of Root.
    // pDigDir comes in true and only counts for a folder.
    using TFoundEvent = std::function<void(TDigDirectory& pSender, const QString& pPath,
                                           bool pIsFile, int pLevel, bool& pDigDir, bool& pCancel)>;

    // Lists through pFileSystem, or through the installed platform's when null.
    explicit TDigDirectory(kiv::pf::IFileSystem* pFileSystem = nullptr);
    ~TDigDirectory();
    TDigDirectory(const TDigDirectory&) = delete;
    TDigDirectory& operator=(const TDigDirectory&) = delete;

    const QString& Root() const { return fRoot; }
    // Taken as given, not checked.
    void SetRoot(const QString& pRoot) { fRoot = pRoot; }
    const QString& FileMask() const { return fFileMaskStr; }
    // An empty text means "*.*"; a text that cannot be compiled leaves the mask as it was.
    void SetFileMask(const QString& pMask);

    TFoundEvent OnFound;

    // Walks Root; returns when the walk is over.
    void Execute();

private:
    void Walk(const QString& pFolder, int pLevel, kiv::pf::IFileSystem& pFileSystem);

    QString fRoot;
    QString fFileMaskStr;
    TDigMask fFileMask;
    kiv::pf::IFileSystem* fFileSystem;
    // One listing per level of depth, kept between folders so that a walk allocates little
    // beyond its paths (a deque: a deeper level added never moves a shallower one in use).
    std::deque<std::vector<kiv::pf::NameEntry>> fListings;
};
