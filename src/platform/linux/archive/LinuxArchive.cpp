// The archive service's face (IArchives): writing is in ZipWriter.cpp, reading and extraction
// in ZipReader.cpp.

#include "platform/linux/LinuxArchive.h"

#include "ZipReader_p.h"
#include "ZipWriter_p.h"
#include "core/platform/FileNames.h"
#include "platform/linux/LinuxArchive_p.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kiv::pf::lnx {
namespace {

namespace fs = std::filesystem;

class TLinuxArchives final : public IArchives
{
public:
    HResult CreateEmpty(const QString& pArchive) override
    {
        return zip::CreateEmptyArchive(pArchive);
    }

    HResult Add(const QString& pArchive, const QStringList& pItems, int pLevel,
                const TArchiveProgress* pProgress) override
    {
        return zip::AddToArchive(pArchive, pItems, pLevel, pProgress);
    }

    HResult ExtractToStaging(const QString& pArchive, const QString& pFolder, QString& pStaging,
                             QStringList& pItems, const TArchiveProgress* pProgress) override
    {
        pStaging.clear();
        pItems.clear();
        // A file that is no archive, or a damaged one, says so (1392), as browsing it does.
        TZipArchivePtr archive;
        if (const HResult opened = OpenZipForReading(EncodeFileName(pArchive), archive);
            Failed(opened))
            return opened;
        std::vector<TZipEntry> entries;
        // Every name is checked before anything is written.
        if (const HResult result = ReadZipEntries(archive.get(), true, entries); Failed(result))
            return result;
        if (pProgress && pProgress->OnStart) {
            std::uint64_t bytes = 0;
            for (const TZipEntry& entry : entries)
                bytes += entry.Size;
            pProgress->OnStart(entries.size(), bytes);
        }

        std::string staging;
        std::vector<std::string> top;
        if (const HResult result = zip::ExtractEntries(
                archive.get(), entries, EncodeFileName(pFolder), staging, top, pProgress);
            Failed(result))
            return result;
        pStaging = DecodeFileName(staging);
        for (const std::string& name : top)
            pItems << DecodeFileName(staging + '/' + name);
        return S_OK;
    }

    void RemoveStaging(const QString& pStaging) noexcept override
    {
        if (pStaging.isEmpty())
            return;
        std::error_code error;
        // remove_all does not follow links: it removes them.
        fs::remove_all(fs::path(EncodeFileName(pStaging)), error);
    }
};

} // namespace

std::unique_ptr<IArchives> CreateLinuxArchives()
{
    return std::make_unique<TLinuxArchives>();
}

} // namespace kiv::pf::lnx
