/*
 * Exercises TKivSystemImageList against two platforms, each installed through pf::TScopedPlatform.
 * One is the in-memory platform, whose icon table counts index and type-name calls and can be made
 * to fail; the other is the Linux platform over real files in a temporary folder. Each fixture
 * installs a fresh platform, and a newly installed platform starts the class caches empty, so call
 * counts begin from a clean cache in every test. ScreenGuard pins the screen resolution so pixel
 * sizes are predictable. Parameterised suites walk the boundaries of the extension-cache key,
 * PixelsToSize, CreateScaled and the path forms, and two tests drive look-ups and shared instances
 * from several threads at once.
 */
#include "core/images/KivSystemImageList.h"

#include "TestDir.h"
#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/images/ScreenScale.h"
#include "core/platform/IIcons.h"
#include "core/platform/IPlatform.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryIcons.h"
#include "platform/memory/MemoryPlatform.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace kiv {
namespace {

using S = TKivImageListSize;
// Every enumerator is listed, si_FreeScaled included, so the look-up tests show that an index does
// not depend on the size asked for.
constexpr S kAllSizes[] = {S::si_Large,    S::si_Small, S::si_ExtraLarge,
                           S::si_SysSmall, S::si_Jumbo, S::si_FreeScaled};

// Screen values back to the reference after each test.
class ScreenGuard
{
public:
    // Sets the screen resolution for the guard's lifetime; pPpi defaults to the 96-dpi reference
    // that the expected pixel sizes in this file assume.
    explicit ScreenGuard(int pPpi = 96) { TScreenScale::SetScreenPpi(pPpi); }
    ~ScreenGuard()
    {
        // Restoring both the screen and the active-form resolution keeps a test that changed them
        // from altering the pixel sizes seen by the next one.
        TScreenScale::SetScreenPpi(96);
        TScreenScale::SetActiveFormPpi(0);
    }
    // Copies are refused, so each guard restores exactly once.
    ScreenGuard(const ScreenGuard&) = delete;
    ScreenGuard& operator=(const ScreenGuard&) = delete;
};

// The in-memory platform: exact indexes and type names, call counts, failures.
class ImageListMemoryTest : public ::testing::Test
{
protected:
    // fMemory is initialised before fPlatform because members are built in declaration order.
    // fPlatform takes ownership of the same object, so fMemory is a non-owning pointer that stays
    // valid only while fPlatform lives.
    ImageListMemoryTest()
        : fMemory(new pf::mem::TMemoryPlatform())
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
    {
        // Resetting on both sides makes each test start and end with TSpecialFolders in its reset
        // state, whichever platform the previous test installed.
        TSpecialFolders::Reset();
    }
    ~ImageListMemoryTest() override { TSpecialFolders::Reset(); }

    // The in-memory icon table, used for call counts, failure switching and preset type names.
    pf::mem::TMemoryIcons& Icons() { return fMemory->MemoryIcons(); }

