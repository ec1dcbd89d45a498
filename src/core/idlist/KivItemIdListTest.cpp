/*
 * Tests item identifier lists on two platforms: the Linux platform over a temporary work folder
 * with HOME and the XDG folders moved into it, and an in-memory platform whose folders, mounts,
 * environment, missing programs and menu results each test sets up directly. Both fixtures call
 * TSpecialFolders::Reset in their constructor and destructor, so cached special folders and the
 * last parsed folder from one test cannot leak into the next. The Linux cases exercise parsing,
 * comparison, special folders, renaming, new folders, attributes, search folders, properties,
 * deletion, threads and the path environment. The memory cases check that launches and
 * context-menu calls are recorded as the commands expect.
 */
#include "core/idlist/KivItemIdList.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/paths/PlatformPathEnvironment.h"
#include "core/platform/FileNames.h"
#include "core/platform/IContextMenu.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/PropVariant.h"
#include "core/platform/ShellConstants.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kiv {
namespace {

using F = TKivShellFolder;
using C = TItemIdListComparison;

// Points HOME and the XDG folders at a private folder for the life of the object.
class TScopedHome
{
public:
    // Each XDG folder is placed under the given home, so special folders such as Documents resolve
    // inside the test's work folder; SpecialFolderCache creates home/Documents and expects the
    // personal folder's Path to equal it.
    explicit TScopedHome(const QString& pHome)
    {
        Set("HOME", pHome);
        Set("XDG_CONFIG_HOME", pHome + QStringLiteral("/.config"));
        Set("XDG_DATA_HOME", pHome + QStringLiteral("/.local/share"));
        Set("XDG_CACHE_HOME", pHome + QStringLiteral("/.cache"));
    }

private:
    // The text is encoded with the platform's file-name encoding before it reaches the
    // environment, so the bytes HOME holds are the bytes the platform decodes back into the same
    // path.
    void Set(const char* pName, const QString& pValue)
    {
        fEnvironment.Set(pName, QByteArray::fromStdString(pf::EncodeFileName(pValue)));
    }
    // Holds all four settings for the object's lifetime.
    test::TScopedEnvironment fEnvironment;
};

// The Linux platform over a private home and a private work folder.
class ItemIdListLinuxTest : public ::testing::Test
{
protected:
    // Members initialise in declaration order, fDir then fHome then fPlatform: the work folder
    // exists before CreateFolder is called for HOME, and the Linux platform is created only after
    // the environment already points there.
    ItemIdListLinuxTest()
        : fHome(fDir.CreateFolder(QStringLiteral("home")))
        , fPlatform(pf::lnx::CreateLinuxPlatform())
    {
        // Clears the special-folder cache, which could otherwise still hold folders resolved under
        // another test's home.
        TSpecialFolders::Reset();
    }
    ~ItemIdListLinuxTest() override { TSpecialFolders::Reset(); }

    // Builds expected absolute paths under the work folder for comparison with Path results.
    QString Work(const QString& pRelative) const { return fDir.Join(pRelative); }

    test::TestDir fDir;
    TScopedHome fHome;
    pf::TScopedPlatform fPlatform;
};

// Parses a three-level folder under the temporary work folder, whose depth counted from the
// desktop is therefore more than three. GetStartItemIdList(n) keeps the first n items: 0 gives the
// desktop itself, and depth or anything larger, here depth + 5, gives back the whole list.
TEST_F(ItemIdListLinuxTest, StartListsAndParents)
{
    const QString deep = fDir.CreateFolder(QStringLiteral("a/b/c"));
    const IItemIdListPtr list = TKivItemIdList::Parse(deep);
    ASSERT_FALSE(list->IsInvalid());
    const int depth = list->Depth();
    ASSERT_GT(depth, 3);

    const IItemIdListPtr desktop = list->GetStartItemIdList(0);
    EXPECT_EQ(desktop->Depth(), 0);
    EXPECT_TRUE(desktop->IsSpecialFolder(F::SF_DESKTOP));
    for (const int n : {depth, depth + 5})
        EXPECT_TRUE(list->GetStartItemIdList(n)->Equals(list, C::ilcExact)) << n;
    // With depth d, keeping d - 1 items must equal GetParent, and that parent's path is the a/b
    // folder.
    EXPECT_TRUE(list->GetStartItemIdList(depth - 1)->Equals(list->GetParent(), C::ilcExact));
    EXPECT_EQ(list->GetParent()->Path(), fDir.Join(QStringLiteral("a/b")));

    // A negative count is rejected with EInvalidArgument and this exact message text, so the
    // expected string must change with the message.
    try {
        list->GetStartItemIdList(-1);
        FAIL() << "no exception";
    } catch (const EInvalidArgument& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("TKivItemIdList.GetStartItemIdList: The paramter "
                                                  "pFragments must be greater or equal 0."));
    }
    // The desktop has depth 0, so asking for its parent throws EWayfoldError; the shared invalid
    // list throws as well.
    try {
        desktop->GetParent();
        FAIL() << "no exception";
    } catch (const EWayfoldError& error) {
        EXPECT_TRUE(error.Message().startsWith(
            QStringLiteral("Could not get the parent ItemIdList for: ")));
    }
    EXPECT_THROW(InvalidItemIdList()->GetParent(), EWayfoldError);
}

