/*
 * Tests the Linux archive service from CreateLinuxArchives: making empty zips, adding files and
 * folders, and extracting into a hidden staging folder. Results are checked by reading the archive
 * back with libzip and by walking the output with POSIX calls as raw bytes, so names that are not
 * UTF-8 compare exactly. WriteForeignArchive builds archives the way a program on another host
 * would, setting the host byte that decides how names are read. Each test gets a fresh TestDir and
 * service from the fixture; the parameterized suites cover unsafe names, host-specific name rules
 * and entries that must fail while leaving nothing behind.
 */
#include "LinuxArchive.h"

#include "Errno.h"
#include "TestDir.h"
#include "core/platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>
#include <zip.h>

namespace kiv::pf::lnx {
namespace {

using test::TestDir;

// An archive opened with libzip for reading back what was written.
class TReadArchive
{
public:
    explicit TReadArchive(const QString& pPath)
    {
        int error = 0;
        // ZIP_CHECKCONS makes libzip check the archive's structure on open, so a damaged archive
        // from the code under test fails to open instead of being read leniently; the error code
        // is not inspected, and IsOpen reports the failure.
        fArchive =
            zip_open(QFile::encodeName(pPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    }
    ~TReadArchive()
    {
        // fArchive stays null when zip_open failed; zip_discard closes without writing, which is
        // all a read-only archive needs.
        if (fArchive)
            zip_discard(fArchive);
    }
    // Copies are refused because two copies would both discard the same handle.
    TReadArchive(const TReadArchive&) = delete;
    TReadArchive& operator=(const TReadArchive&) = delete;

    bool IsOpen() const { return fArchive != nullptr; }
    // Sorted so comparisons do not depend on the order in which the writer stored entries; folder
    // entries keep their trailing "/".
    QStringList Names() const
    {
        QStringList names;
        for (zip_int64_t i = 0; i < zip_get_num_entries(fArchive, 0); ++i)
            names << QString::fromUtf8(zip_get_name(fArchive, static_cast<zip_uint64_t>(i), 0));
        names.sort();
        return names;
    }
    QByteArray Read(const char* pName) const
    {
        zip_file_t* file = zip_fopen(fArchive, pName, 0);
        // The "<missing>" marker cannot equal the empty QByteArray an empty entry reads as, so a
        // lost entry fails the comparison instead of passing as empty.
        if (!file)
            return "<missing>";
        QByteArray data;
        char buffer[4096];
        zip_int64_t got = 0;
        // zip_fread returns 0 at the end and a negative value on error; both stop the loop, and an
        // error leaves short data that fails the content check.
        while ((got = zip_fread(file, buffer, sizeof buffer)) > 0)
            data.append(buffer, static_cast<qsizetype>(got));
        zip_fclose(file);
        return data;
    }

private:
    zip_t* fArchive = nullptr;
};

// Sets access and modification time (times[0] and times[1]) to whole seconds; AT_SYMLINK_NOFOLLOW
// would change a link itself, not its target. A failed ASSERT only returns from this helper.
void SetTime(const QString& pPath, time_t pTime)
{
    const timespec times[2] = {{pTime, 0}, {pTime, 0}};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(pPath).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

time_t TimeOf(const QString& pPath)
{
    // Value-initialized, and the lstat result is ignored, so a path that does not exist reads back
    // as time 0 and fails the test's comparison.
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(pPath).constData(), &st);
    return st.st_mtime;
}

// Every path below pFolder relative to it, as the system's bytes, sorted.
std::vector<std::string> TreeOf(const std::string& pFolder, const std::string& pPrefix = {})
{
    std::vector<std::string> found;
    // A folder that cannot be opened, such as an "out" folder never made, yields an empty list,
    // which the bad-entry tests read as "nothing left".
    DIR* dir = ::opendir(pFolder.c_str());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        found.push_back(pPrefix + name);
        // Only entries readdir reports as folders are walked, so a link to a folder is listed but
        // not followed.
        if (entry->d_type == DT_DIR) {
            // The prefix carries the path from the top: folder "1:2" holding "x.txt" gives "1:2"
            // and "1:2/x.txt".
            for (std::string& below : TreeOf(pFolder + '/' + name, pPrefix + name + '/'))
                found.push_back(std::move(below));
        }
    }
    ::closedir(dir);
    // Sorting after merging puts a folder before its contents, since "a" sorts before "a/b.txt".
    std::sort(found.begin(), found.end());
    return found;
}

// Takes the path as bytes, so a name that is no UTF-8 can be opened exactly as the extractor wrote
// it.
std::string ReadBytes(const std::string& pPath)
{
    const int fd = ::open(pPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    std::string data;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return data;
}

void WriteBytes(const std::string& pPath, const std::string& pData)
{
    // O_TRUNC replaces any earlier content; 0644 still passes through the process umask.
    const int fd = ::open(pPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << pPath;
    // A single write must take all bytes; a short write fails the assertion.
    ASSERT_EQ(::write(fd, pData.data(), pData.size()), static_cast<ssize_t>(pData.size()));
    ::close(fd);
}

// One entry of an archive written by another program on host pSystem (ZIP_OPSYS_*).
struct TForeignEntry
{
    // Handed to libzip as raw bytes with ZIP_FL_ENC_RAW, so it is stored exactly as given and
    // without the UTF-8 flag.
    std::string Name;
    std::string Data;
    zip_uint8_t System = ZIP_OPSYS_UNIX;
};

// Writes pEntries with libzip, names as raw bytes; pPrepare may change an entry once added.
void WriteForeignArchive(const QString& pPath, const std::vector<TForeignEntry>& pEntries,
                         const std::function<void(zip_t*, zip_uint64_t)>& pPrepare = {})
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(pPath).constData(), ZIP_CREATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const TForeignEntry& entry : pEntries) {
        // Passing 0 as freep leaves the buffer owned by the caller; libzip reads it when zip_close
        // writes the archive, and pEntries outlives that call.
        zip_source_t* source = zip_source_buffer(archive, entry.Data.data(), entry.Data.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.Name.c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << entry.Name;
        // Unix entries carry a regular-file mode 0644 in the upper 16 bits; other hosts get only a
        // DOS-style attribute word, with no Unix mode in the upper half.
        const zip_uint32_t attributes =
            entry.System == ZIP_OPSYS_UNIX ? (S_IFREG | 0644u) << 16 : 0x20;
        // The host byte set here is what the extractor uses to choose between Unix byte names and
        // code page 437 with backslash separators.
        ASSERT_EQ(zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                                   entry.System, attributes),
                  0);
        // Runs after the default attributes are set, so a callback can override them, as the
        // permission and link cases do.
        if (pPrepare)
            pPrepare(archive, static_cast<zip_uint64_t>(index));
    }
    ASSERT_EQ(zip_close(archive), 0);
}

class LinuxArchiveTest : public ::testing::Test
{
protected:
    // A folder with a nested file, an empty folder, an executable and a link.
    QString MakeTree()
    {
        // Together with the files below it, this gives the tree the later checks expect: nested
        // content, an empty folder, an executable and a relative link.
        fDir.CreateFile("src/d/a.txt", "alpha");
        fDir.CreateFile("src/d/sub/b.bin", QByteArray(100000, 'b'));
        fDir.CreateFolder("src/d/empty");
        const QString tool = fDir.CreateFile("src/d/tool.sh", "#!/bin/sh\n");
        ::chmod(QFile::encodeName(tool).constData(), 0755);
        // The relative target "a.txt" keeps the link pointing into the tree wherever it is
        // extracted.
        EXPECT_EQ(::symlink("a.txt", QFile::encodeName(fDir.Join("src/d/link")).constData()), 0);
        // Returning the folder itself makes the archive entries start with "d/".
        return fDir.Join("src/d");
    }

