/*
 * Tests the Linux namespace and the file-system layer beneath it, end to end against real files in
 * a temporary folder. The fixture points HOME and the XDG folders into that folder before it
 * creates the platform, so known folders, the Trash, bookmarks and launchers are read only from
 * files each test makes. Most tests parse a path or class name through the desktop and check the
 * resulting id list's shape, names, attributes and identity. They also bind to folders and
 * enumerate them, and check that sorting, snapshots, errors and refusals behave as the namespace
 * promises. Some tests change the mount table, capabilities or real mounts, and skip where the
 * process lacks the rights.
 */
#include "LinuxNamespace.h"

#include "Handles.h"
#include "LinuxIcons.h"
#include "LinuxItems.h"
#include "LinuxPlatform.h"
#include "MountTable.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/platform/FileNames.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IKnownFolders.h"
#include "core/platform/KnownFolderIds.h"
#include "core/platform/ShellConstants.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/fscrypt.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace kiv::pf::lnx {
namespace {

// Takes away the powers that let root ignore permission bits, for the current thread, so the
// permission tests run the same as root (as CI does) and as a user.
class TWithoutDacOverride
{
public:
    // Reads the thread's capability sets into fSaved first. If capget fails, fActive stays false
    // and nothing is changed or later restored.
    TWithoutDacOverride()
    {
        if (::syscall(SYS_capget, &fHeader, fSaved) != 0)
            return;
        // Capability version 3 splits each set over two 32-bit words. All three capabilities
        // dropped here number below 32, so only the first word's effective set needs changing.
        __user_cap_data_struct reduced[2] = {fSaved[0], fSaved[1]};
        reduced[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        // Restoring is allowed only when capset succeeded, so a process that could not drop the
        // powers never writes its saved sets back.
        fActive = ::syscall(SYS_capset, &fHeader, reduced) == 0;
    }
    // Puts back the sets read in the constructor. Capabilities set through the raw syscall belong
    // to the calling thread, so the guard must end on the thread that made it.
    ~TWithoutDacOverride()
    {
        if (fActive)
            ::syscall(SYS_capset, &fHeader, fSaved);
    }
    // A copy would restore the same saved sets a second time when it is destroyed.
    TWithoutDacOverride(const TWithoutDacOverride&) = delete;
    TWithoutDacOverride& operator=(const TWithoutDacOverride&) = delete;
    // False when the permission bits still do not apply (root without capset rights).
    bool Works() const { return fActive || ::geteuid() != 0; }

private:
    // Pid 0 in the header addresses the calling thread.
    __user_cap_header_struct fHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    // One entry per 32-bit word of the version-3 layout.
    __user_cap_data_struct fSaved[2]{};
    // True only while the reduced set is in force.
    bool fActive = false;
};

// Fixture shared by every test here: a temporary folder, the user's environment redirected into
// it, and a fresh platform made after the redirection.
class LinuxNamespaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every path below is built under this folder, so nothing can run without it.
        ASSERT_TRUE(fDir.IsValid());
        // The fake home sits inside the test folder, so its files vanish with it.
        fHome = fDir.CreateFolder(QStringLiteral("home"));
        // Set before CreateLinuxPlatform, so the platform built below already sees the fake home.
        SetEnv("HOME", fHome);
        SetEnv("XDG_CONFIG_HOME", fHome + QStringLiteral("/.config"));
        SetEnv("XDG_DATA_HOME", fHome + QStringLiteral("/.local/share"));
        SetEnv("XDG_CACHE_HOME", fHome + QStringLiteral("/.cache"));
        // Made last, after the environment is in place.
        fPlatform = CreateLinuxPlatform();
    }

    void SetEnv(const char* pName, const QString& pValue)
    {
        // Goes through EncodeFileName so a name holding bytes that are no UTF-8 reaches the
        // environment as the same bytes it has on disk.
        fEnvironment.Set(pName, QByteArray::fromStdString(EncodeFileName(pValue)));
    }

    INamespace& Ns() { return fPlatform->Namespace(); }

    // The absolute path (raw bytes) of a name in the test folder.
    std::string Raw(std::string_view pRelative) const
    {
        // Only the test folder is encoded. The relative part is appended as raw bytes, which lets
        // the cases build names that no QString could spell directly.
        return EncodeFileName(fDir.Path()) + "/" + std::string(pRelative);
    }

