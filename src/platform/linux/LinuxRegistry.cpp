/*
 * Answers registry queries on Linux by layering a user settings file over keys derived on demand
 * from the system. Each public query takes fLock, rereads the settings file when its stamp has
 * changed, and asks the settings tree first. A value from the settings wins, while value and
 * sub-key names merge both sources with case-insensitive deduplication. Derived builds a fresh
 * tree holding only what the asked key needs, drawing on the templates folder, the recently-used
 * list, the MIME database, thumbnailer entries and the preview handler classes. The slower parts
 * are cached: templates and recent files by file stamp, file types for a fixed lifetime. The
 * private helpers are called only from the locked queries.
 */
#include "LinuxRegistry.h"

#include "LinuxLinks.h"
#include "LinuxNamespace.h"
#include "MimeDatabase.h"
#include "XdgDirs.h"
#include "core/platform/FileNames.h"
#include "core/platform/KnownFolderIds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <algorithm>

namespace kiv::pf::lnx {

namespace {

// Its Classes value lists the extensions offered for new files, in the order built by Derived.
const QString kShellNewClassesKey = QStringLiteral(
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\ShellNew");
// Holds a "*" sub-key and one sub-key per lower-case extension, each with values numbered from 0
// that RecentFiles fills.
const QString kOpenSaveMruKey = QStringLiteral(
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\OpenSavePidlMRU");
// Entries per sub-key: what an open dialog's list shows, a little more than a screenful.
constexpr int kMruEntries = 100;
// Under LocalMachine, each value name here is a preview handler class id and each value that
// class's name.
const QString kPreviewHandlersKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers");
// First segment of ClassesRoot keys whose second segment is either an extension or a perceived
// type.
const QString kSystemAssociations = QStringLiteral("SystemFileAssociations");
const QString kUserClassIdsKey = QStringLiteral("SOFTWARE\\Classes\\CLSID");
const QString kPinnedValue = QStringLiteral("System.IsPinnedToNameSpaceTree");
// How long what was worked out about a file type holds: thumbnailer programs installed meanwhile
// show up after this.
constexpr std::chrono::minutes kFileTypeLifetime{1};

QString SettingsPath()
{
    // Resolved on every call, so a change to the XDG environment after construction is still
    // followed.
    const TXdgDirs dirs = TXdgDirs::Load();
    return DecodeFileName(dirs.ConfigHome) + QStringLiteral("/tovaline/registry.ini");
}

bool SameName(const QString& pA, const QString& pB)
{
    return pA.compare(pB, Qt::CaseInsensitive) == 0;
}

bool IsTrue(const QString& pValue)
{
    // Only "1" or "true" in any case count; "yes", "0" or an empty value are false.
    return pValue == QLatin1String("1") || SameName(pValue, QStringLiteral("true"));
}

// Keeps the order of pNames and adds each entry of pMore not yet present ignoring case; since
// pNames grows, duplicates within pMore are added once.
void AppendMissing(QStringList& pNames, const QStringList& pMore)
{
    for (const QString& name : pMore) {
        if (std::none_of(pNames.begin(), pNames.end(),
                         [&](const QString& pName) { return SameName(pName, name); }))
            pNames.push_back(name);
    }
}

} // namespace

void TLinuxRegistry::RefreshSettings()
{
    const QFileInfo info(SettingsPath());
    // A missing file gets size -1, so creating, deleting, touching or resizing it each changes the
    // stamp.
    const TFileStamp stamp{info.absoluteFilePath(), info.lastModified(),
                           info.exists() ? info.size() : -1};
    if (fSettingsStamp == stamp)
        return;
    // The stamp is stored before the file is read, so a broken file is reported once and not again
    // until it changes.
    fSettingsStamp = stamp;
    fSettings.Clear();
    // The tree and the flags reset before reading, so a deleted, unreadable or rejected file
    // leaves the defaults in force.
    fShellState = {};
    QFile file(stamp.Path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(file.readAll());
    // Invalid UTF-8 rejects the whole file, including any lines that were well formed.
    if (decoder.hasError()) {
        if (fDebug)
            fDebug->Write(stamp.Path + QStringLiteral(" is not UTF-8 text: the defaults apply"));
        return;
    }
    int firstBad = 0;
    // The callback sees every entry; only the three ShellState names, matched without regard to
    // case, set flags, and all other names are ignored.
    const int bad = fSettings.LoadText(
        text,
        [this](const QString& pSection, const QString& pName, const QString& pValue) {
            if (!SameName(pSection, QStringLiteral("ShellState")))
                return;
            if (SameName(pName, QStringLiteral("ShowExtensions")))
                fShellState.ShowExtensions = IsTrue(pValue);
            else if (SameName(pName, QStringLiteral("ShowInfoTip")))
                fShellState.ShowInfoTip = IsTrue(pValue);
            else if (SameName(pName, QStringLiteral("DoubleClickInWebView")))
                fShellState.DoubleClickInWebView = IsTrue(pValue);
        },
        &firstBad);
    if (bad > 0 && fDebug)
        fDebug->Write(QStringLiteral("%1: %2 malformed line(s) skipped, the first is line %3")
                          .arg(stamp.Path)
                          .arg(bad)
                          .arg(firstBad));
}

void TLinuxRegistry::RefreshTemplates()
{
    const TXdgDirs dirs = TXdgDirs::Load();
    // A Templates folder that is the home folder itself means "no templates".
    const bool none = dirs.Templates.empty() || dirs.Templates == dirs.Home;
    const QFileInfo info(none ? QString() : DecodeFileName(dirs.Templates));
    // A directory's size says nothing useful, so existence (0 or -1) and the modification time,
    // which changes when entries are added or removed, make up the stamp.
    const TFileStamp stamp{info.absoluteFilePath(), info.lastModified(), info.exists() ? 0 : -1};
    if (fTemplatesStamp == stamp)
        return;
    fTemplatesStamp = stamp;
    fTemplates.clear();
    // With no templates folder the list stays empty, and Derived then offers only ".txt".
    if (none || !info.isDir())
        return;
    const QFileInfoList files =
        QDir(stamp.Path).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString suffix = file.suffix();
        // A file with no suffix, such as README, offers no file type and is skipped.
        if (suffix.isEmpty())
            continue;
        // Lower-cased, so Script.SH becomes ".sh"; suffix() takes the text after the last dot.
        const QString extension = u'.' + suffix.toLower();
        if (std::none_of(fTemplates.begin(), fTemplates.end(),
                         [&](const TTemplate& pT) { return pT.Extension == extension; }))
            fTemplates.push_back({extension, file.absoluteFilePath()});
    }
}

TRegistryTree TLinuxRegistry::Derived(RegistryRoot pRoot, const QString& pKey)
{
    TRegistryTree derived;
    // The normalized key is compared below against normalized constants, so callers may spell keys
    // in any form NormalizeRegistryKey accepts.
    const QString key = NormalizeRegistryKey(pKey);
    if (pRoot == RegistryRoot::CurrentUser) {
        const QString mru = NormalizeRegistryKey(kOpenSaveMruKey);
        // The recent-files tree is cached and returned here as a copy.
        if (key == mru || key.startsWith(mru + u'\\'))
            return RecentFiles();
        // Home and Trash belong in the folder tree out of the box; the settings file can unpin
        // them with a 0.
        const QString classIds = NormalizeRegistryKey(kUserClassIdsKey);
        // The pinned values are added for the empty key, the class-id key, any key under it and
        // any key above it; the settings tree is asked first, so a dword:0 there unpins.
        if (key.isEmpty() || key == classIds || key.startsWith(classIds + u'\\') ||
            classIds.startsWith(key + u'\\')) {
            for (const Guid& pinned : {clsid::Home, clsid::Trash})
                derived.SetValue(pRoot, kUserClassIdsKey + u'\\' + pinned.ToString(), kPinnedValue,
                                 std::int64_t(1));
        }
        // Only the new-file key and the keys above it need the templates folder.
        const QString shellNew = NormalizeRegistryKey(kShellNewClassesKey);
        // Any other CurrentUser key returns here without reading the templates folder.
        if (!(key.isEmpty() || shellNew == key || shellNew.startsWith(key + u'\\')))
            return derived;
        RefreshTemplates();
        QStringList classes;
        for (const TTemplate& entry : fTemplates)
            classes.push_back(entry.Extension);
        // ".txt" always ends the list unless a template already supplies it; templates .odt and
        // .sh give [.odt, .sh, .txt].
        AppendMissing(classes, {QStringLiteral(".txt")});
        derived.SetValue(pRoot, kShellNewClassesKey, QStringLiteral("Classes"), classes);
        return derived;
    }
    if (pRoot == RegistryRoot::LocalMachine) {
        const QString handlers = NormalizeRegistryKey(kPreviewHandlersKey);
        if (key == handlers || handlers.startsWith(key + u'\\') || key.isEmpty()) {
            // The handlers key exists even with no classes installed; it just has no values then.
            derived.AddKey(pRoot, kPreviewHandlersKey);
            for (const PreviewHandlerClass& entry : fPreviewClasses)
                derived.SetValue(pRoot, kPreviewHandlersKey, entry.Clsid.ToString(), entry.Name);
        }
        return derived;
    }
    if (pRoot != RegistryRoot::ClassesRoot)
        return derived;
    // These two keys exist for every ClassesRoot query, whatever was asked.
    derived.AddKey(pRoot, QStringLiteral("*"));
    derived.AddKey(pRoot, QStringLiteral("AllFilesystemObjects"));
    DeriveClasses(derived, key);
    const QString first = key.section(u'\\', 0, 0);
    if (first == NormalizeRegistryKey(kSystemAssociations)) {
        const QString type = key.section(u'\\', 1, 1);
        const QString under = kSystemAssociations + u'\\' + type;
        // An extension here gets the same preview and thumbnail handlers as under its own key.
        if (type.startsWith(u'.')) {
            AddShellExtensions(derived, under, FileType(type));
            return derived;
        }
        // A perceived type ("text") names the class that takes every type of that kind.
        const auto taker = std::find_if(
            fPreviewClasses.begin(), fPreviewClasses.end(), [&](const PreviewHandlerClass& pC) {
                return pC.PerceivedTypes.contains(type, Qt::CaseInsensitive);
            });
        if (!type.isEmpty() && taker != fPreviewClasses.end())
            derived.SetValue(pRoot,
                             under + QStringLiteral("\\shellex\\") +
                                 previewids::IID_IPreviewHandler.ToString(),
                             QString(), taker->Clsid.ToString());
        return derived;
    }
    // The MIME type is the program id a file type names: its keys carry the same handlers.
    if (first.contains(u'/')) {
        // Keys are made under the canonical MIME name, so a query made through an alias finds
        // nothing under the alias itself.
        const TFileType& type = FileType(first);
        if (!type.MimeType.isEmpty())
            AddShellExtensions(derived, type.MimeType, type);
        return derived;
    }
    // Other ClassesRoot keys get only "*", "AllFilesystemObjects" and, for CLSID keys, the class
    // entries.
    if (!key.startsWith(u'.'))
        return derived;
    const QString extension = first;
    // Only the extension's own key and its ShellNew key look at the templates folder: the
    // preview lookups, made at every change of selection, stay off the disk.
    if (key == extension || key.startsWith(extension + QStringLiteral("\\shellnew"))) {
        RefreshTemplates();
        const auto found =
            std::find_if(fTemplates.begin(), fTemplates.end(),
                         [&](const TTemplate& pT) { return pT.Extension == extension; });
        const QString shellNew = extension + QStringLiteral("\\ShellNew");
        // A template gives FileName; ".txt" without one gets an empty NullFile value, so a new
        // text file is still offered as an empty file.
        if (found != fTemplates.end())
            derived.SetValue(pRoot, shellNew, QStringLiteral("FileName"), found->Path);
        else if (extension == QLatin1String(".txt"))
            derived.SetValue(pRoot, shellNew, QStringLiteral("NullFile"), QString());
    }
    const TFileType& type = FileType(extension);
    // An extension with no MIME type gets no default or Content Type value; PerceivedType is added
    // only when one is known.
    if (!type.MimeType.isEmpty()) {
        derived.SetValue(pRoot, extension, QString(), type.MimeType);
        derived.SetValue(pRoot, extension, QStringLiteral("Content Type"), type.MimeType);
        if (!type.Perceived.isEmpty())
            derived.SetValue(pRoot, extension, QStringLiteral("PerceivedType"), type.Perceived);
    }
    AddShellExtensions(derived, extension, type);
    return derived;
}

void TLinuxRegistry::DeriveClasses(TRegistryTree& pTree, const QString& pKey)
{
    // Only keys starting with "clsid" get class entries; the empty key lists none.
    if (!pKey.startsWith(QLatin1String("clsid")))
        return;
    const RegistryRoot root = RegistryRoot::ClassesRoot;
    for (const PreviewHandlerClass& entry : fPreviewClasses)
        pTree.SetValue(root, QStringLiteral("CLSID\\") + entry.Clsid.ToString(), QString(),
                       entry.Name);
    // The thumbnail provider class is published even when no file type uses it.
    pTree.SetValue(root, QStringLiteral("CLSID\\") + previewids::CLSID_ThumbnailProvider.ToString(),
                   QString(), QStringLiteral("Thumbnail Provider"));
}

void TLinuxRegistry::AddShellExtensions(TRegistryTree& pTree, const QString& pKey,
                                        const TFileType& pType)
{
    const RegistryRoot root = RegistryRoot::ClassesRoot;
    const QString shellex = pKey + QStringLiteral("\\shellex\\");
    if (!pType.Previewer.IsNull())
        pTree.SetValue(root, shellex + previewids::IID_IPreviewHandler.ToString(), QString(),
                       pType.Previewer.ToString());
    if (pType.Thumbnails)
        pTree.SetValue(root, shellex + previewids::IID_IThumbnailProvider.ToString(), QString(),
                       previewids::CLSID_ThumbnailProvider.ToString());
}

// Results are cached by lower-case name. The returned reference points into fFileTypes and is
// valid only until the next FileType or SetPreviewHandlerClasses call, which may clear or rehash
// the cache.
const TLinuxRegistry::TFileType& TLinuxRegistry::FileType(const QString& pExtensionOrMime)
{
    const QString name = pExtensionOrMime.toLower();
    const auto now = std::chrono::steady_clock::now();
    // An empty cache also counts as expired, so the first lookup after SetPreviewHandlerClasses
    // rereads the thumbnailer entries and restarts the lifetime.
    if (fFileTypes.isEmpty() || now - fFileTypesSince > kFileTypeLifetime) {
        fFileTypes.clear();
        fFileTypesSince = now;
        fThumbnailers = ReadThumbnailers();
    }
    if (const auto found = fFileTypes.constFind(name); found != fFileTypes.constEnd())
        return *found;

    TFileType type;
    // A leading dot marks an extension, which is looked up without its dot; any other name is
    // taken as a MIME type as it stands.
    type.MimeType = name.startsWith(u'.') ? MimeTypeOfExtension(name.mid(1)) : name;
    if (!type.MimeType.isEmpty())
        type.Perceived = PerceivedTypeOf(type.MimeType);
    QMimeType mime;
    if (!type.MimeType.isEmpty()) {
        // Every QMimeDatabase use, including aliases and thumbnail checks below, happens under
        // MimeDatabaseLock.
        std::lock_guard lock(MimeDatabaseLock());
        mime = QMimeDatabase().mimeTypeForName(type.MimeType);
    }
    if (!mime.isValid() || mime.isDefault()) {
        // Not a type the database knows (or application/octet-stream): no handlers.
        if (!name.startsWith(u'.'))
            type = {};
        return *fFileTypes.insert(name, type);
    }
    type.MimeType = mime.name();
    QStringList names;
    {
        std::lock_guard lock(MimeDatabaseLock());
        names = mime.aliases();
        // Thumbnails are offered when the picture can be read in-process or any thumbnailer entry
        // serves the type.
        type.Thumbnails =
            ReadsPicturesInProcess(mime) || std::any_of(fThumbnailers.begin(), fThumbnailers.end(),
                                                        [&](const TThumbnailerEntry& pEntry) {
                                                            return ThumbnailerServes(pEntry, mime);
                                                        });
    }
    // The canonical name goes first and the aliases follow, so a class may claim the type under
    // any of its names.
    names.prepend(mime.name());
    const auto named = std::find_if(
        fPreviewClasses.begin(), fPreviewClasses.end(), [&](const PreviewHandlerClass& pC) {
            return std::any_of(names.begin(), names.end(),
                               [&](const QString& pName) { return pC.MimeTypes.contains(pName); });
        });
    const auto perceived = std::find_if(
        fPreviewClasses.begin(), fPreviewClasses.end(), [&](const PreviewHandlerClass& pC) {
            return !type.Perceived.isEmpty() && pC.PerceivedTypes.contains(type.Perceived);
        });
    // A class naming the MIME type wins over one claiming its perceived type: text/html listed by
    // the Documents class goes there even though its perceived type is text.
    if (named != fPreviewClasses.end())
        type.Previewer = named->Clsid;
    else if (perceived != fPreviewClasses.end())
        type.Previewer = perceived->Clsid;
    return *fFileTypes.insert(name, type);
}

void TLinuxRegistry::SetPreviewHandlerClasses(std::vector<PreviewHandlerClass> pClasses)
{
    std::lock_guard lock(fLock);
    fPreviewClasses = std::move(pClasses);
    // The cache is dropped because each cached Previewer was chosen from the old classes.
    fFileTypes.clear();
}

const TRegistryTree& TLinuxRegistry::RecentFiles()
{
    const QFileInfo info(DecodeFileName(TXdgDirs::Load().DataHome) +
                         QStringLiteral("/recently-used.xbel"));
    const TFileStamp stamp{info.absoluteFilePath(), info.lastModified(),
                           info.exists() ? info.size() : -1};
    if (fRecentStamp == stamp)
        return fRecent;
    fRecentStamp = stamp;
    fRecent.Clear();
    const RegistryRoot user = RegistryRoot::CurrentUser;
    // The "*" sub-key exists even when the recent list is empty or unreadable.
    fRecent.AddKey(user, kOpenSaveMruKey + QStringLiteral("\\*"));
    QHash<QString, int> counts;
    for (const TLink& link : ReadRecentlyUsed()) {
        IdListBytes list;
        // Built from the path alone: the list must not wait for files on slow or gone mounts.
        if (ParseAbsolutePath(link.Target, list, true, false) != S_OK)
            continue;
        const QByteArray bytes(reinterpret_cast<const char*>(list.data()),
                               static_cast<qsizetype>(list.size()));
        const QString name = DecodeFileName(link.Target).section(u'/', -1);
        const qsizetype dot = name.lastIndexOf(u'.');
        // Every entry goes under "*", and also under its lower-case extension when the last dot is
        // neither first nor last: "photo.PNG" adds "png", while ".bashrc" and "notes." add none.
        QStringList subKeys{QStringLiteral("*")};
        if (dot > 0 && dot + 1 < name.size())
            subKeys << name.mid(dot + 1).toLower();
        for (const QString& subKey : subKeys) {
            int& count = counts[subKey];
            // Each sub-key is numbered separately from 0 in the order ReadRecentlyUsed yields its
            // entries and stops at kMruEntries; later entries for a full sub-key are skipped.
            if (count >= kMruEntries)
                continue;
            fRecent.SetValue(user, kOpenSaveMruKey + u'\\' + subKey, QString::number(count++),
                             bytes);
        }
    }
    return fRecent;
}

bool TLinuxRegistry::KeyExists(RegistryRoot pRoot, const QString& pKey)
{
    std::lock_guard lock(fLock);
    RefreshSettings();
    // Either source is enough; Derived is only built when the settings lack the key.
    return fSettings.KeyExists(pRoot, pKey) || Derived(pRoot, pKey).KeyExists(pRoot, pKey);
}

RegValue TLinuxRegistry::GetValue(RegistryRoot pRoot, const QString& pKey, const QString& pName)
{
    std::lock_guard lock(fLock);
    RefreshSettings();
    RegValue value = fSettings.GetValue(pRoot, pKey, pName);
    // The settings answer per value, so a settings file that sets one value of a key still lets
    // the others come from Derived.
    if (std::holds_alternative<std::monostate>(value))
        value = Derived(pRoot, pKey).GetValue(pRoot, pKey, pName);
    return value;
}

QStringList TLinuxRegistry::ValueNames(RegistryRoot pRoot, const QString& pKey)
{
    std::lock_guard lock(fLock);
    RefreshSettings();
    QStringList names = fSettings.ValueNames(pRoot, pKey);
    // Settings names come first, then derived names not already present ignoring case.
    AppendMissing(names, Derived(pRoot, pKey).ValueNames(pRoot, pKey));
    return names;
}

QStringList TLinuxRegistry::SubKeys(RegistryRoot pRoot, const QString& pKey)
{
    std::lock_guard lock(fLock);
    RefreshSettings();
    QStringList names = fSettings.SubKeys(pRoot, pKey);
    AppendMissing(names, Derived(pRoot, pKey).SubKeys(pRoot, pKey));
    return names;
}

ShellStateFlags TLinuxRegistry::ShellState()
{
    std::lock_guard lock(fLock);
    RefreshSettings();
    return fShellState;
}

} // namespace kiv::pf::lnx
