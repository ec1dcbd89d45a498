/*
 * Drives the installed Linux platform's folder drop targets through whole drags in a temporary
 * home and checks the files that result. Each test binds a folder, gets its target through the
 * factory the fixture registers, and feeds it enter, over and drop (or leave) with DragAndDrop.
 * Because the transfer is queued, outcomes are awaited with SpinUntil, and absences are checked
 * after SpinPending. Parameterized suites cover the table of keys and allowed effects, and the
 * right-button menu, which AnswerMenu answers from a zero-delay timer inside the menu's own loop.
 */
#include "LinuxFolderDropTarget.h"

#include "LinuxMenus.h"
#include "LinuxNamespace.h"
#include "LinuxPlaces_p.h"
#include "LinuxPlatform.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "platform/memory/MemoryDialogs.h"
#include "core/platform/FileNames.h"
#include "core/platform/INamespace.h"
#include "core/platform/IShellFolder.h"
#include "core/platform/KnownFolderIds.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <zip.h>

namespace kiv::pf::lnx {
namespace {

// Passed to every call; for a right-button drop it is also where the menu opens.
constexpr QPoint kDropPoint(40, 40);

// A home of its own with the Linux platform installed, its folders handing out drop targets.
class LinuxFolderDropTargetTest : public ::testing::Test
{
protected:
    LinuxFolderDropTargetTest()
    {
        // The environment and home are set up before the platform is created, so the platform
        // starts out seeing the test home.
        test::UseTestDesktopHome(fEnv, fHome);
        fPlatform.emplace(CreateLinuxPlatform());
        // Registers the factory, so that CreateDropTarget and GetDropTarget of the platform's
        // folders return a TLinuxFolderDropTarget.
        SetFolderDropTargets(Platform(), &TLinuxFolderDropTarget::Create);
    }

    static IdListBytes ListOf(const QString& pPath)
    {
        IdListBytes list;
        // An EXPECT rather than an ASSERT: a bad path is recorded and the test goes on with the
        // list as it was left.
        EXPECT_EQ(ParseAbsolutePath(EncodeFileName(pPath), list), S_OK) << pPath.toStdString();
        return list;
    }

    static IShellFolderPtr FolderOf(const IdListBytes& pList)
    {
        IShellFolderPtr folder;
        EXPECT_EQ(Platform().Namespace().BindToFolder(IdSpan(pList), folder), S_OK);
        return folder;
    }

    // The drop target of the folder itself, as a view's background asks for it.
    static IDropTargetPtr TargetOf(const QString& pFolder)
    {
        IDropTargetPtr target;
        // Null owner: the target then has no window to show a link failure on.
        EXPECT_EQ(FolderOf(ListOf(pFolder))->CreateDropTarget(nullptr, target), S_OK);
        EXPECT_NE(target, nullptr);
        return target;
    }

    static IDataObjectPtr DataOf(const QStringList& pPaths)
    {
        std::vector<IdListBytes> lists;
        for (const QString& path : pPaths)
            lists.push_back(ListOf(path));
        return CreateDataObject(lists);
    }

    // A whole drag: enter and one move with pKeys held, then the drop with the button let go.
    static std::uint32_t DragAndDrop(IDropTarget& pTarget, const IDataObjectPtr& pData,
                                     std::uint32_t pKeys, std::uint32_t pAllowed = DROPEFFECT_ALL,
                                     std::uint32_t pButton = mk::LBUTTON)
    {
        // Each call overwrites effect, so it is reset to the source's allowance before each one,
        // as a real source would offer again.
        std::uint32_t effect = pAllowed;
        EXPECT_EQ(pTarget.DragEnter(pData, pKeys | pButton, kDropPoint, effect), S_OK);
        effect = pAllowed;
        EXPECT_EQ(pTarget.DragOver(pKeys | pButton, kDropPoint, effect), S_OK);
        // A refused drag ends with a leave, as a release over a target that refuses would.
        if (effect == DROPEFFECT_NONE) {
            EXPECT_EQ(pTarget.DragLeave(), S_OK);
            return effect;
        }
        effect = pAllowed;
        // The button is left out of the drop's keys, so a right-button drag reaches the menu only
        // through the sticky flag set during the drag.
        EXPECT_EQ(pTarget.Drop(pData, pKeys, kDropPoint, effect), S_OK);
        return effect;
    }

