/*
 * Works out what address-bar text should be parsed as, without touching the namespace. Candidates
 * drives it: AddTyped adds the Home form for "~" texts and then expands the text; AddResolved
 * turns that into a path, a URL or the text as written. The URL and share tests (IsUrl,
 * IsSearchLocation, ShareUri) combine in OpensElsewhere to pick the locations the bar does not go
 * to itself.
 */
#include "BreadCrumbEditText.h"

#include "core/folder/Wayfold.h"
#include "core/platform/INetwork.h"
#include "core/platform/KnownFolderIds.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace kiv {

QString TBreadCrumbEditText::Expand(const QString& pText)
{
    // A lone "~" becomes "~/" so that the placeholder expansion sees the home prefix. Quotes are
    // stripped only after expansion, and only when both ends have one, so a single '"' stays as
    // typed.
    QString text = pText == QLatin1String("~") ? QStringLiteral("~/") : pText;
    text = TWayfold::ExpandPathVariables(text);
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    return text;
}

bool TBreadCrumbEditText::IsUrl(const QString& pText)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*://"));
    return scheme.match(pText).hasMatch() ||
           pText.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ||
           IsSearchLocation(pText);
}

bool TBreadCrumbEditText::IsSearchLocation(const QString& pText)
{
    QString text = pText;
    // Every single quote is dropped, not only surrounding ones, and trailing blanks are chopped
    // before the prefix test.
    text.remove(u'\'');
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text.startsWith(QLatin1String("search-ms:"), Qt::CaseInsensitive);
}

QString TBreadCrumbEditText::ShareUri(const QString& pText)
{
    // Three slashes mean a local path ("///x" is "/x"), so the share mapping is never asked.
    if (pText.startsWith(QLatin1String("///")))
        return {};
    return pf::RemotePathToUri(pText);
}

bool TBreadCrumbEditText::OpensElsewhere(const QString& pText)
{
    return IsUrl(pText) && !IsSearchLocation(pText) &&
           !pText.startsWith(QLatin1String("file://"), Qt::CaseInsensitive) &&
           ShareUri(pText).isEmpty();
}

QStringList TBreadCrumbEditText::Candidates(const QString& pText, const QString& pFolderPath)
{
    QStringList candidates;
    AddTyped(candidates, pText, pFolderPath);
    const QString trimmed = pText.trimmed();
    // The trimmed text is tried only when it differs and is not empty; removeDuplicates keeps each
    // first occurrence, so the as-typed order survives.
    if (trimmed != pText && !trimmed.isEmpty())
        AddTyped(candidates, trimmed, pFolderPath);
    candidates.removeDuplicates();
    return candidates;
}

void TBreadCrumbEditText::AddTyped(QStringList& pCandidates, const QString& pText,
                                   const QString& pFolderPath)
{
    // "~" is the Home place: its crumbs read Home › x rather than the path down from "/".
    if (pText == QLatin1String("~") || pText.startsWith(QLatin1String("~/"))) {
        // For "~" and "~/" alike, rest is empty and the bare Home name is added; "~/Music" gives
        // the Home name plus "\Music".
        const QString rest = pText.mid(2);
        pCandidates << QStringLiteral("::") + pf::clsid::Home.ToString() +
                           (rest.isEmpty() ? QString() : u'\\' + rest);
    }
    AddResolved(pCandidates, Expand(pText), pFolderPath);
}

void TBreadCrumbEditText::AddResolved(QStringList& pCandidates, const QString& pText,
                                      const QString& pFolderPath)
{
    if (pText.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        // When Qt yields no local path, the URL itself is kept.
        const QString local = QUrl(pText).toLocalFile();
        pCandidates << (local.isEmpty() ? pText : local);
        return;
    }
    if (pText.startsWith(QLatin1String("::{")) ||
        pText.startsWith(QLatin1String("shell:"), Qt::CaseInsensitive) || IsUrl(pText)) {
        pCandidates << pText;
        return;
    }
    if (pText.startsWith(u'/')) {
        // Example: "/a/./b/../c" becomes "/a/c".
        pCandidates << QDir::cleanPath(pText);
        return;
    }
    // Resolved as text: "x/.." is the folder itself even when x is a link elsewhere.
    if (!pFolderPath.isEmpty())
        pCandidates << QDir::cleanPath(pFolderPath + u'/' + pText);
    // A special folder's name ("Trash") or a parsing name the namespace knows.
    pCandidates << pText;
}

} // namespace kiv