    // O_TRUNC lets a second call rewrite a file in place, which the snapshot test uses to change a
    // size. A failing ASSERT here returns only from this helper, not from the calling test.
    static void MakeFile(const std::string& pPath, std::string_view pContents = {})
    {
        const int fd = ::open(pPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << pPath;
        ASSERT_EQ(::write(fd, pContents.data(), pContents.size()),
                  static_cast<ssize_t>(pContents.size()));
        ::close(fd);
    }

    // mkdir fails on an existing folder and on a missing parent. That is why the tests make each
    // level of a deep path in order and never twice.
    static void MakeFolder(const std::string& pPath)
    {
        ASSERT_EQ(::mkdir(pPath.c_str(), 0755), 0) << pPath;
    }

    // Parses from the desktop, the root of the namespace, so absolute paths, "::" class names,
    // "shell:" names, file URLs and UNC forms all resolve here.
    HResult Parse(const QString& pName, IdListBytes& pList, const BindContext* pBind = nullptr)
    {
        return Ns().Desktop()->ParseDisplayName(nullptr, pBind, pName, pList, nullptr);
    }

    // Returns the list even when parsing failed, after recording the failure, so one bad parse
    // does not stop the checks that follow.
    IdListBytes ParseOk(const QString& pName)
    {
        IdListBytes list;
        EXPECT_EQ(Parse(pName, list), S_OK) << pName.toStdString();
        return list;
    }

    // "<failed>" stands for a GetDisplayName that failed, which lets tables expect a failure as a
    // plain string. If no item could be made, the name comes back empty.
    QString Name(IdSpan pList, std::uint32_t pForm)
    {
        IShellItemPtr item;
        EXPECT_EQ(Ns().CreateShellItem(pList, item), S_OK);
        QString name;
        if (item && Failed(item->GetDisplayName(pForm, name)))
            return QStringLiteral("<failed>");
        return name;
    }

    // CANONICALONLY compares identity rather than a display column. S_OK, code 0, means the two
    // lists name the same item.
    bool SameItem(IdSpan pA, IdSpan pB)
    {
        return Ns().Desktop()->CompareIDs(shcids::CANONICALONLY, pA, pB) == S_OK;
    }

    // The mask is in and out: GetAttributesOf receives the bits asked for and returns which of
    // them hold. The parent folder judges its own last item, as a caller would.
    std::uint32_t Attributes(IdSpan pAbsolute, std::uint32_t pMask)
    {
        IShellFolderPtr parent;
        IdListBytes last;
        EXPECT_EQ(Ns().BindToParent(pAbsolute, parent, last), S_OK);
        std::uint32_t attributes = pMask;
        const IdSpan items[] = {IdSpan(last)};
        EXPECT_EQ(parent->GetAttributesOf(items, attributes), S_OK);
        return attributes;
    }

    // Names of a folder's children with the given flags, sorted.
    std::vector<QString> List(const QString& pFolder, std::uint32_t pFlags)
    {
        // Parses the folder name first and then binds to the resulting list.
        IShellFolderPtr folder;
        EXPECT_EQ(Ns().BindToFolder(IdSpan(ParseOk(pFolder)), folder), S_OK);
        std::vector<QString> names;
        if (!folder)
            return names;
        IEnumIDListPtr items;
        EXPECT_EQ(folder->EnumObjects(nullptr, pFlags, items), S_OK);
        IdListBytes item;
        while (items && items->Next(item) == S_OK) {
            QString name;
            // INFOLDER with FORPARSING gives the entry's own name inside the folder, not a display
            // form.
            folder->GetDisplayNameOf(IdSpan(item), shgdn::INFOLDER | shgdn::FORPARSING, name);
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TestDir fDir;
    QString fHome;
    std::unique_ptr<IPlatform> fPlatform;
    kiv::test::TScopedEnvironment fEnvironment;
};

// ---------------------------------------------------------------------------------------------

struct TNameCase
{
    // Used as the test-name suffix by the instantiation's name generator.
    const char* Label;
    // Raw bytes of the entry name relative to the test folder, not necessarily UTF-8.
    std::string Name;
    // Whether the case makes a folder or a file.
    bool Folder;
};

class LinuxRoundTripTest
    : public LinuxNamespaceTest
    , public ::testing::WithParamInterface<TNameCase>
{
};

// Round trip path → list → name → list for each name case. It also checks the canonical shape, the
// display form and that the parent folder parses the relative name to the same item.
TEST_P(LinuxRoundTripTest, PathListParsingNameListNameTheSameItem)
{
    const auto& param = GetParam();
    // Raw bytes for the system calls; the decoded QString is what the namespace is given.
    const std::string raw = Raw(param.Name);
    if (param.Folder)
        MakeFolder(raw);
    else
        MakeFile(raw, "content");
    // DecodeFileName must be reversible, which the EncodeFileName comparison below relies on.
    const QString path = DecodeFileName(raw);

    const IdListBytes list = ParseOk(path);
    // At least three items: This PC, the mount, and one item per component below it.
    ASSERT_GT(IdSpan(list).Depth(), 2u);
    // Canonical form: [This PC][mount][components...]
    TItem first;
    // The first item is a class item whose id must be This PC, whatever the path.
    ASSERT_TRUE(DecodeItem(IdSpan(list).First(), first));
    EXPECT_EQ(first.ClassId, clsid::ThisPC);
    // Second place is always the deepest visible mount, here the one holding the test folder.
    EXPECT_EQ(idl::ItemKind(IdSpan(list).Item(1)), kind::Mount);
    // The last item's kind follows what was made on disk.
    EXPECT_EQ(idl::ItemKind(IdSpan(list).Last()), param.Folder ? kind::FsFolder : kind::FsFile);

    // The desktop-absolute parsing name of a file-system item is its path again.
    const QString parsing = Name(IdSpan(list), sigdn::DESKTOPABSOLUTEPARSING);
    EXPECT_EQ(parsing, path);
    // Byte-exact, including names that are no UTF-8.
    EXPECT_EQ(EncodeFileName(parsing), raw);
    // The same item; the bytes may differ where a folder on the way changed meanwhile (its
    // snapshot is part of the list), so identity is what counts.
    const IdListBytes again = ParseOk(parsing);
    EXPECT_EQ(IdSpan(again).Depth(), IdSpan(list).Depth());
    // Same name, so the last item has the same length even if its snapshot bytes changed.
    EXPECT_EQ(IdSpan(again).Last().size(), IdSpan(list).Last().size());
    EXPECT_TRUE(SameItem(IdSpan(list), IdSpan(again)));
    EXPECT_EQ(Name(IdSpan(list), sigdn::FILESYSPATH), path);
    // The relative parsing name is the entry's decoded name with its exact bytes.
    EXPECT_EQ(Name(IdSpan(list), sigdn::PARENTRELATIVEPARSING), DecodeFileName(param.Name));

    // Users see U+FFFD where the bytes are not text; the parsing name keeps them.
    const QString shown = Name(IdSpan(list), sigdn::NORMALDISPLAY);
    // Only the display form replaces undecodable bytes; the parsing forms above keep them.
    EXPECT_EQ(shown, FileNameForDisplay(DecodeFileName(param.Name)));
    EXPECT_FALSE(HasEscapedBytes(shown));

    // The relative name parses in the parent folder to the same item.
    IShellFolderPtr parent;
    IdListBytes last;
    // BindToParent hands back both the parent folder and the last item, relative to that parent.
    ASSERT_EQ(Ns().BindToParent(IdSpan(list), parent, last), S_OK);
    IdListBytes relative;
    // The relative name parsed inside the parent, not from the desktop.
    ASSERT_EQ(
        parent->ParseDisplayName(nullptr, nullptr, DecodeFileName(param.Name), relative, nullptr),
        S_OK);
    // Compared by the parent folder, since both lists are relative to it.
    EXPECT_EQ(parent->CompareIDs(shcids::CANONICALONLY, IdSpan(relative), IdSpan(last)), S_OK);

    // Names that are no UTF-8 are beyond QTemporaryDir's clean-up: remove the entry here.
    if (param.Folder)
        ::rmdir(raw.c_str());
    else
        ::unlink(raw.c_str());
}

// The cases cover a plain file, a folder with a blank, bytes that are no UTF-8 (for a file and a
// folder), a backslash, a newline, a leading dash, multi-byte UTF-8, a trailing blank and a
// literal percent sequence. Each must survive the round trip unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, LinuxRoundTripTest,
    ::testing::Values(TNameCase{"Plain", "plain.txt", false}, TNameCase{"Folder", "a folder", true},
                      TNameCase{"Latin1Bytes", "caf\xE9.txt", false},
                      TNameCase{"InvalidFolder", "bad\xFF\xFE", true},
                      TNameCase{"Backslash", "back\\slash", false},
                      TNameCase{"Newline", "new\nline", false},
                      TNameCase{"LeadingDash", "-rf", false},
                      TNameCase{"Unicode", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", false},
                      TNameCase{"TrailingBlank", "blank ", false},
                      TNameCase{"Percent", "100%25", false}),
    [](const auto& pInfo) { return std::string(pInfo.param.Label); });

// The root is the mount item alone, [This PC][root mount], and its names keep the single slash
// rather than coming out empty.
TEST_F(LinuxNamespaceTest, SystemRootIsOneItemAndKeepsItsSlash)
{
    const IdListBytes root = ParseOk(QStringLiteral("/"));
    EXPECT_EQ(IdSpan(root).Depth(), 2u);
    EXPECT_EQ(Name(IdSpan(root), sigdn::DESKTOPABSOLUTEPARSING), QStringLiteral("/"));
    EXPECT_EQ(Name(IdSpan(root), sigdn::FILESYSPATH), QStringLiteral("/"));
    // The root mount shows as "File System", not as its path.
    EXPECT_EQ(Name(IdSpan(root), sigdn::NORMALDISPLAY), QStringLiteral("File System"));
    EXPECT_EQ(Ns().SystemRoot(), QStringLiteral("/"));
    // Redundant slashes, "." and ".." name the same place.
    MakeFolder(Raw("x"));
    // The reference list for the folder x, which the other spellings must match.
    const IdListBytes x = ParseOk(DecodeFileName(Raw("x")));
    // "x/../x/./" resolves to x itself: same identity and same depth, so ".." removes a component
    // rather than adding an item.
    EXPECT_TRUE(SameItem(IdSpan(ParseOk(DecodeFileName(Raw("x/../x/./")))), IdSpan(x)));
    EXPECT_EQ(IdSpan(ParseOk(DecodeFileName(Raw("x/../x/./")))).Depth(), IdSpan(x).Depth());
    EXPECT_TRUE(
        SameItem(IdSpan(ParseOk(QStringLiteral("file://") + DecodeFileName(Raw("x")))), IdSpan(x)));
}

// Reaching one file through Home and through its path gives different bytes but the same identity,
// and FindChild works across both forms.
TEST_F(LinuxNamespaceTest, AliasesHaveTheCanonicalIdentity)
{
    MakeFolder(Raw("home/sub"));
    MakeFile(Raw("home/sub/file.txt"));
    // The canonical list: [This PC][mount][one item per component of the path].
    const IdListBytes canonical = ParseOk(DecodeFileName(Raw("home/sub/file.txt")));

    // Through Home: [Home][sub][file.txt].
    const IdListBytes viaHome =
        ParseOk(QStringLiteral("::") + clsid::Home.ToString() + QStringLiteral("\\sub/file.txt"));
    // Depth 3 is Home, sub and file.txt; the path above Home is not repeated in the alias.
    ASSERT_EQ(IdSpan(viaHome).Depth(), 3u);
    EXPECT_NE(viaHome, canonical);
    EXPECT_TRUE(SameItem(IdSpan(viaHome), IdSpan(canonical)));
    // Both forms reach the same file-system path.
    EXPECT_EQ(Name(IdSpan(viaHome), sigdn::FILESYSPATH), DecodeFileName(Raw("home/sub/file.txt")));

    // A list made without the disk has another snapshot: same item still.
    IdListBytes simple;
    // Made without touching the disk, so its items carry another snapshot and are flagged as not
    // verified.
    ASSERT_EQ(Ns().SimpleIdListFromPath(DecodeFileName(Raw("home/sub/file.txt")), simple), S_OK);
    EXPECT_NE(simple, canonical);
    EXPECT_TRUE(SameItem(IdSpan(simple), IdSpan(canonical)));

    // Ancestry by identity across the forms, with the rest below the parent.
    const IdListBytes home = ParseOk(QStringLiteral("::") + clsid::Home.ToString());
    IdListBytes rest;
    // Home is an ancestor of the canonical list although their first items differ. The rest is
    // what lies below Home: sub and file.txt, so depth 2.
    EXPECT_TRUE(Ns().FindChild(IdSpan(home), IdSpan(canonical), &rest));
    EXPECT_EQ(IdSpan(rest).Depth(), 2u);
    // And the other way round: the canonical home folder contains an item reached through Home.
    EXPECT_TRUE(Ns().FindChild(IdSpan(ParseOk(DecodeFileName(Raw("home")))), IdSpan(viaHome)));
    EXPECT_FALSE(
        Ns().FindChild(IdSpan(ParseOk(DecodeFileName(Raw("home/sub/file.txt")))), IdSpan(home)));

    // Different items never compare equal, even with equal names in a sort.
    MakeFile(Raw("home/sub/File.txt"));
    const IdListBytes other = ParseOk(DecodeFileName(Raw("home/sub/File.txt")));
    EXPECT_FALSE(SameItem(IdSpan(other), IdSpan(canonical)));
    // Even in column 0, where a sort that ignores case could call the names equal, two entries
    // must not compare as equal.
    EXPECT_NE(Ns().Desktop()->CompareIDs(0, IdSpan(other), IdSpan(canonical)), S_OK);
}

// Every display form is checked for a file, for the This PC class item and for the desktop itself,
// which is the empty list.
TEST_F(LinuxNamespaceTest, DisplayNamesPerForm)
{
    MakeFile(Raw("report.txt"));
    const QString path = DecodeFileName(Raw("report.txt"));
    const IdListBytes file = ParseOk(path);
    const IdListBytes thisPc = ThisPcList();
    // Class items' parsing names are "::" followed by the braced class id.
    const QString thisPcParsing = QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
    struct TForm
    {
        std::uint32_t Form;
        QString File;
        QString ThisPc;
        QString Desktop;
    };
    // The desktop's file-system path is HOME/Desktop under the fake home.
    const QString desktopDir = fHome + QStringLiteral("/Desktop");
    const TForm forms[] = {
        {sigdn::NORMALDISPLAY, "report.txt", "This PC", "Desktop"},
        {sigdn::PARENTRELATIVE, "report.txt", "This PC", "Desktop"},
        {sigdn::PARENTRELATIVEPARSING, "report.txt", thisPcParsing, desktopDir},
        {sigdn::PARENTRELATIVEFORADDRESSBAR, "report.txt", thisPcParsing, "Desktop"},
        {sigdn::DESKTOPABSOLUTEPARSING, path, thisPcParsing, desktopDir},
        {sigdn::DESKTOPABSOLUTEEDITING, path, "This PC", "Desktop"},
        {sigdn::FILESYSPATH, path, "<failed>", desktopDir},
    };
    for (const TForm& form : forms) {
        SCOPED_TRACE(form.Form);
        EXPECT_EQ(Name(IdSpan(file), form.Form), form.File);
        EXPECT_EQ(Name(IdSpan(thisPc), form.Form), form.ThisPc);
        // An empty span is the desktop.
        EXPECT_EQ(Name(IdSpan(), form.Form), form.Desktop);
    }
    // The class item's parsing name parses back to it.
    EXPECT_EQ(ParseOk(thisPcParsing), thisPc);
    // The same name with a "shell:" prefix parses to the same list.
    EXPECT_EQ(ParseOk(QStringLiteral("shell:") + thisPcParsing), thisPc);
}

// Which entries are listed under each flag set: dot names and the names in a .hidden file count as
// hidden, links are classed by their targets, and the attribute bit agrees with the find data.
TEST_F(LinuxNamespaceTest, EnumerationFlagsAndHiddenEntries)
{
    MakeFolder(Raw("list"));
    MakeFile(Raw("list/a.txt"));
    MakeFile(Raw("list/.dotfile"));
    MakeFile(Raw("list/secret.txt"));
    // A .hidden file names entries to hide: secret.txt exists, not-there does not and must not
    // appear.
    MakeFile(Raw("list/.hidden"), "secret.txt\nnot-there\n");
    MakeFolder(Raw("list/sub"));
    MakeFolder(Raw("list/.dotdir"));
    // A link to a folder is listed among the folders.
    ASSERT_EQ(::symlink("sub", Raw("list/link-to-sub").c_str()), 0);
    // A dangling link has no folder target, so it counts as a non-folder and is still listed.
    ASSERT_EQ(::symlink("nowhere", Raw("list/dangling").c_str()), 0);
    const QString folder = DecodeFileName(Raw("list"));
    using V = std::vector<QString>;
    // Without INCLUDEHIDDEN, .dotdir is left out.
    EXPECT_EQ(List(folder, shcontf::FOLDERS), (V{"link-to-sub", "sub"}));
    // .dotfile, .hidden and secret.txt are hidden, which leaves a.txt and the dangling link.
    EXPECT_EQ(List(folder, shcontf::NONFOLDERS), (V{"a.txt", "dangling"}));
    // All eight entries once hidden ones are included.
    EXPECT_EQ(List(folder, shcontf::FOLDERS | shcontf::NONFOLDERS | shcontf::INCLUDEHIDDEN),
              (V{".dotdir", ".dotfile", ".hidden", "a.txt", "dangling", "link-to-sub", "secret.txt",
                 "sub"}));
    // The super-hidden and navigation flags neither add nor drop entries here: still eight.
    EXPECT_EQ(List(folder, shcontf::FOLDERS | shcontf::NONFOLDERS | shcontf::INCLUDESUPERHIDDEN |
                               shcontf::NAVIGATION_ENUM)
                  .size(),
              8u);

    // Items listed carry their attributes: hidden ones are flagged as such.
    IShellFolderPtr shellFolder;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(ParseOk(folder)), shellFolder), S_OK);
    IEnumIDListPtr items;
    // The same flag value is used for every full listing in these tests.
    ASSERT_EQ(shellFolder->EnumObjects(nullptr, 0x100E0, items), S_OK);
    IdListBytes item;
    int hidden = 0;
    while (items->Next(item) == S_OK) {
        // Asks for the HIDDEN bit alone, so any non-zero result means hidden.
        std::uint32_t attributes = sfgao::HIDDEN;
        const IdSpan one[] = {IdSpan(item)};
        ASSERT_EQ(shellFolder->GetAttributesOf(one, attributes), S_OK);
        FindData data;
        ASSERT_EQ(shellFolder->GetFindData(IdSpan(item), data), S_OK);
        // The shell attribute and the find data's file attribute must agree for each entry.
        EXPECT_EQ(attributes != 0, (data.Attributes & fileattr::HIDDEN) != 0);
        hidden += attributes != 0;
    }
    // Of the eight entries, .dotdir, .dotfile, .hidden and secret.txt are hidden: four.
    EXPECT_EQ(hidden, 4);
    // Reset starts the listing again from the first entry.
    EXPECT_EQ(items->Reset(), S_OK);
    EXPECT_EQ(items->Next(item), S_OK);
}

// Attribute bits for folders, files, read-only files and links; the size and type columns; reading
// content through a stream; and how a snapshot holds until Update.
TEST_F(LinuxNamespaceTest, AttributesOfFilesAndFolders)
{
    using namespace sfgao;
    MakeFolder(Raw("top"));
    MakeFolder(Raw("top/with"));
    MakeFolder(Raw("top/with/inner"));
    MakeFolder(Raw("top/without"));
    MakeFile(Raw("top/without/file"));
    MakeFile(Raw("top/data.bin"), "12345");
    MakeFile(Raw("top/locked.txt"));
    // Mode 0444 leaves no write bit, which must show as READONLY.
    ASSERT_EQ(::chmod(Raw("top/locked.txt").c_str(), 0444), 0);
    // A link to data.bin, to check LINK on an entry that is not a folder.
    ASSERT_EQ(::symlink("data.bin", Raw("top/link").c_str()), 0);

    // Every bit asked, so the masks below pick out what matters.
    const std::uint32_t all = 0xFFFFFFFFu;
    const std::uint32_t with = Attributes(IdSpan(ParseOk(DecodeFileName(Raw("top/with")))), all);
    // with holds the folder inner, so HASSUBFOLDER is set; a folder is never a STREAM.
    EXPECT_EQ(with & (FOLDER | FILESYSTEM | STORAGE | HASSUBFOLDER | CANRENAME | STREAM),
              FOLDER | FILESYSTEM | STORAGE | HASSUBFOLDER | CANRENAME);
    // without holds only a file, so it has no sub-folder.
    EXPECT_EQ(Attributes(IdSpan(ParseOk(DecodeFileName(Raw("top/without")))), all) & HASSUBFOLDER,
              0u);
    const std::uint32_t file =
        Attributes(IdSpan(ParseOk(DecodeFileName(Raw("top/data.bin")))), all);
    // A plain 0644 file: no FOLDER, READONLY or LINK bit.
    EXPECT_EQ(file & (FOLDER | FILESYSTEM | STREAM | READONLY | LINK), FILESYSTEM | STREAM);
    EXPECT_NE(Attributes(IdSpan(ParseOk(DecodeFileName(Raw("top/locked.txt")))), all) & READONLY,
              0u);
    EXPECT_NE(Attributes(IdSpan(ParseOk(DecodeFileName(Raw("top/link")))), all) & LINK, 0u);
    // Only the asked bits come back.
    EXPECT_EQ(Attributes(IdSpan(ParseOk(DecodeFileName(Raw("top/with")))), FOLDER | STREAM),
              FOLDER);

    // Columns read the snapshot: size in kilobytes, rounded up.
    IShellFolderPtr top;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(ParseOk(DecodeFileName(Raw("top")))), top), S_OK);
    IdListBytes dataItem;
    ASSERT_EQ(
        top->ParseDisplayName(nullptr, nullptr, QStringLiteral("data.bin"), dataItem, nullptr),
        S_OK);
    ShellDetails details;
    const IdSpan dataSpan(dataItem);
    // Column 3 is the size: 5 bytes rounds up to "1 KB".
    ASSERT_EQ(top->AsFolder2()->GetDetailsOf(&dataSpan, 3, details), S_OK);
    EXPECT_EQ(details.Text, QStringLiteral("1 KB"));
    EXPECT_EQ(details.Format, 1);
    // The type as the icon service names it, so the Type column and the type names agree.
    ASSERT_EQ(top->AsFolder2()->GetDetailsOf(&dataSpan, 2, details), S_OK);
    QString typeName;
    // The expected text comes from the icon service itself, so the test does not depend on the
    // system's type names.
    ASSERT_TRUE(TLinuxIcons().TypeNameOf(QStringLiteral("data.bin"), typeName));
    EXPECT_EQ(details.Text, typeName);

    // Content: read, seek back to the start (as content sniffing does), read again.
    IStreamPtr stream;
    // A file binds to a stream; a folder does not (below).
    ASSERT_EQ(top->BindToStream(dataSpan, stream), S_OK);
    char buffer[16] = {};
    std::size_t read = 0;
    // Reads only the first 4 of the 5 bytes.
    ASSERT_EQ(stream->Read(buffer, 4, read), S_OK);
    EXPECT_EQ(std::string(buffer, read), "1234");
    // 99 is a sentinel that Seek must overwrite with the new position.
    std::uint64_t position = 99;
    ASSERT_EQ(stream->Seek(0, SeekOrigin::Begin, &position), S_OK);
    EXPECT_EQ(position, 0u);
    // After seeking back, one large read returns all 5 bytes.
    ASSERT_EQ(stream->Read(buffer, sizeof buffer, read), S_OK);
    EXPECT_EQ(std::string(buffer, read), "12345");
    // At the end a read still succeeds, with 0 bytes.
    ASSERT_EQ(stream->Read(buffer, sizeof buffer, read), S_OK);
    EXPECT_EQ(read, 0u);
    std::uint64_t length = 0;
    bool known = false;
    // The size is known for a regular file.
    ASSERT_EQ(stream->Size(length, known), S_OK);
    EXPECT_TRUE(known);
    EXPECT_EQ(length, 5u);
    IdListBytes withItem;
    ASSERT_EQ(top->ParseDisplayName(nullptr, nullptr, QStringLiteral("with"), withItem, nullptr),
              S_OK);
    // A folder has no content stream.
    EXPECT_EQ(top->BindToStream(IdSpan(withItem), stream), E_NOINTERFACE);
    // A missing file gives the same code as a missing entry does in parsing.
    EXPECT_EQ(fPlatform->FileSystem().OpenRead(DecodeFileName(Raw("top/none")), stream),
              HResultFromWin32(2));

    // The snapshot answers size and write time without the disk; Update re-reads it.
    const IdListBytes dataList = ParseOk(DecodeFileName(Raw("top/data.bin")));
    IShellItemPtr item;
    ASSERT_EQ(Ns().CreateShellItem(IdSpan(dataList), item), S_OK);
    PropVariant size;
    ASSERT_EQ(item->GetProperty(pkey::Size, size), S_OK);
    EXPECT_EQ(std::get<std::uint64_t>(size), 5u);
    // Rewrites the file with 10 bytes; the item still reports the 5 of its snapshot.
    MakeFile(Raw("top/data.bin"), "1234567890");
    ASSERT_EQ(item->GetProperty(pkey::Size, size), S_OK);
    EXPECT_EQ(std::get<std::uint64_t>(size), 5u);
    // Update re-reads the disk, so the new size shows.
    ASSERT_EQ(item->Update(), S_OK);
    ASSERT_EQ(item->GetProperty(pkey::Size, size), S_OK);
    EXPECT_EQ(std::get<std::uint64_t>(size), 10u);
    ASSERT_EQ(::unlink(Raw("top/data.bin").c_str()), 0);
    // With the file gone, Update fails with the code for a missing file.
    EXPECT_EQ(item->Update(), HResultFromWin32(2));
}

