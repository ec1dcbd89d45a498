/*
 * Tests for TShellWin32 against an in-memory platform: turning paths and volume GUID paths into
 * item ID lists, loading startup texts with fallbacks and warnings, checking drive availability
 * with an optional credential prompt, and sharing one desktop folder per installed platform. Each
 * fixture test installs a fresh TMemoryPlatform with a virtual "This PC", a "D:\" drive and a
 * "docs" folder holding "a.txt".
 */
#include "core/idlist/ShellWin32.h"

#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/Guid.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadingTestSupport.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryPlatform.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace kiv {
namespace {

using pf::mem::TMemoryNode;

class ShellWin32Test : public ::testing::Test
{
protected:
    // fMemory must be declared before fPlatform so that it is initialised first; fPlatform then
    // takes ownership of the same object, and fMemory stays a non-owning alias that lives as long
    // as the fixture.
    ShellWin32Test()
        : fMemory(new pf::mem::TMemoryPlatform())
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
    {
        // Reset in both the constructor and the destructor, so that nothing TSpecialFolders keeps
        // from one test's platform is seen by the next.
        TSpecialFolders::Reset();
        fThisPc = &fMemory->Root().AddFolder(QStringLiteral("This PC"));
        fThisPc->Virtual = true;
        pf::KnownFolderKey drives;
        drives.Csidl = 17; // My Computer
        fMemory->SetKnownFolder(drives, fThisPc);
        fDriveD = &fMemory->Root().AddFolder(QStringLiteral("D:\\"));
        fDocs = &fMemory->Root().AddFolder(QStringLiteral("docs"));
        fDocs->AddFile(QStringLiteral("a.txt"));
    }
    ~ShellWin32Test() override { TSpecialFolders::Reset(); }

    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;
    TMemoryNode* fThisPc = nullptr;
    TMemoryNode* fDriveD = nullptr;
    TMemoryNode* fDocs = nullptr;
};

TEST_F(ShellWin32Test, PathsBecomeListsByTheirRules)
{
    // An empty path yields the list of the folder registered as My Computer.
    EXPECT_EQ(TShellWin32::PathToItemIdList(nullptr, QString()), fMemory->ListOf(*fThisPc));
    // A bare drive letter names the drive's root in the Windows style only.
    EXPECT_EQ(TShellWin32::PathToItemIdList(nullptr, QStringLiteral("D:"), nullptr,
                                            TPathStyle::psWindows),
              fMemory->ListOf(*fDriveD));
    EXPECT_FALSE(
        TShellWin32::PathToItemIdList(nullptr, QStringLiteral("D:"), nullptr, TPathStyle::psPosix));
    // Without a style argument, a slash-rooted path resolves through the memory tree.
    EXPECT_EQ(TShellWin32::PathToItemIdList(nullptr, QStringLiteral("/docs/a.txt")),
              fMemory->ListOf(*fDocs->Child(QStringLiteral("a.txt"))));
    EXPECT_EQ(TShellWin32::PathToItemIdList(nullptr, QStringLiteral("shell:/docs")),
              fMemory->ListOf(*fDocs));
    EXPECT_FALSE(TShellWin32::PathToItemIdList(nullptr, QStringLiteral("/docs/missing")));
}

TEST_F(ShellWin32Test, VolumeGuidPathsAppendTheVolumeItemToThisPc)
{
    const QString guid = QStringLiteral("{01234567-89ab-cdef-0123-456789abcdef}");
    // The path has the "\\?\Volume{guid}\" form; the trailing backslash leaves no rest after the
    // GUID.
    const auto list =
        TShellWin32::VolumeGuidPathToItemIdList(QStringLiteral("\\\\?\\Volume") + guid + u'\\');
    ASSERT_TRUE(list);
    const pf::IdSpan span(*list);
    // The result is the This PC item followed by exactly one volume item.
    ASSERT_EQ(span.Depth(), 2u);
    const pf::IdItem item = span.Item(1);
    // The volume item is 41 bytes and its first byte holds that length; the 16 GUID bytes take
    // offsets 25 to 40, and bytes 3 to 24 are zero.
    ASSERT_EQ(item.size(), 41u);
    EXPECT_EQ(item[0], 41);
    EXPECT_EQ(item[1], 0);
    EXPECT_EQ(item[2], 0x21);
    for (std::size_t i = 3; i < 25; ++i)
        EXPECT_EQ(item[i], 0) << i;
    EXPECT_EQ(pf::Guid::FromBytes(item.data() + 25), *pf::Guid::FromString(guid));

    // A malformed GUID and a path that is not a volume path both give an empty result.
    EXPECT_FALSE(TShellWin32::VolumeGuidPathToItemIdList(QStringLiteral("\\\\?\\Volume{nope}\\")));
    EXPECT_FALSE(TShellWin32::VolumeGuidPathToItemIdList(QStringLiteral("C:\\")));
    // This host cannot look inside a volume item: a rest names nothing.
    EXPECT_FALSE(TShellWin32::VolumeGuidPathToItemIdList(QStringLiteral("\\\\?\\volume") + guid +
                                                         QStringLiteral("\\dir")));
}

TEST_F(ShellWin32Test, StartupTextsFallBackWithAWarning)
{
    using M = pf::StringModule;
    // Only some of the resource strings are supplied; the missing ones must fall back to built-in
    // English texts.
    fMemory->SetString(M::Shell32, 8977, QStringLiteral("Im Ordner"));
    // Refresh is taken from the fourth "|"-separated field of this string.
    fMemory->SetString(M::ExplorerFrame, 12624, QStringLiteral("a|b|c|Neu laden|e"));
    // The "|" inside the thumbnail text is dropped, giving "Miniaturen".
    fMemory->SetString(M::Shell32, 33577, QStringLiteral("Mini|aturen"));
    fMemory->SetString(M::Shell32, 38245, QStringLiteral("Datei zur Vorschau ausw\u00E4hlen."));
    fMemory->SetString(M::Shell32, 38249, QStringLiteral("Keine Vorschau m\u00F6glich."));
    test::TDiagnosticsCapture capture;
    TShellStartup startup = TShellWin32::LoadStartup();
    EXPECT_EQ(startup.Texts.InFolder, QStringLiteral("Im Ordner"));
    EXPECT_EQ(startup.Texts.Refresh, QStringLiteral("Neu laden"));
    EXPECT_EQ(startup.Texts.NewFolder, QStringLiteral("New Folder"));
    EXPECT_EQ(startup.Texts.Thumbnails, QStringLiteral("Miniaturen"));
    EXPECT_EQ(startup.Texts.SortBy, QStringLiteral("Sort by:"));
    EXPECT_EQ(startup.Texts.SelectFileToPreview,
              QStringLiteral("Datei zur Vorschau ausw\u00E4hlen."));
    EXPECT_EQ(startup.Texts.PreviewNotPossible, QStringLiteral("Keine Vorschau m\u00F6glich."));
    const QStringList lines = capture.Lines();
    // Under the default Windows 10 profile, ID 30320 is never requested, so no warning names it,
    // while the missing ID 30396 is warned about exactly once in this format.
    EXPECT_TRUE(lines.filter(QStringLiteral("ID 30320")).isEmpty());
    ASSERT_EQ(lines.filter(QStringLiteral("ID 30396")).size(), 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("ID 30396"))[0].endsWith(
        QStringLiteral(": [Warning] Resource string with ID 30396 does not exist in Shell32")));
    EXPECT_EQ(lines.filter(QStringLiteral("does not exist in ExplorerFrame.dll")).size(), 1);

