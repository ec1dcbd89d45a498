/*
 * Exercises the Linux context menus end to end with Google Test. Each test gets its own home with
 * XDG configuration, a templates folder, a recording script registered as the default text/plain
 * application, and a Linux platform created once all of that is in place. It builds item menus
 * from absolute id lists, or folder background menus by binding the folder through the namespace.
 * It checks the verbs a query lists, then invokes verbs and inspects the file system, clipboard,
 * trash and bookmarks. Invoke always waits for the menus' worker, so a verb run with cmic::ASYNCOK
 * has finished before anything is checked.
 */
#include "LinuxMenus.h"

#include "LinuxItems.h"
#include "LinuxNamespace.h"
#include "LinuxPlaces_p.h"
#include "LinuxPlatform.h"
#include "LinuxTrash.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/FileNames.h"
#include "core/platform/IClipboard.h"
#include "core/platform/IFileOperation.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/KnownFolderIds.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QUrl>

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <zip.h>

namespace kiv::pf::lnx {
namespace {

// A home, data and configuration folders of its own, the Linux platform installed, and a
// recording application: a script that writes the arguments it was started with, NUL-separated,
// to "<script>.out".
class LinuxMenusTest : public ::testing::Test
{
protected:
    // The order matters: the environment is tied to the test home first, then configuration,
    // templates, the recorder and the associations are written, and the platform is created last
    // so it finds them in place.
    LinuxMenusTest()
    {
        UseTestDesktopHome(fEnv, fHome);
        // Points the templates folder at ~/Templates, where Letter.odt is created next; the
        // background menu's New ▸ then offers it as "newfile:Letter.odt".
        fHome.CreateFile(QStringLiteral(".config/user-dirs.dirs"),
                         "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n");
        fHome.CreateFile(QStringLiteral("Templates/Letter.odt"), "template");
        // printf '%s\0' ends every argument with a NUL, so names holding spaces or newlines stay
        // apart. The script writes "<script>.tmp" and then renames it to "<script>.out", so
        // RecordedArguments, which waits for ".out", never reads a half-written file.
        fRecorder = fHome.CreateFile(QStringLiteral("bin/record"),
                                     "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.tmp\" && "
                                     "mv \"$0.tmp\" \"$0.out\"\n");
        // Owner read, write and execute only; without the execute bit the desktop entry could not
        // start the script.
        QFile::setPermissions(fRecorder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        // The script path is quoted in the Exec line, and "--flag" comes before %f. The open tests
        // therefore expect exactly {"--flag", file}.
        AddApp("recorder.desktop", "Recorder", "\"" + fRecorder.toUtf8() + "\" --flag %f",
               "text/plain;");
        // Makes the recorder the default text/plain application, so "open" on a .txt starts it and
        // it comes first under Open with.
        fHome.CreateFile(QStringLiteral(".config/mimeapps.list"),
                         "[Default Applications]\ntext/plain=recorder.desktop;\n");
        fPlatform.emplace(CreateLinuxPlatform());
        // The clipboard is shared by the whole process, so files a previous test put there could
        // otherwise be pasted here.
        QGuiApplication::clipboard()->clear();
    }
    // Waits for background verbs before the home and environment are torn down. Clearing the hooks
    // matters because tests set hooks that capture their own locals by reference, and those locals
    // are gone once the test ends.
    ~LinuxMenusTest() override
    {
        WaitForMenuWork();
        SetMenuHooks({});
    }

    // Writes a desktop entry, by default into the test's system applications folder. pTypes is a
    // semicolon-separated MIME list written as given; an empty one leaves the entry with no types
    // of its own, so only an association can offer it.
    void AddApp(const char* pId, const char* pName, const QByteArray& pExec, const char* pTypes,
                const char* pFolder = "system/share/applications")
    {
        fHome.CreateFile(QString::fromUtf8(pFolder) + u'/' + QString::fromUtf8(pId),
                         "[Desktop Entry]\nType=Application\nName=" + QByteArray(pName) +
                             "\nExec=" + pExec + "\nMimeType=" + pTypes + "\n");
    }

    // Parses the encoded path into an absolute id list. A failure is recorded without stopping the
    // test, naming the path, and the list is returned as it stands.
    static IdListBytes ListOf(const QString& pPath)
    {
        IdListBytes list;
        EXPECT_EQ(ParseAbsolutePath(EncodeFileName(pPath), list), S_OK) << pPath.toStdString();
        return list;
    }

    // The one-item id list of the trash's class item. A trash entry's absolute list is this list
    // combined with the entry's own item.
    static IdListBytes TrashList()
    {
        return idl::FromItem(MakeClassItem(clsid::Trash, kOrderTrash));
    }

    // Creation failure is recorded without stopping the test.
    static IContextMenuPtr ItemMenu(const std::vector<IdListBytes>& pItems)
    {
        IContextMenuPtr menu;
        EXPECT_EQ(CreateItemMenu(pItems, menu), S_OK);
        return menu;
    }

    // Binds the folder through the namespace and asks it for its background menu, rather than
    // calling CreateFolderBackgroundMenu, so the binding path is exercised too.
    static IContextMenuPtr BackgroundMenu(const IdListBytes& pFolder)
    {
        IShellFolderPtr folder;
        IContextMenuPtr menu;
        EXPECT_EQ(Platform().Namespace().BindToFolder(IdSpan(pFolder), folder), S_OK);
        EXPECT_EQ(folder->CreateBackgroundMenu(nullptr, menu), S_OK);
        return menu;
    }

    // The verbs of a menu, sub-menus included, as a query with pFlags gives them.
    static QStringList Verbs(IContextMenu& pMenu, MenuModel* pModel = nullptr,
                             std::uint32_t pFlags = cmf::EXPLORE | cmf::CANRENAME)
    {
        // Queries into a fresh model with 1 as the first id. Only items with a verb are collected;
        // separators and sub-menu headers carry none, so they are skipped while their children are
        // still walked.
        MenuModel model;
        EXPECT_TRUE(Succeeded(pMenu.QueryContextMenu(model, 0, 1, 0x7FFF, pFlags)));
        QStringList verbs;
        // std::function is needed because a lambda cannot call itself by name. The walk is
        // depth-first, a parent's verb before its children's.
        std::function<void(const std::vector<MenuItem>&)> walk = [&](const auto& pItems) {
            for (const MenuItem& item : pItems) {
                if (!item.Verb.isEmpty())
                    verbs.push_back(item.Verb);
                walk(item.Children);
            }
        };
        walk(model.Items);
        if (pModel)
            *pModel = model;
        return verbs;
    }

    // With cmic::ASYNCOK, InvokeCommand answers at once. Waiting here makes the verb's effects
    // visible before the caller checks them, but a background failure reaches only
    // TMenuHooks::ReportError, not the returned result.
    static HResult Invoke(IContextMenu& pMenu, const char* pVerb, std::uint32_t pMask = 0)
    {
        InvokeInfo info;
        info.Verb = QString::fromUtf8(pVerb);
        info.Mask = pMask;
        const HResult result = pMenu.InvokeCommand(info);
        WaitForMenuWork();
        return result;
    }

    // The arguments the recorder was last started with (waits for it to write them).
    QStringList RecordedArguments()
    {
        // Polls up to 500 times at 20 ms, about ten seconds in all, and returns an empty list if
        // nothing came.
        QFile out(fRecorder + QStringLiteral(".out"));
        for (int i = 0; i < 500 && !out.exists(); ++i)
            QThread::msleep(20);
        if (!out.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = out.readAll();
        // Removing the output makes the next call wait for a fresh run instead of reading this one
        // again.
        out.remove();
        QStringList words;
        // Every argument ends with a NUL, so the split leaves one empty word at the end. For
        // example, "--flag\0/h/a.txt\0" gives {"--flag", "/h/a.txt", ""}, and the last word is
        // dropped.
        for (const QByteArray& word : bytes.split('\0'))
            words.push_back(QString::fromUtf8(word));
        if (!words.isEmpty() && words.back().isEmpty())
            words.pop_back();
        return words;
    }

    // Members are destroyed in reverse order: the platform goes first, then the environment is
    // restored, and the home folder is removed last.
    test::TestDir fHome;
    test::TScopedEnvironment fEnv;
    std::optional<TScopedPlatform> fPlatform;
    QString fRecorder;
};

TEST_F(LinuxMenusTest, EachKindOfItemOffersItsVerbs)
{
    const QString file = fHome.CreateFile(QStringLiteral("work/a.txt"), "a");
    const QString folder = fHome.CreateFolder(QStringLiteral("work/sub"));
    std::string trashDir;
    std::string trashName;
    // Puts a real file into the user's trash and takes back its trash folder and name in the
    // trash, so the trash entry's menu has something to show.
    ASSERT_EQ(MoveToTrash(EncodeFileName(fHome.CreateFile(QStringLiteral("work/old.txt"))),
                          &trashDir, &trashName),
              S_OK);
    IdListBytes entry;
    ASSERT_EQ(MakeTrashEntry(trashDir, trashName, entry), S_OK);
    // The entry item alone is relative to the trash; combining it with the trash's list gives the
    // absolute list that CreateItemMenu needs.
    const IdListBytes trashEntry = idl::Combine(IdSpan(TrashList()), IdSpan(entry));

    // Every Present verb must be listed and no Absent one. Default is the verb of the default
    // item, or empty when the menu has none.
    struct TCase
    {
        const char* Name;
        IContextMenuPtr Menu;
        QStringList Present;
        QStringList Absent;
        const char* Default;
    };
    const QStringList fileVerbs = {"open",     "openwith:recorder.desktop",
                                   "openas",   "cut",
                                   "copy",     "link",
                                   "delete",   "rename",
                                   "copypath", "properties"};
    // "two files" passes the same file twice, which is enough to count as a selection of two.
    // Rename and Open in Terminal are expected only for a single item; "cmd" appears for a folder,
    // not for a file. Trash entries and the trash itself have no default item.
    const TCase cases[] = {
        {"file",
         ItemMenu({ListOf(file)}),
         fileVerbs,
         {"cmd", "paste", "undelete", "empty"},
         "open"},
        {"folder",
         ItemMenu({ListOf(folder)}),
         {"open", "cmd", "paste", "cut", "delete"},
         {"undelete"},
         "open"},
        {"two files",
         ItemMenu({ListOf(file), ListOf(file)}),
         {"open", "cut", "copy", "delete", "copypath"},
         {"rename", "cmd", "paste"},
         "open"},
        {"trash entry",
         ItemMenu({trashEntry}),
         {"undelete", "delete", "properties"},
         {"open", "cut", "rename"},
         ""},
        {"trash", ItemMenu({TrashList()}), {"empty"}, {"delete", "undelete"}, ""},
        {"folder background",
         BackgroundMenu(ListOf(fHome.Join(QStringLiteral("work")))),
         {"paste", "pastelink", "NewFolder", "newfile:Letter.odt", "cmd", "refresh", "properties"},
         {"delete", "undelete"},
         ""},
        {"trash background", BackgroundMenu(TrashList()), {"empty", "refresh"}, {"paste"}, ""},
    };
    for (const TCase& c : cases) {
        // A missing menu stops the whole test, since the code below dereferences it.
        ASSERT_TRUE(c.Menu) << c.Name;
        MenuModel model;
        const QStringList verbs = Verbs(*c.Menu, &model);
        for (const QString& verb : c.Present)
            EXPECT_TRUE(verbs.contains(verb)) << c.Name << ": " << verb.toStdString();
        for (const QString& verb : c.Absent)
            EXPECT_FALSE(verbs.contains(verb)) << c.Name << ": " << verb.toStdString();
        const MenuItem* def = model.FindDefault();
        // An empty QString stands for "no default item", which compares equal to the empty Default
        // of the cases that have none.
        EXPECT_EQ(def ? def->Verb : QString(), QString::fromUtf8(c.Default)) << c.Name;
    }
    // Items with no shared folder: the default folder menu of the files they carry.
    IContextMenuPtr defaultMenu;
    const IdListBytes fileList = ListOf(file);
    const IdListBytes folderList = ListOf(folder);
    // The desktop is passed as the folder, with absolute lists of the file and the folder.
    const IdSpan both[] = {IdSpan(fileList), IdSpan(folderList)};
    ASSERT_EQ(Platform().Namespace().CreateDefaultFolderMenu(
                  nullptr, Platform().Namespace().Desktop(), both, {}, defaultMenu),
              S_OK);
    EXPECT_TRUE(Verbs(*defaultMenu).contains("copypath"));
    // The tool tip of a file tells its type.
    IShellFolderPtr parent;
    IdListBytes last;
    // Splits the file's list into its parent folder and its last item relative to that folder, the
    // form GetInfoTip takes.
    ASSERT_EQ(Platform().Namespace().BindToParent(IdSpan(fileList), parent, last), S_OK);
    QString tip;
    EXPECT_EQ(parent->GetInfoTip(IdSpan(last), 0, tip), S_OK);
    EXPECT_FALSE(tip.isEmpty());
    // Renaming is offered only to a caller that can edit the name.
    EXPECT_FALSE(Verbs(*ItemMenu({ListOf(file)}), nullptr, cmf::EXPLORE).contains("rename"));
    // Verbs and help texts by id.
    const IContextMenuPtr menu = ItemMenu({ListOf(file)});
    MenuModel model;
    Verbs(*menu, &model);
    const MenuItem* def = model.FindDefault();
    ASSERT_TRUE(def);
    QString text;
    // Verbs queried with 1 as the first id, so the item's Id less 1 is the offset GetCommandString
    // takes. The default item's verb must read back as "open", and its help text must not be
    // empty.
    EXPECT_EQ(menu->GetCommandString(def->Id - 1, CommandString::VerbW, text), S_OK);
    EXPECT_EQ(text, QStringLiteral("open"));
    EXPECT_EQ(menu->GetCommandString(def->Id - 1, CommandString::HelpTextW, text), S_OK);
    EXPECT_FALSE(text.isEmpty());
}

TEST_F(LinuxMenusTest, OpenWithListsTheAssociatedApplicationsDefaultFirst)
{
    AddApp("a-editor.desktop", "Editor", "editor %F", "text/plain;");
    AddApp("b-viewer.desktop", "Viewer", "viewer %u", "text/plain;image/png;");
    AddApp("c-added.desktop", "Added", "added %f", "");
    AddApp("d-removed.desktop", "Removed", "removed %f", "text/plain;");
    AddApp("e-gone.desktop", "Gone", "gone %f", "text/plain;");
    AddApp("f-png.desktop", "Png", "png %f", "image/png;");
    // The user's own entry of the same id hides the system's.
    fHome.CreateFile(QStringLiteral(".local/share/applications/e-gone.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden=true\n");
    // Adds c-added, whose entry names no types, and removes d-removed for text/plain. f-png is
    // listed under image/png only, so it must not appear either.
    fHome.CreateFile(QStringLiteral("system/xdg/test-mimeapps.list"),
                     "[Added Associations]\ntext/plain=c-added.desktop;\n"
                     "[Removed Associations]\ntext/plain=d-removed.desktop;\n");
    const QString file = fHome.CreateFile(QStringLiteral("notes.txt"));
    MenuModel model;
    Verbs(*ItemMenu({ListOf(file)}), &model);
    const auto openWith =
        std::find_if(model.Items.begin(), model.Items.end(),
                     [](const MenuItem& pItem) { return pItem.Caption == "Open wit&h"; });
    ASSERT_NE(openWith, model.Items.end());
    QStringList captions;
    for (const MenuItem& item : openWith->Children)
        captions.push_back(item.Separator ? QStringLiteral("-") : item.Caption);
    // The recorder, as the default, comes first; the separator shows as "-" and is followed by the
    // chooser.
    EXPECT_EQ(captions, (QStringList{"Recorder", "Added", "Editor", "Viewer", "-",
                                     QStringLiteral("&Choose Another Application…")}));
}

// Parameterised on the file name created under work/.
class LinuxMenusOpenTest
    : public LinuxMenusTest
    , public ::testing::WithParamInterface<const char*>
{
};

// A file name reaches the application as one argument, whatever it holds.
TEST_P(LinuxMenusOpenTest, OpenStartsTheDefaultApplicationWithTheFileAsOneArgument)
{
    // The recorder must see the whole absolute path as one argument after "--flag". Any splitting,
    // quoting or expansion would change the recorded list.
    const QString file = fHome.CreateFile(QStringLiteral("work/") + QString::fromUtf8(GetParam()));
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(file)}), "open"), S_OK);
    EXPECT_EQ(RecordedArguments(), (QStringList{QStringLiteral("--flag"), file}));
    // The same through the item's own command, which runs the menu's default entry.
    TKivItemIdList::Create(file)->InvokeCommand(TShellCommand(TShellAction::saDefault));
    EXPECT_EQ(RecordedArguments(), (QStringList{QStringLiteral("--flag"), file}));
}

// Each name would be split, expanded or run in part if it passed through a shell: spaces, both
// kinds of quote, $HOME and backticks, a leading dash, and ;, & and |.
INSTANTIATE_TEST_SUITE_P(Names, LinuxMenusOpenTest,
                         ::testing::Values("with space.txt", "quote\"s and 'single'.txt",
                                           "$HOME and `id`.txt", "-leading dash.txt",
                                           "semi;colon & amp|pipe.txt"));

TEST_F(LinuxMenusTest, CutCopyAndPasteGoThroughTheDesktopClipboardFormats)
{
    const QString a = fHome.CreateFile(QStringLiteral("src/a.txt"), "a");
    const QString b = fHome.CreateFile(QStringLiteral("src/b.txt"), "b");
    fHome.CreateFile(QStringLiteral("src/tree/inner.txt"), "inner");
    const QString target = fHome.CreateFolder(QStringLiteral("dst"));

    // Copy puts both the file and the folder on the clipboard: the GNOME copied-files text begins
    // with "copy\n", and the URI list holds exactly the two paths in order.
    EXPECT_EQ(
        Invoke(*ItemMenu({ListOf(a), ListOf(fHome.Join(QStringLiteral("src/tree")))}), "copy"),
        S_OK);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("copy\n"));
    EXPECT_EQ(TClipboardFiles::ParseUriList(copied->data(QStringLiteral("text/uri-list"))),
              (QStringList{a, fHome.Join(QStringLiteral("src/tree"))}));
    const IContextMenuPtr background = BackgroundMenu(ListOf(target));
    // Pasted with cmic::ASYNCOK; Invoke's wait is why the copied tree can be checked straight
    // after. The folder is copied recursively and the source is kept.
    EXPECT_EQ(Invoke(*background, "paste", cmic::ASYNCOK), S_OK);
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("dst/a.txt")), QByteArray("a"));
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("dst/tree/inner.txt")), QByteArray("inner"));
    EXPECT_TRUE(QFileInfo::exists(a));
    // A pipe has no content: it is reported, not waited for, and the rest is still copied.
    const QString pipe = fHome.Join(QStringLiteral("src/pipe"));
    // A named pipe made with mkfifo; reading it would block until a writer came.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString d = fHome.CreateFile(QStringLiteral("src/d.txt"), "d");
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(pipe), ListOf(d)}), "copy"), S_OK);
    // The paste answers ERROR_NOT_SUPPORTED for the pipe, yet d.txt, in the same paste, still
    // arrives.
    EXPECT_EQ(Invoke(*background, "paste"), HResultFromWin32(win32::ERROR_NOT_SUPPORTED));
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("dst/d.txt")), QByteArray("d"));
    // The pipe's copy replaced the clipboard, so a and the tree are copied again before pasting
    // into the same folder.
    EXPECT_EQ(
        Invoke(*ItemMenu({ListOf(a), ListOf(fHome.Join(QStringLiteral("src/tree")))}), "copy"),
        S_OK);
    // Pasting again into the same folder makes new names, never overwrites.
    EXPECT_EQ(Invoke(*background, "paste"), S_OK);
    // A taken name gets " (2)" before the extension: "a.txt" becomes "a (2).txt", and the folder
    // "tree" becomes "tree (2)".
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("dst/a (2).txt")), QByteArray("a"));
    EXPECT_TRUE(QFileInfo(fHome.Join(QStringLiteral("dst/tree (2)"))).isDir());

    EXPECT_EQ(Invoke(*ItemMenu({ListOf(b)}), "cut"), S_OK);
    const QMimeData* cut = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("cut\n"));
    // Cut writes both the GNOME copied-files text, beginning with "cut\n", and the KDE
    // cut-selection marker "1".
    EXPECT_EQ(cut->data(QStringLiteral("application/x-kde-cutselection")), QByteArray("1"));
    // Pasted onto the folder's own item: moved, and the clipboard lets the files go.
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(target)}), "paste"), S_OK);
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("dst/b.txt")), QByteArray("b"));
    // After a move, the files are no longer on the clipboard, so a second paste cannot move them
    // again.
    EXPECT_FALSE(Platform().Clipboard().HasFormat(ClipFormat::HDrop));

    // Another program's cut files arrive the same way.
    auto* mime = new QMimeData;
    const QString c = fHome.CreateFile(QStringLiteral("src/c.txt"), "c");
    // Built as a cut by the shared clipboard helper, as another program would write it; the paste
    // moves c.txt out of src.
    mime->setData(QStringLiteral("x-special/gnome-copied-files"),
                  TClipboardFiles::BuildGnomeCopiedFiles({QStringList{c}, true}));
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_EQ(Invoke(*background, "paste"), S_OK);
    EXPECT_FALSE(QFileInfo::exists(c));
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("dst/c.txt")), QByteArray("c"));
}