// The has-sub-folders probe reads a bounded number of entries; a folder it could not read to the
// end may hold a sub-folder further on, so it keeps its expand button.
TEST_F(LinuxNamespaceTest, HasSubFolderProbeAnswersYesWhenItStopsEarly)
{
    // Name is also the folder's name on disk, so each case gets its own folder.
    struct TCase
    {
        const char* Name;
        int Files;
        bool SubFolder;
        bool Expected;
    };
    // Directory order is not creation order, so "then a sub-folder" only means the folder holds
    // one among 5000 files. The last case has none but has more entries than the probe reads, so
    // the expected answer is still yes.
    const TCase cases[] = {
        {"ten files", 10, false, false},
        {"one sub-folder", 0, true, true},
        {"many files then a sub-folder", 5000, true, true},
        {"more files than the probe reads", 5000, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string folder = Raw(c.Name);
        MakeFolder(folder);
        for (int i = 0; i < c.Files; ++i)
            MakeFile(folder + "/file" + std::to_string(i));
        if (c.SubFolder)
            MakeFolder(folder + "/sub");
        const std::uint32_t attributes =
            Attributes(IdSpan(ParseOk(DecodeFileName(folder))), sfgao::HASSUBFOLDER);
        EXPECT_EQ((attributes & sfgao::HASSUBFOLDER) != 0, c.Expected);
    }
}

// Makes the entry pName in the empty folder pFolder with a mark the file system keeps; false
// (errno set) where the file system cannot.
using TMarkEntry = bool (*)(const std::string& pFolder, const std::string& pName);

// The inode's compression flag: btrfs compresses, ext4 keeps and reports the flag.
bool MakeCompressed(const std::string& pFolder, const std::string& pName)
{
    // O_CREAT makes the entry if needed, and read-only access is enough for the flag ioctls.
    const TFd fd(::open((pFolder + "/" + pName).c_str(), O_CREAT | O_RDONLY | O_CLOEXEC, 0644));
    int flags = 0;
    if (!fd.IsValid() || ::ioctl(fd.Get(), FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    // Adds the flag to the ones already set, so the other inode flags are kept.
    flags |= FS_COMPR_FL;
    // The ioctl's result is the answer; on failure errno is left for the caller's skip message.
    return ::ioctl(fd.Get(), FS_IOC_SETFLAGS, &flags) == 0;
}

// An fscrypt policy on the folder under a made-up key, then the entry inside. The key stays with
// the file system until it is unmounted; it is the same key each run, so adding it again is no
// change.
bool MakeEncrypted(const std::string& pFolder, const std::string& pName)
{
    // The policy and the key are both applied through a handle to the folder.
    const TFd dir(::open(pFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    constexpr std::size_t kKeySize = 64;
    // The argument structure is followed directly by the raw key, in one aligned buffer.
    alignas(fscrypt_add_key_arg) std::uint8_t buffer[sizeof(fscrypt_add_key_arg) + kKeySize] = {};
    auto* key = reinterpret_cast<fscrypt_add_key_arg*>(buffer);
    // With the identifier type, the kernel computes the key's identifier and writes it back into
    // key_spec.
    key->key_spec.type = FSCRYPT_KEY_SPEC_TYPE_IDENTIFIER;
    key->raw_size = kKeySize;
    std::fill_n(buffer + sizeof(fscrypt_add_key_arg), kKeySize, std::uint8_t{0x5A});
    // Adding the key fails where the file system has no encryption support, which the caller turns
    // into a skip.
    if (!dir.IsValid() || ::ioctl(dir.Get(), FS_IOC_ADD_ENCRYPTION_KEY, key) != 0)
        return false;
    fscrypt_policy_v2 policy{};
    policy.version = FSCRYPT_POLICY_V2;
    policy.contents_encryption_mode = FSCRYPT_MODE_AES_256_XTS;
    policy.filenames_encryption_mode = FSCRYPT_MODE_AES_256_CTS;
    policy.flags = FSCRYPT_POLICY_FLAGS_PAD_32;
    // The policy names the key by the identifier the kernel has just returned.
    std::memcpy(policy.master_key_identifier, key->key_spec.u.identifier,
                FSCRYPT_KEY_IDENTIFIER_SIZE);
    // A policy can be set only on an empty folder, which is why the mark is made in a fresh one.
    if (::ioctl(dir.Get(), FS_IOC_SET_ENCRYPTION_POLICY, &policy) != 0)
        return false;
    // An entry made inside the folder falls under its policy.
    return TFd(::openat(dir.Get(), pName.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)).IsValid();
}

// One file-system mark and where it must show up.
struct TStorageCase
{
    const char* Label;
    // Makes the marked entry; it may fail where the file system cannot keep the mark.
    TMarkEntry Mark;
    // The statx attribute the file system reports for the mark.
    std::uint64_t StatxBit;
    // The file attribute the find data and GetFileAttributes must carry.
    std::uint32_t FileBit;
    // The shell attribute GetAttributesOf must return.
    std::uint32_t ShellBit;
};

class LinuxStorageAttributeTest
    : public LinuxNamespaceTest
    , public ::testing::WithParamInterface<TStorageCase>
{
};

// The file system's mark travels in the item, listed or parsed, to GetAttributesOf and the find
// data, and the file-system primitives report it; a plain file beside it has none.
TEST_P(LinuxStorageAttributeTest, TheFileSystemsMarkReachesEveryAccessor)
{
    const TStorageCase& param = GetParam();
    MakeFolder(Raw("box"));
    // Uses the errno that the failed mark call left behind.
    if (!param.Mark(Raw("box"), "entry"))
        GTEST_SKIP() << "the test folder's file system cannot make a file " << param.Label << " ("
                     << std::strerror(errno)
                     << "); a TMPDIR on ext4 or btrfs runs this (ext4 made with -O encrypt for "
                        "encryption)";
    struct statx st
    {
    };
    // Attribute bits come back whatever the mask asks. AT_SYMLINK_NOFOLLOW looks at the entry
    // itself.
    ASSERT_EQ(::statx(AT_FDCWD, Raw("box/entry").c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st), 0);
    // The bit must be one the file system supports (mask) and also set on the entry.
    if ((st.stx_attributes_mask & st.stx_attributes & param.StatxBit) == 0)
        GTEST_SKIP() << "the file system took the " << param.Label
                     << " mark but statx does not report it";

    // Both bits are asked, so the exact comparisons below also prove the other mark is absent.
    const std::uint32_t shellBits = sfgao::COMPRESSED | sfgao::ENCRYPTED;
    const std::uint32_t fileBits = fileattr::COMPRESSED | fileattr::ENCRYPTED;
    IShellFolderPtr box;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(ParseOk(DecodeFileName(Raw("box")))), box), S_OK);
    IEnumIDListPtr items;
    ASSERT_EQ(box->EnumObjects(nullptr, shcontf::NONFOLDERS, items), S_OK);
    IdListBytes listed;
    // The only non-folder in box is the marked entry.
    ASSERT_EQ(items->Next(listed), S_OK);
    std::uint32_t attributes = shellBits;
    const IdSpan span[] = {IdSpan(listed)};
    ASSERT_EQ(box->GetAttributesOf(span, attributes), S_OK);
    EXPECT_EQ(attributes, param.ShellBit);
    FindData data;
    ASSERT_EQ(box->GetFindData(IdSpan(listed), data), S_OK);
    EXPECT_EQ(data.Attributes & fileBits, param.FileBit);
    const QString path = DecodeFileName(Raw("box/entry"));
    // A list made by parsing the path carries the same bit as the listed item.
    EXPECT_EQ(Attributes(IdSpan(ParseOk(path)), shellBits), param.ShellBit);
    EXPECT_EQ(fPlatform->FileSystem().GetFileAttributes(path) & fileBits, param.FileBit);

    MakeFile(Raw("plain"));
    const QString plain = DecodeFileName(Raw("plain"));
    // A plain file beside it has neither bit.
    EXPECT_EQ(Attributes(IdSpan(ParseOk(plain)), shellBits), 0u);
    EXPECT_EQ(fPlatform->FileSystem().GetFileAttributes(plain) & fileBits, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, LinuxStorageAttributeTest,
    ::testing::Values(TStorageCase{"compressed", MakeCompressed, STATX_ATTR_COMPRESSED,
                                   fileattr::COMPRESSED, sfgao::COMPRESSED},
                      TStorageCase{"encrypted", MakeEncrypted, STATX_ATTR_ENCRYPTED,
                                   fileattr::ENCRYPTED, sfgao::ENCRYPTED}),
    [](const auto& pInfo) { return std::string(pInfo.param.Label); });

// Error codes for missing, misplaced and forbidden paths, during parsing and later during
// enumeration.
TEST_F(LinuxNamespaceTest, ErrorCodesOfMissingAndForbiddenPaths)
{
    MakeFolder(Raw("present"));
    MakeFile(Raw("present/file"));
    IdListBytes list;
    // Only the last entry missing.
    EXPECT_EQ(Parse(DecodeFileName(Raw("present/missing")), list), HResultFromWin32(2));
    // A folder on the way missing, which gives another code than a missing last entry.
    EXPECT_EQ(Parse(DecodeFileName(Raw("absent/missing")), list), HResultFromWin32(3));
    // A file used as a folder gets the same code as a missing folder.
    EXPECT_EQ(Parse(DecodeFileName(Raw("present/file/below")), list), HResultFromWin32(3));
    // A drive-letter path names nothing on Linux.
    EXPECT_EQ(Parse(QStringLiteral("C:\\Windows"), list), HResultFromWin32(3));
    // An empty name is an invalid argument, not a missing path.
    EXPECT_EQ(Parse(QString(), list), E_INVALIDARG);

    // A folder removed after it was parsed: enumerating it reports a missing path.
    MakeFolder(Raw("gone"));
    IShellFolderPtr gone;
    // Binding succeeds while the folder exists; the failure shows only when it is enumerated after
    // rmdir.
    ASSERT_EQ(Ns().BindToFolder(IdSpan(ParseOk(DecodeFileName(Raw("gone")))), gone), S_OK);
    ASSERT_EQ(::rmdir(Raw("gone").c_str()), 0);
    IEnumIDListPtr items;
    EXPECT_EQ(gone->EnumObjects(nullptr, 0x100E0, items), HResultFromWin32(3));

    MakeFolder(Raw("closed"));
    MakeFile(Raw("closed/inside"));
    IShellFolderPtr closed;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(ParseOk(DecodeFileName(Raw("closed")))), closed), S_OK);
    // Mode 0 denies listing and searching the folder to anyone bound by permission bits.
    ASSERT_EQ(::chmod(Raw("closed").c_str(), 0), 0);
    {
        // Drops the root powers for this thread only, and they come back when the scope ends.
        TWithoutDacOverride guard;
        if (!guard.Works()) {
            ::chmod(Raw("closed").c_str(), 0755);
            GTEST_SKIP() << "permission bits do not apply to this process";
        }
        // Enumeration and parsing through the closed folder both report the same denial.
        EXPECT_EQ(closed->EnumObjects(nullptr, 0x100E0, items), HResultFromWin32(5));
        EXPECT_EQ(Parse(DecodeFileName(Raw("closed/inside")), list), HResultFromWin32(5));
    }
    ::chmod(Raw("closed").c_str(), 0755);
}

// Column 0 order, checked by sorting with CompareIDs; then identity and size comparisons; then
// items that outlive the platform.
TEST_F(LinuxNamespaceTest, NameOrderPutsFoldersFirstAndNumbersByValue)
{
    MakeFolder(Raw("sort"));
    for (const char* name : {"file10", "File2", "file1", "b.txt"})
        MakeFile(Raw(std::string("sort/") + name));
    MakeFolder(Raw("sort/zeta"));
    IShellFolderPtr folder;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(ParseOk(DecodeFileName(Raw("sort")))), folder), S_OK);
    std::vector<IdListBytes> items;
    IEnumIDListPtr list;
    ASSERT_EQ(folder->EnumObjects(nullptr, 0x100E0, list), S_OK);
    IdListBytes item;
    while (list->Next(item) == S_OK)
        items.push_back(item);
    // The low 16 bits of CompareIDs' result, read as signed, give the order: negative, zero or
    // positive.
    std::sort(items.begin(), items.end(), [&](const IdListBytes& pA, const IdListBytes& pB) {
        return static_cast<std::int16_t>(
                   HResultCode(folder->CompareIDs(0, IdSpan(pA), IdSpan(pB)))) < 0;
    });
    std::vector<QString> names;
    for (const IdListBytes& sorted : items) {
        QString name;
        folder->GetDisplayNameOf(IdSpan(sorted), shgdn::INFOLDER, name);
        names.push_back(name);
    }
    // The folder comes first. Case is ignored and digit runs compare by value, so file1 < File2 <
    // file10, where a byte order would put file10 before file2.
    EXPECT_EQ(names, (std::vector<QString>{"zeta", "b.txt", "file1", "File2", "file10"}));
    // By size (column 3) and identity: equal only for the same entry.
    EXPECT_EQ(folder->CompareIDs(shcids::CANONICALONLY, IdSpan(items[1]), IdSpan(items[1])), S_OK);
    // b.txt and file1 are both empty, so sizes tie, yet the result is not S_OK: ties are broken so
    // that only the same entry compares equal.
    EXPECT_NE(folder->CompareIDs(3, IdSpan(items[1]), IdSpan(items[2])), S_OK);

    // Items and folders stay usable after the platform that made them is gone.
    IShellItemPtr shellItem;
    ASSERT_EQ(Ns().CreateShellItem(IdSpan(ParseOk(DecodeFileName(Raw("sort/b.txt")))), shellItem),
              S_OK);
    // Destroying the platform must not invalidate the item or the folder already handed out.
    fPlatform.reset();
    QString name;
    EXPECT_EQ(shellItem->GetDisplayName(sigdn::NORMALDISPLAY, name), S_OK);
    EXPECT_EQ(name, QStringLiteral("b.txt"));
    EXPECT_EQ(folder->GetDisplayNameOf(IdSpan(items[0]), shgdn::NORMAL, name), S_OK);
}