    // Extracts pZip into a new folder: the result, and the staging folder as bytes.
    HResult Extract(const QString& pZip, std::string& pStaging)
    {
        QString staging;
        QStringList items;
        // Each call creates "out" anew; the list of extracted items is dropped, and only the
        // result and the staging path are kept.
        const HResult result =
            fArchives->ExtractToStaging(pZip, fDir.CreateFolder("out"), staging, items);
        // Staging is returned as bytes for the byte-level checks of TreeOf and ReadBytes.
        pStaging = EncodeFileName(staging);
        return result;
    }

    TestDir fDir;
    std::unique_ptr<IArchives> fArchives = CreateLinuxArchives();
};

TEST_F(LinuxArchiveTest, TheEmptyArchiveIsTheEndRecordAloneAndNeverReplacesAFile)
{
    const QString zip = fDir.Join("x.zip");
    ASSERT_EQ(fArchives->CreateEmpty(zip), S_OK);
    // 22 bytes is the size of a ZIP end-of-central-directory record with no comment, so the
    // archive has no entries at all.
    EXPECT_EQ(QFileInfo(zip).size(), 22);
    TReadArchive read(zip);
    ASSERT_TRUE(read.IsOpen());
    EXPECT_TRUE(read.Names().isEmpty());

    const QString existing = fDir.CreateFile("y.zip", "keep me");
    // An existing file fails with EEXIST mapped to an HResult, and the next line checks its
    // content is untouched.
    EXPECT_EQ(fArchives->CreateEmpty(existing), HResultFromErrno(EEXIST));
    EXPECT_EQ(fDir.ReadFile("y.zip"), "keep me");
    EXPECT_TRUE(Failed(fArchives->CreateEmpty(fDir.Join("missing/x.zip"))));
    // No temporary file is left behind either way.
    EXPECT_EQ(QDir(fDir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"x.zip", "y.zip"}));
}

TEST_F(LinuxArchiveTest, AddsFoldersRecursivelyAndAddsToAnExistingArchive)
{
    const QString tree = MakeTree();
    const QString zip = fDir.Join("x.zip");
    ASSERT_EQ(fArchives->CreateEmpty(zip), S_OK);
    // A folder goes in under its own name, so the tree appears as "d/" with everything below it.
    ASSERT_EQ(fArchives->Add(zip, {tree}, IArchives::kDefaultLevel), S_OK);
    const QString more = fDir.CreateFile("more.txt", "more");
    // Small files are compressed by us, large ones by libzip: both read back whole (libzip
    // checks each entry's CRC as it reads to the end), and so does an empty one.
    QByteArray large(3 << 19, '\0');
    std::uint32_t state = 1;
    for (char& byte : large) {
        state = state * 1103515245u + 12345u;
        // Takes the top byte, because the low bits of such a generator repeat with a short period.
        byte = static_cast<char>(state >> 24);
    }
    const QString big = fDir.CreateFile("big.bin", large);
    const QString empty = fDir.CreateFile("empty.txt", "");
    // Adds to the archive already holding "d/", so the old entries must survive the rewrite.
    ASSERT_EQ(fArchives->Add(zip, {more, big, empty}, IArchives::kBestLevel), S_OK);

    TReadArchive read(zip);
    ASSERT_TRUE(read.IsOpen());
    EXPECT_EQ(read.Names(), (QStringList{"big.bin", "d/", "d/a.txt", "d/empty/", "d/link", "d/sub/",
                                         "d/sub/b.bin", "d/tool.sh", "empty.txt", "more.txt"}));
    EXPECT_EQ(read.Read("d/a.txt"), "alpha");
    EXPECT_EQ(read.Read("d/sub/b.bin"), QByteArray(100000, 'b'));
    // The link is kept as a link: its entry holds the target, not the file's content.
    EXPECT_EQ(read.Read("d/link"), "a.txt");
    EXPECT_EQ(read.Read("more.txt"), "more");
    EXPECT_EQ(read.Read("big.bin"), large);
    EXPECT_EQ(read.Read("empty.txt"), QByteArray());
}

TEST_F(LinuxArchiveTest, AnArchiveInsideTheZippedFolderDoesNotGoIntoItself)
{
    fDir.CreateFile("d/a.txt", "alpha");
    // The archive sits inside the folder being added, so the listing of that folder would find the
    // archive itself.
    const QString zip = fDir.Join("d/x.zip");
    ASSERT_EQ(fArchives->CreateEmpty(zip), S_OK);
    ASSERT_EQ(fArchives->Add(zip, {fDir.Join("d")}, IArchives::kDefaultLevel), S_OK);
    // Only the folder and its file are entries; x.zip does not appear inside itself.
    EXPECT_EQ(TReadArchive(zip).Names(), (QStringList{"d/", "d/a.txt"}));
}

TEST_F(LinuxArchiveTest, ExtractionKeepsContentsTimesModesAndLinks)
{
    const QString tree = MakeTree();
    // Odd seconds: the entries' own dates only have two-second steps.
    SetTime(fDir.Join("src/d/a.txt"), 1600000001);
    SetTime(fDir.Join("src/d/sub/b.bin"), 1500000003);
    SetTime(fDir.Join("src/d/sub"), 1400000005);
    const QString zip = fDir.Join("x.zip");
    ASSERT_EQ(fArchives->CreateEmpty(zip), S_OK);
    ASSERT_EQ(fArchives->Add(zip, {tree}, IArchives::kDefaultLevel), S_OK);

    const QString target = fDir.CreateFolder("out");
    QString staging;
    QStringList items;
    ASSERT_EQ(fArchives->ExtractToStaging(zip, target, staging, items), S_OK);
    // Staging is a hidden folder made directly inside the target, its name starting with ".".
    EXPECT_TRUE(staging.startsWith(target + "/."));
    // Items holds the top-level extracted entries, here only the folder "d".
    ASSERT_EQ(items, QStringList{staging + "/d"});
    // ReadFile takes paths relative to the test folder.
    const QString out = QDir(fDir.Path()).relativeFilePath(staging);
    EXPECT_EQ(fDir.ReadFile(out + "/d/a.txt"), "alpha");
    EXPECT_EQ(fDir.ReadFile(out + "/d/sub/b.bin"), QByteArray(100000, 'b'));
    EXPECT_EQ(TimeOf(staging + "/d/a.txt"), 1600000001);
    EXPECT_EQ(TimeOf(staging + "/d/sub/b.bin"), 1500000003);
    EXPECT_EQ(TimeOf(staging + "/d/sub"), 1400000005);
    EXPECT_TRUE(QFileInfo(staging + "/d/tool.sh").isExecutable());
    EXPECT_TRUE(QFileInfo(staging + "/d/empty").isDir());
    // symLinkTarget resolves the relative target "a.txt" to an absolute path inside staging.
    EXPECT_EQ(QFileInfo(staging + "/d/link").symLinkTarget(), staging + "/d/a.txt");

    // Removing staging must delete only the extracted copy; the source tree is checked afterward.
    fArchives->RemoveStaging(staging);
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_TRUE(QFileInfo::exists(fDir.Join("src/d/a.txt")));
}

// Archives made by someone else, with names that would leave the folder they are extracted to.
struct THostileName
{
    // Raw entry name stored with ZIP_FL_ENC_RAW; how it is read depends on System.
    const char* Name;
    zip_uint8_t System;
};

class LinuxArchiveHostileTest
    : public LinuxArchiveTest
    , public ::testing::WithParamInterface<THostileName>
{
};

TEST_F(LinuxArchiveTest, ExtractingWhatIsNoArchiveSaysItIsDamagedAndWritesNothing)
{
    const QString text = fDir.CreateFile("notes.zip", "just some text, no archive");
    const QString zip = fDir.Join("cut.zip");
    ASSERT_EQ(fArchives->CreateEmpty(zip), S_OK);
    ASSERT_EQ(fArchives->Add(zip, {fDir.CreateFile("in/a.txt", "aaaa")}, IArchives::kDefaultLevel),
              S_OK);
    QFile cut(zip);
    // Cutting the file in half loses the end-of-central-directory record at its end, so it is no
    // longer readable as an archive.
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    const QString target = fDir.CreateFolder("out");
    // Plain text and a truncated archive both give ERROR_FILE_CORRUPT and leave staging empty.
    for (const QString& archive : {text, zip}) {
        QString staging;
        QStringList items;
        EXPECT_EQ(fArchives->ExtractToStaging(archive, target, staging, items),
                  HResultFromWin32(win32::ERROR_FILE_CORRUPT))
            << archive.toStdString();
        EXPECT_TRUE(staging.isEmpty());
    }
    EXPECT_TRUE(
        QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_P(LinuxArchiveHostileTest, IsRefusedAndWritesNothing)
{
    const QString zip = fDir.Join("evil.zip");
    {
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(zip).constData(), ZIP_CREATE, &error);
        ASSERT_NE(archive, nullptr);
        // A safe entry comes first, so the test shows that the whole extraction is refused, not
        // just the hostile entry skipped.
        for (const char* name : {"first.txt", GetParam().Name}) {
            static const char kData[] = "pwned";
            // 5 is the length of "pwned" without its terminating null.
            zip_source_t* source = zip_source_buffer(archive, kData, 5, 0);
            const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_RAW);
            ASSERT_GE(index, 0) << name;
            ASSERT_EQ(zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                                       GetParam().System, 0),
                      0);
        }
        ASSERT_EQ(zip_close(archive), 0);
    }
    // Nested three deep so escapes land on checked paths: from a/b/out, "../x" reaches a/b/x and
    // "../../x" reaches a/x.
    const QString target = fDir.CreateFolder("a/b/out");
    QString staging;
    QStringList items;
    // Only a failure is required; the suite's cases do not all have to give the same code.
    EXPECT_TRUE(Failed(fArchives->ExtractToStaging(zip, target, staging, items)));
    EXPECT_TRUE(staging.isEmpty());
    EXPECT_TRUE(
        QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    for (const char* outside : {"a/b/x", "a/x", "x", "a/b/out/x"})
        EXPECT_FALSE(QFileInfo::exists(fDir.Join(outside))) << outside;
}

// Backslashes and drive letters mean something only in archives made on such systems.
INSTANTIATE_TEST_SUITE_P(
    Names, LinuxArchiveHostileTest,
    ::testing::Values(THostileName{"../x", ZIP_OPSYS_UNIX}, THostileName{"../../x", ZIP_OPSYS_UNIX},
                      THostileName{"sub/../../x", ZIP_OPSYS_UNIX},
                      THostileName{"/tmp/x", ZIP_OPSYS_UNIX}, THostileName{"../x", ZIP_OPSYS_DOS},
                      THostileName{"..\\x", ZIP_OPSYS_DOS},
                      THostileName{"..\\x", ZIP_OPSYS_WINDOWS_NTFS},
                      THostileName{"C:/x", ZIP_OPSYS_DOS}, THostileName{"C:x", ZIP_OPSYS_DOS}));

// Items of one name from different folders, a name with a colon, a name that is no UTF-8: out
// of an archive we wrote they come back as they went in, the second "dup.txt" under a free name
// (nothing is overwritten).
TEST_F(LinuxArchiveTest, NamesComeBackOutAsTheyWentIn)
{
    const QString first = fDir.CreateFile("T/a/dup.txt", "first");
    const QString second = fDir.CreateFile("T/b/dup.txt", "second");
    const QString colon = fDir.CreateFile("T/1:2.txt", "colon");
    // Built as bytes with a byte that is no valid UTF-8 on its own, so the name cannot go through
    // QString unchanged.
    const std::string latin1 = EncodeFileName(fDir.Join("T")) + "/caf\xe9.txt";
    WriteBytes(latin1, "latin1");
    const QString zip = fDir.Join("x.zip");
    ASSERT_EQ(fArchives->CreateEmpty(zip), S_OK);
    // DecodeFileName gives the QString that EncodeFileName maps back to the same bytes.
    ASSERT_EQ(fArchives->Add(zip, {first, second, colon, DecodeFileName(latin1)},
                             IArchives::kDefaultLevel),
              S_OK);

    std::string staging;
    ASSERT_EQ(Extract(zip, staging), S_OK);
    // The second "dup.txt" gets " (2)" before the extension instead of replacing the first.
    std::vector<std::string> expected{"1:2.txt", "caf\xe9.txt", "dup (2).txt", "dup.txt"};
    // Sorted to match the order TreeOf returns.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreeOf(staging), expected);
    EXPECT_EQ(ReadBytes(staging + "/dup.txt"), "first");
    EXPECT_EQ(ReadBytes(staging + "/dup (2).txt"), "second");
    EXPECT_EQ(ReadBytes(staging + "/1:2.txt"), "colon");
    EXPECT_EQ(ReadBytes(staging + "/caf\xe9.txt"), "latin1");
}

// An entry name as the system that made the archive meant it: Unix names are bytes, in which a
// colon or a backslash is just a character; other systems' names without the UTF-8 flag are
// code page 437, and their backslashes separate folders.
struct TNameCase
{
    const char* Label;
    std::string Name;
    zip_uint8_t System;
    // Expected paths below staging, sorted as TreeOf returns them.
    std::vector<std::string> Tree;
};

class LinuxArchiveNameTest
    : public LinuxArchiveTest
    , public ::testing::WithParamInterface<TNameCase>
{
};

TEST_P(LinuxArchiveNameTest, ExtractsUnderTheNameItsSystemMeant)
{
    const QString zip = fDir.Join("x.zip");
    // One entry with content "data"; only its name and host vary across cases.
    WriteForeignArchive(zip, {{GetParam().Name, "data", GetParam().System}});
    std::string staging;
    ASSERT_EQ(Extract(zip, staging), S_OK);
    EXPECT_EQ(TreeOf(staging), GetParam().Tree);
}

// A backslash splits folders only for the DOS host; a colon is kept as a character, even in a
// folder name; a non-UTF-8 name from DOS comes out as the UTF-8 bytes listed.
INSTANTIATE_TEST_SUITE_P(
    Hosts, LinuxArchiveNameTest,
    ::testing::Values(TNameCase{"UnixBytes", "caf\xe9.txt", ZIP_OPSYS_UNIX, {"caf\xe9.txt"}},
                      TNameCase{"DosCodePage", "caf\x82.txt", ZIP_OPSYS_DOS, {"caf\xc3\xa9.txt"}},
                      TNameCase{"UnixColon", "8:30 notes.txt", ZIP_OPSYS_UNIX, {"8:30 notes.txt"}},
                      TNameCase{
                          "UnixColonFolder", "1:2/x.txt", ZIP_OPSYS_UNIX, {"1:2", "1:2/x.txt"}},
                      TNameCase{"UnixBackslash", "a\\b.txt", ZIP_OPSYS_UNIX, {"a\\b.txt"}},
                      TNameCase{"DosBackslash", "a\\b.txt", ZIP_OPSYS_DOS, {"a", "a/b.txt"}}),
    [](const ::testing::TestParamInfo<TNameCase>& pInfo) {
        // The label becomes the case's test name, so failures name the case.
        return std::string(pInfo.param.Label);
    });

// What the listing found goes in: a file removed before the archive is written does not make
// the whole archive fail.
TEST_F(LinuxArchiveTest, AFileGoneBeforeTheArchiveIsWrittenDoesNotStopIt)
{
    fDir.CreateFile("T/a.txt", "alpha");
    // 3 << 20 is 3 MiB, so both a small and a large file are covered.
    fDir.CreateFile("T/b.txt", QByteArray(3 << 20, 'b'));
    const QString zip = fDir.Join("x.zip");
    ASSERT_EQ(fArchives->CreateEmpty(zip), S_OK);
    TArchiveProgress progress;
    // Deletes both files once the listing is done and writing begins; the test expects both
    // contents in the archive regardless.
    progress.OnStart = [&](std::uint64_t, std::uint64_t) {
        ASSERT_TRUE(QFile::remove(fDir.Join("T/a.txt")));
        ASSERT_TRUE(QFile::remove(fDir.Join("T/b.txt")));
    };
    ASSERT_EQ(fArchives->Add(zip, {fDir.Join("T")}, IArchives::kDefaultLevel, &progress), S_OK);
    TReadArchive read(zip);
    EXPECT_EQ(read.Read("T/a.txt"), "alpha");
    EXPECT_EQ(read.Read("T/b.txt"), QByteArray(3 << 20, 'b'));
}

// While the new archive is written the old one stays under its name, and the file being
// written has a hidden name that says whose it is (so a stale one can be told later).
TEST_F(LinuxArchiveTest, TheNewArchiveIsWrittenUnderAHiddenNameBeside)
{
    const QString zip = fDir.Join("dst/x.zip");
    fDir.CreateFolder("dst");
    ASSERT_EQ(fArchives->CreateEmpty(zip), S_OK);
    // A plain level number 6 is passed instead of one of the named levels.
    ASSERT_EQ(fArchives->Add(zip, {fDir.CreateFile("src/old.txt", "old")}, 6), S_OK);
    const QByteArray before = fDir.ReadFile("dst/x.zip");
    // 3 MiB stored uncompressed spreads writing over several progress callbacks, each of which
    // checks the folder.
    const QString big = fDir.CreateFile("src/big.bin", QByteArray(3 << 20, 'x'));

    QStringList seen;
    bool oldKept = true;
    TArchiveProgress progress;
    // On every progress step, records each name beside x.zip and checks that the old archive's
    // bytes are still unchanged.
    progress.OnBytes = [&](std::uint64_t) {
        for (const QString& name :
             QDir(fDir.Join("dst"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (name != "x.zip" && !seen.contains(name))
                seen << name;
        }
        oldKept = oldKept && fDir.ReadFile("dst/x.zip") == before;
    };
    ASSERT_EQ(fArchives->Add(zip, {big}, IArchives::kStoreLevel, &progress), S_OK);
    // At least one temporary file must have been seen, or the name check below would prove
    // nothing.
    ASSERT_FALSE(seen.isEmpty());
    for (const QString& name : seen)
        EXPECT_TRUE(name.startsWith(".tovaline-")) << name.toStdString();
    EXPECT_TRUE(oldKept);
    // Once done, only the archive remains: the temporary file was either renamed onto it or
    // deleted.
    EXPECT_EQ(
        QDir(fDir.Join("dst")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"x.zip"});
    EXPECT_EQ(TReadArchive(zip).Names(), (QStringList{"big.bin", "old.txt"}));
}

// Of two entries that land on one name the last is extracted, as browsing shows it.
TEST_F(LinuxArchiveTest, OfTwoEntriesOfOneNameTheLastIsExtracted)
{
    const QString zip = fDir.Join("x.zip");
    // "./a.txt" drops its "." part and lands on "a.txt", the same path as the first entry.
    WriteForeignArchive(zip, {{"a.txt", "first"}, {"./a.txt", "second"}});
    std::string staging;
    ASSERT_EQ(Extract(zip, staging), S_OK);
    // Unlike files of one name from different folders, duplicate archive paths produce one file,
    // not a "(2)" copy.
    EXPECT_EQ(TreeOf(staging), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(ReadBytes(staging + "/a.txt"), "second");
}

// An archive's permissions pass through the user's creation mask: what anyone may write in the
// archive is not left writable for everyone in home.
TEST_F(LinuxArchiveTest, ExtractedPermissionsKeepToTheCreationMask)
{
    // umask has no read-only form, so it is set and then restored to learn the current mask.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const QString zip = fDir.Join("x.zip");
    // Entry 0 is the folder "open/" with mode 0777 and entry 1 the file with 0666, both readable
    // and writable by anyone.
    WriteForeignArchive(zip, {{"open/", ""}, {"open/f.txt", "x"}}, [](zip_t* pZip, zip_uint64_t pAt) {
        const zip_uint32_t mode = pAt == 0 ? (S_IFDIR | 0777u) : (S_IFREG | 0666u);
        ASSERT_EQ(zip_file_set_external_attributes(pZip, pAt, 0, ZIP_OPSYS_UNIX, mode << 16), 0);
    });
    std::string staging;
    ASSERT_EQ(Extract(zip, staging), S_OK);
    struct stat folder
    {
    };
    struct stat file
    {
    };
    ASSERT_EQ(::stat((staging + "/open").c_str(), &folder), 0);
    ASSERT_EQ(::stat((staging + "/open/f.txt").c_str(), &file), 0);
    // With a mask of 022 the folder comes out 0755 and the file 0644.
    EXPECT_EQ(folder.st_mode & 0777, 0777 & ~mask);
    EXPECT_EQ(file.st_mode & 0777, 0666 & ~mask);
}

// Entries that cannot be extracted say why, and nothing is left.
struct TBadEntryCase
{
    const char* Label;
    // A Win32 error code, compared after HResultFromWin32.
    std::uint32_t Error;
};

class LinuxArchiveBadEntryTest
    : public LinuxArchiveTest
    , public ::testing::WithParamInterface<TBadEntryCase>
{
};

TEST_P(LinuxArchiveBadEntryTest, FailsWithAFittingErrorAndLeavesNothing)
{
    const std::string label = GetParam().Label;
    const QString zip = fDir.Join("x.zip");
    if (label == "Encrypted") {
        // Skips instead of failing when this libzip build cannot write AES-256 entries.
        if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
            GTEST_SKIP() << "this libzip cannot encrypt";
        WriteForeignArchive(zip, {{"a.txt", "secret data"}}, [](zip_t* pZip, zip_uint64_t pAt) {
            ASSERT_EQ(zip_file_set_encryption(pZip, pAt, ZIP_EM_AES_256, "password"), 0);
        });
    } else if (label == "ChecksumMismatch") {
        WriteForeignArchive(zip, {{"a.txt", "hello world"}}, [](zip_t* pZip, zip_uint64_t pAt) {
            // Stored uncompressed so the plain text appears in the file and can be found and
            // altered.
            ASSERT_EQ(zip_set_file_compression(pZip, pAt, ZIP_CM_STORE, 0), 0);
        });
        QFile file(zip);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype at = bytes.indexOf("hello world");
        ASSERT_GE(at, 0);
        // Turning "hello" into "jello" keeps the size but no longer matches the stored CRC, so
        // reading to the end fails its check.
        bytes[at] = 'j';
        ASSERT_TRUE(file.seek(0));
        // Writes the same number of bytes back from offset 0, overwriting the file in place.
        ASSERT_EQ(file.write(bytes), bytes.size());
    } else {
        // A link whose target is longer than any path: refused before it is read whole.
        WriteForeignArchive(zip, {{"link", std::string(16 << 20, 'a')}},
                            [](zip_t* pZip, zip_uint64_t pAt) {
                                // S_IFLNK in the upper 16 bits makes the entry a symbolic link
                                // whose content is its target.
                                ASSERT_EQ(zip_file_set_external_attributes(
                                              pZip, pAt, 0, ZIP_OPSYS_UNIX,
                                              static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
                                          0);
                            });
    }
    std::string staging;
    EXPECT_EQ(Extract(zip, staging), HResultFromWin32(GetParam().Error));
    EXPECT_TRUE(staging.empty());
    // Walks "out" as bytes; an empty result means no staging folder or partial file remains.
    EXPECT_TRUE(TreeOf(EncodeFileName(fDir.Join("out"))).empty());
}

// Encryption maps to ERROR_NOT_SUPPORTED, bad data to ERROR_FILE_CORRUPT, and an overlong link
// target to ERROR_INVALID_NAME.
INSTANTIATE_TEST_SUITE_P(Entries, LinuxArchiveBadEntryTest,
                         ::testing::Values(TBadEntryCase{"Encrypted", win32::ERROR_NOT_SUPPORTED},
                                           TBadEntryCase{"ChecksumMismatch",
                                                         win32::ERROR_FILE_CORRUPT},
                                           TBadEntryCase{"EndlessLink", win32::ERROR_INVALID_NAME}),
                         [](const ::testing::TestParamInfo<TBadEntryCase>& pInfo) {
                             // The label names each case, and the test body also branches on it.
                             return std::string(pInfo.param.Label);
                         });

} // namespace
} // namespace kiv::pf::lnx