    // Runs the event loop until pDone holds (the queued transfer ran) or ten seconds passed.
    static bool SpinUntil(const std::function<bool()>& pDone)
    {
        // The poll checks every 5 ms. The result comes from a final check, so a timeout shows up
        // as false.
        const QDeadlineTimer deadline(10000);
        QEventLoop loop;
        QTimer poll;
        poll.callOnTimeout([&] {
            if (pDone() || deadline.hasExpired())
                loop.quit();
        });
        poll.start(5);
        loop.exec();
        return pDone();
    }

    // Lets whatever a drop queued run, for checks that nothing happened.
    static void SpinPending() { QCoreApplication::processEvents(); }

    QString MakeZip(const QString& pName, const char* pEntry, const QByteArray& pContent)
    {
        const QString path = fHome.Join(pName);
        // Creates the archive's parent folder first; zip_open with ZIP_CREATE doesn't.
        QDir().mkpath(QFileInfo(path).path());
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE, &error);
        EXPECT_NE(archive, nullptr);
        // The last argument of zero tells libzip not to free the buffer; pContent outlives
        // zip_close, which reads it.
        zip_source_t* source = zip_source_buffer(archive, pContent.constData(), pContent.size(), 0);
        EXPECT_GE(zip_file_add(archive, pEntry, source, ZIP_FL_ENC_UTF_8), 0);
        EXPECT_EQ(zip_close(archive), 0);
        return path;
    }

    // Declared in the order they are built. Destruction runs in reverse, so the platform goes
    // before the environment and the home.
    test::TestDir fHome;
    test::TScopedEnvironment fEnv;
    std::optional<TScopedPlatform> fPlatform;
};

// What a drop of two files from another folder of the same mount does.
struct TEffectCase
{
    const char* Name;
    std::uint32_t Keys;
    std::uint32_t Allowed;
    std::uint32_t Expected;
};

class LinuxFolderDropEffectTest
    : public LinuxFolderDropTargetTest
    , public ::testing::WithParamInterface<TEffectCase>
{
};

// Source and destination both lie under the test home, so they share a mount and no keys mean
// move.
TEST_P(LinuxFolderDropEffectTest, TwoFilesArriveAsTheEffectSays)
{
    const TEffectCase& row = GetParam();
    // Both sources sit in src, so they don't share the destination's parent.
    const QStringList sources{fHome.CreateFile(QStringLiteral("src/a.txt"), "alpha"),
                              fHome.CreateFile(QStringLiteral("src/b.txt"), "beta")};
    const QString folder = fHome.CreateFolder(QStringLiteral("dst"));

    EXPECT_EQ(DragAndDrop(*TargetOf(folder), DataOf(sources), row.Keys, row.Allowed), row.Expected);
    const QString a = fHome.Join(QStringLiteral("dst/a.txt"));
    const QString b = fHome.Join(QStringLiteral("dst/b.txt"));
    // The drop answered before the transfer began: it waits for the event loop.
    EXPECT_FALSE(QFileInfo::exists(a));
    ASSERT_TRUE(SpinUntil([&] { return QFileInfo::exists(a) && QFileInfo::exists(b); }));
    // For a move, the test also waits until the source is gone before checking the sources.
    if (row.Expected == DROPEFFECT_MOVE) {
        ASSERT_TRUE(SpinUntil([&] { return !QFile::exists(sources[0]); }));
    }
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("dst/a.txt")), "alpha");
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("dst/b.txt")), "beta");
    EXPECT_EQ(QFile::exists(sources[0]), row.Expected != DROPEFFECT_MOVE);
    EXPECT_EQ(QFile::exists(sources[1]), row.Expected != DROPEFFECT_MOVE);
    // A link drop leaves symbolic links at the destination, pointing at the original paths.
    EXPECT_EQ(QFileInfo(a).isSymLink(), row.Expected == DROPEFFECT_LINK);
    if (row.Expected == DROPEFFECT_LINK) {
        EXPECT_EQ(QFileInfo(a).symLinkTarget(), sources[0]);
    }
}