// Every column of a folder orders by its own value (ties by name in natural order), and the
// per-item keys give exactly the order CompareIDs gives: for a file folder, the Trash and This PC.
TEST_F(LinuxNamespaceTest, EachColumnOrdersByItsOwnValueAndKeysAgreeWithCompareIDs)
{
    MakeFolder(Raw("sort"));
    // Six 3-byte files whose sizes tie, so the size column falls back to names.
    for (const char* name : {"x10.txt", "x2.txt", "X1.txt", "a.zip", "same1", "same2"})
        MakeFile(Raw(std::string("sort/") + name), "abc");
    // big is the one file of a different size.
    MakeFile(Raw("sort/big"), std::string(5000, 'b'));
    MakeFolder(Raw("sort/folder"));
    // A Trash in the XDG layout under the fake data home: files/ holds entries, info/ their
    // .trashinfo.
    const std::string trash = Raw("home/.local/share/Trash");
    for (const char* folder : {"home/.local", "home/.local/share", "home/.local/share/Trash",
                               "home/.local/share/Trash/files", "home/.local/share/Trash/info"})
        MakeFolder(Raw(folder));
    // Origins /z, /y and /x sort c, b, a. a has the later deletion time, b the earlier, and c has
    // none.
    const std::pair<const char*, const char*> deleted[] = {
        {"a", "Path=/z/a\nDeletionDate=2024-05-01T10:20:30"},
        {"b", "Path=/y/b\nDeletionDate=2023-01-01T00:00:00"},
        {"c", "Path=/x/c"}};
    for (const auto& [name, info] : deleted) {
        MakeFile(trash + "/files/" + name, "abc");
        MakeFile(trash + "/info/" + name + ".trashinfo", std::string("[Trash Info]\n") + info + "\n");
    }
    IdListBytes trashList;
    // The Trash is reached through its known folder, as a user would.
    ASSERT_EQ(fPlatform->KnownFolders().GetIdList({csidl::BITBUCKET, {}}, trashList), S_OK);

    // Names of a folder's children in the order its CompareIDs gives for column pColumn, after
    // checking that their keys order every pair the same way.
    const auto sorted = [&](IShellFolder& pFolder, std::uint32_t pColumn) {
        std::vector<IdListBytes> items;
        IEnumIDListPtr list;
        EXPECT_EQ(pFolder.EnumObjects(nullptr, 0x100E0, list), S_OK);
        for (IdListBytes item; list && list->Next(item) == S_OK;)
            items.push_back(item);
        const auto order = [&](const IdListBytes& pA, const IdListBytes& pB) {
            const HResult result = pFolder.CompareIDs(pColumn, IdSpan(pA), IdSpan(pB));
            EXPECT_TRUE(Succeeded(result));
            // Signed low 16 bits of the result, as in the name-order test.
            return static_cast<std::int16_t>(HResultCode(result));
        };
        std::vector<SortKey> keys(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(pFolder.GetSortKey(pColumn, IdSpan(items[i]), keys[i]), S_OK);
        for (std::size_t i = 0; i < items.size(); ++i) {
            for (std::size_t j = 0; j < items.size(); ++j) {
                const int viaFolder = order(items[i], items[j]);
                // Both results are reduced to their sign, since only the sign must agree.
                EXPECT_EQ((viaFolder > 0) - (viaFolder < 0), CompareSortKeys(keys[i], keys[j]))
                    << "column " << pColumn << ", items " << i << " and " << j;
                // Zero only on the diagonal, so no two different entries tie in any column.
                EXPECT_EQ(viaFolder == 0, i == j);
            }
        }
        std::sort(items.begin(), items.end(),
                  [&](const IdListBytes& pA, const IdListBytes& pB) { return order(pA, pB) < 0; });
        std::vector<QString> names;
        for (const IdListBytes& item : items) {
            QString name;
            pFolder.GetDisplayNameOf(IdSpan(item), shgdn::INFOLDER, name);
            names.push_back(name);
        }
        return names;
    };
    // Counts header columns by asking for a header with no item until the folder refuses.
    const auto columnCount = [](IShellFolder& pFolder) {
        std::uint32_t count = 0;
        ShellDetails details;
        while (pFolder.AsFolder2() && Succeeded(pFolder.AsFolder2()->GetDetailsOf(nullptr, count, details)))
            ++count;
        return count;
    };

    IShellFolderPtr files;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(ParseOk(DecodeFileName(Raw("sort")))), files), S_OK);
    IShellFolderPtr trashFolder;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(trashList), trashFolder), S_OK);
    IShellFolderPtr thisPc;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(ThisPcList()), thisPc), S_OK);
    // Each folder must have more than the name column, and every column passes the pair check.
    for (IShellFolder* folder : {files.get(), trashFolder.get(), thisPc.get()}) {
        const std::uint32_t columns = columnCount(*folder);
        EXPECT_GT(columns, 1u);
        for (std::uint32_t column = 0; column < columns; ++column)
            sorted(*folder, column);
    }
    // Name: folders first, then numbers by value whatever the case.
    EXPECT_EQ(sorted(*files, 0), (std::vector<QString>{"folder", "a.zip", "big", "same1", "same2",
                                                      "X1.txt", "x2.txt", "x10.txt"}));
    // Size (column 3): the folder has none; equal sizes by name.
    EXPECT_EQ(sorted(*files, 3), (std::vector<QString>{"folder", "a.zip", "same1", "same2",
                                                      "X1.txt", "x2.txt", "x10.txt", "big"}));
    // The Trash by where its entries came from, and by when they were deleted (none first).
    EXPECT_EQ(sorted(*trashFolder, 1), (std::vector<QString>{"c", "b", "a"}));
    // Column 2, deletion time: c has none and comes first, then b, then a.
    EXPECT_EQ(sorted(*trashFolder, 2), (std::vector<QString>{"c", "b", "a"}));
}

