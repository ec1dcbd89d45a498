/*
 * Finds where links point on a path-based host, where a link is either a symbolic link or a
 * .desktop file of type Link, read through the platform's file system. TShellLink::Load records
 * the link and target paths. Target turns the target path into an item id list, and Save writes it
 * back as a symbolic link. The helper's GetIShellLink and Resolve wrap Load, and AddLinkTo creates
 * a symbolic link in a folder under a name from LinkFileName. The creating paths throw
 * EWayfoldError on failure; the reading paths return null, false or an empty string.
 */
#include "core/idlist/ShellLinkHelper.h"

#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/IStream.h"
#include "core/platform/ShellConstants.h"

#include <QList>

namespace kiv {

namespace {

// .desktop files are small; anything larger is not one worth reading.
constexpr std::size_t kMaxDesktopFileSize = 64 * 1024;

QString FolderOf(const QString& pPath)
{
    // "/a/b" gives "/a"; "/a" (slash at 0) and "a" (no slash, -1) both give "/".
    const qsizetype slash = pPath.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : pPath.left(slash);
}

QByteArray ReadSmallFile(const QString& pPath)
{
    pf::IStreamPtr stream;
    if (pf::Failed(pf::Platform().FileSystem().OpenRead(pPath, stream)) || !stream)
        return {};
    QByteArray data;
    char buffer[4096];
    for (;;) {
        std::size_t read = 0;
        // A read error ends the loop like end of file, keeping what was read so far.
        if (pf::Failed(stream->Read(buffer, sizeof buffer, read)) || read == 0)
            break;
        data.append(buffer, static_cast<qsizetype>(read));
        // Checked after each append, so a file of exactly 64 KiB is kept and one byte more yields
        // an empty array, which DesktopLinkTarget reads as no target.
        if (static_cast<std::size_t>(data.size()) > kMaxDesktopFileSize)
            return {};
    }
    return data;
}

IItemIdListPtr ValidOrNull(const IItemIdListPtr& pList)
{
    return pList && !pList->IsInvalid() ? pList : nullptr;
}

} // namespace

QString TShellLinkHelper::LinkFileName(const QString& pDestination, const QString& pLinkName,
                                       const QString& pSourceName, TPathStyle pStyle)
{
    QString name = pLinkName.isEmpty() ? pSourceName : pLinkName;
    // In Windows style the last extension is replaced: "report.txt" becomes "report.lnk", while
    // ".bashrc" (dot at 0) becomes ".bashrc.lnk"; in other styles the name is kept as given.
    if (pStyle == TPathStyle::psWindows) {
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot > 0)
            name.truncate(dot);
        name += QStringLiteral(".lnk");
    }
    QString folder = pDestination;
    if (!folder.endsWith(TPathUtils::Delimiter(pStyle)))
        folder += TPathUtils::Delimiter(pStyle);
    return folder + name;
}

IItemIdListPtr TShellLinkHelper::AddLinkTo(const IItemIdListPtr& pSource,
                                           const QString& pDestination, const QString& pLinkName)
{
    if (!pSource || pSource->IsInvalid() || pDestination.isEmpty())
        return nullptr;
    const QString target = pSource->Path();
    // The link is a symbolic link to this path, so items without a file-system path cannot be
    // linked.
    if (target.isEmpty())
        throw EWayfoldError(
            pf::HResultFromWin32(pf::win32::ERROR_NOT_SUPPORTED),
            QStringLiteral("A link to \"%1\" cannot be made here: it is not a "
                           "file-system item.")
                .arg(pSource->DisplayName(TItemIdListDisplayNameFormat::dnfNormal)));
    const QString fileName = LinkFileName(
        pDestination, pLinkName, pSource->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder));
    const pf::HResult result = pf::Platform().FileSystem().CreateSymbolicLink(target, fileName);
    if (pf::Failed(result))
        throw EWayfoldError(result, fileName);
    return TKivItemIdList::Create(fileName);
}