// For example, OnlyLinkAllowedLinks: Ctrl wants copy, which isn't allowed; in the fallback order
// copy, move, link, only link is allowed, so link is the result.
INSTANTIATE_TEST_SUITE_P(
    KeysAndAllowedEffects, LinuxFolderDropEffectTest,
    ::testing::Values(
        TEffectCase{"PlainMovesOnTheSameMount", 0, DROPEFFECT_ALL, DROPEFFECT_MOVE},
        TEffectCase{"ControlCopies", mk::CONTROL, DROPEFFECT_ALL, DROPEFFECT_COPY},
        TEffectCase{"ShiftMoves", mk::SHIFT, DROPEFFECT_ALL, DROPEFFECT_MOVE},
        TEffectCase{"ControlShiftLinks", mk::CONTROL | mk::SHIFT, DROPEFFECT_ALL, DROPEFFECT_LINK},
        TEffectCase{"AltLinks", mk::ALT, DROPEFFECT_ALL, DROPEFFECT_LINK},
        TEffectCase{"OnlyCopyAllowedCopies", 0, DROPEFFECT_COPY, DROPEFFECT_COPY},
        TEffectCase{"ShiftWithoutMoveTakesCopyFirst", mk::SHIFT, DROPEFFECT_COPY | DROPEFFECT_LINK,
                    DROPEFFECT_COPY},
        TEffectCase{"OnlyLinkAllowedLinks", mk::CONTROL, DROPEFFECT_LINK, DROPEFFECT_LINK}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

TEST_F(LinuxFolderDropTargetTest, AFolderNeverGoesIntoItselfOrItsOwnSubFolder)
{
    // sub is both the dragged item and, through inner, an ancestor of the second destination.
    const QString folder = fHome.CreateFolder(QStringLiteral("src/sub/inner"));
    const QString sub = fHome.Join(QStringLiteral("src/sub"));
    // Dropping sub on itself or on inner is refused for every key set, so DragAndDrop ends each of
    // these drags with a leave.
    for (const QString& destination : {sub, folder}) {
        for (const std::uint32_t keys : {0u, mk::CONTROL, mk::CONTROL | mk::SHIFT}) {
            EXPECT_EQ(DragAndDrop(*TargetOf(destination), DataOf({sub}), keys), DROPEFFECT_NONE)
                << destination.toStdString() << " keys " << keys;
        }
    }
    // Lets anything wrongly queued run, then checks that both folders are unchanged.
    SpinPending();
    EXPECT_EQ(QDir(sub).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("inner")});
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// Items dropped on the folder they are in: nothing to move, but a copy goes beside them under a
// new name.
TEST_F(LinuxFolderDropTargetTest, ItemsDroppedWhereTheyAreMoveNowhereButCopyBeside)
{
    const QString file = fHome.CreateFile(QStringLiteral("src/a.txt"), "alpha");
    const QString folder = fHome.Join(QStringLiteral("src"));
    // No keys on the same mount means move, but a is already in src, so EffectFor turns it into no
    // effect.
    EXPECT_EQ(DragAndDrop(*TargetOf(folder), DataOf({file}), 0), DROPEFFECT_NONE);
    // Ctrl asks for a copy, which is still allowed when the items are already in the folder.
    EXPECT_EQ(DragAndDrop(*TargetOf(folder), DataOf({file}), mk::CONTROL), DROPEFFECT_COPY);
    ASSERT_TRUE(
        SpinUntil([&] { return QFile::exists(fHome.Join(QStringLiteral("src/a (2).txt"))); }));
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("src/a (2).txt")), "alpha");
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("src/a.txt")), "alpha");
}