// One folder and one item are used from two threads at once; every enumeration must still see all
// entries.
TEST_F(LinuxNamespaceTest, FoldersAndItemsAreSharedBetweenThreads)
{
    MakeFolder(Raw("shared"));
    for (int i = 0; i < 50; ++i)
        MakeFile(Raw("shared/f" + std::to_string(i)));
    IShellFolderPtr folder;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(ParseOk(DecodeFileName(Raw("shared")))), folder), S_OK);
    IShellItemPtr item;
    ASSERT_EQ(Ns().CreateShellItem(IdSpan(ParseOk(DecodeFileName(Raw("shared/f1")))), item), S_OK);
    std::atomic<int> listed{0};
    // Each round enumerates the folder, reads attributes, updates the item, reads its name and
    // calls Desktop(), whose first call makes the shared desktop.
    auto work = [&] {
        for (int round = 0; round < 5; ++round) {
            IEnumIDListPtr items;
            // A failed enumeration ends that thread's work, which would leave the count short.
            if (Failed(folder->EnumObjects(nullptr, 0x100E0, items)))
                return;
            IdListBytes entry;
            while (items->Next(entry) == S_OK) {
                std::uint32_t attributes = sfgao::CANRENAME | sfgao::FOLDER;
                const IdSpan one[] = {IdSpan(entry)};
                folder->GetAttributesOf(one, attributes);
                ++listed;
            }
            item->Update();
            QString name;
            item->GetDisplayName(sigdn::DESKTOPABSOLUTEPARSING, name);
            Ns().Desktop();
        }
    };
    std::thread other(work);
    work();
    other.join();
    // Two threads × 5 rounds × 50 files = 500 entries counted.
    EXPECT_EQ(listed.load(), 2 * 5 * 50);
}

// SetNameOf refuses an existing name and a name with a slash, and writes a new name as its exact
// bytes.
TEST_F(LinuxNamespaceTest, RenameKeepsBytesAndRefusesToOverwrite)
{
    MakeFolder(Raw("r"));
    MakeFile(Raw("r/old"));
    MakeFile(Raw("r/taken"));
    IShellFolderPtr folder;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(ParseOk(DecodeFileName(Raw("r")))), folder), S_OK);
    IdListBytes old;
    ASSERT_EQ(folder->ParseDisplayName(nullptr, nullptr, QStringLiteral("old"), old, nullptr),
              S_OK);
    // The target name exists already; it is refused rather than replaced.
    EXPECT_EQ(folder->SetNameOf(nullptr, IdSpan(old), QStringLiteral("taken"), 0x8001, nullptr),
              HResultFromWin32(183));
    // A slash would reach into another folder, so the name is refused.
    EXPECT_EQ(folder->SetNameOf(nullptr, IdSpan(old), QStringLiteral("a/b"), 0x8001, nullptr),
              HResultFromWin32(123));
    IdListBytes renamed;
    // The new name holds a byte that is no UTF-8. The renamed item comes back through the last
    // argument.
    ASSERT_EQ(folder->SetNameOf(nullptr, IdSpan(old), DecodeFileName("n\xE9w"), 0x8001, &renamed),
              S_OK);
    struct stat st
    {
    };
    // The file exists under exactly those bytes.
    EXPECT_EQ(::stat(Raw("r/n\xE9w").c_str(), &st), 0);
    ::unlink(Raw("r/n\xE9w").c_str());
    QString name;
    // The file has been unlinked, so this name comes from the returned item itself, not from the
    // disk.
    ASSERT_EQ(folder->GetDisplayNameOf(IdSpan(renamed), shgdn::INFOLDER, name), S_OK);
    // The undecodable byte shows as U+FFFD.
    EXPECT_EQ(name, QStringLiteral(u"n\uFFFDw"));
}

// Where user-dirs.dirs places the user folders, how they appear under This PC and the desktop, and
// how libraries show a folder without being it.
TEST_F(LinuxNamespaceTest, SpecialFoldersFollowTheUserDirsFile)
{
    MakeFolder(Raw("home/.config"));
    MakeFolder(Raw("home/My Docs"));
    MakeFolder(Raw("home/Pictures"));
    MakeFolder(Raw("home/Desktop"));
    MakeFile(Raw("home/Desktop/note.txt"));
    // $HOME is expanded in the file. Documents moves to "My Docs"; Music names a folder that does
    // not exist.
    MakeFile(Raw("home/.config/user-dirs.dirs"), "# written by a test\n"
                                                 "XDG_DOCUMENTS_DIR=\"$HOME/My Docs\"\n"
                                                 "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    IKnownFolders& known = fPlatform->KnownFolders();

    IdListBytes docs;
    ASSERT_EQ(known.GetIdList({csidl::PERSONAL, {}}, docs), S_OK);
    // [This PC][user folder], the form ThisPcList also produces for user folders.
    ASSERT_EQ(IdSpan(docs).Depth(), 2u);
    QString path;
    ASSERT_TRUE(Ns().GetPathFromIdList(IdSpan(docs), path));
    EXPECT_EQ(path, fHome + QStringLiteral("/My Docs"));
    // The display name is the role, Documents, not the folder's name on disk.
    EXPECT_EQ(Name(IdSpan(docs), sigdn::NORMALDISPLAY), QStringLiteral("Documents"));
    // Parsing the path gives the same item, so the user folder and its path are one identity.
    EXPECT_TRUE(SameItem(IdSpan(docs), IdSpan(ParseOk(path))));
    Guid id;
    ASSERT_EQ(known.FindFromPath(path, id), S_OK);
    EXPECT_EQ(id, folderid::Documents);
    ASSERT_EQ(known.FindFromIdList(IdSpan(docs), id), S_OK);
    // The path maps to the known-folder id, while the list maps to the user-folder class id.
    EXPECT_EQ(id, clsid::DocumentsFolder);
    // The parsing name of the user folder parses back to it.
    EXPECT_EQ(ParseOk(Name(IdSpan(docs), sigdn::DESKTOPABSOLUTEPARSING)), docs);

    // A user folder that does not exist is no special folder, and This PC does not list it.
    EXPECT_EQ(known.GetIdList({csidl::MYMUSIC, {}}, docs), E_FAIL);
    // Pictures is absent from the file but exists under its default name, so it is found.
    EXPECT_EQ(known.GetIdList({-1, folderid::Pictures}, docs), S_OK);
    // A null id names no folder.
    EXPECT_EQ(known.GetIdList({-1, Guid{}}, docs), E_FAIL);
    IdListBytes desktop;
    ASSERT_EQ(known.GetIdList({csidl::DESKTOP, {}}, desktop), S_OK);
    // The desktop is the empty list.
    EXPECT_TRUE(IdSpan(desktop).IsEmpty());

    std::vector<QString> underThisPc;
    IShellFolderPtr thisPc;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(ThisPcList()), thisPc), S_OK);
    IEnumIDListPtr items;
    ASSERT_EQ(thisPc->EnumObjects(nullptr, 0x100E0, items), S_OK);
    IdListBytes item;
    while (items->Next(item) == S_OK) {
        QString name;
        thisPc->GetDisplayNameOf(IdSpan(item), shgdn::NORMAL, name);
        underThisPc.push_back(name);
    }
    EXPECT_NE(std::find(underThisPc.begin(), underThisPc.end(), "Documents"), underThisPc.end());
    // The root mount is listed under This PC as "File System".
    EXPECT_NE(std::find(underThisPc.begin(), underThisPc.end(), "File System"), underThisPc.end());
    // The drive columns: sizes of the file system and its type.
    IShellFolder2* columns = thisPc->AsFolder2();
    ASSERT_NE(columns, nullptr);
    ShellDetails details;
    ASSERT_EQ(columns->GetDetailsOf(nullptr, 2, details), S_OK);
    EXPECT_EQ(details.Text, QStringLiteral("Total size"));
    std::uint32_t state = 0;
    // The header must carry this state bit, a value used only here.
    ASSERT_EQ(columns->GetDefaultColumnState(2, state), S_OK);
    EXPECT_EQ(state & 0x20u, 0x20u);
    // A one-item list of the root mount, relative to This PC, as This PC's own column calls
    // expect.
    const IdListBytes root = idl::LastAsList(IdSpan(ParseOk(QStringLiteral("/"))));
    const IdSpan rootSpan(root);
    PropertyKey capacity;
    // Column 2 maps to a property key, and the root's total size under that key is non-zero.
    ASSERT_EQ(columns->MapColumnToSCID(2, capacity), S_OK);
    PropVariant value;
    ASSERT_EQ(columns->GetDetailsEx(rootSpan, capacity, value), S_OK);
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(value));
    EXPECT_GT(std::get<std::uint64_t>(value), 0u);
    ASSERT_EQ(columns->GetDetailsOf(&rootSpan, 1, details), S_OK);
    // Column 1 gives the type, "Local Disk" for the root.
    EXPECT_EQ(details.Text, QStringLiteral("Local Disk"));
    // Music, missing on disk, is not under This PC.
    EXPECT_EQ(std::find(underThisPc.begin(), underThisPc.end(), "Music"), underThisPc.end());

    // The desktop lists Home, This PC and the desktop folder's entries.
    std::vector<QString> onDesktop;
    // The desktop's fixed items come first, then the entries of HOME/Desktop, here note.txt.
    ASSERT_EQ(Ns().Desktop()->EnumObjects(nullptr, 0x100E0, items), S_OK);
    while (items->Next(item) == S_OK) {
        QString name;
        Ns().Desktop()->GetDisplayNameOf(IdSpan(item), shgdn::NORMAL, name);
        onDesktop.push_back(name);
    }
    EXPECT_EQ(onDesktop, (std::vector<QString>{"Home", "This PC", "Libraries", "Network",
                                               "Control Panel", "Trash", "note.txt"}));

    // A library shows its user folder's entries without being that folder.
    MakeFile(Raw("home/My Docs/letter.txt"));
    IdListBytes library;
    ASSERT_EQ(known.GetIdList({-1, folderid::DocumentsLibrary}, library), S_OK);
    // The library shows the user folder's name but has no file-system path of its own.
    EXPECT_EQ(Name(IdSpan(library), sigdn::NORMALDISPLAY), QStringLiteral("Documents"));
    EXPECT_EQ(Name(IdSpan(library), sigdn::FILESYSPATH), QStringLiteral("<failed>"));
    EXPECT_EQ(ParseOk(Name(IdSpan(library), sigdn::DESKTOPABSOLUTEPARSING)), library);
    // A library's default save folder is its user folder.
    ASSERT_TRUE(Ns().GetLibraryDefaultSaveFolder(IdSpan(library), path));
    EXPECT_EQ(path, fHome + QStringLiteral("/My Docs"));
    // The user folder itself is no library, so it has no save folder.
    EXPECT_FALSE(Ns().GetLibraryDefaultSaveFolder(IdSpan(docs), path));
    // The library and the folder it shows are different items.
    EXPECT_FALSE(SameItem(IdSpan(library), IdSpan(ParseOk(fHome + QStringLiteral("/My Docs")))));
    ASSERT_EQ(known.FindFromIdList(IdSpan(library), id), S_OK);
    EXPECT_EQ(id, folderid::DocumentsLibrary);
    // No Music folder means no Music library either.
    EXPECT_EQ(known.GetIdList({-1, folderid::MusicLibrary}, docs), E_FAIL);
    IShellFolderPtr libraryFolder;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(library), libraryFolder), S_OK);
    ASSERT_EQ(libraryFolder->EnumObjects(nullptr, 0x100E0, items), S_OK);
    ASSERT_EQ(items->Next(item), S_OK);
    // A library entry combined with the library is the same item as the file parsed by its path.
    EXPECT_TRUE(SameItem(IdSpan(idl::Combine(IdSpan(library), IdSpan(item))),
                         IdSpan(ParseOk(fHome + QStringLiteral("/My Docs/letter.txt")))));
    // A bare name parsed from the desktop is found among the desktop folder's entries.
    EXPECT_TRUE(SameItem(IdSpan(ParseOk(QStringLiteral("note.txt"))),
                         IdSpan(ParseOk(fHome + QStringLiteral("/Desktop/note.txt")))));
}

