#pragma once

// Where the file preview writes data that is no file (a mail's attachment, a stream) so that a
// handler can open it: a private folder of the process under the user's temporary folder, made
// on first use with only the user's access, and the folders that runs which ended without
// cleaning up left behind removed then. Any thread.

#include <QString>

namespace kiv {

class TPreviewTempFiles
{
public:
    // ".txt": a dot followed by at least one character that may stand in a file name and is no
    // dot or slash. Anything else (".", "/x", "../x", ".a/b") could place the file elsewhere.
    static bool IsSafeExtension(const QString& pExtension);
    // A new empty file "tmp<random><pExtension>" in the private folder, made exclusively (never
    // one that exists); empty on failure or for an unsafe extension.
    static QString CreateFile(const QString& pExtension);
    // The private folder of this process (made when needed); empty when it cannot be made.
    static QString Folder();
};

} // namespace kiv