// The empty text returns the shared invalid list itself, which is why pointers are compared here
// rather than contents.
TEST_F(ItemIdListLinuxTest, ParseOfTextThatNamesNothingOrSomethingSpecial)
{
    EXPECT_EQ(TKivItemIdList::Parse(QString()), InvalidItemIdList());
    EXPECT_TRUE(InvalidItemIdList()->IsInvalid());

    // The text of two backslashes and a star is special-cased by Parse before any conversion and
    // names the Network folder.
    const IItemIdListPtr network = TKivItemIdList::Parse(QStringLiteral("\\\\*"));
    EXPECT_FALSE(network->IsInvalid());
    EXPECT_EQ(network->SpecialFolder(), F::SF_NETWORK);

    // Three texts that name nothing: a missing path under the work folder, a drive-letter path
    // that is returned by the plain conversion as it is, and a text with a trailing blank that
    // goes on to the search steps and still finds nothing. Each result is invalid yet gives back
    // the original text as Path and DisplayPath.
    for (const QString& missing : {Work(QStringLiteral("missing/x")), QStringLiteral("Q:\\x"),
                                   QStringLiteral("no such name anywhere ")}) {
        const IItemIdListPtr list = TKivItemIdList::Parse(missing);
        EXPECT_TRUE(list->IsInvalid()) << missing.toStdString();
        EXPECT_EQ(list->Path(), missing) << missing.toStdString();
        EXPECT_EQ(list->DisplayPath(), missing) << missing.toStdString();
    }

    // Quotes and a trailing delimiter do not change the place.
    const QString folder = fDir.CreateFolder(QStringLiteral("Some Folder"));
    const IItemIdListPtr plain = TKivItemIdList::Parse(folder);
    // Parse strips surrounding quotes, and for texts longer than three characters removes one
    // trailing delimiter, so both variants must equal the plain parse exactly.
    for (const QString& text : {u'"' + folder + u'"', folder + u'/'})
        EXPECT_TRUE(TKivItemIdList::Parse(text)->Equals(plain, C::ilcExact)) << text.toStdString();
    EXPECT_EQ(plain->Name(), QStringLiteral("Some Folder"));
}

// Two files whose names differ only in case are created side by side, which requires a
// case-sensitive file system.
TEST_F(ItemIdListLinuxTest, NamesDifferingInCaseAreDifferentItems)
{
    const QString upper = fDir.CreateFile(QStringLiteral("Case.txt"));
    const QString lower = fDir.CreateFile(QStringLiteral("case.txt"));
    const IItemIdListPtr a = TKivItemIdList::Parse(upper);
    const IItemIdListPtr b = TKivItemIdList::Parse(lower);
    // The same files again, but from their bytes: no stored text, so the platform compares.
    const IItemIdListPtr a2 = TKivItemIdList::Create(*a->WindowsPointer());
    // Lists built from the bytes of each file must compare as different in both modes, while a
    // text-made list and its byte-made copy compare as equal, with CompareTo returning 0.
    const IItemIdListPtr b2 = TKivItemIdList::Create(*b->WindowsPointer());
    for (const C mode : {C::ilcDisplay, C::ilcExact}) {
        EXPECT_FALSE(a->Equals(b, mode));
        EXPECT_FALSE(a2->Equals(b2, mode));
        EXPECT_NE(a2->CompareTo(b2, mode), 0);
        EXPECT_TRUE(a->Equals(a2, mode));
        EXPECT_EQ(a2->CompareTo(a, mode), 0);
    }
    const QString folder = fDir.CreateFolder(QStringLiteral("dir"));
    // A list created directly from text with a trailing slash matches the parsed folder in display
    // comparison.
    EXPECT_TRUE(TKivItemIdList::Create(folder + u'/')
                    ->Equals(TKivItemIdList::Parse(folder), C::ilcDisplay));
}

