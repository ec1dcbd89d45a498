#pragma once

#include "core/platform/IFileSystem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::pf::lnx {

// One line of the system's mount table, with the mount path as raw bytes.
struct TMount
{
    // The system's number for the mount, and the device its files report (st_dev).
    std::uint64_t Id = 0;
    std::uint64_t Device = 0;
    std::string Path;
    std::string Source;
    std::string Type;
    DriveType Drive = DriveType::Fixed;
    bool ReadOnly = false;
    bool Visible = false;
};

// Parses the text of /proc/self/mountinfo. pHome is the user's home folder (mounts below it are
// visible). A mount point mounted over keeps only its last entry. Malformed lines are skipped.
std::vector<TMount> ParseMountInfo(std::string_view pText, std::string_view pHome);
// Reads and parses the running process's table (no access to the mounts themselves). The text is
// read again only when the system reports a change.
std::vector<TMount> ReadMountTable();
// A number that changes whenever the table does (for caches of what depends on it).
std::uint64_t MountTableGeneration();
// The deepest mount whose path is pPath or a folder above it (component-wise); nullptr when the
// table has none (a relative path).
const TMount* MountContaining(const std::vector<TMount>& pMounts, std::string_view pPath,
                              bool pVisibleOnly);
// The mount that holds pPath, asked of the system (the file's mount, else its device) rather
// than read from the path's text: through a link or a bind mount a path leads to another mount
// than its text says. A path that does not exist yet is answered by its nearest existing
// folder. Falls back to MountContaining. Touches the disk: never on the UI thread.
const TMount* MountHolding(const std::vector<TMount>& pMounts, const std::string& pPath);
// True when pPrefix is pPath or one of its folders, compared by whole components.
bool IsPathPrefix(std::string_view pPrefix, std::string_view pPath);

MountInfo ToMountInfo(const TMount& pMount);

// Makes ReadMountTable parse pText instead of the system's table (nullopt: the system's again),
// so tests can show network mounts without mounting anything.
void OverrideMountTableForTesting(std::optional<std::string> pText);

} // namespace kiv::pf::lnx
