#pragma once

// The rules by which the open/save path box reads text: which typed texts are file-system paths
// here, how "~" and "file://" become paths, which texts are file masks, how a filter value
// becomes its list of masks, and which recently used files a list of masks lets through. Pure
// functions over strings; any thread.

#include <QString>
#include <QStringList>

namespace kiv {

class TOpenSaveText
{
public:
    TOpenSaveText() = delete;

    // "/…", "~…", "file://…", "//host/share", "\\host\share" and remote schemes ("sftp://…",
    // "smb://…"): text that names a place by itself, not relative to the current folder.
    static bool IsFileSystemPath(const QString& pText);
    // "~" and "~/…" under the home folder, "file://" URIs as the local path; anything else as
    // it is.
    static QString ExpandPath(const QString& pText, const QString& pHome);
    // Contains "*" or "?" (legal in file names here: only text naming nothing is a mask).
    static bool HasWildcards(const QString& pText);
    // pFolder + "/" + pName (one delimiter, also after "/").
    static QString Join(const QString& pFolder, const QString& pName);

    // The masks of a filter value: "" and "*.*" are all files ("*"); "|" separates like ";";
    // any mask "*" (or "*.*") makes the whole list "*".
    static QStringList FilterMasks(const QString& pValue);
    // Whether a list of masks is the one of all files.
    static bool IsAllFiles(const QStringList& pMasks) { return pMasks == QStringList{kAll}; }
    // How many of pMasks let pPath through by its extension (the mask's text from its last dot,
    // without regard to letter case); masks without a dot let nothing through.
    static int MatchingMasks(const QString& pPath, const QStringList& pMasks);

    static inline const QString kAll = QStringLiteral("*");
};

} // namespace kiv