// One SamePath case: paths A and B, the CaseSensitive flag passed as SamePath's third argument,
// and the expected answer Same.
struct TSamePathCase
{
    const char16_t* A;
    const char16_t* B;
    bool CaseSensitive;
    bool Same;
};

class SamePathTest : public ::testing::TestWithParam<TSamePathCase>
{
};

TEST_P(SamePathTest, ComparesAsTheStyleSays)
{
    const TSamePathCase& c = GetParam();
    EXPECT_EQ(
        TKivItemIdList::SamePath(QString::fromUtf16(c.A), QString::fromUtf16(c.B), c.CaseSensitive),
        c.Same);
}

// Case-insensitive comparison folds ASCII letters only, so A and a with umlaut differ; one
// trailing delimiter is ignored, but a doubled delimiter is not the same as none.
INSTANTIATE_TEST_SUITE_P(Styles, SamePathTest,
                         ::testing::Values(TSamePathCase{u"C:\\Temp", u"c:\\temp\\", false, true},
                                           TSamePathCase{u"C:\\Temp", u"C:\\Temp2", false, false},
                                           TSamePathCase{u"C:\\Ä", u"C:\\ä", false,
                                                         false}, // only ASCII folds
                                           TSamePathCase{u"/tmp/Temp", u"/tmp/temp", true, false},
                                           TSamePathCase{u"/tmp/temp/", u"/tmp/temp", true, true},
                                           TSamePathCase{u"/", u"/", true, true},
                                           TSamePathCase{u"/tmp//", u"/tmp", true, false}));

// Drives created with the cache flag set are new objects on each call yet compare equal, while the
// personal folder with the flag set is the same object every time; without the flag a different
// object is returned.
TEST_F(ItemIdListLinuxTest, SpecialFolderCache)
{
    const QString documents = fDir.CreateFolder(QStringLiteral("home/Documents"));
    const IItemIdListPtr drives1 = TKivItemIdList::CreateForSpecialFolder(F::SF_DRIVES, true);
    const IItemIdListPtr drives2 = TKivItemIdList::CreateForSpecialFolder(F::SF_DRIVES, true);
    ASSERT_FALSE(drives1->IsInvalid());
    EXPECT_NE(drives1, drives2);
    EXPECT_TRUE(drives1->Equals(drives2, C::ilcExact));

    const IItemIdListPtr personal = TKivItemIdList::CreateForSpecialFolder(F::SF_PERSONAL, true);
    ASSERT_FALSE(personal->IsInvalid());
    EXPECT_EQ(TKivItemIdList::CreateForSpecialFolder(F::SF_PERSONAL, true), personal);
    EXPECT_NE(TKivItemIdList::CreateForSpecialFolder(F::SF_PERSONAL, false), personal);
    EXPECT_EQ(personal->Path(), documents);

    // Identification of lists made some other way.
    EXPECT_EQ(TKivItemIdList::Parse(documents)->SpecialFolder(), F::SF_PERSONAL);
    // Text that is empty converts to a list that identifies as the drives folder.
    EXPECT_EQ(TKivItemIdList::Create(QString())->SpecialFolder(), F::SF_DRIVES);
    EXPECT_EQ(TKivItemIdList::Parse(fDir.CreateFolder(QStringLiteral("plain")))->SpecialFolder(),
              F::SF_FILESYSTEMFOLDER);
    // Asking for the invalid special folder yields an invalid list rather than throwing.
    EXPECT_EQ(TKivItemIdList::CreateForSpecialFolder(F::SF_INVALID, true)->IsInvalid(), true);
}

// The drives folder lacks the rename right and throws with a message starting with this text.
TEST_F(ItemIdListLinuxTest, RenameNeedsTheRightAndRenames)
{
    const IItemIdListPtr drives = TKivItemIdList::CreateForSpecialFolder(F::SF_DRIVES, true);
    try {
        drives->Rename(QStringLiteral("x"), nullptr, false);
        FAIL() << "no exception";
    } catch (const EWayfoldError& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Element cannot be renamed")));
    }

    const IItemIdListPtr file = TKivItemIdList::Parse(fDir.CreateFile(QStringLiteral("old.txt")));
    // After the rename both the returned list and the original one report the new path, so Rename
    // also updates the list it was called on; on disk only the new name remains.
    const IItemIdListPtr renamed = file->Rename(QStringLiteral("new.txt"), nullptr, true);
    EXPECT_EQ(renamed->Path(), Work(QStringLiteral("new.txt")));
    EXPECT_EQ(file->Path(), Work(QStringLiteral("new.txt")));
    EXPECT_TRUE(QFile::exists(Work(QStringLiteral("new.txt"))));
    EXPECT_FALSE(QFile::exists(Work(QStringLiteral("old.txt"))));
}