// Files other programs put on the clipboard, in the formats they write by hand: cut files are
// moved and let go, anything else is copied and stays on the clipboard for the next paste.
TEST_F(LinuxMenusTest, PasteTakesOtherProgramsClipboardFormats)
{
    struct TCase
    {
        const char* Name;
        const char* Format;
        QByteArray Prefix;
        bool Moved;
    };
    // Two GNOME forms, cut and copy, and a bare URI list. Only the cut is expected to move the
    // file and leave the clipboard empty; the other two copy and keep it.
    const TCase cases[] = {
        {"gnome cut", "x-special/gnome-copied-files", "cut\n", true},
        {"gnome copy", "x-special/gnome-copied-files", "copy\n", false},
        {"uri list alone", "text/uri-list", "", false},
    };
    const QString target = fHome.CreateFolder(QStringLiteral("dst"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A space and a percent sign in the name make the paste decode the URL: "gnome cut 1%.txt"
        // is written as "gnome%20cut%201%25.txt".
        const QString name = QString::fromUtf8(c.Name) + QStringLiteral(" 1%.txt");
        const QString source = fHome.CreateFile(QStringLiteral("src/") + name, c.Name);
        // A URI list ends its lines with CR LF; the copied-files text has no end of line.
        QByteArray text = c.Prefix + QUrl::fromLocalFile(source).toEncoded();
        if (c.Prefix.isEmpty())
            text += "\r\n";
        auto* mime = new QMimeData;
        mime->setData(QString::fromUtf8(c.Format), text);
        QGuiApplication::clipboard()->setMimeData(mime);
        EXPECT_EQ(Invoke(*BackgroundMenu(ListOf(target)), "paste"), S_OK);
        EXPECT_EQ(fHome.ReadFile(QStringLiteral("dst/") + name), QByteArray(c.Name));
        EXPECT_EQ(QFileInfo::exists(source), !c.Moved);
        EXPECT_EQ(Platform().Clipboard().HasFormat(ClipFormat::HDrop), !c.Moved);
    }
}

TEST_F(LinuxMenusTest, DeleteMovesToTheTrashAndRestorePutsItBack)
{
    const QString file = fHome.CreateFile(QStringLiteral("work/doc 1%.txt"), "first");
    fHome.CreateFile(QStringLiteral("work/dir/inner.txt"), "inner");
    const QString dir = fHome.Join(QStringLiteral("work/dir"));
    // Deletes a file and a folder together to the trash, in the background.
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(file), ListOf(dir)}), "delete", cmic::ASYNCOK), S_OK);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(dir));
    const QString trash = fHome.Join(QStringLiteral(".local/share/Trash"));
    EXPECT_EQ(fHome.ReadFile(QStringLiteral(".local/share/Trash/files/doc 1%.txt")), "first");
    const QByteArray info =
        fHome.ReadFile(QStringLiteral(".local/share/Trash/info/doc 1%.txt.trashinfo"));
    // The trash info records the original path percent-encoded: ".../work/doc 1%.txt" is written
    // as ".../work/doc%201%25.txt".
    EXPECT_TRUE(info.contains("Path=" + QFile::encodeName(fHome.Path()) + "/work/doc%201%25.txt\n"))
        << info.toStdString();

    // A second file of the same name takes another name in the trash.
    fHome.CreateFile(QStringLiteral("work/doc 1%.txt"), "second");
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(file)}), "delete"), S_OK);
    // The trash already holds "doc 1%.txt", so the second gets ".2" before its extension: "doc
    // 1%.2.txt".
    EXPECT_EQ(fHome.ReadFile(QStringLiteral(".local/share/Trash/files/doc 1%.2.txt")), "second");

    // Builds the absolute list of the trash entry of a given name in the test's trash.
    auto entryOf = [&](const char* pName) {
        IdListBytes entry;
        EXPECT_EQ(MakeTrashEntry(EncodeFileName(trash), pName, entry), S_OK);
        return idl::Combine(IdSpan(TrashList()), IdSpan(entry));
    };
    EXPECT_EQ(Invoke(*ItemMenu({entryOf("doc 1%.txt"), entryOf("dir")}), "undelete"), S_OK);
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("work/doc 1%.txt")), "first");
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("work/dir/inner.txt")), "inner");
    // Restoring removes the entry's info file along with moving the item back.
    EXPECT_FALSE(QFileInfo::exists(trash + QStringLiteral("/info/dir.trashinfo")));
    // The second one cannot go back while the first is there: it stays in the trash.
    EXPECT_EQ(Invoke(*ItemMenu({entryOf("doc 1%.2.txt")}), "undelete"),
              HResultFromWin32(win32::ERROR_ALREADY_EXISTS));
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("work/doc 1%.txt")), "first");
    EXPECT_EQ(fHome.ReadFile(QStringLiteral(".local/share/Trash/files/doc 1%.2.txt")), "second");
    // Restoring makes the folders on the way again.
    QDir(fHome.Join(QStringLiteral("work"))).removeRecursively();
    EXPECT_EQ(Invoke(*ItemMenu({entryOf("doc 1%.2.txt")}), "undelete"), S_OK);
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("work/doc 1%.txt")), "second");

    // The user is asked first (unless the caller wants no questions) and may refuse.
    std::vector<std::pair<QStringList, bool>> asked;
    TMenuHooks hooks;
    // Records every question and refuses it, so nothing is deleted.
    hooks.ConfirmDelete = [&](const QStringList& pPaths, bool pForGood) {
        asked.emplace_back(pPaths, pForGood);
        return false;
    };
    SetMenuHooks(hooks);
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(file)}), "delete", cmic::SHIFT_DOWN),
              HResultFromWin32(win32::ERROR_CANCELLED));
    EXPECT_EQ(Invoke(*BackgroundMenu(TrashList()), "empty"),
              HResultFromWin32(win32::ERROR_CANCELLED));
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("work/doc 1%.txt")), "second");
    // Shift-delete asks about the file with pForGood true. Empty Trash asks with an empty list,
    // meaning everything in the trash, also for good.
    EXPECT_EQ(asked, (std::vector<std::pair<QStringList, bool>>{{{file}, true}, {{}, true}}));
    // cmic::FLAG_NO_UI skips the question, so the file goes to the trash without asking and the
    // count stays at 2.
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(file)}), "delete", cmic::FLAG_NO_UI), S_OK);
    EXPECT_EQ(asked.size(), 2u);
    SetMenuHooks({});

    // With Shift a folder tree goes for good; a link in it is removed, not followed.
    const QString kept = fHome.CreateFile(QStringLiteral("kept/k.txt"), "k");
    fHome.CreateFile(QStringLiteral("gone/g.txt"), "g");
    // gone/link points at kept/. Deleting gone for good removes the link itself and must leave
    // kept/k.txt in place.
    QFile::link(fHome.Join(QStringLiteral("kept")), fHome.Join(QStringLiteral("gone/link")));
    EXPECT_EQ(
        Invoke(*ItemMenu({ListOf(fHome.Join(QStringLiteral("gone")))}), "delete", cmic::SHIFT_DOWN),
        S_OK);
    EXPECT_FALSE(QFileInfo::exists(fHome.Join(QStringLiteral("gone"))));
    EXPECT_TRUE(QFileInfo::exists(kept));

    // Emptying the trash removes every entry and its info: only where the test's trash is the
    // only one (emptying reaches every trash of the machine's local volumes).
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(fHome.CreateFile(QStringLiteral("work/x.txt")))}), "delete"),
              S_OK);
    // Emptying reaches every trash on the machine's local volumes, so the check runs only when the
    // test's trash is the only one.
    if (TrashDirs() != std::vector<std::string>{EncodeFileName(trash)})
        GTEST_SKIP() << "this machine has trash folders of its own";
    EXPECT_EQ(Invoke(*BackgroundMenu(TrashList()), "empty", cmic::ASYNCOK), S_OK);
    EXPECT_TRUE(
        QDir(trash + QStringLiteral("/files"))
            .isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(
        QDir(trash + QStringLiteral("/info"))
            .isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The engine's questions and runs, answered from the case and recorded.
class TRecordingUi final : public IFileOperationUi
{
public:
    // A default-made conflict answer; every error is skipped.
    TConflictAnswer AskConflict(const TFileConflict&) override { return {}; }
    TErrorAction AskError(const TFileOpError&) override { return TErrorAction::eaSkip; }
    // Counts the engine's own delete confirmations; the delete tests expect none, since the menus
    // ask first.
    bool ConfirmDelete(int, bool) override
    {
        ++DeletesConfirmed;
        return true;
    }
    // Asked only for an item whose volume has no usable trash; the answer is the case's
    // DeletePermanently.
    bool ConfirmPermanentDelete(const QString& pItem) override
    {
        PermanentAsked << pItem;
        return DeletePermanently;
    }
    // Records every run the engine starts, with its owner and kind.
    std::shared_ptr<IFileOperationUi> ForRun(const TFileOpRunInfo& pRun) override
    {
        Runs.push_back(pRun);
        return nullptr;
    }

    bool DeletePermanently = false;
    int DeletesConfirmed = 0;
    QStringList PermanentAsked;
    std::vector<TFileOpRunInfo> Runs;
};

enum class TOutcome
{
    Ok,
    Cancelled,
    Failed,
};

// Where the deleted file is afterwards.
enum class TAfter
{
    Stays,
    InTheTrash,
    Gone,
};

// One delete scenario: the invocation mask, whether the trash can be made, the answers, the
// questions expected and the result.
struct TDeleteCase
{
    const char* Name;
    std::uint32_t Mask;
    // The user's trash cannot be made: its place is taken by a file.
    bool NoTrash;
    // The answer to the menus' ConfirmDelete question.
    bool Agree;
    // The engine interface's answer when asked whether to delete for good.
    bool DeletePermanently;
    // The menus' question: not asked, or asked with pForGood.
    std::optional<bool> AskedForGood;
    // Whether the engine is expected to ask ConfirmPermanentDelete about the file.
    bool PermanentAsked;
    TOutcome Outcome;
    TAfter Place;
};

// Google Test finds PrintTo by argument-dependent lookup and uses it when it prints a parameter,
// so output names the case instead of dumping its bytes.
void PrintTo(const TDeleteCase& pCase, std::ostream* pOut)
{
    *pOut << pCase.Name;
}

class LinuxMenusDeleteTest
    : public LinuxMenusTest
    , public ::testing::WithParamInterface<TDeleteCase>
{
};

// "delete" runs through the file operation engine with the invoker's window, here none, so the
// application's default owner: the menus ask their one question, the engine asks nothing more
// except, for a volume without a trash, whether to delete for good.
TEST_P(LinuxMenusDeleteTest, DeleteRunsThroughTheEngine)
{
    const TDeleteCase& c = GetParam();
    if (c.NoTrash)
        fHome.CreateFile(QStringLiteral(".local/share/Trash"), "not a folder");
    const QString file = fHome.CreateFile(QStringLiteral("work/doc.txt"), "doc");
    auto ui = std::make_shared<TRecordingUi>();
    ui->DeletePermanently = c.DeletePermanently;
    // Registers the recording interface as the engine's default, so the engine's questions and
    // runs reach it.
    Platform().FileOps()->SetDefaultUi(ui);
    std::vector<std::pair<QStringList, bool>> asked;
    TMenuHooks hooks;
    hooks.ConfirmDelete = [&](const QStringList& pPaths, bool pForGood) {
        asked.emplace_back(pPaths, pForGood);
        return c.Agree;
    };
    // Any non-null value serves as an owner; the test's own address is compared against the run's
    // Owner below.
    hooks.DefaultOwner = [this] { return static_cast<WindowRef>(this); };
    SetMenuHooks(hooks);

    const HResult result = Invoke(*ItemMenu({ListOf(file)}), "delete", c.Mask);
    switch (c.Outcome) {
    case TOutcome::Ok:
        EXPECT_EQ(result, S_OK);
        break;
    case TOutcome::Cancelled:
        EXPECT_EQ(result, HResultFromWin32(win32::ERROR_CANCELLED));
        break;
    case TOutcome::Failed:
        // In the background the failure goes to ReportError; here the caller waits for it.
        EXPECT_TRUE(Failed(result));
        break;
    }
    const auto expectedAsked =
        c.AskedForGood ? std::vector<std::pair<QStringList, bool>>{{{file}, *c.AskedForGood}}
                       : std::vector<std::pair<QStringList, bool>>{};
    EXPECT_EQ(asked, expectedAsked);
    EXPECT_EQ(ui->DeletesConfirmed, 0);
    EXPECT_EQ(ui->PermanentAsked, c.PermanentAsked ? QStringList{file} : QStringList{});
    // A run the user may watch and cancel had the default owner; a run without questions none.
    const bool ran = c.Outcome != TOutcome::Cancelled;
    const bool owned = ran && !(c.Mask & cmic::FLAG_NO_UI);
    ASSERT_EQ(ui->Runs.size(), owned ? 1u : 0u);
    if (owned) {
        EXPECT_EQ(ui->Runs[0].Owner, static_cast<WindowRef>(this));
        EXPECT_EQ(ui->Runs[0].Kind, TFileOpKind::fkDelete);
    }

    const QString inTrash = QStringLiteral(".local/share/Trash/files/doc.txt");
    // Exactly one of three holds afterwards: the file stays, it sits in the trash, or it is gone.
    EXPECT_EQ(QFileInfo::exists(file), c.Place == TAfter::Stays);
    EXPECT_EQ(QFileInfo::exists(fHome.Join(inTrash)), c.Place == TAfter::InTheTrash);
    // Only a file that went to the trash can be restored, which proves the entry the engine wrote
    // is usable.
    if (c.Place != TAfter::InTheTrash)
        return;
    EXPECT_EQ(fHome.ReadFile(inTrash), "doc");
    IdListBytes entry;
    ASSERT_EQ(MakeTrashEntry(EncodeFileName(fHome.Join(QStringLiteral(".local/share/Trash"))),
                             "doc.txt", entry),
              S_OK);
    EXPECT_EQ(Invoke(*ItemMenu({idl::Combine(IdSpan(TrashList()), IdSpan(entry))}), "undelete"),
              S_OK);
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("work/doc.txt")), "doc");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxMenusDeleteTest,
    ::testing::Values(
        TDeleteCase{"ToTheTrash", 0, false, true, false, false, false, TOutcome::Ok,
                    TAfter::InTheTrash},
        TDeleteCase{"ToTheTrashInTheBackground", cmic::ASYNCOK, false, true, false, false, false,
                    TOutcome::Ok, TAfter::InTheTrash},
        TDeleteCase{"ForGood", cmic::SHIFT_DOWN, false, true, false, true, false, TOutcome::Ok,
                    TAfter::Gone},
        TDeleteCase{"ForGoodInTheBackground", cmic::SHIFT_DOWN | cmic::ASYNCOK, false, true, false,
                    true, false, TOutcome::Ok, TAfter::Gone},
        TDeleteCase{"ForGoodRefused", cmic::SHIFT_DOWN, false, false, false, true, false,
                    TOutcome::Cancelled, TAfter::Stays},
        TDeleteCase{"ForGoodWithoutQuestions", cmic::SHIFT_DOWN | cmic::FLAG_NO_UI, false, false,
                    false, std::nullopt, false, TOutcome::Ok, TAfter::Gone},
        TDeleteCase{"NoTrashDeletedForGood", 0, true, true, true, false, true, TOutcome::Ok,
                    TAfter::Gone},
        TDeleteCase{"NoTrashKept", 0, true, true, false, false, true, TOutcome::Ok, TAfter::Stays},
        TDeleteCase{"NoTrashWithoutQuestions", cmic::FLAG_NO_UI, true, false, true, std::nullopt,
                    false, TOutcome::Failed, TAfter::Stays}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// Trash entries go for good through the trash itself, the other items of the same selection to
// the trash through the engine; the question speaks of deleting for good.
TEST_F(LinuxMenusTest, DeleteOfTrashEntriesAndItemsTogether)
{
    const QString trash = fHome.Join(QStringLiteral(".local/share/Trash"));
    std::string trashDir;
    std::string trashName;
    ASSERT_EQ(MoveToTrash(EncodeFileName(fHome.CreateFile(QStringLiteral("work/old.txt"), "old")),
                          &trashDir, &trashName),
              S_OK);
    IdListBytes entry;
    ASSERT_EQ(MakeTrashEntry(trashDir, trashName, entry), S_OK);
    const QString file = fHome.CreateFile(QStringLiteral("work/new.txt"), "new");
    std::vector<bool> askedForGood;
    TMenuHooks hooks;
    hooks.ConfirmDelete = [&](const QStringList&, bool pForGood) {
        askedForGood.push_back(pForGood);
        return true;
    };
    SetMenuHooks(hooks);
    // One selection holds a trash entry and an ordinary file. Only one question is asked, and it
    // speaks of deleting for good because of the entry.
    EXPECT_EQ(Invoke(*ItemMenu({idl::Combine(IdSpan(TrashList()), IdSpan(entry)), ListOf(file)}),
                     "delete", cmic::ASYNCOK),
              S_OK);
    EXPECT_EQ(askedForGood, std::vector<bool>{true});
    // The entry is removed from the trash with its info file, while the ordinary file goes into
    // the trash.
    EXPECT_FALSE(QFileInfo::exists(trash + QStringLiteral("/files/old.txt")));
    EXPECT_FALSE(QFileInfo::exists(trash + QStringLiteral("/info/old.txt.trashinfo")));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(fHome.ReadFile(QStringLiteral(".local/share/Trash/files/new.txt")), "new");
}

// The names in an archive, sorted, and one entry's bytes, read back with libzip.
QStringList ZipNames(const QString& pZip, QByteArray* pFirstContent = nullptr,
                     const char* pEntry = nullptr)
{
    // ZIP_CHECKCONS makes libzip check the archive's consistency on opening, so a malformed
    // archive is not read back.
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(pZip).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return {QStringLiteral("<cannot open>")};
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    if (pFirstContent && pEntry) {
        // Reads at most 256 bytes of the named entry. A negative count from zip_fread becomes an
        // empty result.
        if (zip_file_t* file = zip_fopen(archive, pEntry, 0)) {
            char buffer[256];
            const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
            *pFirstContent =
                QByteArray(buffer, static_cast<qsizetype>(std::max<zip_int64_t>(got, 0)));
            zip_fclose(file);
        }
    }
    // zip_discard closes the archive without writing anything back.
    zip_discard(archive);
    // Sorted, so the order of entries in the archive does not matter.
    names.sort();
    return names;
}

// "Compress to ZIP" writes "name.zip" beside the first item (numbered when taken), "Extract all"
// a folder named after the archive (numbered too), and what comes out is what went in.
TEST_F(LinuxMenusTest, CompressToZipAndExtractAllRoundTrip)
{
    const QString file = fHome.CreateFile(QStringLiteral("work/report.txt"), "report");
    fHome.CreateFile(QStringLiteral("work/photos/a.jpg"), "jpeg");
    const QString folder = fHome.Join(QStringLiteral("work/photos"));
    const QStringList verbs = Verbs(*ItemMenu({ListOf(file)}));
    EXPECT_TRUE(verbs.contains("zip"));
    EXPECT_FALSE(verbs.contains("extractall"));

    // The archive is named after the first item: "report.txt" gives "report.zip". A folder
    // contributes both its own entry "photos/" and its contents.
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(file), ListOf(folder)}), "zip"), S_OK);
    const QString zip = fHome.Join(QStringLiteral("work/report.zip"));
    QByteArray content;
    EXPECT_EQ(ZipNames(zip, &content, "report.txt"),
              QStringList({"photos/", "photos/a.jpg", "report.txt"}));
    EXPECT_EQ(content, QByteArray("report"));
    // Taken: the next gets a number; a folder keeps its whole name.
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(file)}), "zip"), S_OK);
    EXPECT_EQ(ZipNames(fHome.Join(QStringLiteral("work/report (2).zip"))),
              QStringList({"report.txt"}));
    // A folder keeps its whole name: "photos" gives "photos.zip".
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(folder)}), "zip", cmic::ASYNCOK), S_OK);
    EXPECT_EQ(ZipNames(fHome.Join(QStringLiteral("work/photos.zip"))),
              QStringList({"photos/", "photos/a.jpg"}));

    EXPECT_TRUE(Verbs(*ItemMenu({ListOf(zip)})).contains("extractall"));
    // Extracts into a folder named after the archive, "report", holding exactly what went in, with
    // nothing else.
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(zip)}), "extractall"), S_OK);
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("work/report/report.txt")), "report");
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("work/report/photos/a.jpg")), "jpeg");
    EXPECT_EQ(QDir(fHome.Join(QStringLiteral("work/report")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"photos", "report.txt"}));
    // "report" exists now, so the second extraction goes to "report (2)".
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(zip)}), "extractall", cmic::ASYNCOK), S_OK);
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("work/report (2)/report.txt")), "report");

    // An archive that cannot be read leaves no folder behind, and the failure is reported.
    const QString broken = fHome.CreateFile(QStringLiteral("work/broken.zip"), "not a zip");
    std::vector<HResult> reported;
    TMenuHooks hooks;
    hooks.ReportError = [&](const QString&, HResult pResult) { reported.push_back(pResult); };
    SetMenuHooks(hooks);
    // In the background the verb answers S_OK at once. The broken archive's failure reaches
    // ReportError exactly once, and no "broken" folder is left behind.
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(broken)}), "extractall", cmic::ASYNCOK), S_OK);
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported.empty() || Failed(reported.front()));
    SetMenuHooks({});
    EXPECT_FALSE(QFileInfo::exists(fHome.Join(QStringLiteral("work/broken"))));
}

