#include "OpenSaveText.h"

#include <QRegularExpression>
#include <QUrl>

namespace kiv {

bool TOpenSaveText::IsFileSystemPath(const QString& pText)
{
    // "//host/share" passes the first test; the literal "\\\\" is two backslashes.
    if (pText.startsWith(u'/') || pText.startsWith(u'~') || pText.startsWith(QLatin1String("\\\\")))
        return true;
    // "file://", "sftp://", "smb://", ...: a scheme of two letters or more, then "://".
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
    return scheme.match(pText).hasMatch();
}

QString TOpenSaveText::ExpandPath(const QString& pText, const QString& pHome)
{
    if (pText == QLatin1String("~"))
        return pHome;
    // With home "/home/u", "~/docs" becomes Join("/home/u", "docs") = "/home/u/docs"; "~user" is
    // not expanded and comes back as it is.
    if (pText.startsWith(QLatin1String("~/")))
        return Join(pHome, pText.mid(2));
    if (pText.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QString local = QUrl(pText).toLocalFile();
        // A file URL with no local path comes back unchanged rather than as "".
        return local.isEmpty() ? pText : local;
    }
    return pText;
}

bool TOpenSaveText::HasWildcards(const QString& pText)
{
    return pText.contains(u'*') || pText.contains(u'?');
}

QString TOpenSaveText::Join(const QString& pFolder, const QString& pName)
{
    if (pFolder.isEmpty())
        return pName;
    // Join("/", "a") gives "/a", Join("/x", "a") gives "/x/a", and an empty folder gives the name
    // alone.
    return pFolder.endsWith(u'/') ? pFolder + pName : pFolder + u'/' + pName;
}

QStringList TOpenSaveText::FilterMasks(const QString& pValue)
{
    QString value = pValue.trimmed();
    // "*.txt|*.md" thus splits like "*.txt;*.md".
    value.replace(u'|', u';');
    QStringList masks;
    for (const QString& piece : value.split(u';', Qt::SkipEmptyParts)) {
        const QString mask = piece.trimmed();
        // Returns at once and discards any masks gathered before it.
        if (mask == kAll || mask == QLatin1String("*.*"))
            return {kAll};
        if (!mask.isEmpty())
            masks.append(mask);
    }
    // A value of only separators and spaces, such as " ; ", means all files.
    return masks.isEmpty() ? QStringList{kAll} : masks;
}

int TOpenSaveText::MatchingMasks(const QString& pPath, const QStringList& pMasks)
{
    int matches = 0;
    for (const QString& mask : pMasks) {
        const qsizetype dot = mask.lastIndexOf(u'.');
        // Mask "*.tar.gz" compares only ".gz", so "a.gz" matches it; "*" has no dot and never
        // matches. A path matching two masks counts 2.
        if (dot >= 0 && pPath.endsWith(QStringView(mask).mid(dot), Qt::CaseInsensitive))
            ++matches;
    }
    return matches;
}

} // namespace kiv
