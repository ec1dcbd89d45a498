// Feeds arbitrary texts to the mountinfo reader. Beyond "no crash, no undefined behaviour", it
// checks that every mount has an absolute path of its own, that the lookup of a mount's own path
// finds that mount, and that the table written back in the kernel's format (with its octal
// escapes) reads as the same table: so unescaping loses or invents nothing.
#include "FuzzCheck.h"
#include "platform/linux/MountTable.h"

#include <cstdint>
#include <set>
#include <string>

using kiv::fuzz::Check;
namespace lnx = kiv::pf::lnx;

namespace {

constexpr std::string_view kHome = "/home/u";

// How the kernel writes a field: blank, tab, line break and backslash as \ooo.
std::string Escaped(const std::string& pField)
{
    std::string out;
    for (const char c : pField) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            const auto byte = static_cast<unsigned char>(c);
            out += '\\';
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        } else {
            out += c;
        }
    }
    return out;
}

std::string Written(const std::vector<lnx::TMount>& pMounts)
{
    std::string text;
    for (const lnx::TMount& mount : pMounts) {
        text += "1 1 0:1 / " + Escaped(mount.Path) + (mount.ReadOnly ? " ro" : " rw") + " - " +
                Escaped(mount.Type) + ' ' + Escaped(mount.Source) + " rw\n";
    }
    return text;
}

bool Same(const lnx::TMount& pA, const lnx::TMount& pB)
{
    return pA.Path == pB.Path && pA.Source == pB.Source && pA.Type == pB.Type &&
           pA.Drive == pB.Drive && pA.ReadOnly == pB.ReadOnly && pA.Visible == pB.Visible;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize)
{
    const std::string_view text(reinterpret_cast<const char*>(pData), pSize);
    const std::vector<lnx::TMount> mounts = lnx::ParseMountInfo(text, kHome);
    std::set<std::string> paths;
    for (const lnx::TMount& mount : mounts) {
        Check(!mount.Path.empty() && mount.Path[0] == '/', "a mount path is not absolute");
        Check(paths.insert(mount.Path).second, "a mount point is listed twice");
        Check(lnx::MountContaining(mounts, mount.Path, false) == &mount,
              "a mount's own path finds another mount");
        lnx::ToMountInfo(mount);
    }

    const std::vector<lnx::TMount> again = lnx::ParseMountInfo(Written(mounts), kHome);
    Check(again.size() == mounts.size(), "the table written back has other mounts");
    for (std::size_t i = 0; i < mounts.size(); ++i)
        Check(Same(mounts[i], again[i]), "a mount written back reads differently");
    return 0;
}
