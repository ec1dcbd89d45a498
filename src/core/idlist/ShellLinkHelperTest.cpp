/*
 * Checks the shortcut helper in two layers. First come naming and ".desktop" parsing as pure
 * string cases. Then, on a real temporary folder with the Linux platform installed, it makes links
 * with AddLinkTo, resolves symbolic and ".desktop" links with Resolve, and reads link objects with
 * GetIShellLink. Each fixture test starts from a file src/a.txt and an empty folder dst, so every
 * link made there resolves back to that one source.
 */
#include "core/idlist/ShellLinkHelper.h"

#include "TestDir.h"
#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "platform/linux/LinuxPlatform.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

using C = TItemIdListComparison;

// Traced: "/d/" plus "Link" gives "/d/Link" with no doubled delimiter. In the Windows style
// "My.Link.txt" loses only its last extension and becomes "My.Link.lnk", and "notes", having none,
// gains ".lnk". The Posix style keeps names as given.
TEST(ShellLinkHelperNamingTest, LinkNames)
{
    struct TCase
    {
        QString Destination, LinkName, SourceName;
        TPathStyle Style;
        QString Expected;
    };
    const TCase cases[] = {
        {"/d", "", "a.txt", TPathStyle::psPosix, "/d/a.txt"},
        {"/d/", "Link", "a.txt", TPathStyle::psPosix, "/d/Link"},
        {"C:\\d", "", "report.pdf", TPathStyle::psWindows, "C:\\d\\report.lnk"},
        {"C:\\d\\", "My.Link.txt", "x", TPathStyle::psWindows, "C:\\d\\My.Link.lnk"},
        {"C:\\d", "", "notes", TPathStyle::psWindows, "C:\\d\\notes.lnk"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TShellLinkHelper::LinkFileName(c.Destination, c.LinkName, c.SourceName, c.Style),
                  c.Expected);
}

TEST(ShellLinkHelperNamingTest, DesktopLinkTargets)
{
    // The URL is percent-decoded, so "%20" comes back as a space.
    EXPECT_EQ(TShellLinkHelper::DesktopLinkTarget(
                  "[Desktop Entry]\nName=Docs\nType=Link\nURL=file:///home/u/My%20Docs\n"),
              QStringLiteral("/home/u/My Docs"));
    // A Type other than Link gives an empty answer even with a local file URL.
    EXPECT_TRUE(
        TShellLinkHelper::DesktopLinkTarget("[Desktop Entry]\nType=Application\nURL=file:///a\n")
            .isEmpty());
    // A Link whose URL is not a local file also gives an empty answer.
    EXPECT_TRUE(TShellLinkHelper::DesktopLinkTarget("[Desktop Entry]\nType=Link\nURL=https://x/\n")
                    .isEmpty());
    // Keys of other groups do not count.
    EXPECT_TRUE(
        TShellLinkHelper::DesktopLinkTarget("[Desktop Entry]\nType=Link\n[Other]\nURL=file:///a\n")
            .isEmpty());
    // Empty text gives an empty answer.
    EXPECT_TRUE(TShellLinkHelper::DesktopLinkTarget("").isEmpty());
}

class ShellLinkHelperTest : public ::testing::Test
{
protected:
    // fDir is declared before fPlatform, so the temporary folder is made before the Linux platform
    // object and removed only after it is destroyed.
    ShellLinkHelperTest()
        : fPlatform(pf::lnx::CreateLinuxPlatform())
    {
        // Reset runs here and again in the destructor, so no test starts or ends with
        // special-folder state left by another.
        TSpecialFolders::Reset();
        fSource = fDir.CreateFile(QStringLiteral("src/a.txt"), "text");
        fDestination = fDir.CreateFolder(QStringLiteral("dst"));
    }
    ~ShellLinkHelperTest() override { TSpecialFolders::Reset(); }

    test::TestDir fDir;
    pf::TScopedPlatform fPlatform;
    QString fSource;
    QString fDestination;
};

TEST_F(ShellLinkHelperTest, AddedLinksResolveToTheirSource)
{
    const IItemIdListPtr source = TKivItemIdList::Create(fSource);
    const IItemIdListPtr link = TShellLinkHelper::AddLinkTo(source, fDestination);
    ASSERT_TRUE(link);
    // The unnamed link takes the source's in-folder name, a.txt.
    EXPECT_EQ(link->Path(), fDestination + QStringLiteral("/a.txt"));
    const IItemIdListPtr target = TShellLinkHelper::Resolve(link);
    ASSERT_TRUE(target);
    // Resolve follows the link back to exactly the source's list.
    EXPECT_TRUE(target->Equals(source, C::ilcExact));

    // A given link name is used as it stands; the Posix style adds no extension.
    EXPECT_EQ(TShellLinkHelper::AddLinkTo(source, fDestination, QStringLiteral("named"))->Path(),
              fDestination + QStringLiteral("/named"));
    // A second unnamed link would again be dst/a.txt, so AddLinkTo raises with that error code
    // rather than replacing the first.
    try {
        TShellLinkHelper::AddLinkTo(source, fDestination);
        ADD_FAILURE() << "a second link of the same name was made";
    } catch (const EWayfoldError& e) {
        EXPECT_EQ(e.ErrorCode(), pf::HResultFromWin32(183));
    }
    // A null source, an empty destination and an invalid source each answer null without raising.
    EXPECT_FALSE(TShellLinkHelper::AddLinkTo(nullptr, fDestination));
    EXPECT_FALSE(TShellLinkHelper::AddLinkTo(source, QString()));
    EXPECT_FALSE(TShellLinkHelper::AddLinkTo(InvalidItemIdList(), fDestination));
}

TEST_F(ShellLinkHelperTest, RelativeLinksAndDesktopLinksResolve)
{
    // The symbolic link src/rel holds the relative target "a.txt", which is resolved from its own
    // folder src to src/a.txt.
    const QString relative = fDir.Join(QStringLiteral("src/rel"));
    ASSERT_TRUE(pf::Succeeded(
        pf::Platform().FileSystem().CreateSymbolicLink(QStringLiteral("a.txt"), relative)));
    const IItemIdListPtr source = TKivItemIdList::Create(fSource);
    ASSERT_TRUE(TShellLinkHelper::Resolve(relative));
    EXPECT_TRUE(TShellLinkHelper::Resolve(relative)->Equals(source, C::ilcExact));

    const QString desktop =
        fDir.CreateFile(QStringLiteral("dst/a.desktop"),
                        "[Desktop Entry]\nType=Link\nURL=file://" + fSource.toUtf8() + "\n");
    ASSERT_TRUE(TShellLinkHelper::Resolve(desktop));
    EXPECT_TRUE(TShellLinkHelper::Resolve(desktop)->Equals(source, C::ilcExact));

    // Not links, or links to nothing.
    EXPECT_FALSE(TShellLinkHelper::Resolve(fSource));
    // A symbolic link whose target does not exist resolves to null, not to an invalid list.
    const QString dangling = fDir.Join(QStringLiteral("dst/dangling"));
    ASSERT_TRUE(pf::Succeeded(pf::Platform().FileSystem().CreateSymbolicLink(
        fDir.Join(QStringLiteral("missing")), dangling)));
    EXPECT_FALSE(TShellLinkHelper::Resolve(dangling));
}

TEST_F(ShellLinkHelperTest, LinkObjectsOfLinkItemsOnly)
{
    const IItemIdListPtr link =
        TShellLinkHelper::AddLinkTo(TKivItemIdList::Create(fSource), fDestination);
    // The link object is taken from the list AddLinkTo answered; its paths are the link file and
    // the stored source path.
    const TShellLinkPtr object = TShellLinkHelper::GetIShellLink(link);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->LinkPath(), link->Path());
    EXPECT_EQ(object->TargetPath(), fSource);
    // A plain file is no link, whether asked for by list or by path.
    EXPECT_FALSE(TShellLinkHelper::GetIShellLink(TKivItemIdList::Create(fSource)));
    EXPECT_FALSE(TShellLinkHelper::GetIShellLink(fSource));

    // A link outlives its target, and saves as a new link to the same place.
    const QString dangling = fDir.Join(QStringLiteral("dst/dangling"));
    ASSERT_TRUE(pf::Succeeded(pf::Platform().FileSystem().CreateSymbolicLink(
        fDir.Join(QStringLiteral("gone")), dangling)));
    // GetIShellLink still loads a dangling link, and its Target is an invalid list rather than
    // null.
    const TShellLinkPtr gone = TShellLinkHelper::GetIShellLink(dangling);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->Target()->IsInvalid());
    const QString copy = fDir.Join(QStringLiteral("dst/copy"));
    // Save writes the kept target path as a new symbolic link, and reading that link back gives
    // the same target.
    gone->Save(copy);
    EXPECT_EQ(TShellLinkHelper::GetIShellLink(copy)->TargetPath(), gone->TargetPath());
    // Saving again onto a file that now exists raises.
    EXPECT_THROW(gone->Save(copy), EWayfoldError);

    // In the Windows style only ".lnk" names are asked.
    EXPECT_FALSE(TShellLinkHelper::GetIShellLink(dangling, TPathStyle::psWindows));
}

} // namespace
} // namespace kiv