// Links are made by the target itself: when the folder went before the drop, the owner window
// hears of it rather than the drop ending in silence.
TEST_F(LinuxFolderDropTargetTest, LinksThatCannotBeMadeAreReported)
{
    // Memory dialogs record each message box instead of showing it.
    auto dialogs = std::make_shared<mem::TMemoryDialogs>();
    Platform().SetDialogs(dialogs);
    const QString file = fHome.CreateFile(QStringLiteral("src/a.txt"), "alpha");
    const QString folder = fHome.CreateFolder(QStringLiteral("gone"));
    QWidget owner;
    IDropTargetPtr target;
    // A live owner widget is needed, because the failure box is shown only when the owner still
    // exists.
    ASSERT_EQ(FolderOf(ListOf(folder))->CreateDropTarget(static_cast<const QWidget*>(&owner),
                                                         target),
              S_OK);
    const IDataObjectPtr data = DataOf({file});
    std::uint32_t effect = DROPEFFECT_ALL;
    const std::uint32_t keys = mk::LBUTTON | mk::CONTROL | mk::SHIFT;
    ASSERT_EQ(target->DragEnter(data, keys, kDropPoint, effect), S_OK);
    // Ctrl+Shift on enter gives link while the folder still exists.
    ASSERT_EQ(effect, DROPEFFECT_LINK);
    // The folder is removed after enter; the drop still reports link because the cached drag is
    // unchanged, and the failure shows only when the queued MakeLinks runs.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    effect = DROPEFFECT_ALL;
    ASSERT_EQ(target->Drop(data, mk::CONTROL | mk::SHIFT, kDropPoint, effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_LINK);
    ASSERT_TRUE(SpinUntil([&] { return !dialogs->Shown().empty(); }));
    EXPECT_EQ(dialogs->Shown().front().Icon, TMsgIcon::Error);
    EXPECT_TRUE(dialogs->Shown().front().Text.contains(folder));
    // Removes the memory dialogs from the platform before the test ends.
    Platform().SetDialogs(nullptr);
}

// Entries of an archive have no file of their own: they are copied out whatever the keys say.
TEST_F(LinuxFolderDropTargetTest, ArchiveEntriesAreAlwaysCopiedOut)
{
    QByteArray content;
    // Builds the entry's content: 5,000 short numeric lines, under 30,000 bytes in all.
    for (int i = 0; i < 5000; ++i)
        content += QByteArray::number(i * 7919 % 65536) + '\n';
    const QString zip = MakeZip(QStringLiteral("src/pack.zip"), "dir/x.txt", content);
    const QString folder = fHome.CreateFolder(QStringLiteral("dst"));
    const IDataObjectPtr data = DataOf({zip + QStringLiteral("/dir/x.txt")});

    // Shift wants move and Ctrl+Shift wants link. Neither is possible for an archive entry, so
    // both fall back to copy, giving two copies.
    for (const std::uint32_t keys : {mk::SHIFT, mk::CONTROL | mk::SHIFT})
        EXPECT_EQ(DragAndDrop(*TargetOf(folder), data, keys), DROPEFFECT_COPY) << keys;
    // The source allows only move and link; PossibleEffects allows only copy. Nothing remains, so
    // the drag is refused and nothing more arrives.
    EXPECT_EQ(DragAndDrop(*TargetOf(folder), data, 0, DROPEFFECT_MOVE | DROPEFFECT_LINK),
              DROPEFFECT_NONE);
    const QString second = fHome.Join(QStringLiteral("dst/x (2).txt"));
    // Waits on the second copy's size rather than its existence, so the wait ends only when all of
    // its content is written.
    ASSERT_TRUE(SpinUntil([&] { return QFileInfo(second).size() == content.size(); }));
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("dst/x.txt")), content);
    EXPECT_EQ(fHome.ReadFile(QStringLiteral("dst/x (2).txt")), content);
    // Copying out leaves the archive in place.
    EXPECT_TRUE(QFile::exists(zip));
}

// What the menu of a right-button drop offers and does.
struct TMenuCase
{
    const char* Name;
    // The entry chosen; empty: the menu is closed with Escape.
    const char* Choice;
    std::uint32_t Expected;
};

