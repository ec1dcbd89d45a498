/*
 * Walks a folder tree depth first, passing folders and mask-matching files to OnFound. Walk
 * recurses once per folder the handler lets it enter. Each depth reuses its own slot in fListings,
 * so the reference to a shallower level's entries stays valid while deeper levels are listed. The
 * constructor sets the mask to "*.*", replacing TDigMask's own default of "*".
 */
#include "DigDir.h"

#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"

namespace {

constexpr auto kDefaultMask = u"*.*";

} // namespace

TDigDirectory::TDigDirectory(kiv::pf::IFileSystem* pFileSystem)
    : fFileSystem(pFileSystem)
{
    SetFileMask(QString());
}

TDigDirectory::~TDigDirectory() = default;

void TDigDirectory::SetFileMask(const QString& pMask)
{
    const QString text = pMask.isEmpty() ? QString::fromUtf16(kDefaultMask) : pMask;
    // The same text is not compiled again. With fFileMaskStr still empty at construction, the
    // first call always compiles "*.*".
    if (text == fFileMaskStr)
        return;
    // A text that fails to compile leaves both the compiled mask and its text as they were.
    if (fFileMask.Compile(text))
        fFileMaskStr = text;
}

void TDigDirectory::Execute()
{
    kiv::pf::IFileSystem& fileSystem =
        fFileSystem ? *fFileSystem : kiv::pf::Platform().FileSystem();
    Walk(fRoot, 0, fileSystem);
}

void TDigDirectory::Walk(const QString& pFolder, int pLevel, kiv::pf::IFileSystem& pFileSystem)
{
    QString prefix = pFolder;
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    if (fListings.size() <= static_cast<std::size_t>(pLevel))
        fListings.resize(pLevel + 1);
    std::vector<kiv::pf::NameEntry>& entries = fListings[pLevel];
    // A folder that cannot be listed leaves no entries: skipped silently. One that fails part
    // way keeps the entries read before the failure, which are real.
    (void)pFileSystem.ListNames(prefix, entries);
    // cancel belongs to this level only: a cancel inside a subfolder ends that subfolder's loop,
    // and the parent goes on with its next entry.
    bool cancel = false;
    for (const kiv::pf::NameEntry& entry : entries) {
        bool digDir = true;
        // A link to a folder falls through to the file branch below, so it is reported as a file
        // only when its name matches the mask.
        if (entry.Folder && !entry.Link) {
            const QString path = prefix + entry.Name;
            if (OnFound)
                OnFound(*this, path, false, pLevel, digDir, cancel);
            if (cancel)
                break;
            // digDir stays true when there is no handler, so every folder is still entered even
            // though nothing is reported.
            if (digDir)
                Walk(path, pLevel + 1, pFileSystem);
            continue;
        }
        // The mask applies only to files; folders are reported whatever their names.
        if (!OnFound || !fFileMask.Matches(entry.Name))
            continue;
        OnFound(*this, prefix + entry.Name, true, pLevel, digDir, cancel);
        if (cancel)
            break;
    }
}
