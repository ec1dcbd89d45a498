#pragma once

namespace kiv::pf::lnx {

// Copies the extended attributes that belong to the content, from pFrom to pTo (descriptors of
// two files, or of two folders): the user's own ("user.": tags, comments, ratings, where a file
// was downloaded from) and the POSIX access list (with a folder's default list). Attributes the
// target's file system cannot keep (FAT, some network shares) are left behind, as by mv; the
// system's own (security labels, capabilities) are never copied.
// Returns 0, or the first errno other than "not supported here".
int CopyExtendedAttributes(int pFrom, int pTo);

} // namespace kiv::pf::lnx