class LinuxFolderDropMenuTest
    : public LinuxFolderDropTargetTest
    , public ::testing::WithParamInterface<TMenuCase>
{
protected:
    // Answers the next popup menu: notes its entries, then picks pChoice or presses Escape.
    void AnswerMenu(const QString& pChoice)
    {
        // A zero-delay timer fires inside the event loop run by QMenu::exec, after the popup
        // opens, so the active popup is the drop's menu.
        QTimer::singleShot(0, [this, pChoice] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            // Records the default entry's text, or empty when the menu has none.
            fDefault = menu->defaultAction() ? menu->defaultAction()->text() : QString();
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator())
                    fEntries[action->text()] = action->isEnabled();
                if (action->text() == pChoice)
                    menu->setActiveAction(action);
            }
            // Return triggers the action made active above; Escape closes the menu without a
            // choice.
            QKeyEvent key(QEvent::KeyPress, pChoice.isEmpty() ? Qt::Key_Escape : Qt::Key_Return,
                          Qt::NoModifier);
            QApplication::sendEvent(menu, &key);
        });
    }

    std::map<QString, bool> fEntries;
    QString fDefault;
};

// A right-button drag with every effect allowed, from src to dst on the same mount.
TEST_P(LinuxFolderDropMenuTest, TheChosenEntryIsDone)
{
    const TMenuCase& row = GetParam();
    const QString file = fHome.CreateFile(QStringLiteral("src/a.txt"), "alpha");
    const QString folder = fHome.CreateFolder(QStringLiteral("dst"));
    const QString arrived = fHome.Join(QStringLiteral("dst/a.txt"));

    AnswerMenu(QString::fromUtf8(row.Choice));
    EXPECT_EQ(DragAndDrop(*TargetOf(folder), DataOf({file}), 0, DROPEFFECT_ALL, mk::RBUTTON),
              row.Expected);
    // With no keys on the same mount, the wanted effect is move, which becomes the menu's default.
    EXPECT_EQ(fDefault, QStringLiteral("&Move here"));
    // All three effects are possible and allowed here, so every entry is enabled, as is Cancel.
    const std::map<QString, bool> entries{{QStringLiteral("&Copy here"), true},
                                          {QStringLiteral("&Move here"), true},
                                          {QStringLiteral("&Link here"), true},
                                          {QStringLiteral("Cancel"), true}};
    EXPECT_EQ(fEntries, entries);
    // A refused or cancelled drop leaves nothing in dst. Otherwise the test waits for the file to
    // arrive and, for a move, for the source to go.
    if (row.Expected == DROPEFFECT_NONE) {
        SpinPending();
        EXPECT_FALSE(QFile::exists(arrived));
    } else {
        ASSERT_TRUE(SpinUntil([&] { return QFile::exists(arrived); }));
        ASSERT_TRUE(
            SpinUntil([&] { return QFile::exists(file) != (row.Expected == DROPEFFECT_MOVE); }));
    }
    EXPECT_TRUE(QFile::exists(file) || row.Expected == DROPEFFECT_MOVE);
}