TEST_F(LinuxMenusTest, PinningEditsTheBookmarksAndKeepsOtherLines)
{
    const QString folder = fHome.CreateFolder(QStringLiteral("my place"));
    // Bookmarks already hold a labelled file URL and a non-file URL; both must survive pinning and
    // unpinning unchanged.
    fHome.CreateFile(QStringLiteral(".config/gtk-3.0/bookmarks"),
                     "file:///elsewhere Label\nsftp://host/x\n");
    EXPECT_TRUE(Verbs(*ItemMenu({ListOf(folder)})).contains("pintohome"));
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(folder)}), "pintohome"), S_OK);
    // The pinned line is the folder's percent-encoded file URL with "/" left as is, so "my place"
    // becomes "my%20place". It is appended after the existing lines.
    const QByteArray pinned =
        "file://" + QUrl::toPercentEncoding(fHome.Path(), "/") + "/my%20place";
    EXPECT_EQ(fHome.ReadFile(QStringLiteral(".config/gtk-3.0/bookmarks")),
              "file:///elsewhere Label\nsftp://host/x\n" + pinned + "\n");
    // Once pinned, the folder offers unpin instead of pin.
    const QStringList verbs = Verbs(*ItemMenu({ListOf(folder)}));
    EXPECT_TRUE(verbs.contains("unpinfromhome"));
    EXPECT_FALSE(verbs.contains("pintohome"));
    EXPECT_EQ(Invoke(*ItemMenu({ListOf(folder)}), "unpinfromhome"), S_OK);
    // Unpinning removes only the pinned line and restores the file byte for byte.
    EXPECT_EQ(fHome.ReadFile(QStringLiteral(".config/gtk-3.0/bookmarks")),
              "file:///elsewhere Label\nsftp://host/x\n");
}

TEST_F(LinuxMenusTest, BackgroundMakesFoldersAndFilesFromTemplates)
{
    const QString work = fHome.CreateFolder(QStringLiteral("work"));
    const IContextMenuPtr menu = BackgroundMenu(ListOf(work));
    EXPECT_EQ(Invoke(*menu, "NewFolder"), S_OK);
    // The second new folder finds "New Folder" taken and becomes "New Folder (2)".
    EXPECT_EQ(Invoke(*menu, "NewFolder"), S_OK);
    EXPECT_TRUE(QFileInfo(work + QStringLiteral("/New Folder (2)")).isDir());
    // Copies the template's content, "template", into the folder under the template's name.
    EXPECT_EQ(Invoke(*menu, "newfile:Letter.odt"), S_OK);
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("work/Letter.odt")), "template");
    // Only the templates that are there: a verb cannot name another file.
    EXPECT_EQ(Invoke(*menu, "newfile:../.config/user-dirs.dirs"),
              HResultFromWin32(win32::ERROR_FILE_NOT_FOUND));
}

} // namespace
} // namespace kiv::pf::lnx
