/*
 * Fakes an icon list. The stock icons come first, then two overlay slots, then file extensions,
 * each given the next free index the first time it is asked for. An index is drawn as a square of
 * one flat colour. Type names come from test-set names, else from the extension. SetFailing makes
 * the queries fail, and counters record how often the extension lookup and type-name lookup run.
 * Nodes are looked up, and the icon hook run, before fLock is taken.
 */
#include "MemoryIcons.h"

#include "MemoryPlatform.h"
#include "core/platform/INamespace.h"
#include "core/platform/IShellFolder.h"

#include <algorithm>

namespace kiv::pf::mem {
namespace {

// Stock icons take indexes 0 to siUnknownFile, so the overlays start at kStockCount.
constexpr int kStockCount = static_cast<int>(TStockIcon::siUnknownFile) + 1;
constexpr int kOverlayCount = 2;

bool IsDelimiter(QChar pChar)
{
    return pChar == u'/' || pChar == u'\\';
}

// The extension of the last component of pPath, without its dot (empty when there is none).
QString ExtensionOf(const QString& pPath)
{
    // Walks back to just past the last slash or backslash, so a dot in a folder name is ignored.
    // "/a.b/c" has no extension; neither has ".bashrc", whose only dot comes first.
    qsizetype start = pPath.size();
    while (start > 0 && !IsDelimiter(pPath[start - 1]))
        --start;
    const qsizetype dot = pPath.lastIndexOf(u'.');
    return dot > start ? pPath.mid(dot + 1) : QString();
}

} // namespace

TMemoryIcons::TMemoryIcons(TMemoryPlatform& pOwner)
    : fOwner(pOwner)
    , fCount(kStockCount + kOverlayCount)
{
}

QString TMemoryIcons::KeyOf(const QString& pExtension)
{
    // "TXT", ".txt" and ".Txt" all give ".txt"; an empty extension gives ".".
    const QString bare = pExtension.startsWith(u'.') ? pExtension.mid(1) : pExtension;
    return u'.' + bare.toLower();
}

int TMemoryIcons::ExtensionIndexLocked(const QString& pKey)
{
    // The caller holds fLock. Every call is counted, including failing ones.
    ++fIndexCalls;
    if (fFailing)
        return -1;
    // No extension maps to the stock unknown-file icon.
    if (pKey == QLatin1String("."))
        return static_cast<int>(TStockIcon::siUnknownFile);
    const auto it = fExtensions.constFind(pKey);
    if (it != fExtensions.constEnd())
        return *it;
    // An unseen key takes the next index, and fCount grows so Render accepts it.
    const int index = fCount++;
    fExtensions.insert(pKey, index);
    return index;
}

QString TMemoryIcons::TypeNameLocked(const QString& pKey)
{
    ++fTypeNameCalls;
    if (fFailing)
        return {};
    const auto it = fTypeNames.constFind(pKey);
    if (it != fTypeNames.constEnd())
        return *it;
    // A name set with SetTypeName wins. Otherwise ".txt" gives "TXT File" and no extension gives
    // "File".
    return pKey == QLatin1String(".") ? QStringLiteral("File")
                                      : pKey.mid(1).toUpper() + QStringLiteral(" File");
}

int TMemoryIcons::IconIndexOfIdList(IdSpan pAbsolute, bool pOpen)
{
    const TMemoryNode* node = fOwner.NodeOf(pAbsolute);
    // The hook runs outside fLock, and only for a node that was found.
    if (node && fOwner.OnIconQuery)
        fOwner.OnIconQuery(fOwner.PathOf(*node));
    std::lock_guard lock(fLock);
    if (!node || fFailing)
        return -1;
    // The root node shows the desktop icon; folders show open or closed by pOpen.
    if (!node->Parent())
        return static_cast<int>(TStockIcon::siDesktop);
    if (node->IsFolder())
        return static_cast<int>(pOpen ? TStockIcon::siFolderOpen : TStockIcon::siFolder);
    return ExtensionIndexLocked(KeyOf(ExtensionOf(node->Name())));
}

int TMemoryIcons::IconIndexOfPath(const QString& pPath, bool pOpen, bool pNameOnly)
{
    // A full path is parsed through the desktop folder into an id list and answered from that. A
    // path that cannot be parsed gets -1.
    if (!pNameOnly) {
        IdListBytes list;
        const IShellFolderPtr desktop = fOwner.Namespace().Desktop();
        if (desktop && Succeeded(desktop->ParseDisplayName(nullptr, nullptr, pPath, list, nullptr)))
            return IconIndexOfIdList(IdSpan(list), pOpen);
        return -1;
    }
    std::lock_guard lock(fLock);
    if (fFailing || pPath.isEmpty())
        return -1;
    // With pNameOnly, a trailing slash or backslash alone marks a folder; the text is never looked
    // up.
    if (IsDelimiter(pPath.back()))
        return static_cast<int>(pOpen ? TStockIcon::siFolderOpen : TStockIcon::siFolder);
    return ExtensionIndexLocked(KeyOf(ExtensionOf(pPath)));
}

int TMemoryIcons::IconIndexOfExtension(const QString& pExtension)
{
    std::lock_guard lock(fLock);
    return ExtensionIndexLocked(KeyOf(pExtension));
}

int TMemoryIcons::StockIconIndex(TStockIcon pIcon)
{
    std::lock_guard lock(fLock);
    // A stock icon's index is its enum value.
    return fFailing ? -1 : static_cast<int>(pIcon);
}

int TMemoryIcons::OverlayIndex(TIconOverlay pOverlay)
{
    std::lock_guard lock(fLock);
    // Overlays follow the stock icons, at kStockCount plus the overlay's value.
    return fFailing ? -1 : kStockCount + static_cast<int>(pOverlay);
}

int TMemoryIcons::Count()
{
    std::lock_guard lock(fLock);
    return fCount;
}

QColor TMemoryIcons::ColourOf(int pIndex)
{
    // Hues 47 degrees apart: neighbouring indexes look clearly different in a failing test.
    return QColor::fromHsv((pIndex * 47) % 360, 200, 220);
}

QImage TMemoryIcons::Render(int pIndex, int pPixels)
{
    {
        std::lock_guard lock(fLock);
        // The checks run under the lock; the drawing happens after it is released. Any failure
        // gives a null image.
        if (fFailing || pIndex < 0 || pIndex >= fCount || pPixels < 16 || pPixels > 1024)
            return {};
    }
    QImage image(pPixels, pPixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(ColourOf(pIndex));
    return image;
}

bool TMemoryIcons::TypeNameOf(const QString& pFakePath, QString& pName)
{
    std::lock_guard lock(fLock);
    // A trailing delimiter is named "Folder". Otherwise the name comes from the extension. The
    // result is true only when a name was found, so a failing fake returns false.
    if (!pFakePath.isEmpty() && IsDelimiter(pFakePath.back()))
        pName = fFailing ? QString() : QStringLiteral("Folder");
    else
        pName = TypeNameLocked(KeyOf(ExtensionOf(pFakePath)));
    return !pName.isEmpty();
}

bool TMemoryIcons::TypeNameOfIdList(IdSpan pAbsolute, QString& pName)
{
    const TMemoryNode* node = fOwner.NodeOf(pAbsolute);
    std::lock_guard lock(fLock);
    pName.clear();
    if (!node || fFailing)
        return false;
    if (node->IsFolder())
        pName = node->Virtual || !node->Parent() ? QStringLiteral("System Folder")
                                                 : QStringLiteral("Folder");
    else
        pName = TypeNameLocked(KeyOf(ExtensionOf(node->Name())));
    return true;
}

void TMemoryIcons::Reinitialize() {}

HResult TMemoryIcons::SetExtensionIcon(const QString& pExtension, const QString& pIconFile,
                                       int pIconIndex)
{
    std::lock_guard lock(fLock);
    if (fFailing || pIconFile.isEmpty())
        return E_FAIL;
    const QString key = KeyOf(pExtension);
    // Always takes a fresh index, even for an extension that already had one.
    fExtensions.insert(key, fCount++);
    // With a non-negative index the file is stored as "file,index": "a.ico" with 3 becomes
    // "a.ico,3".
    fIconFiles.insert(key, pIconIndex < 0 ? pIconFile
                                          : QStringLiteral("%1,%2").arg(pIconFile).arg(pIconIndex));
    return S_OK;
}

QString TMemoryIcons::IconFileOf(const QString& pExtension) const
{
    std::lock_guard lock(fLock);
    // Empty for an extension with no icon file set.
    return fIconFiles.value(KeyOf(pExtension));
}

void TMemoryIcons::SetExtensionIndex(const QString& pExtension, int pIndex)
{
    std::lock_guard lock(fLock);
    fExtensions.insert(KeyOf(pExtension), pIndex);
    // Raises fCount past pIndex, so Render accepts it and later new extensions get higher indexes.
    fCount = std::max(fCount, pIndex + 1);
}

void TMemoryIcons::SetTypeName(const QString& pExtension, const QString& pName)
{
    std::lock_guard lock(fLock);
    fTypeNames.insert(KeyOf(pExtension), pName);
}

void TMemoryIcons::SetFailing(bool pFailing)
{
    std::lock_guard lock(fLock);
    fFailing = pFailing;
}

// Counts calls that reach the extension lookup. IconIndexOfExtension reaches it even when failing,
// but the id-list and path queries stop before it.
int TMemoryIcons::IndexCalls() const
{
    std::lock_guard lock(fLock);
    return fIndexCalls;
}

int TMemoryIcons::TypeNameCalls() const
{
    std::lock_guard lock(fLock);
    return fTypeNameCalls;
}

} // namespace kiv::pf::mem
