#include "LinuxTrash.h"

#include "FifoRescue.h"
#include "MountTable.h"
#include "SmallFile.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/platform/FileNames.h"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv::pf::lnx {
namespace {

using test::TestDir;

void MakeFolder(const std::string& pPath, mode_t pMode = 0700)
{
    ASSERT_EQ(::mkdir(pPath.c_str(), pMode), 0) << pPath;
    // The creation mask would take the sticky bit's neighbours away.
    ASSERT_EQ(::chmod(pPath.c_str(), pMode), 0) << pPath;
}

void MakeFile(const std::string& pPath, const std::string& pText)
{
    const int fd = ::open(pPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << pPath;
    ASSERT_EQ(::write(fd, pText.data(), pText.size()), static_cast<ssize_t>(pText.size()));
    ::close(fd);
}

// A trash folder with one entry, "precious", and its info.
void MakeTrash(const std::string& pTrashDir)
{
    MakeFolder(pTrashDir);
    MakeFolder(pTrashDir + "/files");
    MakeFolder(pTrashDir + "/info");
    MakeFile(pTrashDir + "/files/precious", "keep me");
    MakeFile(pTrashDir + "/info/precious.trashinfo",
             "[Trash Info]\nPath=precious\nDeletionDate=2024-01-01T00:00:00\n");
}

bool Exists(const std::string& pPath)
{
    struct stat st
    {
    };
    return ::lstat(pPath.c_str(), &st) == 0;
}

// What a folder where trash folders are looked for may hold, planted by someone else or made by
// the user: pTop is the top of a visible mount, pVictim a folder of the user's elsewhere that
// looks like a trash folder (files/precious and its info). Plant answers the trash folder as
// the trash rules name it and the file that must survive unless the folder is to be trusted.
struct TTrashTrustCase
{
    const char* Name;
    std::function<std::pair<std::string, std::string>(
        const std::string& pTop, const std::string& pVictim, const std::string& pUid)>
        Plant;
    bool Trusted;
};

void PrintTo(const TTrashTrustCase& pCase, std::ostream* pStream)
{
    *pStream << pCase.Name;
}

class LinuxTrashTrustTest : public ::testing::TestWithParam<TTrashTrustCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.IsValid());
        const std::string home = EncodeFileName(fDir.CreateFolder("home"));
        fEnvironment.Set("HOME", QByteArray::fromStdString(home));
        fEnvironment.Set("XDG_DATA_HOME", QByteArray::fromStdString(home + "/.local/share"));
        fTop = EncodeFileName(fDir.CreateFolder("home/stick"));
        fVictim = EncodeFileName(fDir.Join("victim"));
        MakeTrash(fVictim);
        // Only the stick: a mount below the home folder is visible. (Not the machine's root,
        // whose trash folders are none of this test's business.)
        OverrideMountTableForTesting("36 25 8:17 / " + fTop + " rw,nosuid - ext4 /dev/sdz1 rw\n");
    }
    void TearDown() override { OverrideMountTableForTesting(std::nullopt); }

    TestDir fDir;
    test::TScopedEnvironment fEnvironment;
    std::string fTop;
    std::string fVictim;
};

TEST_P(LinuxTrashTrustTest, OnlyTrustedTrashFoldersAreListedOrEmptied)
{
    const TTrashTrustCase& c = GetParam();
    const std::string uid = std::to_string(::geteuid());
    const auto [trashDir, precious] = c.Plant(fTop, fVictim, uid);
    if (trashDir.empty())
        GTEST_SKIP() << c.Name << ": needs the right to give a folder to another user";
    const std::vector<std::string> dirs = TrashDirs();
    EXPECT_EQ(std::find(dirs.begin(), dirs.end(), trashDir) != dirs.end(), c.Trusted);
    EXPECT_EQ(ReadTrashEntries(trashDir).size(), c.Trusted ? 1u : 0u);
    if (!c.Trusted) {
        EXPECT_TRUE(Failed(DeleteFromTrash(trashDir, "precious")));
        EXPECT_TRUE(Exists(precious));
    }
    EmptyTrash();
    EXPECT_EQ(Exists(precious), !c.Trusted);
    EXPECT_TRUE(Exists(fVictim + "/files/precious"));
}

using TPlanted = std::pair<std::string, std::string>;

INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxTrashTrustTest,
    ::testing::Values(
        TTrashTrustCase{"OwnFolder",
                        [](const std::string& pTop, const std::string&, const std::string& pUid) {
                            const std::string trash = pTop + "/.Trash-" + pUid;
                            MakeTrash(trash);
                            return TPlanted{trash, trash + "/files/precious"};
                        },
                        true},
        TTrashTrustCase{"SharedFolder",
                        [](const std::string& pTop, const std::string&, const std::string& pUid) {
                            MakeFolder(pTop + "/.Trash", 01777);
                            const std::string trash = pTop + "/.Trash/" + pUid;
                            MakeTrash(trash);
                            return TPlanted{trash, trash + "/files/precious"};
                        },
                        true},
        TTrashTrustCase{
            "OwnFolderIsALink",
            [](const std::string& pTop, const std::string& pVictim, const std::string& pUid) {
                const std::string trash = pTop + "/.Trash-" + pUid;
                EXPECT_EQ(::symlink(pVictim.c_str(), trash.c_str()), 0);
                return TPlanted{trash, pVictim + "/files/precious"};
            },
            false},
        TTrashTrustCase{
            "UserFolderInSharedIsALink",
            [](const std::string& pTop, const std::string& pVictim, const std::string& pUid) {
                MakeFolder(pTop + "/.Trash", 01777);
                const std::string trash = pTop + "/.Trash/" + pUid;
                EXPECT_EQ(::symlink(pVictim.c_str(), trash.c_str()), 0);
                return TPlanted{trash, pVictim + "/files/precious"};
            },
            false},
        TTrashTrustCase{
            "FilesAndInfoAreLinks",
            [](const std::string& pTop, const std::string& pVictim, const std::string& pUid) {
                const std::string trash = pTop + "/.Trash-" + pUid;
                MakeFolder(trash);
                EXPECT_EQ(::symlink((pVictim + "/files").c_str(), (trash + "/files").c_str()), 0);
                EXPECT_EQ(::symlink((pVictim + "/info").c_str(), (trash + "/info").c_str()), 0);
                return TPlanted{trash, pVictim + "/files/precious"};
            },
            false},
        // The shared folder without the sticky bit: anyone could have made the user's folder.
        TTrashTrustCase{"SharedFolderNotSticky",
                        [](const std::string& pTop, const std::string&, const std::string& pUid) {
                            MakeFolder(pTop + "/.Trash", 0777);
                            const std::string trash = pTop + "/.Trash/" + pUid;
                            MakeTrash(trash);
                            return TPlanted{trash, trash + "/files/precious"};
                        },
                        false},
        TTrashTrustCase{"OwnFolderOfAnotherUser",
                        [](const std::string& pTop, const std::string&, const std::string& pUid) {
                            const std::string trash = pTop + "/.Trash-" + pUid;
                            MakeTrash(trash);
                            if (::chown(trash.c_str(), ::geteuid() + 1, ::getegid()) != 0)
                                return TPlanted{};
                            return TPlanted{trash, trash + "/files/precious"};
                        },
                        false}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// A FIFO in a stick's trash (planted, or left by another system) is passed over, never waited on.
TEST(LinuxTrashTest, FifoInTheTrashIsNeverWaitedOn)
{
    TestDir dir;
    const std::string trash = EncodeFileName(dir.Join("Trash"));
    MakeTrash(trash);
    ASSERT_EQ(::mkfifo((trash + "/info/pipe.trashinfo").c_str(), 0600), 0);
    MakeFile(trash + "/files/pipe", "");
    const test::TFifoRescue rescue(trash + "/info/pipe.trashinfo");
    // Both entries are listed: "pipe" without what its info would have said.
    EXPECT_EQ(ReadTrashEntries(trash).size(), 2u);
    EXPECT_FALSE(rescue.Rescued());
}

// A name near the system's limit leaves room for nothing after it: in the trash it is shortened,
// between characters, and its info keeps it whole.
TEST(LinuxTrashTest, LongNamesGoToTheTrashWhole)
{
    TestDir dir;
    test::TScopedEnvironment environment;
    environment.Set("XDG_DATA_HOME", dir.CreateFolder("data").toUtf8());
    std::string name;
    for (int i = 0; i < 83; ++i)
        name += "\xC3\xA9"; // é: 2 bytes
    name += "x.txt";         // 171 bytes
    for (const std::string& longName : {name + std::string(80, 'a'), std::string(250, 'b')}) {
        const std::string path = EncodeFileName(dir.Path()) + "/" + longName;
        MakeFile(path, "content");
        std::string trashDir;
        std::string inTrash;
        bool noTrash = true;
        ASSERT_EQ(MoveToTrash(path, &trashDir, &inTrash, &noTrash), S_OK) << longName.size();
        EXPECT_FALSE(noTrash);
        EXPECT_FALSE(Exists(path));
        EXPECT_LE(inTrash.size() + 10, 255u);
        EXPECT_EQ(QString::fromUtf8(inTrash.c_str()).toUtf8().toStdString(), inTrash)
            << "cut inside a character";
        std::string original;
        std::uint64_t deleted = 0;
        EXPECT_TRUE(ParseTrashInfo(ReadSmallFile(trashDir + "/info/" + inTrash + ".trashinfo"),
                                   "/", original, deleted));
        EXPECT_EQ(original, path);
        EXPECT_TRUE(Exists(trashDir + "/files/" + inTrash));
    }
}

// Items trashed one after another find the trash looked up for the first, and a trash that went
// or a data folder that changed meanwhile is found again: nothing lands in a stale place.
TEST(LinuxTrashTest, ATrashThatWentIsMadeAgain)
{
    TestDir dir;
    test::TScopedEnvironment environment;
    environment.Set("XDG_DATA_HOME", dir.CreateFolder("data").toUtf8());
    const std::string base = EncodeFileName(dir.Path());
    const auto trashOne = [&](const std::string& pName, std::string& pTrashDir) {
        const std::string path = base + "/" + pName;
        MakeFile(path, pName);
        std::string inTrash;
        ASSERT_EQ(MoveToTrash(path, &pTrashDir, &inTrash, nullptr, false), S_OK) << pName;
        EXPECT_FALSE(Exists(path));
        EXPECT_TRUE(Exists(pTrashDir + "/files/" + inTrash)) << pName;
        EXPECT_TRUE(Exists(pTrashDir + "/info/" + inTrash + ".trashinfo")) << pName;
    };
    std::string first;
    trashOne("a.txt", first);
    EXPECT_EQ(first, base + "/data/Trash");
    // Emptied by hand, folders and all.
    ASSERT_EQ(RemoveTree(first), S_OK);
    std::string second;
    trashOne("b.txt", second);
    EXPECT_EQ(second, first);
    // Another data folder: its own trash.
    environment.Set("XDG_DATA_HOME", dir.CreateFolder("other").toUtf8());
    std::string third;
    trashOne("c.txt", third);
    EXPECT_EQ(third, base + "/other/Trash");
    EXPECT_EQ(SyncTrash(third), S_OK);
}

} // namespace
} // namespace kiv::pf::lnx