    // Declared first, so it is built before the platform and destroyed after it.
    ScreenGuard fScreen;
    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;
};

TEST_F(ImageListMemoryTest, AnExtensionHasOneIndexAtEverySizeAndFoldersOpenDiffer)
{
    // A folder and a file in the in-memory tree, turned into item id lists for
    // GetIndexFromItemIdList.
    pf::mem::TMemoryNode& folder = fMemory->Root().AddFolder(QStringLiteral("docs"));
    pf::mem::TMemoryNode& file = folder.AddFile(QStringLiteral("notes.txt"));
    const IItemIdListPtr folderList = TKivItemIdList::Create(fMemory->ListOf(folder));
    const IItemIdListPtr fileList = TKivItemIdList::Create(fMemory->ListOf(file));

    // The baseline index is asked once, at the small size and closed. Every later look-up of txt,
    // whether by extension, item or path form, must give this same number.
    const int txt =
        TKivSystemImageList::GetIndexFromExtension(QStringLiteral("txt"), S::si_Small, false);
    ASSERT_GE(txt, 0);
    std::set<int> closedFolders;
    std::set<int> openFolders;
    for (const S size : kAllSizes) {
        SCOPED_TRACE(static_cast<int>(size));
        EXPECT_EQ(TKivSystemImageList::GetIndexFromExtension(QStringLiteral(".txt"), size, false),
                  txt);
        EXPECT_EQ(TKivSystemImageList::GetIndexFromExtension(QStringLiteral("txt"), size, true),
                  txt);
        EXPECT_EQ(TKivSystemImageList::GetIndexFromItemIdList(fileList, size, false), txt);
        EXPECT_EQ(
            TKivSystemImageList::GetIndexFromPathByExt(QStringLiteral("/a/b.txt"), size, false),
            txt);
        // Folder indexes go into sets. A set of one element after the loop shows the index is the
        // same at every size, through both the item route and the path-form route.
        closedFolders.insert(TKivSystemImageList::GetIndexFromItemIdList(folderList, size, false));
        openFolders.insert(TKivSystemImageList::GetIndexFromItemIdList(folderList, size, true));
        closedFolders.insert(
            TKivSystemImageList::GetIndexFromPathByExt(QStringLiteral("/a/"), size, false));
        openFolders.insert(
            TKivSystemImageList::GetIndexFromPathByExt(QStringLiteral("/a/"), size, true));
    }
    ASSERT_EQ(closedFolders.size(), 1u);
    ASSERT_EQ(openFolders.size(), 1u);
    // The open and closed states must be distinct indexes, and both must be valid.
    EXPECT_NE(*closedFolders.begin(), *openFolders.begin());
    EXPECT_GE(*closedFolders.begin(), 0);
    EXPECT_GE(*openFolders.begin(), 0);
    // Asked the other way round, the folder numbers keep their states apart.
    EXPECT_EQ(TKivSystemImageList::GetFolderIconNumber(true), *openFolders.begin());
    EXPECT_EQ(TKivSystemImageList::GetFolderIconNumber(false), *closedFolders.begin());
    // A different extension must get a different icon, so the equalities above are not trivially
    // true.
    EXPECT_NE(TKivSystemImageList::GetIndexFromExtension(QStringLiteral("png"), S::si_Small, false),
              txt);
}

// Look-ups of the extension cache: which ones share an entry (one platform call between them).
struct TKeyCase
{
    // Test name suffix, also printed by PrintTo.
    const char* Name;
    const char* FirstExtension;
    S FirstSize;
    bool FirstOpened;
    const char* SecondExtension;
    S SecondSize;
    bool SecondOpened;
    // True when the pair must cost one platform call and give equal indexes.
    bool SharesEntry;
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const TKeyCase& pCase, std::ostream* pOut)
{
    *pOut << pCase.Name;
}

class ImageListKeyTest
    : public ImageListMemoryTest
    , public ::testing::WithParamInterface<TKeyCase>
{
};

TEST_P(ImageListKeyTest, SharesACacheEntryOnlyForTheSameKey)
{
    const TKeyCase& c = GetParam();
    // Counted as a difference, so calls made while the fixture was built do not matter.
    const int before = Icons().IndexCalls();
    const int first = TKivSystemImageList::GetIndexFromExtension(
        QString::fromLatin1(c.FirstExtension), c.FirstSize, c.FirstOpened);
    const int second = TKivSystemImageList::GetIndexFromExtension(
        QString::fromLatin1(c.SecondExtension), c.SecondSize, c.SecondOpened);
    EXPECT_EQ(Icons().IndexCalls() - before, c.SharesEntry ? 1 : 2);
    EXPECT_GE(first, 0);
    // Indexes are compared only for shared entries; for separate keys only the call count is
    // checked, since different keys may still give the same index.
    if (c.SharesEntry) {
        EXPECT_EQ(first, second);
    }
}

// Read together, the rows show that the key ignores a leading dot but keeps letter case, size and
// open state; si_Small and si_SysSmall are separate entries. The empty extension is a key like any
// other.
INSTANTIATE_TEST_SUITE_P(
    Keys, ImageListKeyTest,
    ::testing::Values(
        TKeyCase{"DotOrNot", "txt", S::si_Small, false, ".txt", S::si_Small, false, true},
        TKeyCase{"Again", ".png", S::si_Jumbo, true, ".png", S::si_Jumbo, true, true},
        TKeyCase{"OtherSize", "txt", S::si_Small, false, "txt", S::si_Large, false, false},
        TKeyCase{"SmallAndSysSmall", "txt", S::si_Small, false, "txt", S::si_SysSmall, false,
                 false},
        TKeyCase{"OtherState", "txt", S::si_Small, false, "txt", S::si_Small, true, false},
        TKeyCase{"LetterCaseKept", "txt", S::si_Small, false, "TXT", S::si_Small, false, false},
        TKeyCase{"EmptyIsNoExtension", "", S::si_Small, false, "", S::si_Small, false, true}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

TEST_F(ImageListMemoryTest, AFailedLookupIsCachedLikeAnyOther)
{
    // While the platform fails, the -1 is stored. The recovered platform is not asked again for
    // the same key, so ".txt" still gets -1.
    Icons().SetFailing(true);
    EXPECT_EQ(TKivSystemImageList::GetIndexFromExtension(QStringLiteral("txt"), S::si_Small, false),
              -1);
    Icons().SetFailing(false);
    EXPECT_EQ(
        TKivSystemImageList::GetIndexFromExtension(QStringLiteral(".txt"), S::si_Small, false), -1);
    // A platform installed afterwards starts from an empty cache.
    pf::TScopedPlatform fresh(std::make_unique<pf::mem::TMemoryPlatform>());
    // fresh replaces the fixture's platform until the end of the test, and its empty cache lets
    // txt resolve.
    EXPECT_GE(TKivSystemImageList::GetIndexFromExtension(QStringLiteral("txt"), S::si_Small, false),
              0);
}

TEST_F(ImageListMemoryTest, NumberedNamesDoNotGrowTheCacheWithoutBound)
{
    // Each name backup.N has its own extension N, so the loop makes 20000 distinct keys, more than
    // the cache keeps.
    for (int i = 0; i < 20000; ++i)
        TKivSystemImageList::GetIndexFromPathByExt(QStringLiteral("backup.%1").arg(i), S::si_Small,
                                                   false);
    // Counting starts here so only the two look-ups below are measured: the early name costs no
    // call, the late one costs one.
    const int before = Icons().IndexCalls();
    // Early names stay cached; names past the bound are answered but asked again each time.
    const int early =
        TKivSystemImageList::GetIndexFromPathByExt(QStringLiteral("backup.1"), S::si_Small, false);
    EXPECT_EQ(Icons().IndexCalls(), before);
    const int late = TKivSystemImageList::GetIndexFromPathByExt(QStringLiteral("backup.19999"),
                                                                S::si_Small, false);
    EXPECT_EQ(Icons().IndexCalls(), before + 1);
    EXPECT_GE(early, 0);
    EXPECT_GE(late, 0);
}

TEST_F(ImageListMemoryTest, TypeNamesShareOneEntryPerExtensionAndFailuresAreNotKept)
{
    // The preset name carries surrounding spaces, a tab and a line break; GetFileType returns it
    // trimmed.
    Icons().SetTypeName(QStringLiteral("txt"), QStringLiteral(" \tText Document\r\n"));
    EXPECT_EQ(TKivSystemImageList::GetFileType(QStringLiteral("txt")),
              QStringLiteral("Text Document"));
    EXPECT_EQ(TKivSystemImageList::GetFileType(QStringLiteral(".txt")),
              QStringLiteral("Text Document"));
    EXPECT_EQ(TKivSystemImageList::GetFileType(QStringLiteral(".TXT")),
              QStringLiteral("Text Document"));
    // The forms without a dot, with a dot and in upper case share one entry, so the three cost a
    // single platform call.
    EXPECT_EQ(Icons().TypeNameCalls(), 1);
    // An empty extension is named "File".
    EXPECT_EQ(TKivSystemImageList::GetFileType(QString()), QStringLiteral("File"));

    Icons().SetTypeName(QStringLiteral("long"), QString(100, u'x'));
    // Names longer than 80 characters are cut to their first 80.
    EXPECT_EQ(TKivSystemImageList::GetFileType(QStringLiteral("long")), QString(80, u'x'));

    // A failing platform gives an empty name, and that failure is not kept. Once the platform
    // recovers, the same extension is asked again and gets the upper-case extension followed by
    // File.
    Icons().SetFailing(true);
    EXPECT_EQ(TKivSystemImageList::GetFileType(QStringLiteral("abc")), QString());
    Icons().SetFailing(false);
    EXPECT_EQ(TKivSystemImageList::GetFileType(QStringLiteral("abc")), QStringLiteral("ABC File"));
}

struct TPixelsCase
{
    // Screen resolution for the case; the standard sizes' default pixels are scaled by Ppi / 96.
    int Ppi;
    int Pixels;
    S Expected;
};

class ImageListPixelsTest : public ::testing::TestWithParam<TPixelsCase>
{
};

TEST_P(ImageListPixelsTest, PicksTheSmallestListThatServesTheSize)
{
    // Pins the screen for this case, since the limits PixelsToSize uses follow the screen's
    // resolution.
    const ScreenGuard screen(GetParam().Ppi);
    EXPECT_EQ(TKivSystemImageList::PixelsToSize(GetParam().Pixels), GetParam().Expected)
        << GetParam().Ppi << " dpi, " << GetParam().Pixels << " px";
}

// At 96 dpi the limits are 16, 32, 48 and 256 pixels, so 17 needs si_Large and 33 needs
// si_ExtraLarge. From 49 up to 255 the extra-large list is enlarged, until 256 reaches si_Jumbo.
// At 144 dpi each limit grows by half, to 24, 48, 72 and 384, so 25 is si_Large, 49 is
// si_ExtraLarge and 384 is si_Jumbo. 0 and every size up to the small limit give si_SysSmall
// rather than si_Small.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ImageListPixelsTest,
    ::testing::Values(TPixelsCase{96, 0, S::si_SysSmall}, TPixelsCase{96, 16, S::si_SysSmall},
                      TPixelsCase{96, 17, S::si_Large}, TPixelsCase{96, 32, S::si_Large},
                      TPixelsCase{96, 33, S::si_ExtraLarge}, TPixelsCase{96, 48, S::si_ExtraLarge},
                      TPixelsCase{96, 100, S::si_ExtraLarge},
                      TPixelsCase{96, 255, S::si_ExtraLarge}, TPixelsCase{96, 256, S::si_Jumbo},
                      TPixelsCase{96, 400, S::si_Jumbo}, TPixelsCase{144, 24, S::si_SysSmall},
                      TPixelsCase{144, 25, S::si_Large}, TPixelsCase{144, 49, S::si_ExtraLarge},
                      TPixelsCase{144, 383, S::si_ExtraLarge}, TPixelsCase{144, 384, S::si_Jumbo}));

TEST(ImageListScaledTest, AFreeScaledListIsRefusedWithItsMessage)
{
    try {
        // The unique_ptr frees a list should one be returned, before FAIL reports the missing
        // exception.
        const std::unique_ptr<TKivSystemImageList> list(
            TKivSystemImageList::CreateScaled(S::si_FreeScaled, 96));
        FAIL() << "no exception";
    } catch (const EInvalidArgument& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Use different constructor to create a freescaled imageList."));
    }
}

struct TScaledCase
{
    const char* Name;
    S Size;
    // Resolution the list is made for.
    int DestPpi;
    // Screen resolution set before the call.
    int ScreenPpi;
    // Expected icon width and height.
    int Pixels;
    // Expected Size(), the kind of list the result records.
    S ListSize;
};

void PrintTo(const TScaledCase& pCase, std::ostream* pOut)
{
    *pOut << pCase.Name;
}

class ImageListCreateScaledTest
    : public ImageListMemoryTest
    , public ::testing::WithParamInterface<TScaledCase>
{
};

TEST_P(ImageListCreateScaledTest, SizesTheListForTheResolution)
{
    const TScaledCase& c = GetParam();
    TScreenScale::SetScreenPpi(c.ScreenPpi);
    QObject owner;
    // owner becomes the QObject parent, so it frees the list when the test ends.
    TKivSystemImageList* list = TKivSystemImageList::CreateScaled(c.Size, c.DestPpi, &owner);
    EXPECT_EQ(list->parent(), &owner);
    EXPECT_EQ(list->GetSize(), QSize(c.Pixels, c.Pixels));
    EXPECT_EQ(list->Width(), c.Pixels);
    EXPECT_EQ(list->Size(), c.ListSize);
    // Every list from CreateScaled reports Scaled(), even one shown at the screen's resolution.
    EXPECT_TRUE(list->Scaled());
    EXPECT_TRUE(list->ShareImages());
    EXPECT_FALSE(list->BkColor().isValid());
    // The icons themselves come out at the expected pixels, not only the list's reported size.
    EXPECT_EQ(list->GetImage(0).size(), QSize(c.Pixels, c.Pixels));
}

// Pixels is the size's default at DestPpi, default x DestPpi / 96: 16 x 144 / 96 = 24 and 48 x 192
// / 96 = 96; the screen's resolution does not change it. The 24-pixel list records si_Large, the
// smallest list serving 24 on a 96-dpi screen. The 16-pixel list on a 144-dpi screen, where the
// small limit is 24, records si_SysSmall.
INSTANTIATE_TEST_SUITE_P(
    Resolutions, ImageListCreateScaledTest,
    ::testing::Values(
        TScaledCase{"SmallOnTheScreen", S::si_Small, 96, 96, 16, S::si_Small},
        TScaledCase{"SmallOnAFinerMonitor", S::si_Small, 144, 96, 24, S::si_Large},
        TScaledCase{"SmallOnACoarserMonitor", S::si_Small, 96, 144, 16, S::si_SysSmall},
        TScaledCase{"LargeAlwaysResized", S::si_Large, 96, 96, 32, S::si_FreeScaled},
        TScaledCase{"ExtraLargeAt200Percent", S::si_ExtraLarge, 192, 96, 96, S::si_FreeScaled},
        TScaledCase{"JumboOnTheScreen", S::si_Jumbo, 96, 96, 256, S::si_Jumbo}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

TEST_F(ImageListMemoryTest, ScaleAndChangeScalePickTheListAndSignal)
{
    // A list at the platform's small size with no owner, freed when the test ends.
    TKivSystemImageList list(S::si_Small, nullptr);
    int changes = 0;
    // Counts OnChange signals: each real resize adds one, and a request for the current size adds
    // none.
    list.OnChange = [&](TKivImageList&) { ++changes; };
    EXPECT_EQ(list.GetSize(), QSize(16, 16));

    // 48 is exactly the extra-large size at 96 dpi, so that list is shown as it is.
    list.Scale(48);
    EXPECT_EQ(list.Size(), S::si_ExtraLarge);
    EXPECT_EQ(list.GetSize(), QSize(48, 48));
    list.Scale(100); // served by the extra-large list, enlarged
    EXPECT_EQ(list.Size(), S::si_ExtraLarge);
    EXPECT_EQ(list.Width(), 100);
    list.Scale(100); // nothing to do
    EXPECT_EQ(changes, 2);

    // From 96 to 144 dpi: 48 at 96 becomes 72, the kind of list kept.
    list.ChangeScale(144, 96);
    EXPECT_EQ(list.Size(), S::si_ExtraLarge);
    EXPECT_EQ(list.Width(), 72);
    // The same resolution on both sides changes nothing and sends no signal, so the count stays at
    // three.
    list.ChangeScale(96, 96);
    EXPECT_EQ(changes, 3);

    // A free-scaled list stays free-scaled whatever size it is scaled to.
    TKivSystemImageList free(20, nullptr, S::si_FreeScaled);
    EXPECT_EQ(free.Width(), 20);
    // 32 is a standard size, yet the list keeps si_FreeScaled.
    free.Scale(32);
    EXPECT_EQ(free.Size(), S::si_FreeScaled);
    EXPECT_EQ(free.Width(), 32);
    // The free-scaled width of 32 doubles to 64 in a move from 96 to 192 dpi.
    free.ChangeScale(192, 96);
    EXPECT_EQ(free.Width(), 64);
    // Resizing one list never resizes another's.
    EXPECT_EQ(list.Width(), 72);
    // The shared extra-large instance keeps its 48 pixels; the resizes above touched only their
    // own lists.
    EXPECT_EQ(TKivSystemImageList::GetInstance(S::si_ExtraLarge)->Width(), 48);
}

TEST_F(ImageListMemoryTest, SharedInstancesPerSizeAndPixelSize)
{
    // 16 is the small size at 96 dpi. 17 and 19, within three pixels above it, 8, clamped up to
    // 16, and si_FreeScaled all return this same object.
    TKivSystemImageList* small = TKivSystemImageList::GetInstance(16);
    EXPECT_EQ(small->Width(), 16);
    EXPECT_EQ(TKivSystemImageList::GetInstance(17), small);
    EXPECT_EQ(TKivSystemImageList::GetInstance(19), small);
    EXPECT_EQ(TKivSystemImageList::GetInstance(8), small);
    EXPECT_EQ(TKivSystemImageList::GetInstance(S::si_FreeScaled), small);
    // 20 is four pixels above the small size, so it gets an instance of its own at exactly 20
    // pixels.
    TKivSystemImageList* twenty = TKivSystemImageList::GetInstance(20);
    EXPECT_NE(twenty, small);
    EXPECT_EQ(twenty->Width(), 20);
    // 400 is clamped to 256 and shares the 256-pixel instance.
    EXPECT_EQ(TKivSystemImageList::GetInstance(400)->Width(), 256);
    EXPECT_EQ(TKivSystemImageList::GetInstance(400), TKivSystemImageList::GetInstance(256));
    EXPECT_EQ(TKivSystemImageList::GetInstance(S::si_Large)->Width(), 32);
    EXPECT_EQ(TKivSystemImageList::GetInstance(S::si_Large)->Size(), S::si_Large);

    // Two workers asking first for the jumbo list get the same one and can draw from it.
    std::vector<TKivSystemImageList*> seen(2);
    std::vector<QImage> drawn(2);
    {
        // Each std::jthread joins when the vector is destroyed at the closing brace, so seen and
        // drawn are complete before they are checked. Each worker writes only its own slot.
        std::vector<std::jthread> workers;
        for (std::size_t i = 0; i < seen.size(); ++i)
            workers.emplace_back([&, i] {
                seen[i] = TKivSystemImageList::GetInstance(S::si_Jumbo);
                // Negative width and height ask for the list's own size, 256 for the jumbo list at
                // 96 dpi.
                drawn[i] = TKivSystemImageList::GetAsBitmap(*seen[i], 0, -1, -1, QColor(), QColor(),
                                                            false);
            });
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(drawn[0].size(), QSize(256, 256));
}

struct TPathFormCase
{
    const char* Path;
    TPathStyle Style;
    bool Folder; // else the icon of .txt
};

class ImageListPathFormTest
    : public ImageListMemoryTest
    , public ::testing::WithParamInterface<TPathFormCase>
{
};

TEST_P(ImageListPathFormTest, FoldersByFormFilesByExtension)
{
    const TPathFormCase& c = GetParam();
    // The expected index comes from the class itself, either the cached plain closed folder or the
    // txt icon, so the test checks only how the path is classified.
    const int expected =
        c.Folder
            ? TKivSystemImageList::GetFolderIconNumber(false)
            : TKivSystemImageList::GetIndexFromExtension(QStringLiteral("txt"), S::si_Small, false);
    EXPECT_EQ(TKivSystemImageList::GetIndexFromPathByExt(QString::fromUtf8(c.Path), S::si_Small,
                                                         false, c.Style),
              expected)
        << c.Path;
}

// A share root, and a path ending in a delimiter, are folders even when the last part has an
// extension such as dir.txt. A file inside a share, an absolute path and a relative name are files
// judged by their extension.
INSTANTIATE_TEST_SUITE_P(
    Forms, ImageListPathFormTest,
    ::testing::Values(TPathFormCase{R"(\\server\share)", TPathStyle::psWindows, true},
                      TPathFormCase{R"(\\server\share\a.txt)", TPathStyle::psWindows, false},
                      TPathFormCase{R"(C:\dir.txt\)", TPathStyle::psWindows, true},
                      TPathFormCase{R"(C:\dir\a.txt)", TPathStyle::psWindows, false},
                      TPathFormCase{"//server/share", TPathStyle::psPosix, true},
                      TPathFormCase{"//server/share/a.txt", TPathStyle::psPosix, false},
                      TPathFormCase{"/dir.txt/", TPathStyle::psPosix, true},
                      // A short absolute path is a file here, not a share.
                      TPathFormCase{"/usr/a.txt", TPathStyle::psPosix, false},
                      TPathFormCase{"a.txt", TPathStyle::psPosix, false}));

TEST_F(ImageListMemoryTest, GetAsBitmapCentresOrStretchesTheIconAndDrawsTheFrame)
{
    // A free-scaled 16-pixel list that records si_Small; the in-memory icons paint index 3 in the
    // single colour ColourOf(3).
    TKivSystemImageList list(16, nullptr, S::si_Small);
    const QRgb icon = pf::mem::TMemoryIcons::ColourOf(3).rgba();
    const QRgb background = qRgb(255, 255, 255);
    const QRgb red = qRgb(255, 0, 0);

    // Without stretching, the 16-pixel icon is centred in 48 x 48 from (16, 16) to (31, 31), and
    // the pixels just outside it are the background.
    const QImage centred =
        TKivSystemImageList::GetAsBitmap(list, 3, 48, 48, QColor(), QColor(background), false);
    ASSERT_EQ(centred.size(), QSize(48, 48));
    EXPECT_EQ(centred.pixel(16, 16), icon);
    EXPECT_EQ(centred.pixel(31, 31), icon);
    EXPECT_EQ(centred.pixel(15, 15), background);
    EXPECT_EQ(centred.pixel(32, 32), background);

    // Stretched with an invalid background, the icon covers the whole picture. The red frame runs
    // from (1, 1) to (46, 46), and the outermost row and column stay icon-coloured.
    const QImage framed =
        TKivSystemImageList::GetAsBitmap(list, 3, 48, 48, QColor(red), QColor(), true);
    EXPECT_EQ(framed.pixel(0, 0), icon);
    EXPECT_EQ(framed.pixel(1, 1), red);
    EXPECT_EQ(framed.pixel(46, 46), red);
    EXPECT_EQ(framed.pixel(47, 47), icon);
    EXPECT_EQ(framed.pixel(24, 24), icon);

    // Into a list of pictures of its own, at that list's size.
    TKivImageList own;
    own.SetSize(20, 20);
    // The first image appended to an empty list gets index 0 and is drawn at that list's 20
    // pixels.
    EXPECT_EQ(TKivSystemImageList::CopySystemImageTo(own, 3), 0);
    EXPECT_EQ(own.GetImage(0).pixel(10, 10), icon);
}

TEST_F(ImageListMemoryTest, SpecialFolderIconsAndVersion)
{
    TKivSystemImageList list(S::si_Small, nullptr);
    // With the in-memory platform, the desktop's index is the stock-icon number of siDesktop.
    EXPECT_EQ(list.GetSpecialFolderIcon(TKivShellFolder::SF_DESKTOP),
              static_cast<int>(pf::TStockIcon::siDesktop));
    EXPECT_TRUE(list.Version().startsWith(QStringLiteral("TKivSystemImageList ")));
    // A null item id list gives -1 rather than raising.
    EXPECT_EQ(TKivSystemImageList::GetIndexFromItemIdList(nullptr, S::si_Small, false), -1);
}

// The Linux platform over real files, as a user's folders are.
class ImageListLinuxTest : public ::testing::Test
{
protected:
    // The real Linux platform, over files made in a temporary folder.
    ImageListLinuxTest()
        : fPlatform(pf::lnx::CreateLinuxPlatform())
    {
        TSpecialFolders::Reset();
    }
    ~ImageListLinuxTest() override { TSpecialFolders::Reset(); }

    // Declared before fPlatform, so the platform is destroyed before the folder is.
    test::TestDir fDir;
    pf::TScopedPlatform fPlatform;
};

TEST_F(ImageListLinuxTest, RealFilesGetTheIconsOfTheirExtensions)
{
    ASSERT_TRUE(fDir.IsValid());
    const QString png = fDir.CreateFile(QStringLiteral("photo.png"));
    const QString text = fDir.CreateFile(QStringLiteral("notes.txt"), "hello");
    const QString folder = fDir.CreateFolder(QStringLiteral("sub"));

    const int pngIndex =
        TKivSystemImageList::GetIndexFromExtension(QStringLiteral("png"), S::si_Small, false);
    const int txtIndex =
        TKivSystemImageList::GetIndexFromExtension(QStringLiteral(".txt"), S::si_Large, true);
    ASSERT_GE(pngIndex, 0);
    ASSERT_GE(txtIndex, 0);
    // png and txt must differ. txtIndex is asked at another size and in the open state, so its
    // equality with the small, closed results below also shows that size and state do not change a
    // file's index.
    EXPECT_NE(pngIndex, txtIndex);
    EXPECT_EQ(TKivSystemImageList::GetIndexFromPath(png, S::si_Small, false), pngIndex);
    EXPECT_EQ(TKivSystemImageList::GetIndexFromItemIdList(TKivItemIdList::Create(png), S::si_Jumbo,
                                                          false),
              pngIndex);
    EXPECT_EQ(TKivSystemImageList::GetIndexFromPath(text, S::si_Small, false), txtIndex);
    // A file that is not there yet: its extension decides.
    EXPECT_EQ(TKivSystemImageList::GetIndexFromPath(fDir.Join(QStringLiteral("later.png")),
                                                    S::si_Small, false),
              pngIndex);
    EXPECT_EQ(TKivSystemImageList::GetIndexFromPath(folder, S::si_Small, false),
              TKivSystemImageList::GetFolderIconNumber(false));
    // A real folder's open and closed icons differ.
    EXPECT_NE(TKivSystemImageList::GetIndexFromItemIdList(TKivItemIdList::Create(folder),
                                                          S::si_Small, true),
              TKivSystemImageList::GetIndexFromItemIdList(TKivItemIdList::Create(folder),
                                                          S::si_Small, false));
    // The unknown-file icon exists on this platform.
    EXPECT_GE(TKivSystemImageList::GetUnknownFileIconNumber(), 0);

    // Every size draws the same index.
    for (const S size : {S::si_Small, S::si_Large, S::si_ExtraLarge, S::si_Jumbo}) {
        // Each standard instance draws the png index at that size's StandardPixels on the current
        // screen.
        const int pixels = TKivSystemImageList::StandardPixels(size);
        const QImage picture = TKivSystemImageList::GetInstance(size)->GetImage(pngIndex);
        EXPECT_EQ(picture.size(), QSize(pixels, pixels));
    }
}

TEST_F(ImageListLinuxTest, TypeNamesComeFromTheMimeDatabase)
{
    // Each row pairs an extension with its expected type name. Case and a leading dot do not
    // matter, an unnamed extension becomes its upper-case form followed by File, and no extension
    // gives File.
    const struct
    {
        const char* Extension;
        const char* Name;
    } cases[] = {
        {"png", "PNG image"},    {".PNG", "PNG image"}, {"txt", "Plain text document"},
        {"pdf", "PDF document"}, {"zzqx", "ZZQX File"}, {"", "File"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TKivSystemImageList::GetFileType(QString::fromLatin1(c.Extension)),
                  QString::fromLatin1(c.Name))
            << c.Extension;
}

TEST_F(ImageListLinuxTest, WorkersAskingTogetherAgreeOnIndexes)
{
    const QStringList extensions = {QStringLiteral("png"), QStringLiteral("txt"),
                                    QStringLiteral("pdf"), QStringLiteral("mp3"),
                                    QStringLiteral("zip"), QStringLiteral("qqq")};
    // Four workers repeat the same six look-ups 50 times, mixing index and type-name requests so
    // cold and warm look-ups overlap. Only the first round's indexes are kept for comparison.
    constexpr int kWorkers = 4;
    std::vector<std::vector<int>> results(kWorkers);
    {
        std::vector<std::jthread> workers;
        for (int w = 0; w < kWorkers; ++w)
            workers.emplace_back([&, w] {
                for (int round = 0; round < 50; ++round)
                    for (const QString& extension : extensions) {
                        const int index = TKivSystemImageList::GetIndexFromExtension(
                            extension, S::si_Small, false);
                        if (round == 0)
                            results[static_cast<std::size_t>(w)].push_back(index);
                        TKivSystemImageList::GetFileType(extension);
                    }
            });
    }
    // Every worker must see the same indexes in the same order, and each index, qqq's included,
    // must be valid.
    for (int w = 1; w < kWorkers; ++w)
        EXPECT_EQ(results[static_cast<std::size_t>(w)], results[0]);
    for (const int index : results[0])
        EXPECT_GE(index, 0);
}

} // namespace
} // namespace kiv