// An empty name uses the platform's new-folder text; a name already taken gets " (1)", then " (2)"
// and so on. Trace: x, then x again giving "x (1)", then x a third time giving "x (2)".
TEST_F(ItemIdListLinuxTest, NewFoldersAreNumberedOnCollisions)
{
    const IItemIdListPtr parent = TKivItemIdList::Parse(fDir.Path());
    QStringList made;
    for (const QString& name :
         {QString(), QString(), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x")})
        made << parent->CreateNewFolder(name)->Name();
    // The first name is the platform's localized new-folder text.
    ASSERT_FALSE(made[0].isEmpty());
    EXPECT_EQ(made, QStringList({made[0], made[0] + " (1)", "x", "x (1)", "x (2)"}));
    for (const QString& name : made)
        EXPECT_TRUE(QDir(Work(name)).exists()) << name.toStdString();

    // A virtual parent cannot hold folders: reported, not silently ignored.
    EXPECT_THROW(TKivItemIdList::CreateForSpecialFolder(F::SF_DRIVES)->CreateNewFolder({}),
                 EWayfoldError);
}

// A folder is browsable and a file is not; the file still carries the file-system attribute.
// Parent checks run in both directions and in both comparison modes.
TEST_F(ItemIdListLinuxTest, AttributesAndFolders)
{
    const QString folder = fDir.CreateFolder(QStringLiteral("f"));
    const QString file = fDir.CreateFile(QStringLiteral("f/file.txt"));
    const IItemIdListPtr folderList = TKivItemIdList::Parse(folder);
    const IItemIdListPtr fileList = TKivItemIdList::Parse(file);
    EXPECT_TRUE(folderList->HasAttributes(pf::sfgao::BROWSABLE));
    EXPECT_FALSE(fileList->HasAttributes(pf::sfgao::BROWSABLE));
    EXPECT_TRUE(fileList->HasAttributes(pf::sfgao::FILESYSTEM));
    EXPECT_TRUE(folderList->IsFolder());
    EXPECT_FALSE(fileList->IsFolder());
    EXPECT_TRUE(folderList->IsParentOf(fileList, false, C::ilcExact));
    EXPECT_FALSE(fileList->IsParentOf(folderList, true, C::ilcDisplay));
    EXPECT_FALSE(folderList->IsSlow());
    // A search folder: named by its query, always slow, one folder per query and scope.
    const IItemIdListPtr search =
        TKivItemIdList::CreateSearchFolder(QStringLiteral("x"), folderList);
    ASSERT_FALSE(search->IsInvalid());
    EXPECT_TRUE(search->IsSlow());
    EXPECT_EQ(search->Depth(), 1);
    EXPECT_EQ(search->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder), QStringLiteral("x"));
    EXPECT_TRUE(search->DisplayPath().startsWith(QLatin1String("search-ms:")));
    // SearchScope hands back the very scope list that was passed in, compared by pointer.
    EXPECT_EQ(dynamic_cast<const TKivSearchFolder&>(*search).SearchScope(), folderList);
    // Equality of search folders needs both the same query and the same scope: a different query
    // or the scope's parent makes them differ.
    EXPECT_TRUE(search->Equals(TKivItemIdList::CreateSearchFolder(QStringLiteral("x"), folderList),
                               C::ilcDisplay));
    EXPECT_FALSE(search->Equals(TKivItemIdList::CreateSearchFolder(QStringLiteral("y"), folderList),
                                C::ilcDisplay));
    EXPECT_FALSE(search->Equals(
        TKivItemIdList::CreateSearchFolder(QStringLiteral("x"), folderList->GetParent()),
        C::ilcDisplay));
    // A file is no place to search in.
    EXPECT_THROW(TKivItemIdList::CreateSearchFolder(QStringLiteral("x"), fileList), EWayfoldError);
    // A blank query and an invalid scope each give an invalid list rather than an exception,
    // unlike a file scope, which throws.
    EXPECT_TRUE(TKivItemIdList::CreateSearchFolder(QStringLiteral(" "), folderList)->IsInvalid());
    EXPECT_TRUE(
        TKivItemIdList::CreateSearchFolder(QStringLiteral("x"), InvalidItemIdList())->IsInvalid());

    // A symbolic link resolves to its target.
    ASSERT_TRUE(QFile::link(QStringLiteral("f/file.txt"), Work(QStringLiteral("link"))));
    const IItemIdListPtr target = TKivItemIdList::Parse(Work(QStringLiteral("link")))->LinkTarget();
    EXPECT_EQ(target->Path(), file);
}

// Parse finds a special folder from its display name and enumerates the rest of the path below it,
// so the name followed by /Reports reaches the Reports folder; the lower-cased name alone still
// yields the personal folder.
TEST_F(ItemIdListLinuxTest, ParseFindsChildrenUnderSpecialFolderNames)
{
    const QString documents = fDir.CreateFolder(QStringLiteral("home/Documents/Reports"));
    const IItemIdListPtr personal = TKivItemIdList::CreateForSpecialFolder(F::SF_PERSONAL, true);
    ASSERT_FALSE(personal->IsInvalid());
    const QString name = personal->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder);
    ASSERT_FALSE(name.isEmpty());
    const IItemIdListPtr found = TKivItemIdList::Parse(name + QStringLiteral("/Reports"));
    EXPECT_EQ(found->Path(), documents);
    EXPECT_TRUE(TKivItemIdList::Parse(name.toLower())->Equals(personal, C::ilcExact));
}