bool TShellLink::Load(const QString& pPath)
{
    if (pPath.isEmpty())
        return false;
    QString target;
    if (pf::Succeeded(pf::Platform().FileSystem().ReadLink(pPath, target)) && !target.isEmpty()) {
        // A relative target counts from the link's own folder, not the working directory, and is
        // then passed through RemoveRelativeParts.
        if (!TPathUtils::IsRooted(target))
            target = TPathUtils::Combine(FolderOf(pPath), target);
        target = TPathUtils::RemoveRelativeParts(target);
    } else if (pPath.endsWith(QLatin1String(".desktop"))) {
        target = TShellLinkHelper::DesktopLinkTarget(ReadSmallFile(pPath));
    }
    if (target.isEmpty())
        return false;
    // Set only on success, so a failed Load leaves the earlier link and target untouched.
    fLinkPath = pPath;
    fTargetPath = target;
    return true;
}

void TShellLink::Save(const QString& pPath) const
{
    if (fTargetPath.isEmpty())
        throw EWayfoldError(pf::E_INVALIDARG, pPath);
    EWayfoldError::Check(pf::Platform().FileSystem().CreateSymbolicLink(fTargetPath, pPath), pPath);
}

IItemIdListPtr TShellLink::Target() const
{
    return fTargetPath.isEmpty() ? nullptr : TKivItemIdList::Create(fTargetPath);
}

void TShellLink::SetTarget(const IItemIdListPtr& pTarget)
{
    // A target without a path clears the target, which makes Save throw E_INVALIDARG.
    fTargetPath = pTarget ? pTarget->Path() : QString();
}

TShellLinkPtr TShellLinkHelper::GetIShellLink(const IItemIdListPtr& pList)
{
    if (!pList || pList->IsInvalid() || !pList->HasAttributes(pf::sfgao::LINK))
        return nullptr;
    auto link = std::make_shared<TShellLink>();
    return link->Load(pList->Path()) ? link : nullptr;
}

TShellLinkPtr TShellLinkHelper::GetIShellLink(const QString& pPath, TPathStyle pStyle)
{
    // In Windows style, a path that does not end in ".lnk" is accepted only under the NetHood
    // folder; the delimiter appended below keeps a sibling such as "NetHood2\x" from matching the
    // prefix.
    if (pStyle == TPathStyle::psWindows &&
        !pPath.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive)) {
        const IItemIdListPtr netHood =
            TKivItemIdList::CreateForSpecialFolder(TKivShellFolder::SF_NETHOOD);
        QString folder = netHood ? netHood->Path() : QString();
        if (folder.isEmpty())
            return nullptr;
        if (!folder.endsWith(TPathUtils::Delimiter(pStyle)))
            folder += TPathUtils::Delimiter(pStyle);
        if (!pPath.startsWith(folder, Qt::CaseInsensitive))
            return nullptr;
    }
    auto link = std::make_shared<TShellLink>();
    return link->Load(pPath) ? link : nullptr;
}

IItemIdListPtr TShellLinkHelper::Resolve(const QString& pPath)
{
    TShellLink link;
    // Null both when the path is no link and when the link's target list is invalid.
    return link.Load(pPath) ? ValidOrNull(link.Target()) : nullptr;
}

IItemIdListPtr TShellLinkHelper::Resolve(const IItemIdListPtr& pList)
{
    return pList ? Resolve(pList->Path()) : nullptr;
}

QString TShellLinkHelper::DesktopLinkTarget(const QByteArray& pText)
{
    bool inEntry = false;
    bool isLink = false;
    QString target;
    for (QByteArray line : pText.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            // Only the main group counts; actions and other groups come after it.
            if (inEntry)
                break;
            // Lines before "[Desktop Entry]" are skipped; the first group header after it ends the
            // scan.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // A later Type or URL key overrides an earlier one, and the result counts only if the last
        // Type is "Link".
        if (key == "Type")
            isLink = value == "Link";
        else if (key == "URL") {
            const QStringList paths = TClipboardFiles::ParseUriList(value);
            // A URL that parses to zero paths or to several clears the target.
            target = paths.size() == 1 ? paths.front() : QString();
        }
    }
    return isLink ? target : QString();
}

} // namespace kiv