// The Trash lists files/ entries, names them from their .trashinfo, shows origin and time columns,
// and drops an entry once its file is gone.
TEST_F(LinuxNamespaceTest, TrashListsTheEntriesOfTheTrashFolder)
{
    const std::string trash = Raw("home/.local/share/Trash");
    for (const char* folder : {"home/.local", "home/.local/share", "home/.local/share/Trash",
                               "home/.local/share/Trash/files", "home/.local/share/Trash/info"})
        MakeFolder(Raw(folder));
    MakeFile(trash + "/files/a.txt", "abc");
    MakeFile(trash + "/info/a.txt.trashinfo",
             "[Trash Info]\nPath=/original/dir/a.txt\nDeletionDate=2024-05-01T10:20:30\n");
    // The stored name "b c.2" differs from the name the .trashinfo records.
    MakeFolder(trash + "/files/b c.2");
    // A percent-encoded origin with no deletion time.
    MakeFile(trash + "/info/b c.2.trashinfo", "[Trash Info]\nPath=/x/b%20c\n");
    // No .trashinfo at all, yet it must still be listed.
    MakeFile(trash + "/files/orphan");

    IdListBytes trashList;
    ASSERT_EQ(fPlatform->KnownFolders().GetIdList({csidl::BITBUCKET, {}}, trashList), S_OK);
    EXPECT_EQ(Name(IdSpan(trashList), sigdn::NORMALDISPLAY), QStringLiteral("Trash"));
    EXPECT_EQ(ParseOk(Name(IdSpan(trashList), sigdn::DESKTOPABSOLUTEPARSING)), trashList);
    IShellFolderPtr folder;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(trashList), folder), S_OK);
    IEnumIDListPtr items;
    ASSERT_EQ(folder->EnumObjects(nullptr, 0x100E0, items), S_OK);
    std::map<QString, IdListBytes> entries;
    IdListBytes item;
    while (items->Next(item) == S_OK) {
        QString name;
        ASSERT_EQ(folder->GetDisplayNameOf(IdSpan(item), shgdn::NORMAL, name), S_OK);
        entries[name] = item;
    }
    ASSERT_EQ(entries.size(), 3u);
    // The entries are named from their origin paths, decoded ("b c"), or from the file itself for
    // the orphan.
    ASSERT_TRUE(entries.count("a.txt") && entries.count("b c") && entries.count("orphan"));

    const IdListBytes a = idl::Combine(IdSpan(trashList), IdSpan(entries["a.txt"]));
    // The editing name is where the entry came from.
    EXPECT_EQ(Name(IdSpan(a), sigdn::DESKTOPABSOLUTEEDITING),
              QStringLiteral("/original/dir/a.txt"));
    // The file-system path is the file inside the Trash.
    EXPECT_EQ(Name(IdSpan(a), sigdn::FILESYSPATH), DecodeFileName(trash + "/files/a.txt"));
    EXPECT_EQ(Name(IdSpan(a), sigdn::PARENTRELATIVEPARSING), QStringLiteral("a.txt"));
    // The parsing name comes back to the same entry, which is also the file inside the trash.
    const IdListBytes again = ParseOk(Name(IdSpan(a), sigdn::DESKTOPABSOLUTEPARSING));
    // The parsing name parses back to exactly these bytes.
    EXPECT_EQ(again, a);
    // A trash entry is also the file in Trash/files, by identity.
    EXPECT_TRUE(SameItem(IdSpan(a), IdSpan(ParseOk(DecodeFileName(trash + "/files/a.txt")))));

    const IdListBytes bc = idl::Combine(IdSpan(trashList), IdSpan(entries["b c"]));
    // A folder entry can be deleted but not renamed, and is no stream.
    EXPECT_EQ(
        Attributes(IdSpan(bc), sfgao::FOLDER | sfgao::STREAM | sfgao::CANRENAME | sfgao::CANDELETE),
        sfgao::FOLDER | sfgao::CANDELETE);
    EXPECT_EQ(Attributes(IdSpan(a), sfgao::FOLDER | sfgao::STREAM), sfgao::STREAM);
    PropVariant size;
    IShellItemPtr shellItem;
    ASSERT_EQ(Ns().CreateShellItem(IdSpan(a), shellItem), S_OK);
    ASSERT_EQ(shellItem->GetProperty(pkey::Size, size), S_OK);
    // Size from the entry's snapshot: 3 bytes.
    EXPECT_EQ(std::get<std::uint64_t>(size), 3u);

    // Columns of the trash: where entries came from and when they were deleted.
    IShellFolder2* columns = folder->AsFolder2();
    ASSERT_NE(columns, nullptr);
    ShellDetails details;
    ASSERT_EQ(columns->GetDetailsOf(nullptr, 1, details), S_OK);
    EXPECT_EQ(details.Text, QStringLiteral("Original location"));
    const IdListBytes aItem = entries["a.txt"];
    const IdSpan aSpan(aItem);
    ASSERT_EQ(columns->GetDetailsOf(&aSpan, 1, details), S_OK);
    // The origin column shows the folder the entry came from, without its name.
    EXPECT_EQ(details.Text, QStringLiteral("/original/dir"));
    ASSERT_EQ(columns->GetDetailsOf(&aSpan, 2, details), S_OK);
    // The entry has a deletion time, so column 2 is not empty.
    EXPECT_FALSE(details.Text.isEmpty());
    PropertyKey key;
    // There is no column 6 in the Trash.
    EXPECT_EQ(columns->MapColumnToSCID(6, key), E_INVALIDARG);

    // Emptied behind our back: the entry is gone.
    ASSERT_EQ(::unlink((trash + "/files/a.txt").c_str()), 0);
    // Once the file is gone, Update reports it missing.
    EXPECT_EQ(shellItem->Update(), HResultFromWin32(2));
}

// Quick access from the GTK bookmarks and recently used files; the Recent folder from the same
// recent list.
TEST_F(LinuxNamespaceTest, QuickAccessAndRecentFromTheUsersFiles)
{
    for (const char* folder : {"home/.config", "home/.config/gtk-3.0", "home/.local",
                               "home/.local/share", "home/Projects"})
        MakeFolder(Raw(folder));
    MakeFile(Raw("home/report.txt"));
    // The bookmarks are a local folder with the label Work, a non-file URL and a file URL to a
    // missing path.
    MakeFile(Raw("home/.config/gtk-3.0/bookmarks"),
             "file://" + Raw("home/Projects") + " Work\nsftp://host/x Remote\nfile:///gone/away\n");
    // Two recent files: report.txt exists, /gone.txt does not and has the later visit time.
    MakeFile(Raw("home/.local/share/recently-used.xbel"),
             "<xbel><bookmark href=\"file://" + Raw("home/report.txt") +
                 "\" visited=\"2024-01-01T00:00:00Z\"/>"
                 "<bookmark href=\"file:///gone.txt\" visited=\"2025-01-01T00:00:00Z\"/></xbel>");

    const IdListBytes quick =
        ParseOk(QStringLiteral("shell:::{679f85cb-0220-4080-b29b-5540cc05aab6}"));
    EXPECT_EQ(Name(IdSpan(quick), sigdn::NORMALDISPLAY), QStringLiteral("Quick access"));
    // Quick access is flagged NONENUMERATED.
    EXPECT_NE(Attributes(IdSpan(quick), sfgao::NONENUMERATED), 0u);
    IShellFolderPtr folder;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(quick), folder), S_OK);
    IEnumIDListPtr items;
    ASSERT_EQ(folder->EnumObjects(nullptr, 0x100E0, items), S_OK);
    std::vector<IdListBytes> entries;
    IdListBytes item;
    while (items->Next(item) == S_OK)
        entries.push_back(idl::Combine(IdSpan(quick), IdSpan(item)));
    // The pinned folder (with its label), then the recent file that still exists.
    ASSERT_EQ(entries.size(), 2u);
    // The bookmark's label is its display name.
    EXPECT_EQ(Name(IdSpan(entries[0]), sigdn::NORMALDISPLAY), QStringLiteral("Work"));
    EXPECT_EQ(Name(IdSpan(entries[0]), sigdn::FILESYSPATH), DecodeFileName(Raw("home/Projects")));
    EXPECT_EQ(Name(IdSpan(entries[1]), sigdn::NORMALDISPLAY), QStringLiteral("report.txt"));
    for (const IdListBytes& entry : entries)
        EXPECT_EQ(ParseOk(Name(IdSpan(entry), sigdn::DESKTOPABSOLUTEPARSING)), entry);
    // A pinned folder is the folder: same item, browsable, not renamed through the pin.
    EXPECT_TRUE(
        SameItem(IdSpan(entries[0]), IdSpan(ParseOk(DecodeFileName(Raw("home/Projects"))))));
    // A pin cannot rename the folder: CANRENAME is absent while FOLDER holds.
    EXPECT_EQ(Attributes(IdSpan(entries[0]), sfgao::FOLDER | sfgao::CANRENAME), sfgao::FOLDER);

    IdListBytes recent;
    ASSERT_EQ(fPlatform->KnownFolders().GetIdList({csidl::RECENT, {}}, recent), S_OK);
    ASSERT_EQ(Ns().BindToFolder(IdSpan(recent), folder), S_OK);
    ASSERT_EQ(folder->EnumObjects(nullptr, 0x100E0, items), S_OK);
    entries.clear();
    while (items->Next(item) == S_OK)
        entries.push_back(idl::Combine(IdSpan(recent), IdSpan(item)));
    // Newest first; entries are links, with no path of their own.
    ASSERT_EQ(entries.size(), 2u);
    // Recent keeps the missing file too, and the later visit comes first.
    EXPECT_EQ(Name(IdSpan(entries[0]), sigdn::NORMALDISPLAY), QStringLiteral("gone.txt"));
    EXPECT_EQ(Name(IdSpan(entries[1]), sigdn::DESKTOPABSOLUTEEDITING),
              DecodeFileName(Raw("home/report.txt")));
    EXPECT_EQ(Name(IdSpan(entries[1]), sigdn::FILESYSPATH), QStringLiteral("<failed>"));
    // Recent entries are links, not the files they point to.
    EXPECT_EQ(Attributes(IdSpan(entries[1]), sfgao::LINK | sfgao::FOLDER), sfgao::LINK);
    EXPECT_EQ(ParseOk(Name(IdSpan(entries[1]), sigdn::DESKTOPABSOLUTEPARSING)), entries[1]);
    EXPECT_FALSE(
        SameItem(IdSpan(entries[1]), IdSpan(ParseOk(DecodeFileName(Raw("home/report.txt"))))));
}