TEST_F(ItemIdListLinuxTest, PropertiesAndTheirTexts)
{
    const IItemIdListPtr file =
        TKivItemIdList::Parse(fDir.CreateFile(QStringLiteral("five.txt"), "12345"));
    // Converts a platform property key, a GUID plus a property id, into the column id the list API
    // takes, copying the GUID field by field into a QUuid.
    const auto key = [](const pf::PropertyKey& pKey) {
        const pf::Guid& g = pKey.FormatId;
        return TShellColumnId{
            TPropertyKey{QUuid(g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                               g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]),
                         pKey.PropertyId}};
    };
    const TShellColumnId size = key(pf::pkey::Size);
    const TShellColumnId name = key(pf::pkey::ItemNameDisplay);
    // The five-byte content gives a size value of 5, while the texts below show it formatted as "1
    // KB", and several lines are joined with a carriage return and line feed.
    EXPECT_EQ(file->GetPropertyValue(size).FPropertyVariant.toLongLong(), 5);
    EXPECT_EQ(file->GetShellInformation({size, name}, 1, false),
              QStringLiteral("1 KB\r\nfive.txt"));
    EXPECT_EQ(file->GetShellInformation({size, name}, 0, false), QStringLiteral("1 KB"));
    EXPECT_EQ(file->GetShellInformation({name, size}, 5, true), QStringLiteral("five.txt"));
    // Setting the size property is refused with EWayfoldError.
    EXPECT_THROW(file->SetPropertyValue(size, {}), EWayfoldError);
}