// Cancel picks an entry outside the effects list; Escape returns no action from the menu. Both
// report none.
INSTANTIATE_TEST_SUITE_P(Choices, LinuxFolderDropMenuTest,
                         ::testing::Values(TMenuCase{"MoveHere", "&Move here", DROPEFFECT_MOVE},
                                           TMenuCase{"CopyHere", "&Copy here", DROPEFFECT_COPY},
                                           TMenuCase{"Cancel", "Cancel", DROPEFFECT_NONE},
                                           TMenuCase{"Escape", "", DROPEFFECT_NONE}),
                         [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// Archive entries and a source that allows no move: the menu offers only what can be done.
TEST_F(LinuxFolderDropMenuTest, TheMenuOffersOnlyWhatCanBeDone)
{
    const QString zip = MakeZip(QStringLiteral("pack.zip"), "x.txt", "inside");
    const QString file = fHome.CreateFile(QStringLiteral("src/a.txt"), "alpha");
    const QString folder = fHome.CreateFolder(QStringLiteral("dst"));

    // The first drag is an archive entry. Only copy is possible, the wanted effect is copy because
    // the entry isn't on the file system, and move and link are disabled.
    AnswerMenu(QString());
    EXPECT_EQ(DragAndDrop(*TargetOf(folder), DataOf({zip + QStringLiteral("/x.txt")}), 0,
                          DROPEFFECT_ALL, mk::RBUTTON),
              DROPEFFECT_NONE);
    EXPECT_EQ(fDefault, QStringLiteral("&Copy here"));
    EXPECT_TRUE(fEntries[QStringLiteral("&Copy here")]);
    EXPECT_FALSE(fEntries[QStringLiteral("&Move here")]);
    EXPECT_FALSE(fEntries[QStringLiteral("&Link here")]);

    // The second drag is an ordinary file with only copy and link allowed. The wanted move isn't
    // allowed, so copy is the default, and move is disabled.
    AnswerMenu(QString());
    EXPECT_EQ(DragAndDrop(*TargetOf(folder), DataOf({file}), 0, DROPEFFECT_COPY | DROPEFFECT_LINK,
                          mk::RBUTTON),
              DROPEFFECT_NONE);
    EXPECT_EQ(fDefault, QStringLiteral("&Copy here"));
    EXPECT_TRUE(fEntries[QStringLiteral("&Link here")]);
    EXPECT_FALSE(fEntries[QStringLiteral("&Move here")]);
    // Both menus were closed with Escape, so nothing may arrive in dst.
    SpinPending();
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// Rows of a listing: a folder (or a link to one) takes drops, a file does not; a ZIP folder and
// the trash take none.
TEST_F(LinuxFolderDropTargetTest, FoldersHandOutTargetsForFolderChildrenOnly)
{
    fHome.CreateFile(QStringLiteral("src/a.txt"), "alpha");
    const QString sub = fHome.CreateFolder(QStringLiteral("src/sub"));
    ASSERT_TRUE(QFile::link(sub, fHome.Join(QStringLiteral("src/to-sub"))));
    const QString zip = MakeZip(QStringLiteral("src/pack.zip"), "x.txt", "inside");
    const QString moved = fHome.CreateFile(QStringLiteral("other/m.txt"), "moved");
    const IShellFolderPtr folder = FolderOf(ListOf(fHome.Join(QStringLiteral("src"))));
    // Parses a name relative to src into that child's item list.
    const auto child = [&](const char* pName) {
        IdListBytes list;
        EXPECT_EQ(
            folder->ParseDisplayName(nullptr, nullptr, QString::fromUtf8(pName), list, nullptr),
            S_OK);
        return list;
    };
    const IdListBytes file = child("a.txt");
    const IdListBytes directory = child("sub");
    const IdListBytes link = child("to-sub");
    const IdListBytes archive = child("pack.zip");

    IDropTargetPtr target;
    // A plain file and a ZIP archive each refuse a drop target.
    for (const IdListBytes* refused : {&file, &archive}) {
        const IdSpan items[] = {IdSpan(*refused)};
        EXPECT_EQ(folder->GetDropTarget(nullptr, items, target), E_NOINTERFACE);
        EXPECT_EQ(target, nullptr);
    }
    const IdSpan both[] = {IdSpan(directory), IdSpan(link)};
    // Two folder items at once get no drop target either.
    EXPECT_EQ(folder->GetDropTarget(nullptr, both, target), E_NOINTERFACE);
    const IdSpan linked[] = {IdSpan(link)};
    // A symbolic link to a folder hands out a target, as the folder itself does.
    EXPECT_EQ(folder->GetDropTarget(nullptr, linked, target), S_OK);
    EXPECT_NE(target, nullptr);
    const IdSpan items[] = {IdSpan(directory)};
    ASSERT_EQ(folder->GetDropTarget(nullptr, items, target), S_OK);
    ASSERT_NE(target, nullptr);
    // other/m.txt shares sub's mount, so a drop with no keys moves it into sub.
    EXPECT_EQ(DragAndDrop(*target, DataOf({moved}), 0), DROPEFFECT_MOVE);
    EXPECT_TRUE(SpinUntil([&] { return QFile::exists(sub + QStringLiteral("/m.txt")); }));

    IDropTargetPtr none;
    // Neither the ZIP folder itself nor the trash folder creates a drop target.
    EXPECT_EQ(FolderOf(ListOf(zip))->CreateDropTarget(nullptr, none), E_NOINTERFACE);
    EXPECT_EQ(FolderOf(idl::FromItem(MakeClassItem(clsid::Trash, kOrderTrash)))
                  ->CreateDropTarget(nullptr, none),
              E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

} // namespace
} // namespace kiv::pf::lnx