// Shows the namespace a mount table of the test's making for its lifetime.
class TMountTableOverride
{
public:
    // Replaces the mount table the namespace reads with pText until destruction.
    explicit TMountTableOverride(std::string pText)
    {
        OverrideMountTableForTesting(std::move(pText));
    }
    // nullopt goes back to the system's table.
    ~TMountTableOverride() { OverrideMountTableForTesting(std::nullopt); }
    // A copy would end the override early.
    TMountTableOverride(const TMountTableOverride&) = delete;
    TMountTableOverride& operator=(const TMountTableOverride&) = delete;
};

// A CIFS mount is shown as a slow network share, reachable by UNC and URL forms, and is the same
// item as its mount.
TEST_F(LinuxNamespaceTest, NetworkListsMountedSharesAsSlowFolders)
{
    MakeFolder(Raw("share"));
    MakeFile(Raw("share/doc.txt"));
    // Two mountinfo lines: ext4 at the root, and the test folder share mounted from
    // //server/public.
    const TMountTableOverride table("22 1 0:21 / / rw - ext4 /dev/sda2 rw\n"
                                    "41 22 0:50 / " +
                                    Raw("share") + " rw - cifs //server/public rw\n");
    const IdListBytes doc = ParseOk(DecodeFileName(Raw("share/doc.txt")));
    // The share is now the deepest visible mount, so [This PC][share][doc.txt].
    ASSERT_EQ(IdSpan(doc).Depth(), 3u);
    EXPECT_NE(Attributes(IdSpan(doc), sfgao::ISSLOW), 0u);
    // Both the file and the mount item are ISSLOW.
    EXPECT_NE(Attributes(IdSpan(idl::Prefix(IdSpan(doc), 2)), sfgao::ISSLOW), 0u);
    EXPECT_EQ(Name(IdSpan(idl::Prefix(IdSpan(doc), 2)), sigdn::NORMALDISPLAY),
              QStringLiteral("public on server"));
    for (const char* typed :
         {"\\\\server\\public\\doc.txt", "//server/public/doc.txt", "smb://server/public/doc.txt"})
        EXPECT_TRUE(SameItem(IdSpan(ParseOk(QString::fromLatin1(typed))), IdSpan(doc))) << typed;
    IdListBytes list;
    EXPECT_EQ(Parse(QStringLiteral("\\\\server\\private"), list), HResultFromWin32(53));
    // An unknown share and an unknown host give the same code.
    EXPECT_EQ(Parse(QStringLiteral("\\\\nohost"), list), HResultFromWin32(53));

    IdListBytes network;
    ASSERT_EQ(fPlatform->KnownFolders().GetIdList({csidl::NETWORK, {}}, network), S_OK);
    IShellFolderPtr folder;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(network), folder), S_OK);
    IEnumIDListPtr items;
    ASSERT_EQ(folder->EnumObjects(nullptr, 0x100E0, items), S_OK);
    IdListBytes item;
    ASSERT_EQ(items->Next(item), S_OK);
    // One host only; after the last entry Next gives S_FALSE.
    EXPECT_EQ(items->Next(item), S_FALSE);
    ASSERT_EQ(items->Reset(), S_OK);
    ASSERT_EQ(items->Next(item), S_OK);
    const IdListBytes host = idl::Combine(IdSpan(network), IdSpan(item));
    EXPECT_EQ(Name(IdSpan(host), sigdn::NORMALDISPLAY), QStringLiteral("server"));
    EXPECT_EQ(Name(IdSpan(host), sigdn::DESKTOPABSOLUTEPARSING), QStringLiteral("\\\\server"));
    // The UNC host name parses to exactly the listed host.
    EXPECT_EQ(ParseOk(QStringLiteral("\\\\server")), host);

    ASSERT_EQ(Ns().BindToFolder(IdSpan(host), folder), S_OK);
    ASSERT_EQ(folder->EnumObjects(nullptr, 0x100E0, items), S_OK);
    ASSERT_EQ(items->Next(item), S_OK);
    const IdListBytes share = idl::Combine(IdSpan(host), IdSpan(item));
    EXPECT_EQ(Name(IdSpan(share), sigdn::DESKTOPABSOLUTEPARSING),
              QStringLiteral("\\\\server\\public"));
    // The share's file-system path is its mount point.
    EXPECT_EQ(Name(IdSpan(share), sigdn::FILESYSPATH), DecodeFileName(Raw("share")));
    EXPECT_NE(Attributes(IdSpan(share), sfgao::ISSLOW | sfgao::FOLDER), 0u);
    // A home folder on a network share: what is reached through Home is slow as well.
    SetEnv("HOME", DecodeFileName(Raw("share")));
    const IdListBytes viaHome =
        ParseOk(QStringLiteral("::") + clsid::Home.ToString() + QStringLiteral("\\doc.txt"));
    EXPECT_TRUE(SameItem(IdSpan(viaHome), IdSpan(doc)));
    EXPECT_NE(Attributes(IdSpan(viaHome), sfgao::ISSLOW), 0u);
    // The drive type comes from the mount's file-system type.
    EXPECT_EQ(fPlatform->FileSystem().GetDriveType(DecodeFileName(Raw("share/doc.txt"))),
              DriveType::Remote);

    // The share is its mount: same item, and its files are the mount's files.
    EXPECT_TRUE(SameItem(IdSpan(share), IdSpan(idl::Prefix(IdSpan(doc), 2))));
    // Ancestry holds between the share under Network and the canonical file list.
    EXPECT_TRUE(Ns().FindChild(IdSpan(share), IdSpan(doc)));
}

// Mounts a small tmpfs for the lifetime of the object (needs the right to mount: tests skip
// without it).
class TScratchMount
{
public:
    // tmpfs with a 1m size limit. fMounted records whether mount succeeded, so a process without
    // the right just skips.
    explicit TScratchMount(const std::string& pPath)
        : fPath(pPath)
        , fMounted(::mount("kiv-test", pPath.c_str(), "tmpfs", 0, "size=1m") == 0)
    {
    }
    // Unmounts if still mounted.
    ~TScratchMount() { Unmount(); }
    TScratchMount(const TScratchMount&) = delete;
    TScratchMount& operator=(const TScratchMount&) = delete;
    bool Mounted() const { return fMounted; }
    // MNT_DETACH detaches the mount even while it is busy. fMounted is cleared so the destructor
    // does not try again.
    void Unmount()
    {
        if (fMounted)
            ::umount2(fPath.c_str(), MNT_DETACH);
        fMounted = false;
    }

private:
    std::string fPath;
    bool fMounted;
};

// A real mount shows in the mount table as it comes and goes, and changes the table's generation.
// Files below it parse under the visible mount above.
TEST_F(LinuxNamespaceTest, MountsAreSeenAsTheyComeAndGo)
{
    MakeFolder(Raw("point"));
    auto has = [&] {
        // Reads the table afresh on every call, so changes show at once.
        const auto mounts = ReadMountTable();
        return std::any_of(mounts.begin(), mounts.end(),
                           [&](const TMount& pMount) { return pMount.Path == Raw("point"); });
    };
    EXPECT_FALSE(has());
    const std::uint64_t before = MountTableGeneration();
    TScratchMount mount(Raw("point"));
    if (!mount.Mounted())
        GTEST_SKIP() << "this process may not mount";
    EXPECT_TRUE(has());
    // Mounting changes the generation number.
    EXPECT_NE(MountTableGeneration(), before);
    MakeFile(Raw("point/inside.txt"));

    // A tmpfs is no drive: paths below it keep the visible mount above, the mount point is
    // flagged as such, and its files parse as usual.
    const IdListBytes inside = ParseOk(DecodeFileName(Raw("point/inside.txt")));
    EXPECT_EQ(Name(IdSpan(inside), sigdn::FILESYSPATH), DecodeFileName(Raw("point/inside.txt")));
    FindData data;
    IShellFolderPtr parent;
    IdListBytes last;
    // Removing the last item leaves the mount point, and BindToParent yields it as the last item
    // of its parent.
    ASSERT_EQ(Ns().BindToParent(IdSpan(idl::RemoveLast(IdSpan(inside))), parent, last), S_OK);
    ASSERT_EQ(parent->GetFindData(IdSpan(last), data), S_OK);
    // The mount point is flagged as a reparse point in its find data.
    EXPECT_NE(data.Attributes & fileattr::REPARSE_POINT, 0u);
    EXPECT_EQ(fPlatform->FileSystem().MountOf(DecodeFileName(Raw("point/inside.txt"))).MountPath,
              DecodeFileName(Raw("point")));
    // A tmpfs counts as a RAM disk.
    EXPECT_EQ(fPlatform->FileSystem().GetDriveType(DecodeFileName(Raw("point"))),
              DriveType::RamDisk);

    mount.Unmount();
    // After the detach the table no longer lists it.
    EXPECT_FALSE(has());
}

