// Feeds arbitrary texts to the reader of .trashinfo files (a trash folder on a removable volume
// holds whatever another system wrote there). Beyond "no crash, no undefined behaviour", it
// checks that an accepted entry names an absolute path, that a relative path is taken from the
// volume's top folder, and that the path written the way the trash writes it reads back
// unchanged.
#include "FuzzCheck.h"
#include "platform/linux/LinuxTrash.h"
#include "platform/linux/PercentEncoding.h"

#include <cstdint>
#include <string>

using kiv::fuzz::Check;
namespace lnx = kiv::pf::lnx;

namespace {

const std::string kTopDir = "/media/u/USB";

void CheckReadsBack(const std::string& pOriginal)
{
    std::string again;
    std::uint64_t deleted = 0;
    const std::string written = "[Trash Info]\nPath=" + lnx::PercentEncodePath(pOriginal) + "\n";
    Check(lnx::ParseTrashInfo(written, kTopDir, again, deleted) && again == pOriginal,
          "an original path does not read back");
    Check(deleted == 0, "a deletion time without a date");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize)
{
    const std::string text(reinterpret_cast<const char*>(pData), pSize);
    std::string fromRoot;
    std::string fromVolume;
    std::uint64_t deletedRoot = 0;
    std::uint64_t deletedVolume = 0;
    const bool root = lnx::ParseTrashInfo(text, "/", fromRoot, deletedRoot);
    const bool volume = lnx::ParseTrashInfo(text, kTopDir, fromVolume, deletedVolume);
    Check(root == volume && deletedRoot == deletedVolume, "the top folder changed the answer");
    if (!root)
        return 0;
    Check(!fromRoot.empty() && fromRoot[0] == '/', "an original path is not absolute");
    Check(fromVolume == fromRoot || fromVolume == kTopDir + fromRoot,
          "a relative path is not taken from the top folder");
    CheckReadsBack(fromRoot);
    return 0;
}
