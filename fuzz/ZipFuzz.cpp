// Feeds arbitrary bytes to the ZIP reader as an archive. Beyond "no crash, no undefined
// behaviour", it checks that every entry it lists has a name made of the stored name's parts and
// that cannot lead out of a folder it is extracted to, that refusing unsafe names only refuses,
// and that browsing the archive as a folder finds each entry where its path says and reads its
// content the same twice.
//
// The entry list is read from memory. The folder view opens archives by path, so the bytes also
// sit in one memory file reached through /proc/self/fd (rewritten per input, nothing on disk).
#include "FuzzCheck.h"
#include "core/platform/ShellConstants.h"
#include "platform/linux/LinuxArchive_p.h"
#include "platform/linux/LinuxZipFolder.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

using kiv::fuzz::Check;
namespace lnx = kiv::pf::lnx;
namespace pf = kiv::pf;

namespace {

// Bounds per input, so a small archive that inflates to gigabytes cannot stall the run.
constexpr std::size_t kMaxStreams = 16;
constexpr std::size_t kMaxRead = 1 << 20;

// The stored name's parts as the entry list gives them: empty and "." parts are dropped, and in
// names from other systems than Unix backslashes separate too.
std::vector<std::string> PartsOf(std::string pName, bool pUnixNames)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : pName + '/') {
        if (c != '/' && (pUnixNames || c != '\\')) {
            part += c;
            continue;
        }
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    }
    return parts;
}

void CheckEntryNames(zip_t* pArchive, const std::vector<lnx::TZipEntry>& pEntries)
{
    for (const lnx::TZipEntry& entry : pEntries) {
        // Names are read as the system that made the entry meant them: from Unix as their bytes
        // (a colon or a backslash is part of a name there), from others converted, with
        // backslashes separating and a drive letter at the start making a name absolute.
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(pArchive, entry.Index, 0, &system, &attributes);
        const bool unixNames = system == ZIP_OPSYS_UNIX || system == ZIP_OPSYS_OS_X;
        const char* name = zip_get_name(pArchive, entry.Index, unixNames ? ZIP_FL_ENC_RAW : 0);
        Check(name && name[0] != '/' && (unixNames || name[0] != '\\'),
              "an absolute name is listed");
        // A drive letter makes a name absolute only at its start: "./C:x" is a relative name
        // whose first part happens to hold a colon.
        Check(unixNames || name[0] == '\0' || name[1] != ':',
              "a name that starts with a drive letter is listed");
        Check(!entry.Parts.empty() && entry.Parts == PartsOf(name, unixNames),
              "an entry's parts are not its name's");
        for (const std::string& part : entry.Parts)
            Check(part != "..", "a name that climbs out is listed");
        Check(!(entry.Folder || entry.Link) || entry.Size == 0, "a folder or link with a size");
    }
}

void CheckRefusal(zip_t* pArchive, const std::vector<lnx::TZipEntry>& pLenient)
{
    std::vector<lnx::TZipEntry> strict;
    const pf::HResult result = lnx::ReadZipEntries(pArchive, true, strict);
    if (result == pf::HResultFromWin32(pf::win32::ERROR_INVALID_NAME)) {
        Check(pLenient.size() < static_cast<std::size_t>(zip_get_num_entries(pArchive, 0)),
              "refused an archive whose names are all safe");
        return;
    }
    Check(pf::Succeeded(result) && strict.size() == pLenient.size(),
          "refusing unsafe names changed the list");
}

struct TMemoryFile
{
    int Fd = -1;
    std::string Path;
};

const TMemoryFile& MemoryFile()
{
    static const TMemoryFile file = [] {
        const int fd = memfd_create("zip", MFD_CLOEXEC);
        return TMemoryFile{fd, "/proc/self/fd/" + std::to_string(fd)};
    }();
    return file;
}

std::string ReadSome(pf::IStream& pStream, std::size_t pLimit, bool& pOk)
{
    std::string data;
    char buffer[64 * 1024];
    while (data.size() < pLimit) {
        std::size_t got = 0;
        if (pf::Failed(pStream.Read(buffer, sizeof buffer, got))) {
            pOk = false;
            break;
        }
        if (got == 0)
            break;
        data.append(buffer, got);
    }
    return data;
}

void CheckStream(const std::string& pArchive, const std::string& pPath)
{
    pf::IStreamPtr stream;
    if (pf::Failed(lnx::OpenZipEntryStream(pArchive, pPath, stream)))
        return;
    bool ok = true;
    const std::string first = ReadSome(*stream, kMaxRead, ok);
    if (!ok || pf::Failed(stream->Seek(0, pf::SeekOrigin::Begin, nullptr)))
        return;
    const std::string again = ReadSome(*stream, first.size(), ok);
    Check(!ok || again.compare(0, first.size(), first) == 0, "an entry reads differently twice");
}

void CheckFolderView(const std::uint8_t* pData, std::size_t pSize)
{
    const std::string& path = MemoryFile().Path;
    const int fd = MemoryFile().Fd;
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pData, pSize, 0) != static_cast<ssize_t>(pSize))
        kiv::fuzz::Fail("cannot write the memory file");

    std::unique_ptr<lnx::TZipIndex> index;
    if (pf::Failed(lnx::TZipIndex::Open(path, index)))
        return;
    std::vector<std::string> folders{std::string()};
    std::size_t streams = 0;
    for (std::size_t at = 0; at < folders.size(); ++at) {
        for (const lnx::TZipNode* node : index->Children(folders[at])) {
            const std::string expected =
                folders[at].empty() ? node->Name : folders[at] + '/' + node->Name;
            Check(!node->Name.empty() && node->Path == expected && index->Find(expected) == node,
                  "a node is not where its path says");
            if (node->Folder)
                folders.push_back(node->Path);
            else if (streams++ < kMaxStreams)
                CheckStream(path, node->Path);
        }
    }
    std::vector<pf::IdListBytes> items;
    lnx::ListZipFolder(path, std::string(), pf::shcontf::FOLDERS | pf::shcontf::NONFOLDERS, {},
                       items);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(pData, pSize, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        zip_source_free(source);
        zip_error_fini(&error);
        return 0;
    }
    const lnx::TZipArchivePtr owner(archive);
    zip_error_fini(&error);

    std::vector<lnx::TZipEntry> entries;
    if (pf::Failed(lnx::ReadZipEntries(archive, false, entries)))
        return 0;
    CheckEntryNames(archive, entries);
    CheckRefusal(archive, entries);
    CheckFolderView(pData, pSize);
    return 0;
}