    // With an older OS profile, NewFolder and Refresh come from the Shell32 IDs 30320 and 5268
    // instead.
    pf::OsProfile old;
    old.Win10OrLater = false;
    fMemory->SetProfile(old);
    fMemory->SetString(M::Shell32, 30320, QStringLiteral("Neuer Ordner"));
    fMemory->SetString(M::Shell32, 5268, QStringLiteral("Aktualisieren"));
    startup = TShellWin32::LoadStartup();
    EXPECT_FALSE(startup.Profile.Win10OrLater);
    EXPECT_EQ(startup.Texts.NewFolder, QStringLiteral("Neuer Ordner"));
    EXPECT_EQ(startup.Texts.Refresh, QStringLiteral("Aktualisieren"));
}

TEST_F(ShellWin32Test, DriveAvailabilityAsksForCredentialsOnlyWhenTheyMayHelp)
{
    using pf::HResultFromWin32;
    pf::HResult failure = pf::S_OK;
    // Every disk query returns whatever `failure` currently holds, so each case can control the
    // outcome.
    fMemory->DiskQueryResult = [&](const QString&) { return failure; };
    int prompts = 0;
    bool grant = false;
    // The authenticator counts prompts; granting clears `failure`, so the query that follows a
    // successful prompt succeeds.
    TShellWin32::SetAuthenticator([&](const QString&, bool) {
        ++prompts;
        if (grant)
            failure = pf::S_OK;
        return grant;
    });
    const QString path = QStringLiteral("/docs");
    // With queries succeeding, both a POSIX path and a Windows share are reported available
    // without any prompt.
    EXPECT_TRUE(TShellWin32::IsDriveAvailable(path, true));
    EXPECT_TRUE(TShellWin32::IsDriveAvailable(QStringLiteral("\\\\server\\share"), false,
                                              TPathStyle::psWindows));

    struct TCase
    {
        pf::HResult Failure;
        bool Interactive;
        bool Grant;
        bool Available;
        int Prompts;
    };
    const pf::HResult logon = HResultFromWin32(pf::win32::ERROR_LOGON_FAILURE);
    const pf::HResult denied = HResultFromWin32(pf::win32::ERROR_ACCESS_DENIED);
    const pf::HResult notReady = HResultFromWin32(pf::win32::ERROR_NOT_READY);
    for (const TCase& c : {
             // Without a prompt only a logon failure means "there, but locked".
             TCase{logon, false, false, true, 0},
             TCase{denied, false, false, false, 0},
             // A prompt that succeeds makes the second question answer.
             TCase{denied, true, true, true, 1},
             TCase{denied, true, false, false, 1},
             TCase{pf::MakeHResult(0x80310000u), true, true, true, 1},
             // Credentials cannot cure a drive that is not ready: no prompt.
             TCase{notReady, true, true, false, 0},
         }) {
        // Each case resets the shared state before calling, because the lambdas capture these
        // locals by reference.
        failure = c.Failure;
        grant = c.Grant;
        prompts = 0;
        EXPECT_EQ(TShellWin32::IsDriveAvailable(path, c.Interactive), c.Available)
            << std::hex << c.Failure;
        EXPECT_EQ(prompts, c.Prompts) << std::hex << c.Failure;
    }

    // Workers never prompt.
    failure = denied;
    grant = true;
    prompts = 0;
    bool fromWorker = true;
    // The call runs on a separate thread, where no prompt is made even though it is interactive
    // and would be granted.
    std::thread([&] { fromWorker = TShellWin32::IsDriveAvailable(path, true); }).join();
    EXPECT_FALSE(fromWorker);
    EXPECT_EQ(prompts, 0);
    // The authenticator is cleared because its lambda refers to locals of this test, which go out
    // of scope when the test ends.
    TShellWin32::SetAuthenticator({});
}

TEST(ShellWin32DesktopTest, DesktopFolderIsKeptAndSharedBetweenThreads)
{
    // The Linux platform is installed for this test, so GetDesktopFolder answers from it.
    pf::TScopedPlatform platform(pf::lnx::CreateLinuxPlatform());
    const pf::IShellFolderPtr first = TShellWin32::GetDesktopFolder();
    ASSERT_TRUE(first);
    std::vector<pf::IShellFolderPtr> seen(4);
    {
        // The jthreads join when this block ends, so every slot of `seen` is filled before the
        // comparisons below.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&seen, i] { seen[i] = TShellWin32::GetDesktopFolder(); });
    }
    for (const pf::IShellFolderPtr& folder : seen)
        EXPECT_EQ(folder, first);
    {
        // Another platform gets its own desktop, never the one kept for the first.
        pf::TScopedPlatform memory(std::make_unique<pf::mem::TMemoryPlatform>());
        EXPECT_NE(TShellWin32::GetDesktopFolder(), first);
    }
    // Once the memory platform goes out of scope, the first platform's kept desktop is returned
    // again.
    EXPECT_EQ(TShellWin32::GetDesktopFolder(), first);
}

} // namespace
} // namespace kiv