// Control Panel lists only launchers in the Settings category that are not hidden, named from
// their main section.
TEST_F(LinuxNamespaceTest, ControlPanelListsTheSettingsLaunchers)
{
    MakeFolder(Raw("empty-data-dir"));
    // An empty system data dir keeps the system's own launchers out of the listing.
    SetEnv("XDG_DATA_DIRS", DecodeFileName(Raw("empty-data-dir")));
    for (const char* folder :
         {"home/.local", "home/.local/share", "home/.local/share/applications"})
        MakeFolder(Raw(folder));
    const std::string apps = Raw("home/.local/share/applications/");
    // Settings category plus an action section whose Name must not replace the entry's name.
    MakeFile(apps + "display.desktop",
             "[Desktop Entry]\nType=Application\nName=Display\nCategories=GTK;Settings;\n"
             "[Desktop Action x]\nName=Other\n");
    // No Settings category: not listed.
    MakeFile(apps + "editor.desktop",
             "[Desktop Entry]\nType=Application\nName=Editor\nCategories=Utility;\n");
    // Settings but NoDisplay: not listed.
    MakeFile(apps + "hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hidden\n"
                                      "Categories=Settings;\nNoDisplay=true\n");

    IdListBytes panel;
    ASSERT_EQ(fPlatform->KnownFolders().GetIdList({csidl::CONTROLS, {}}, panel), S_OK);
    EXPECT_EQ(Name(IdSpan(panel), sigdn::NORMALDISPLAY), QStringLiteral("Control Panel"));
    IShellFolderPtr folder;
    ASSERT_EQ(Ns().BindToFolder(IdSpan(panel), folder), S_OK);
    IEnumIDListPtr items;
    ASSERT_EQ(folder->EnumObjects(nullptr, 0x100E0, items), S_OK);
    IdListBytes item;
    ASSERT_EQ(items->Next(item), S_OK);
    // Exactly one entry, Display.
    EXPECT_EQ(items->Next(item), S_FALSE);
    ASSERT_EQ(items->Reset(), S_OK);
    ASSERT_EQ(items->Next(item), S_OK);
    const IdListBytes display = idl::Combine(IdSpan(panel), IdSpan(item));
    EXPECT_EQ(Name(IdSpan(display), sigdn::NORMALDISPLAY), QStringLiteral("Display"));
    // The relative parsing name is the launcher's file name.
    EXPECT_EQ(Name(IdSpan(display), sigdn::PARENTRELATIVEPARSING),
              QStringLiteral("display.desktop"));
    // Launchers have no file-system path.
    EXPECT_EQ(Name(IdSpan(display), sigdn::FILESYSPATH), QStringLiteral("<failed>"));
    EXPECT_EQ(ParseOk(Name(IdSpan(display), sigdn::DESKTOPABSOLUTEPARSING)), display);
}

// Items altered into unsafe forms are refused when turned into shell items, folders or paths.
TEST_F(LinuxNamespaceTest, TamperedItemBytesAreRefused)
{
    // An item that names ".." would climb out of its folder.
    TSnapshot snapshot;
    const IdListBytes list = ParseOk(fDir.Path());
    // A valid folder item named "x" to start from.
    const auto valid = MakeFsItem(true, snapshot, "x");
    std::vector<std::uint8_t> tampered = valid;
    // The name "x" starts at byte 28: make it "..".
    tampered[28] = '.';
    tampered.insert(tampered.begin() + 29, '.');
    // The first byte holds the item's size and must follow the insert, so the item is still well
    // formed apart from its name.
    tampered[0] = static_cast<std::uint8_t>(tampered.size());
    const IdListBytes escape = idl::Append(IdSpan(list), tampered);
    IShellItemPtr item;
    // A ".." name is refused as an invalid argument rather than resolved.
    EXPECT_EQ(Ns().CreateShellItem(IdSpan(escape), item), E_INVALIDARG);
    // A trash entry naming a folder that is no trash folder.
    TSnapshot entry;
    const IdListBytes fakeTrash =
        idl::Append(IdSpan(ParseOk(QStringLiteral("::") + clsid::Trash.ToString())),
                    MakeTrashItem(entry, "passwd", "/etc", "/x", 0));
    // An entry that points outside the Trash folder is refused.
    EXPECT_NE(Ns().CreateShellItem(IdSpan(fakeTrash), item), S_OK);
    IShellFolderPtr folder;
    // Binding and path lookup refuse it as well.
    EXPECT_EQ(Ns().BindToFolder(IdSpan(escape), folder), E_INVALIDARG);
    QString path;
    EXPECT_FALSE(Ns().GetPathFromIdList(IdSpan(escape), path));
}

// The IFileSystem primitives: attributes, find data, directories, drive types, environment
// expansion, copying with metadata, sparse files, odd names and FindFirst.
TEST_F(LinuxNamespaceTest, FileSystemPrimitives)
{
    IFileSystem& fs = fPlatform->FileSystem();
    MakeFolder(Raw("fs"));
    MakeFile(Raw("fs/a"), "abc");
    // A plain folder's attributes are exactly DIRECTORY.
    EXPECT_EQ(fs.GetFileAttributes(DecodeFileName(Raw("fs"))), fileattr::DIRECTORY);
    EXPECT_EQ(fs.GetFileAttributes(DecodeFileName(Raw("fs/missing"))), fileattr::INVALID);
    FindData data;
    ASSERT_EQ(fs.GetFindData(DecodeFileName(Raw("fs/a")), data), S_OK);
    EXPECT_EQ(data.Size, 3u);
    EXPECT_EQ(data.Name, QStringLiteral("a"));
    // CreateDirectory where a file already exists fails with the exists code; with a missing
    // parent it fails with the missing path code.
    EXPECT_EQ(fs.CreateDirectory(DecodeFileName(Raw("fs/a"))), HResultFromWin32(183));
    EXPECT_EQ(fs.CreateDirectory(DecodeFileName(Raw("fs/no/sub"))), HResultFromWin32(3));
    EXPECT_EQ(fs.DeleteFile(DecodeFileName(Raw("fs/missing"))), HResultFromWin32(2));
    // A relative path has no root.
    EXPECT_EQ(fs.GetDriveType(QStringLiteral("relative")), DriveType::NoRootDir);
    EXPECT_NE(fs.GetDriveType(DecodeFileName(Raw("fs"))), DriveType::NoRootDir);
    EXPECT_TRUE(fs.GetTempPath().endsWith(u'/'));

    SetEnv("KIV_TEST_VARIABLE", QStringLiteral("value"));
    // Known %VAR% names expand; unknown ones are kept as written.
    EXPECT_EQ(
        fs.ExpandEnvironmentStrings(QStringLiteral("a%KIV_TEST_VARIABLE%b%NO_SUCH_KIV_VAR%c")),
        QStringLiteral("avalueb%NO_SUCH_KIV_VAR%c"));
    // A lone percent sign is kept as is.
    EXPECT_EQ(fs.ExpandEnvironmentStrings(QStringLiteral("100% %KIV_TEST_VARIABLE%")),
              QStringLiteral("100% value"));

    // Copies keep content, permissions and times; only an explicit overwrite replaces.
    ASSERT_EQ(::chmod(Raw("fs/a").c_str(), 0640), 0);
    // Access and modification times, the second with 500 ns, to check the copy's precision.
    const struct timespec old[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Raw("fs/a").c_str(), old, 0), 0);
    // With the last argument true the copy must not replace an existing file; b does not exist
    // yet.
    EXPECT_EQ(fs.CopyFile(DecodeFileName(Raw("fs/a")), DecodeFileName(Raw("fs/b")), true), S_OK);
    struct stat copy
    {
    };
    ASSERT_EQ(::stat(Raw("fs/b").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, 3);
    // The copy keeps the permission bits.
    EXPECT_EQ(copy.st_mode & 0777, 0640u);
    EXPECT_EQ(copy.st_mtim.tv_sec, 1200000000);
    // And the modification time to the nanosecond.
    EXPECT_EQ(copy.st_mtim.tv_nsec, 500);
    MakeFile(Raw("fs/c"), "longer content");
    // c exists, so copying with true is refused.
    EXPECT_EQ(fs.CopyFile(DecodeFileName(Raw("fs/a")), DecodeFileName(Raw("fs/c")), true),
              HResultFromWin32(80));
    // With false, c is replaced: its size drops from 14 to 3 bytes.
    EXPECT_EQ(fs.CopyFile(DecodeFileName(Raw("fs/a")), DecodeFileName(Raw("fs/c")), false), S_OK);
    ASSERT_EQ(::stat(Raw("fs/c").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, 3);
    EXPECT_EQ(fs.CopyFile(DecodeFileName(Raw("fs/missing")), DecodeFileName(Raw("fs/d")), false),
              HResultFromWin32(2));
    EXPECT_EQ(fs.CopyFile(DecodeFileName(Raw("fs/a")), DecodeFileName(Raw("no/d")), false),
              HResultFromWin32(3));
    // A folder cannot be copied as a file.
    EXPECT_EQ(fs.CopyFile(DecodeFileName(Raw("fs")), DecodeFileName(Raw("fs/d")), false),
              HResultFromWin32(5));
    // A sparse file (a disk image with little data) stays sparse.
    {
        // 64 MiB with 4 bytes written in the middle, so nearly all of it is holes.
        constexpr off_t kSize = off_t{64} << 20;
        const int fd = ::open(Raw("fs/sparse").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "data", 4, kSize / 2), 4);
        ASSERT_EQ(::ftruncate(fd, kSize), 0);
        ::close(fd);
        EXPECT_EQ(
            fs.CopyFile(DecodeFileName(Raw("fs/sparse")), DecodeFileName(Raw("fs/sparse 2")), true),
            S_OK);
        ASSERT_EQ(::stat(Raw("fs/sparse 2").c_str(), &copy), 0);
        EXPECT_EQ(copy.st_size, kSize);
        // st_blocks counts 512-byte units, so the copy must allocate less than 1 MiB of the 64.
        EXPECT_LT(copy.st_blocks * 512, 1 << 20);
        EXPECT_EQ(fs.DeleteFile(DecodeFileName(Raw("fs/sparse"))), S_OK);
        EXPECT_EQ(fs.DeleteFile(DecodeFileName(Raw("fs/sparse 2"))), S_OK);
    }

    // ForceDirectories makes the whole chain, and a second call on an existing chain also
    // succeeds.
    EXPECT_EQ(fs.ForceDirectories(DecodeFileName(Raw("fs/x/y/z"))), S_OK);
    EXPECT_EQ(fs.ForceDirectories(DecodeFileName(Raw("fs/x/y/z"))), S_OK);
    EXPECT_EQ(fs.GetFileAttributes(DecodeFileName(Raw("fs/x/y/z"))), fileattr::DIRECTORY);
    // A file in the way of the chain gives the exists code.
    EXPECT_EQ(fs.ForceDirectories(DecodeFileName(Raw("fs/a/sub"))), HResultFromWin32(183));

    // Names that are no UTF-8 are copied and deleted under their exact bytes.
    MakeFile(Raw("fs/caf\xE9"), "xyz");
    const QString odd = DecodeFileName(Raw("fs/caf\xE9"));
    EXPECT_EQ(fs.CopyFile(odd, odd + QStringLiteral(" 2"), true), S_OK);
    // The copy exists under the exact bytes plus " 2".
    EXPECT_EQ(fs.GetFileAttributes(odd + QStringLiteral(" 2")), fileattr::NORMAL);
    EXPECT_EQ(fs.DeleteFile(odd), S_OK);
    EXPECT_EQ(fs.DeleteFile(odd + QStringLiteral(" 2")), S_OK);
    struct stat gone
    {
    };
    // After DeleteFile the copy's exact bytes no longer name an entry.
    EXPECT_NE(::stat(Raw("fs/caf\xE9 2").c_str(), &gone), 0);

    EXPECT_TRUE(fs.IsVolumeRoot(QStringLiteral("/")));
    // A plain folder is no volume root.
    EXPECT_FALSE(fs.IsVolumeRoot(DecodeFileName(Raw("fs"))));

    std::unique_ptr<IFindHandle> find;
    ASSERT_EQ(fs.FindFirst(DecodeFileName(Raw("fs")), find), S_OK);
    std::vector<QString> names;
    while (find->Next(data) == S_OK)
        names.push_back(data.Name);
    std::sort(names.begin(), names.end());
    // The sparse files and the odd-named files are deleted, leaving a, b, c and x. "." and ".."
    // are not reported.
    EXPECT_EQ(names, (std::vector<QString>{"a", "b", "c", "x"}));
    // A missing folder gives the missing path code.
    EXPECT_EQ(fs.FindFirst(DecodeFileName(Raw("nothing")), find), HResultFromWin32(3));
}

} // namespace
} // namespace kiv::pf::lnx