// A folder holding a nested file and a symbolic link to another folder is deleted without undo:
// the folder disappears entirely, but the file reached through the link survives.
TEST_F(ItemIdListLinuxTest, PermanentDeleteRemovesContentButNeverFollowsLinks)
{
    const QString outside = fDir.CreateFile(QStringLiteral("outside/keep.txt"), "keep");
    fDir.CreateFile(QStringLiteral("doomed/sub/file.txt"), "x");
    ASSERT_TRUE(QFile::link(fDir.Join(QStringLiteral("outside")),
                            fDir.Join(QStringLiteral("doomed/link"))));
    TKivItemIdList::Parse(fDir.Join(QStringLiteral("doomed")))
        ->InvokeCommand(TShellCommand(TShellAction::saDeleteNoUndo));
    EXPECT_FALSE(QFileInfo::exists(fDir.Join(QStringLiteral("doomed"))));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

// Four threads each run 50 rounds of reads on three lists made in different ways, one from parsed
// text, one from its bytes and one lazily from text, while every round also calls Reload on the
// parsed list. Any wrong answer increments an atomic counter, which must end at zero.
TEST_F(ItemIdListLinuxTest, SharedListsAnswerFromManyThreads)
{
    const QString file = fDir.CreateFile(QStringLiteral("shared.txt"));
    const IItemIdListPtr text = TKivItemIdList::Parse(file);
    const IItemIdListPtr bytes = TKivItemIdList::Create(*text->WindowsPointer());
    const IItemIdListPtr lazy = TKivItemIdList::Create(file);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (lazy->Path() != file || bytes->Path() != file ||
                    !lazy->Equals(bytes, C::ilcExact) ||
                    bytes->SpecialFolder() != F::SF_FILESYSTEMFOLDER || !lazy->ShellItem() ||
                    !TKivItemIdList::CreateForSpecialFolder(F::SF_DESKTOP)
                         ->Equals(lazy->GetStartItemIdList(0), C::ilcExact))
                    ++wrong;
                text->Reload();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

// The link env-link points at a folder: FileAttributes follows the link and sees a directory,
// while FindFirstAttributes reports the link itself as a reparse point; a missing path gives no
// value.
TEST_F(ItemIdListLinuxTest, PathUtilitiesAskThePlatform)
{
    const QString folder = fDir.CreateFolder(QStringLiteral("env"));
    ASSERT_TRUE(QFile::link(folder, fDir.Join(QStringLiteral("env-link"))));
    const TPlatformPathEnvironment environment;
    EXPECT_FALSE(environment.CurrentDir().isEmpty());
    EXPECT_EQ(environment.HomeDir(), fDir.Join(QStringLiteral("home")));
    EXPECT_EQ(environment.VolumeRootOf(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(environment.LongPathName(folder), folder);
    EXPECT_TRUE(*environment.FileAttributes(fDir.Join(QStringLiteral("env-link"))) &
                FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(*environment.FindFirstAttributes(fDir.Join(QStringLiteral("env-link"))) &
                FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_FALSE(environment.FileAttributes(fDir.Join(QStringLiteral("none"))).has_value());
    const QString thisPc = environment.MyComputerName();
    // The computer's name must match the display name of the drives folder, so
    // GetSpecialFolderRoot can recognise it at the start of a path.
    EXPECT_EQ(thisPc, TKivItemIdList::CreateForSpecialFolder(F::SF_DRIVES)
                          ->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder));

    // InstallEnvironment returns the environment it replaces; restoring it afterwards keeps later
    // tests on the previous one.
    const auto previous =
        TPathUtils::InstallEnvironment(std::make_shared<TPlatformPathEnvironment>());
    EXPECT_EQ(TPathUtils::GetSpecialFolderRoot(thisPc + QStringLiteral("/x")), thisPc);
    TPathUtils::InstallEnvironment(previous);
}

// Bytes from outside are checked before anything reads them.
TEST(ItemIdListUntrustedTest, MalformedBytesGiveInvalidLists)
{
    // Bytes are checked against the in-memory platform; each malformed case must give an invalid
    // list of depth 0 instead of reading out of bounds.
    pf::TScopedPlatform platform(std::make_unique<pf::mem::TMemoryPlatform>());
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},                                // nothing
        {0},                               // half a terminator
        {5, 0, 0x31, 1},                   // the count runs past the end
        {2, 0, 0, 0},                      // an item too short to have a kind
        {1, 0, 0, 0},                      // a count shorter than itself
        {4, 0, 0x31, 1},                   // no terminator
        {4, 0, 0x31, 1, 0xFF, 0xFF, 0, 0}, // a second count past the end
    };
    for (const auto& bytes : bad) {
        const IItemIdListPtr list = TKivItemIdList::CreateFromUntrusted(bytes.data(), bytes.size());
        EXPECT_TRUE(list->IsInvalid()) << bytes.size();
        EXPECT_EQ(list->Depth(), 0);
    }
    const std::vector<std::uint8_t> good = {4, 0, 0x70, 1, 3, 0, 0x70, 0, 0, 0xAA};
    const IItemIdListPtr list = TKivItemIdList::CreateFromUntrusted(good.data(), good.size());
    EXPECT_FALSE(list->IsInvalid());
    EXPECT_EQ(list->Depth(), 2);
}

// Virtual folders, failures and program starts need the in-memory platform.
class ItemIdListMemoryTest : public ::testing::Test
{
protected:
    // fMemory is a raw pointer to the platform that fPlatform owns; it is declared first so it is
    // set before ownership passes, and it stays valid as long as fPlatform lives.
    ItemIdListMemoryTest()
        : fMemory(new pf::mem::TMemoryPlatform())
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
    {
        TSpecialFolders::Reset();
        // fDocs and fVirtual point at nodes owned by the memory tree, so they are valid only while
        // the platform exists.
        fDocs = &fMemory->Root().AddFolder(QStringLiteral("docs"));
        fDocs->AddFile(QStringLiteral("a.txt"));
        fVirtual = &fMemory->Root().AddFolder(QStringLiteral("virtual"));
        // Marking the folder virtual gives it no file-system path, which VirtualItemsHaveNoPath
        // relies on.
        fVirtual->Virtual = true;
    }
    ~ItemIdListMemoryTest() override { TSpecialFolders::Reset(); }

    // Builds a list from the bytes the memory platform produces for the node.
    IItemIdListPtr ListOf(const pf::mem::TMemoryNode& pNode)
    {
        return TKivItemIdList::Create(fMemory->ListOf(pNode));
    }

    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;
    pf::mem::TMemoryNode* fDocs = nullptr;
    pf::mem::TMemoryNode* fVirtual = nullptr;
};

// A virtual item is valid yet has an empty path and an unknown special-folder kind, while a real
// folder is a file-system folder; the verbose debug text reports validity and depth.
TEST_F(ItemIdListMemoryTest, VirtualItemsHaveNoPath)
{
    const IItemIdListPtr list = ListOf(*fVirtual);
    EXPECT_FALSE(list->IsInvalid());
    EXPECT_TRUE(list->Path().isEmpty());
    EXPECT_EQ(list->SpecialFolder(), F::SF_UNKNOWN);
    EXPECT_EQ(ListOf(*fDocs)->SpecialFolder(), F::SF_FILESYSTEMFOLDER);
    EXPECT_TRUE(dynamic_cast<const IHasDebugInfo&>(*list)
                    .GetInfo(TItemIdListInfoLevel::Verbose)
                    .contains(QStringLiteral("Valid, Depth: 1")));
}

// Marking /share as a remote mount makes both the mount and a folder below it slow, while a local
// folder and the invalid list are not slow.
TEST_F(ItemIdListMemoryTest, PlacesOnNetworkMountsAreSlow)
{
    pf::mem::TMemoryNode& share = fMemory->Root().AddFolder(QStringLiteral("share"));
    pf::mem::TMemoryNode& deep = share.AddFolder(QStringLiteral("deep"));
    fMemory->SetRemoteMount(QStringLiteral("/share"));
    EXPECT_TRUE(ListOf(share)->IsSlow());
    EXPECT_TRUE(ListOf(deep)->IsSlow());
    EXPECT_FALSE(ListOf(*fDocs)->IsSlow());
    EXPECT_FALSE(InvalidItemIdList()->IsSlow());
}

// The path is read once while the file exists; after the node is removed the list still answers
// from the cached path.
TEST_F(ItemIdListMemoryTest, PathOfAResolvedListIsCached)
{
    pf::mem::TMemoryNode& file = fDocs->AddFile(QStringLiteral("gone.txt"));
    const IItemIdListPtr list = ListOf(file);
    EXPECT_EQ(list->Path(), QStringLiteral("/docs/gone.txt"));
    fMemory->Remove(file);
    EXPECT_EQ(list->Path(), QStringLiteral("/docs/gone.txt"));
}

// With both Mixed and mixed present, the parse picks the exactly matching name each time. The
// upper-case text matches loosely only when complete scanning is on: it is not rooted, so with
// scanning off Parse searches neither This PC nor the desktop and returns an invalid list.
TEST_F(ItemIdListMemoryTest, SearchByEnumerationPrefersTheExactName)
{
    fDocs->AddFile(QStringLiteral("Mixed"));
    fDocs->AddFile(QStringLiteral("mixed"));
    for (const QString& name : {QStringLiteral("Mixed"), QStringLiteral("mixed")}) {
        const IItemIdListPtr found =
            TKivItemIdList::Parse(QStringLiteral("DOCS/") + name, nullptr, true);
        EXPECT_EQ(found->Path(), QStringLiteral("/docs/") + name);
    }
    const IItemIdListPtr loose = TKivItemIdList::Parse(QStringLiteral("DOCS/MIXED"), nullptr, true);
    EXPECT_FALSE(loose->IsInvalid());
    EXPECT_TRUE(TKivItemIdList::Parse(QStringLiteral("DOCS/MIXED"), nullptr, false)->IsInvalid());
}

// Reload reports true while the item resolves and false once the node is marked as vanished.
TEST_F(ItemIdListMemoryTest, RemovedItemsStopResolvingAndReloadSaysSo)
{
    const IItemIdListPtr list = ListOf(*fDocs->Child(QStringLiteral("a.txt")));
    EXPECT_TRUE(list->Reload());
    fDocs->Child(QStringLiteral("a.txt"))->Vanished = true;
    EXPECT_FALSE(list->Reload());
}

// TERMINAL is split into a program and its arguments. A command prompt for the file starts in its
// containing folder, and once myterm is marked missing the folder's prompt falls back to
// x-terminal-emulator; a virtual folder has no working directory and throws.
TEST_F(ItemIdListMemoryTest, CommandPromptStartsTheUsersTerminalWithoutAShell)
{
    const IItemIdListPtr folder = ListOf(*fDocs);
    const IItemIdListPtr file = ListOf(*fDocs->Child(QStringLiteral("a.txt")));

    fMemory->SetEnvironment(QStringLiteral("TERMINAL"), QStringLiteral("myterm --single"));
    file->InvokeCommand(TShellCommand(TShellAction::saOpenCommandPrompt));
    fMemory->SetMissingPrograms({QStringLiteral("myterm")});
    folder->InvokeCommand(TShellCommand(TShellAction::saOpenCommandPrompt));
    const auto launches = fMemory->Launches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].Program, QStringLiteral("myterm"));
    EXPECT_EQ(launches[0].Arguments, QStringList{QStringLiteral("--single")});
    EXPECT_EQ(launches[0].WorkingDir, folder->Path());
    EXPECT_EQ(launches[1].Program, QStringLiteral("x-terminal-emulator"));
    EXPECT_EQ(launches[1].WorkingDir, folder->Path());

    EXPECT_THROW(ListOf(*fVirtual)->InvokeCommand(TShellCommand(TShellAction::saOpenCommandPrompt)),
                 EWayfoldError);
}

// Open launches xdg-open on the file with its folder as the working directory, and Explore on a
// file passes the containing folder.
TEST_F(ItemIdListMemoryTest, OpenAndExploreStartTheDefaultApplication)
{
    const IItemIdListPtr file = ListOf(*fDocs->Child(QStringLiteral("a.txt")));
    file->InvokeCommand(TShellCommand(TShellAction::saOpen));
    file->InvokeCommand(TShellCommand(TShellAction::saExplore));
    const auto launches = fMemory->Launches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].Program, QStringLiteral("xdg-open"));
    EXPECT_EQ(launches[0].Arguments, QStringList{QStringLiteral("/docs/a.txt")});
    EXPECT_EQ(launches[0].WorkingDir, QStringLiteral("/docs"));
    EXPECT_EQ(launches[1].Arguments, QStringList{QStringLiteral("/docs")});

    // Other verbs run in the item's context menu; deleting for good asks with Shift down.
    file->InvokeCommand(TShellCommand(TShellAction::saProperties));
    TShellCommand remove(TShellAction::saDelete);
    remove.OperationOptions = TOperationOptions{TOperationOption::soSilent};
    file->InvokeCommand(remove);
    const auto calls = fMemory->MenuCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].Verb, QStringLiteral("PROPERTIES"));
    EXPECT_EQ(calls[2].Paths, QStringList{QStringLiteral("/docs/a.txt")});
    EXPECT_EQ(calls[3].Verb, QStringLiteral("DELETE"));
    EXPECT_EQ(calls[3].Mask,
              pf::cmic::UNICODE | pf::cmic::ASYNCOK | pf::cmic::SHIFT_DOWN | pf::cmic::FLAG_NO_UI);
    // A menu without a default entry opens with "OPEN".
    pf::MenuItem plain;
    plain.Caption = QStringLiteral("Plain");
    plain.Verb = QStringLiteral("plain");
    fMemory->SetMenuEntries({plain});
    file->InvokeCommand(TShellCommand(TShellAction::saDefault));
    EXPECT_EQ(fMemory->MenuCalls().back().Verb, QStringLiteral("OPEN"));
    // A failing invoke result and a failure to get the menu both surface as EWayfoldError.
    fMemory->SetInvokeResult(pf::HResultFromWin32(5));
    EXPECT_THROW(file->InvokeCommand(TShellCommand(TShellAction::saProperties)), EWayfoldError);
    fMemory->SetMenuFailure(pf::E_NOINTERFACE);
    EXPECT_THROW(file->InvokeCommand(TShellCommand(TShellAction::saProperties)), EWayfoldError);
}

