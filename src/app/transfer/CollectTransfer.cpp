#include "CollectTransfer.h"

#include "DigDir.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"

#include <QDir>

namespace {

// pPath without a trailing "/" and with "." and ".." resolved, so paths compare as text.
QString Clean(const QString& pPath)
{
    return QDir::cleanPath(pPath);
}

QString JoinPath(const QString& pFolder, const QString& pRelative)
{
    return pFolder.endsWith(u'/') ? pFolder + pRelative : pFolder + u'/' + pRelative;
}

} // namespace

std::vector<TTransferEntry> CollectTransfer(const QStringList& pDropped, const QString& pRoot,
                                            std::stop_token pStop,
                                            kiv::pf::IFileSystem* pFileSystem)
{
    kiv::pf::IFileSystem& fileSystem =
        pFileSystem ? *pFileSystem : kiv::pf::Platform().FileSystem();
    const QString root = Clean(pRoot);
    std::vector<TTransferEntry> entries;
    TDigDirectory digger(&fileSystem);
    // Every file, also those without a dot (README, Makefile), which "*.*" would leave out.
    digger.SetFileMask(QStringLiteral("*"));
    for (const QString& dropped : pDropped) {
        if (pStop.stop_requested())
            return {};
        const QString path = Clean(dropped);
        kiv::pf::FindData data;
        if (kiv::pf::Failed(fileSystem.GetFindData(path, data)))
            continue;
        // Everything after the parent's "/" is what the destination keeps.
        const qsizetype cut = path.lastIndexOf(u'/') + 1;
        const bool link = (data.Attributes & kiv::pf::fileattr::REPARSE_POINT) != 0;
        if (link || !(data.Attributes & kiv::pf::fileattr::DIRECTORY)) {
            entries.push_back({path, JoinPath(root, path.mid(cut))});
            continue;
        }
        digger.SetRoot(path);
        digger.OnFound = [&](TDigDirectory&, const QString& pPath, bool pIsFile, int,
                             bool& pDigDir, bool& pCancel) {
            // Every level gives up at once, so the whole walk ends within a few entries.
            if (pStop.stop_requested()) {
                pCancel = true;
                return;
            }
            if (!pIsFile) {
                pDigDir = Clean(pPath) != root;
                return;
            }
            entries.push_back({pPath, JoinPath(root, pPath.mid(cut))});
        };
        digger.Execute();
    }
    if (pStop.stop_requested())
        return {};
    return entries;
}
