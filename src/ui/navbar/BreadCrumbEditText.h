#pragma once

// TBreadCrumbEditText: what text typed into the address bar means before anything is asked of
// the namespace. Placeholders (%VAR%, %DATE%, "~/") expand, surrounding double quotes go,
// "~" is the Home place, "file://" URLs become paths, and a relative name (also "." and "..")
// is resolved as text against the current folder's path. Blanks at either end may belong to a
// name, so the text is tried as typed first and trimmed after that. Shares ("//host/share",
// "\\host\share", smb, sftp, ... URIs) are told apart from other locations with a scheme,
// which open in their default application.
//
// Pure functions of their inputs (but for the environment that placeholders read); any thread.

#include <QString>
#include <QStringList>

namespace kiv {

class TBreadCrumbEditText
{
public:
    // Placeholders expanded, surrounding double quotes removed.
    static QString Expand(const QString& pText);
    // A location with a scheme: letter (letter | digit | "+" | "-" | ".")* "://", "mailto:" or
    // "search-ms:".
    static bool IsUrl(const QString& pText);
    // A saved-search location ("search-ms:", single quotes and trailing blanks ignored): the bar
    // cannot go there.
    static bool IsSearchLocation(const QString& pText);
    // The URI of a share the text names (pf::RemotePathToUri): "//host/share", "\\host\share"
    // or a URI of the network schemes; empty for anything else ("///x" is the path "/x").
    static QString ShareUri(const QString& pText);
    // A location with a scheme that the bar does not go to but hands to its default
    // application (http, mailto, ...): no file URL, no share, no saved search.
    static bool OpensElsewhere(const QString& pText);
    // The texts to parse, best first: the typed text resolved against pFolderPath (empty for a
    // virtual folder), the text itself where it may name a special place, then the same for
    // the trimmed text.
    static QStringList Candidates(const QString& pText, const QString& pFolderPath);

private:
    static void AddTyped(QStringList& pCandidates, const QString& pText,
                         const QString& pFolderPath);
    static void AddResolved(QStringList& pCandidates, const QString& pText,
                            const QString& pFolderPath);
};

} // namespace kiv