// Actions with no counterpart on this platform, an unknown verb and rename through a command all
// throw ENotSupportedException, while a command with no verb at all throws EWayfoldError.
TEST_F(ItemIdListMemoryTest, CommandsWithoutCounterpartOrItem)
{
    const IItemIdListPtr folder = ListOf(*fDocs);
    EXPECT_THROW(folder->InvokeCommand(TShellCommand(TShellAction::saBdeUnlock)),
                 ENotSupportedException);
    EXPECT_THROW(folder->InvokeCommand(TShellCommand(QStringLiteral("windows.modernshare"))),
                 ENotSupportedException);
    EXPECT_THROW(folder->InvokeCommand(TShellCommand(TShellAction::saRename)),
                 ENotSupportedException);
    // No verb at all: reported as a failed command, not as misuse of the command record.
    EXPECT_THROW(folder->InvokeCommand(TShellCommand(TShellAction::saUnknown)), EWayfoldError);
    // Opening a path that does not exist fails with EWayfoldError carrying error code 2.
    try {
        TKivItemIdList::Parse(QStringLiteral("/nothing/here"))
            ->InvokeCommand(TShellCommand(TShellAction::saOpen));
        FAIL() << "no exception";
    } catch (const EWayfoldError& error) {
        EXPECT_EQ(error.ErrorCode(), 2);
    }
}

} // namespace
} // namespace kiv
