/*
 * Builds and runs the right-click menu for the empty area of a shell list: view styles, sort
 * columns, Refresh, Paste, Paste shortcut, New ▸, Properties and New folder. The constructor
 * creates every entry once and fills New ▸ from the registry's list of new-file classes. Popup
 * calls Prepare before each showing, so visibility, enabled state, the checked view and the sort
 * submenu follow the list's current folder, clipboard and columns. The entries then call back into
 * the owning TKivShellList. CreateNewFile and PasteShortcuts find free names with the helpers in
 * the anonymous namespace and report failures through ShowError.
 */
#include "ui/views/KivBackgroundContextMenu.h"

#include "core/base/KivExceptions.h"
#include "core/controls/ShellControlHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/ShellLinkHelper.h"
#include "core/idlist/ShellWin32.h"
#include "core/platform/IClipboard.h"
#include "core/platform/IDialogs.h"
#include "core/platform/IFileOperation.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IIcons.h"
#include "core/platform/IKnownFolders.h"
#include "core/platform/KnownFolderIds.h"
#include "core/platform/IPlatform.h"
#include "core/platform/IRegistry.h"
#include "core/platform/ShellConstants.h"
#include "ui/views/KivShellList.h"

#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>

namespace kiv {

namespace {

const QString kShellNewKey = QStringLiteral(
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\ShellNew");

bool Exists(const QString& pPath)
{
    // A path counts as present whenever the platform returns any attributes for it other than the
    // invalid marker.
    return pf::Platform().FileSystem().GetFileAttributes(pPath) != pf::fileattr::INVALID;
}

QStringList StringsOf(const pf::RegValue& pValue)
{
    // A multi-string value is returned whole. A single non-empty string becomes a one-item list.
    // An empty string or any other value type gives an empty list.
    if (const auto* list = std::get_if<QStringList>(&pValue))
        return *list;
    if (const auto* text = std::get_if<QString>(&pValue))
        return text->isEmpty() ? QStringList() : QStringList{*text};
    return {};
}

QString StringOf(const pf::RegValue& pValue)
{
    // Any value that is not a string reads as empty.
    const auto* text = std::get_if<QString>(&pValue);
    return text ? *text : QString();
}

// The template a class names: its ShellNew key's "FileName", else that of the first sub key
// with a ShellNew key. A name without a folder is looked for among the user's templates.
QString TemplateOf(pf::IRegistry& pRegistry, const QString& pExtension)
{
    using pf::RegistryRoot;
    QString key = pExtension + QStringLiteral("\\ShellNew");
    if (!pRegistry.KeyExists(RegistryRoot::ClassesRoot, key)) {
        key.clear();
        for (const QString& sub : pRegistry.SubKeys(RegistryRoot::ClassesRoot, pExtension)) {
            const QString candidate = pExtension + u'\\' + sub + QStringLiteral("\\ShellNew");
            if (pRegistry.KeyExists(RegistryRoot::ClassesRoot, candidate)) {
                key = candidate;
                break;
            }
        }
        if (key.isEmpty())
            return {};
    }
    const QString name =
        StringOf(pRegistry.GetValue(RegistryRoot::ClassesRoot, key, QStringLiteral("FileName")));
    // An empty name means the class has no template file. An absolute path is used exactly as the
    // registry holds it.
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    pf::IdListBytes templates;
    // If the templates folder cannot be resolved, the bare name is returned and is looked up
    // relative to nothing.
    if (pf::Failed(pf::Platform().KnownFolders().GetIdList(
            {pf::csidl::TEMPLATES, pf::folderid::Templates}, templates)))
        return name;
    const IItemIdListPtr folder = TKivItemIdList::Create(std::move(templates));
    // For example, a bare "blank.txt" becomes "blank.txt" inside the templates folder's path. If
    // that folder has no file-system path, the bare name is kept.
    return folder && !folder->Path().isEmpty() ? QDir(folder->Path()).filePath(name) : name;
}

// A new name for pFile in pFolder: as it is, else numbered " (1)" to " (4)" before its extension;
// empty when all are taken.
QString FreeNewFileName(const QString& pFolder, const QString& pStem, const QString& pExtension)
{
    const QDir folder(pFolder);
    const QString plain = pStem + pExtension;
    // The plain name is tried first. For example, stem "Text Document" with ".txt" gives "Text
    // Document.txt", then "Text Document (1).txt" up to "(4)".
    if (!Exists(folder.filePath(plain)))
        return plain;
    for (int number = 1; number <= TKivBackgroundContextMenu::kNumberedNames; ++number) {
        const QString name = QStringLiteral("%1 (%2)%3").arg(pStem).arg(number).arg(pExtension);
        if (!Exists(folder.filePath(name)))
            return name;
    }
    return {};
}

// The first free name for a link to pSource in pFolder: the source's name, then "name (2).ext"...
QString FreeLinkName(const QString& pFolder, const QString& pSource)
{
    const QFileInfo source(pSource);
    const QString name = source.fileName();
    // Folders, dot-leading names such as ".profile" and names without a dot take the number at
    // their end, as in "Docs (2)". For "archive.tar.gz" only ".gz" is the extension, so the next
    // candidate is "archive.tar (2).gz".
    const bool keepWhole = source.isDir() || name.startsWith(u'.') || !name.contains(u'.');
    const QString stem = keepWhole ? name : name.section(u'.', 0, -2);
    const QString extension = keepWhole ? QString() : u'.' + name.section(u'.', -1);
    const QDir folder(pFolder);
    QString candidate = name;
    // Numbering starts at 2 because the unnumbered name counts as the first. The loop gives up
    // once number reaches 10000 and returns the last name it built.
    for (int number = 2; Exists(folder.filePath(candidate)) && number < 10000; ++number)
        candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(number).arg(extension);
    return candidate;
}

} // namespace

// ---- New ▸ entries ------------------------------------------------------------------------------

TKivNewFileMenuItem::TKivNewFileMenuItem(const QString& pExtension, const QString& pTemplate,
                                         const QString& pName, QObject* pParent)
    : QAction(pName, pParent)
    , fExtension(pExtension)
    , fTemplate(pTemplate)
    , fName(pName)
{
    // The icon is the system icon for the extension at 16 pixels. When rendering yields nothing,
    // the action stays without an icon.
    pf::IIcons& icons = pf::Platform().Icons();
    const QImage icon = icons.Render(icons.IconIndexOfExtension(pExtension), 16);
    if (!icon.isNull())
        setIcon(QIcon(QPixmap::fromImage(icon)));
}

// ---- the menu -------------------------------------------------------------------------------------

TKivBackgroundContextMenu::TKivBackgroundContextMenu(TKivShellList& pListView)
    : QMenu(&pListView)
    , fListView(pListView)
{
    const TShellTexts& texts = TShellWin32::Startup().Texts;

    QMenu* view = addMenu(texts.ViewMenu);
    auto* viewGroup = new QActionGroup(this);
    // The captions' order must match fMenuItemsView's indexes, which the connects below and
    // CheckViewItem rely on.
    const QString viewCaptions[] = {texts.Thumbnails, texts.ExtraLargeIcons, texts.ListView,
                                    texts.DetailsView};
    for (std::size_t i = 0; i < fMenuItemsView.size(); ++i) {
        QAction* item = view->addAction(viewCaptions[i]);
        item->setCheckable(true);
        // The group makes the four view entries exclusive, so checking one unchecks the others.
        viewGroup->addAction(item);
        fMenuItemsView[i] = item;
    }
    connect(fMenuItemsView[0], &QAction::triggered, this, [this] { fListView.SetThumbnails(true); });
    connect(fMenuItemsView[1], &QAction::triggered, this, [this] {
        fListView.SetIconSize(TKivIconSize::ExtraLarge);
        fListView.SetViewStyle(TKivListViewStyle::vsIcon);
    });
    connect(fMenuItemsView[2], &QAction::triggered, this,
            [this] { fListView.SetViewStyle(TKivListViewStyle::vsList); });
    connect(fMenuItemsView[3], &QAction::triggered, this,
            [this] { fListView.SetViewStyle(TKivListViewStyle::vsReport); });
    addSeparator();

    // The shared "Sort by" text carries a colon that does not belong in a submenu caption.
    fSortMenu = addMenu(QString(texts.SortBy).remove(u':'));
    // The submenu's own action is kept so RebuildSortItems can hide the whole submenu when no
    // column is visible.
    fMenuItemSort = fSortMenu->menuAction();
    fMenuItemRefresh = addAction(texts.Refresh, this, [this] { fListView.FullRefresh(); });
    addSeparator();

    fMenuItemFilePaste = addAction(texts.Paste, this, [this] {
        fListView.InvokeCommandOnFolder(TShellCommand(TShellAction::saPaste));
    });
    // The caption is composed from the shared texts, for example "Shortcut paste".
    fMenuItemFilePasteShortcut =
        addAction(texts.Shortcut + u' ' + texts.Paste.toLower(), this, [this] { PasteShortcuts(); });
    addSeparator();

    fNewFileDropDownItems = addMenu(texts.NewMenu);
    fMenuItemNew = fNewFileDropDownItems->menuAction();
    // New ▸ is filled once here. Prepare only shows or hides it, so registry changes made while
    // the menu exists do not appear in it.
    BuildNewFileItems();
    addSeparator();

    fMenuItemProperties = addAction(texts.Properties, this, [this] {
        fListView.InvokeCommandOnFolder(TShellCommand(TShellAction::saProperties));
    });
    addSeparator();
    fMenuItemNewFolder =
        addAction(texts.NewFolderItem, this, [this] { fListView.CreateDir(QString(), true); });
}

void TKivBackgroundContextMenu::BuildNewFileItems()
{
    const TShellTexts& texts = TShellWin32::Startup().Texts;
    // Folders first: the platform keeps them out of its list of new-file classes.
    fNewFileDropDownItems->addAction(texts.NewFolderItem, this,
                                     [this] { fListView.CreateDir(QString(), true); });
    pf::IRegistry& registry = pf::Platform().Registry();
    // The classes come from the current user's ShellNew list in the registry. A missing value
    // yields no file entries, leaving New folder as the only entry.
    const QStringList classes = StringsOf(
        registry.GetValue(pf::RegistryRoot::CurrentUser, kShellNewKey, QStringLiteral("Classes")));
    bool separated = false;
    for (const QString& entry : classes) {
        // Links, folders, briefcases and libraries are left out. Folders already have their own
        // entry above.
        if (entry.compare(QLatin1String(".lnk"), Qt::CaseInsensitive) == 0 ||
            entry.compare(QLatin1String("Folder"), Qt::CaseInsensitive) == 0 ||
            entry.compare(QLatin1String("Briefcase"), Qt::CaseInsensitive) == 0 ||
            entry.compare(QLatin1String(".library-ms"), Qt::CaseInsensitive) == 0)
            continue;
        // Only extensions are offered. Class names without a leading dot are skipped.
        if (!entry.startsWith(u'.'))
            continue;
        QString name;
        // The caption is the platform's type name for "new" plus the extension. Failing that,
        // ".md" becomes "MD File".
        if (!pf::Platform().Icons().TypeNameOf(QStringLiteral("new") + entry, name) ||
            name.isEmpty())
            name = entry.mid(1).toUpper() + QStringLiteral(" File");
        // The separator comes only before the first file entry, so a menu holding only New folder
        // has none.
        if (!separated) {
            fNewFileDropDownItems->addSeparator();
            separated = true;
        }
        // The item is parented to the submenu, which owns it. The lambda holds its pointer for as
        // long as the submenu keeps it.
        auto* item = new TKivNewFileMenuItem(entry, TemplateOf(registry, entry), name,
                                             fNewFileDropDownItems);
        connect(item, &QAction::triggered, this, [this, item] { CreateNewFile(*item); });
        fNewFileDropDownItems->addAction(item);
    }
}

void TKivBackgroundContextMenu::Popup(const QPoint& pScreenPoint)
{
    Prepare();
    // exec blocks until the menu closes, and the chosen entry's slot runs before it returns.
    exec(pScreenPoint);
}

void TKivBackgroundContextMenu::Prepare()
{
    const IItemIdListPtr folder = fListView.FolderIdList();
    // New ▸ needs a folder that is both a file-system folder and storage. An invalid or missing
    // folder hides it.
    const bool fileSystem = folder && !folder->IsInvalid() &&
                            folder->HasAttributes(pf::sfgao::FILESYSTEM) &&
                            folder->HasAttributes(pf::sfgao::STORAGE);
    const bool storage = folder && !folder->IsInvalid() && folder->HasAttributes(pf::sfgao::STORAGE);
    fMenuItemNew->setVisible(fileSystem);
    // New folder is shown on its own only for storage folders outside the file system, because New
    // ▸ already holds a New folder entry.
    fMenuItemNewFolder->setVisible(!fileSystem && storage);
    // From the list of formats alone: reading another program's clipboard may hang.
    pf::IClipboard& clipboard = pf::Platform().Clipboard();
    const bool canPaste = clipboard.HasFormat(pf::ClipFormat::HDrop) ||
                          clipboard.HasFormat(pf::ClipFormat::PreferredDropEffect);
    // Both paste entries depend on the same test and are disabled in a read-only list.
    fMenuItemFilePaste->setEnabled(canPaste && !fListView.ReadOnly());
    fMenuItemFilePasteShortcut->setEnabled(canPaste && !fListView.ReadOnly());
    // The sort submenu is rebuilt on every showing because columns may have been shown, hidden or
    // added since the last one.
    RebuildSortItems();
    CheckViewItem();
}

void TKivBackgroundContextMenu::CheckViewItem()
{
    QAction* checked = nullptr;
    // Thumbnails take precedence over the view style when deciding which entry is checked.
    if (fListView.Thumbnails()) {
        checked = fMenuItemsView[0];
    } else {
        switch (fListView.ViewStyle()) {
        case TKivListViewStyle::vsIcon:
            // Large icons of any other size match no entry, so every view entry is left unchecked.
            if (fListView.IconSize() == TKivIconSize::ExtraLarge)
                checked = fMenuItemsView[1];
            break;
        case TKivListViewStyle::vsSmallIcon:
            checked = fMenuItemsView[1];
            break;
        case TKivListViewStyle::vsList:
            checked = fMenuItemsView[2];
            break;
        case TKivListViewStyle::vsReport:
            checked = fMenuItemsView[3];
            break;
        }
    }
    // All entries are cleared first, so nothing stays checked when the current look matches no
    // entry.
    for (QAction* item : fMenuItemsView)
        item->setChecked(false);
    if (checked)
        checked->setChecked(true);
}

void TKivBackgroundContextMenu::RebuildSortItems()
{
    // Clearing drops the previous showing's sort entries along with their connections.
    fSortMenu->clear();
    const TKivShellListColumns& columns = fListView.Model().Columns();
    auto* group = new QActionGroup(fSortMenu);
    // When the list is unsorted, -1 matches no column, so no entry is checked.
    const int sorted = fListView.IsSorted() ? fListView.SortColumn() : -1;
    int shown = 0;
    for (int index = 0; index < columns.Count(); ++index) {
        if (!columns[index].Visible)
            continue;
        QAction* item = fSortMenu->addAction(columns[index].Caption);
        // The object name records the model's column index, which differs from the entry's
        // position whenever hidden columns are skipped.
        item->setObjectName(QLatin1String(kSortItemPrefix) + QString::number(index));
        item->setCheckable(true);
        item->setChecked(index == sorted);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, index] { fListView.SetSortColumn(index); });
        ++shown;
    }
    // The submenu is hidden when every column is hidden.
    fMenuItemSort->setVisible(shown > 0);
}

