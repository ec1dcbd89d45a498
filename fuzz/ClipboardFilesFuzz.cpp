// Feeds arbitrary bytes to every reader of the clipboard's file-list formats (other programs put
// them there). Beyond "no read outside the buffer, no crash, no undefined behaviour", it checks
// that what a reader accepts is written by its writer in a form that reads back the same, that
// URIs of other schemes only add paths to a list, that a remote URI read through the desktop's
// GVfs mounts (as a paste or a drop reads it) stays inside its mount, and that the names of
// virtual files stay below the drop folder.
#include "FuzzCheck.h"
#include "core/platform/ClipboardFiles.h"
#include "platform/linux/GvfsUris.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

using kiv::TClipboardFiles;
using kiv::TCopiedFiles;
using kiv::fuzz::Check;

namespace {

// What the callback answers for other schemes: no file URI decodes to a path holding a NUL.
const QString& OtherPath()
{
    static const QString path = QString(QChar(0)) + QStringLiteral("other");
    return path;
}

std::optional<QString> MapOther(const QByteArray&)
{
    return OtherPath();
}

void CheckUriList(const QByteArray& pData)
{
    const QStringList paths = TClipboardFiles::ParseUriList(pData);
    QStringList mapped = TClipboardFiles::ParseUriList(pData, MapOther);
    mapped.removeAll(OtherPath());
    Check(mapped == paths, "other schemes changed the local paths of a list");
    for (const QString& path : paths)
        Check(path.startsWith(u'/'), "a local path that is not absolute");
    Check(TClipboardFiles::ParseUriList(TClipboardFiles::BuildUriList(paths)) == paths,
          "a uri-list does not read back");
}

// The GVfs mapper over a fixed set of mounts: every path it gives for a URI of the list lies
// inside one of them, with no component that climbs out.
void CheckGvfsMapping(const QByteArray& pData)
{
    static const QString root = QStringLiteral("/run/user/1000/gvfs");
    static const QStringList mounts = {QStringLiteral("dav:host=h.example,ssl=true,user=bob"),
                                       QStringLiteral("sftp:host=example.com"),
                                       QStringLiteral("smb-share:server=srv,share=docs")};
    QStringList given;
    const auto mapper = [&given](const QByteArray& pUri) {
        std::optional<QString> path = kiv::pf::lnx::GvfsPathOfUri(pUri, root, mounts);
        if (path)
            given << *path;
        return path;
    };
    TClipboardFiles::ParseUriList(pData, mapper);
    for (const QString& path : given) {
        const auto inside = std::find_if(mounts.begin(), mounts.end(), [&path](const QString& m) {
            const QString folder = root + u'/' + m;
            return path == folder || path.startsWith(folder + u'/');
        });
        Check(inside != mounts.end(), "a remote URI mapped outside the mounts");
        Check(!path.split(u'/').contains(QStringLiteral("..")), "a remote URI climbs out");
        Check(!path.contains(QChar(0)), "a remote URI mapped to a path with a NUL");
    }
}

void CheckGnome(const QByteArray& pData)
{
    const TCopiedFiles files = TClipboardFiles::ParseGnomeCopiedFiles(pData);
    TCopiedFiles mapped = TClipboardFiles::ParseGnomeCopiedFiles(pData, MapOther);
    mapped.Paths.removeAll(OtherPath());
    Check(mapped.Paths == files.Paths && mapped.Cut == files.Cut,
          "other schemes changed the local paths of copied files");
    const TCopiedFiles again =
        TClipboardFiles::ParseGnomeCopiedFiles(TClipboardFiles::BuildGnomeCopiedFiles(files));
    Check(again.Paths == files.Paths && again.Cut == files.Cut, "copied files do not read back");
}

void CheckDropFiles(const QByteArray& pData)
{
    const QStringList names = TClipboardFiles::ParseDropFiles(pData);
    for (const QString& name : names)
        Check(!name.isEmpty() && !name.contains(QChar(0)), "an empty or cut dropped name");
    Check(TClipboardFiles::ParseDropFiles(TClipboardFiles::BuildDropFiles(names)) == names,
          "dropped files do not read back");
}

bool StaysBelow(const QString& pName)
{
    if (pName.isEmpty() || pName.size() > 260)
        return false;
    for (const QString& part : pName.split(u'\\')) {
        for (const QString& piece : part.split(u'/')) {
            if (piece.isEmpty() || piece == u"." || piece == u".." || piece.contains(u':'))
                return false;
        }
    }
    return true;
}

void CheckGroupDescriptor(const QByteArray& pData, bool pWide)
{
    const QStringList names = TClipboardFiles::ParseFileGroupDescriptor(pData, pWide);
    if (names.isEmpty())
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(pData.constData());
    const std::uint32_t count =
        bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
    Check(static_cast<std::uint32_t>(names.size()) == count, "not one name per record");
    for (const QString& name : names)
        Check(StaysBelow(name), "a virtual file's name leaves the drop folder");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize)
{
    // A copy of exactly pSize bytes, so that AddressSanitizer sees any read past the end.
    const std::vector<char> copy(pData, pData + pSize);
    const QByteArray data = QByteArray::fromRawData(copy.data(), static_cast<qsizetype>(pSize));
    CheckUriList(data);
    CheckGvfsMapping(data);
    CheckGnome(data);
    CheckDropFiles(data);
    CheckGroupDescriptor(data, true);
    CheckGroupDescriptor(data, false);
    return 0;
}
