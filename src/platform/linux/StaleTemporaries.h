#pragma once

#include <ctime>
#include <string>

namespace kiv::pf::lnx {

// Removes from pFolder the temporary files of ours (kTemporaryPrefix) that a kill or a crash
// left behind: regular files whose status has not changed for a day (a copy still being made
// changes its file all the time, and a copy's own times are set through the status too).
// Returns how many went.
int RemoveStaleTemporaries(const std::string& pFolder, std::time_t pNow);

// The same, done once per folder for the life of the process: the folder is listed whole, which
// is worth doing when something of ours is about to be written there, not at every file. Not on
// the user-interface thread.
void RemoveStaleTemporariesOnce(const std::string& pFolder);

} // namespace kiv::pf::lnx