// ---- what the entries do --------------------------------------------------------------------------

void TKivBackgroundContextMenu::ShowError(const QString& pText) const
{
    // Errors are dropped without a message when the list has error messages turned off or no
    // dialog service exists.
    if (fListView.ShowErrorMessages() && pf::Platform().Dialogs())
        pf::Platform().Dialogs()->MessageBox(static_cast<const QWidget*>(&fListView), QString(),
                                             pText, pf::TMsgIcon::Error, pf::TMsgButtons::Ok);
}

void TKivBackgroundContextMenu::CreateNewFile(const TKivNewFileMenuItem& pItem)
{
    const QString folder = fListView.Path();
    // An empty path means the folder has no file-system location, so no file can be created there.
    if (folder.isEmpty())
        return;
    const QString name = FreeNewFileName(folder, pItem.Name(), pItem.Extension());
    // An empty name means the plain name and all four numbered names are taken.
    if (name.isEmpty()) {
        ShowError(QStringLiteral("File already exists"));
        return;
    }
    pf::IFileOps* engine = pf::Platform().FileOps();
    if (!engine)
        return;
    // No window: a name taken meanwhile fails the run instead of asking to overwrite it.
    const pf::IFileOperationPtr operation = engine->CreateFileOperation();
    // A template that no longer exists on disk is replaced by an empty string, which makes the
    // operation create an empty file.
    pf::HResult result = operation->NewItem(folder, pf::newitem::FILE_ATTRIBUTE_NORMAL, name,
                                            Exists(pItem.Template()) ? pItem.Template() : QString());
    // PerformOperations runs only after NewItem has queued the item successfully. Either failure
    // ends up in the same error message.
    if (pf::Succeeded(result))
        result = operation->PerformOperations();
    if (pf::Failed(result)) {
        ShowError(EWayfoldError(result, QDir(folder).filePath(name)).Message());
        return;
    }
    // On success the new file's row opens for renaming, using the full path of the name chosen
    // above.
    fListView.EditNewItem(TKivItemIdList::Create(QDir(folder).filePath(name)));
}

void TKivBackgroundContextMenu::PasteShortcuts()
{
    const QString folder = fListView.Path();
    if (folder.isEmpty())
        return;
    QStringList failed;
    // Each file is linked on its own. An exception or a false result for one file does not stop
    // the others.
    for (const QString& file : TShellControlHelper::GetFilenamesFromClipboard()) {
        try {
            const IItemIdListPtr source = TKivItemIdList::Create(file);
            // Each link gets a fresh free name, so pasting the same file twice gives "name" and
            // then "name (2)".
            if (!TShellLinkHelper::AddLinkTo(source, folder, FreeLinkName(folder, file)))
                failed << file;
        } catch (const EWayfoldError&) {
            failed << file;
        }
    }
    // The user asked for links: the ones that could not be made are named, not passed over.
    if (!failed.isEmpty())
        ShowError(QStringLiteral("These files could not be linked:\n") + failed.join(u'\n'));
}

} // namespace kiv
