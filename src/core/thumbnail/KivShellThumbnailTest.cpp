/*
 * Tests thumbnail extraction against the in-memory platform. Each test scripts that platform's
 * image factory with pending answers, failures, and cached or generated pictures, and the factory
 * records every call it gets. A virtual clock makes the waits between retries instant and
 * countable. A diagnostics capture counts the debug lines written. A table of cases covers how the
 * extractor chooses among generated, cached, provider and icon answers, and separate tests cover
 * the failure line, the drawn icon, cancellation, out of memory, image targets and the shared
 * pool; the JPEG test runs on the Linux platform in a temporary home.
 */
#include "KivShellThumbnail.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IImageFactory.h"
#include "core/threading/KivThreading.h"
#include "core/threading/ThreadPool.h"
#include "core/threading/ThreadingTestSupport.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryIcons.h"
#include "platform/memory/MemoryImageFactory.h"
#include "platform/memory/MemoryPlatform.h"

#include <QFile>
#include <QImageReader>

#include <atomic>
#include <gtest/gtest.h>
#include <optional>

namespace kiv {
namespace {

using pf::mem::TMemoryImageFactory;
namespace siigbf = pf::siigbf;
// The flag sets that recorded factory calls are compared against: a thumbnail that may be
// generated, one from the cache only, and the icon.
constexpr std::uint32_t kThumb = siigbf::THUMBNAILONLY;
constexpr std::uint32_t kCache = siigbf::THUMBNAILONLY | siigbf::INCACHEONLY;
constexpr std::uint32_t kIcon = siigbf::ICONONLY;

// The background machinery's clock made virtual: every sleep advances it at once, so the
// 500 ms waits between "pending" answers cost nothing and their sum can be checked.
class TVirtualClock
{
public:
    // Installs its own sleep and tick functions in the threading layer and keeps the previous
    // ones, which the destructor puts back, so the virtual time lasts only as long as the fixture.
    TVirtualClock()
    {
        fOldSleep = threading::SetSleepFunction(
            [this](std::chrono::milliseconds pDuration) { fNow += pDuration.count(); });
        fOldTick = threading::SetTickFunction([this] { return fNow.load(); });
    }
    ~TVirtualClock()
    {
        threading::SetSleepFunction(fOldSleep);
        threading::SetTickFunction(fOldTick);
    }
    // Not copyable, because both installed lambdas capture this.
    TVirtualClock(const TVirtualClock&) = delete;
    TVirtualClock& operator=(const TVirtualClock&) = delete;
    // Virtual milliseconds slept since construction; for example, three sleeps of 500 ms give
    // 1500.
    std::uint64_t Elapsed() const { return fNow.load() - kStart; }

private:
    static constexpr std::uint64_t kStart = 1000000;
    // Atomic because sleeping and reading the tick may happen on worker threads as well as on the
    // test's own thread.
    std::atomic<std::uint64_t> fNow{kStart};
    threading::TSleepFunction fOldSleep;
    threading::TTickFunction fOldTick;
};

// One file in the in-memory namespace, its factory scripted by each test.
class ThumbnailMemoryTest : public ::testing::Test
{
protected:
    // Members initialise in declaration order: fMemory is set first, then fPlatform takes
    // ownership of that same object, then fFactory refers into it. Reordering the fields would use
    // fMemory before it is set.
    ThumbnailMemoryTest()
        : fMemory(new pf::mem::TMemoryPlatform())
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
        , fFactory(fMemory->MemoryImageFactory())
    {
        // The item under test is a single file in the root of the memory namespace.
        fItem = TKivItemIdList::Create(
            fMemory->ListOf(fMemory->Root().AddFile(QStringLiteral("photo.jpg"))));
    }
    // The provider is process-wide, and a test's provider captures that test's locals by
    // reference, so it is removed here before those locals are gone.
    ~ThumbnailMemoryTest() override { TKivThumbnailExtractor::SetThumbnailProvider({}); }

    // A solid picture, so one pixel tells which source an answer came from.
    static QImage Filled(QSize pSize, QRgb pColour)
    {
        QImage image(pSize, QImage::Format_ARGB32);
        image.fill(pColour);
        return image;
    }

    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;
    TMemoryImageFactory& fFactory;
    IItemIdListPtr fItem;
    TVirtualClock fClock;
    // Collects the debug lines written during a test; the cases count them.
    test::TDiagnosticsCapture fDiagnostics;
};

// One row of the rules table: how the factory behaves, and what the extractor must then do.
struct TRuleCase
{
    const char* Name;
    QSize Request;
    bool IconInstead = false;
    bool CachedOnly = false;
    // The script of the factory.
    int Pending = 0;
    // Results forced on thumbnail and icon calls; S_OK lets them succeed.
    pf::HResult Failure = pf::S_OK;
    pf::HResult IconFailure = pf::S_OK;
    QSize Cached{};    // invalid: nothing cached
    QSize Generated{}; // invalid: exactly the size asked
    bool Provider = false;
    // What must happen.
    std::vector<TMemoryImageFactory::TCall> Calls{};
    QSize Size{}; // invalid: no thumbnail
    // Expected colour at the centre of the result.
    QRgb Colour = 0;
    // Virtual milliseconds slept in all.
    std::uint64_t Waited = 0;
    // Whether exactly one debug line is written.
    bool Logged = false;
};

// Lets googletest name a case by its Name instead of dumping its bytes.
void PrintTo(const TRuleCase& pCase, std::ostream* pOut)
{
    *pOut << pCase.Name;
}

class ThumbnailRulesTest
    : public ThumbnailMemoryTest
    , public ::testing::WithParamInterface<TRuleCase>
{
};

TEST_P(ThumbnailRulesTest, AsksThePlatformInOrder)
{
    const TRuleCase& c = GetParam();
    fFactory.SetPending(c.Pending);
    fFactory.SetThumbnailFailure(c.Failure);
    fFactory.SetIconFailure(c.IconFailure);
    if (c.Cached.isValid())
        fFactory.SetCached(Filled(c.Cached, TMemoryImageFactory::kCachedColour));
    if (c.Generated.isValid())
        fFactory.SetThumbnail(Filled(c.Generated, TMemoryImageFactory::kThumbnailColour));
    // Filled only if the extractor calls the provider, and then with what it passed.
    std::optional<std::tuple<QString, int, int>> asked;
    if (c.Provider)
        TKivThumbnailExtractor::SetThumbnailProvider(
            [&](const QString& pPath, int pWidth, int pHeight, QImage& pBitmap) {
                asked.emplace(pPath, pWidth, pHeight);
                // A 50 x 40 answer whose size no request uses, so the result is plainly the
                // provider's.
                pBitmap = Filled(QSize(50, 40), qRgb(200, 200, 0));
            });

    TThumbnailOptions options;
    options.Size = c.Request;
    options.IconInstead = c.IconInstead;
    options.CachedOnly = c.CachedOnly;
    options.BackgroundColor = QColor(10, 20, 30);
    const QImage image = TKivThumbnailExtractor::GetThumbnailBitmap(fItem, options);

    const auto calls = fFactory.Calls();
    // The counts are compared first, so the loop below never indexes past the expected list.
    ASSERT_EQ(calls.size(), c.Calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].Size, c.Calls[i].Size) << "call " << i;
        EXPECT_EQ(calls[i].Flags, c.Calls[i].Flags) << "call " << i;
    }
    EXPECT_EQ(image.isNull(), !c.Size.isValid());
    if (!image.isNull()) {
        EXPECT_EQ(image.size(), c.Size);
        EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), c.Colour);
    }
    EXPECT_EQ(fClock.Elapsed(), c.Waited);
    EXPECT_EQ(asked.has_value(), c.Provider);
    if (asked) {
        // The provider gets the item's path and the width and height from the options.
        EXPECT_EQ(*asked, std::make_tuple(fItem->Path(), c.Request.width(), c.Request.height()));
    }
    EXPECT_EQ(fDiagnostics.Lines().size(), c.Logged ? 1 : 0)
        << fDiagnostics.Lines().join(u'\n').toStdString();
}

// The factory's fill colours, which tell generated, cached and icon answers apart by one pixel.
const QRgb kThumbnail = TMemoryImageFactory::kThumbnailColour;
const QRgb kCached = TMemoryImageFactory::kCachedColour;
const QRgb kIconColour = TMemoryImageFactory::kIconColour;
const pf::HResult kFailed = pf::WTS_E_FAILEDEXTRACTION;

// Traced rows: a 0 x 0 request is asked at 200 x 200. Three pending answers give four generate
// calls and 3 × 500 = 1500 ms of waiting; endless pending gives 1 + 5 = 6 calls and 2500 ms, with
// no wait after the last. A cached 126 x 95 for 128 x 96 is smaller both ways and dropped, while
// 128 x 50 is kept. After generating, the cache is asked and its answer wins. A 256 x 256 result
// is asked again at 96 x 96, its square fitted inside 128 x 96.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailRulesTest,
    ::testing::Values(
        TRuleCase{.Name = "ZeroSizeAsks200",
                  .Request = QSize(0, 0),
                  .Calls = {{QSize(200, 200), kThumb}, {QSize(200, 200), kCache}},
                  .Size = QSize(200, 200),
                  .Colour = kThumbnail},
        TRuleCase{.Name = "CachedOnlyMiss",
                  .Request = QSize(128, 96),
                  .CachedOnly = true,
                  .Calls = {{QSize(128, 96), kCache}}},
        TRuleCase{.Name = "CachedOnlyMissGivesTheIcon",
                  .Request = QSize(128, 96),
                  .IconInstead = true,
                  .CachedOnly = true,
                  .Calls = {{QSize(128, 96), kCache}, {QSize(96, 96), kIcon}},
                  .Size = QSize(96, 96),
                  .Colour = kIconColour},
        TRuleCase{.Name = "CachedMuchSmallerIsDiscarded",
                  .Request = QSize(128, 96),
                  .CachedOnly = true,
                  .Cached = QSize(126, 95),
                  .Calls = {{QSize(128, 96), kCache}}},
        TRuleCase{.Name = "CachedSmallerOneWayIsKept",
                  .Request = QSize(128, 96),
                  .CachedOnly = true,
                  .Cached = QSize(128, 50),
                  .Calls = {{QSize(128, 96), kCache}},
                  .Size = QSize(128, 50),
                  .Colour = kCached},
        TRuleCase{.Name = "PendingThenMade",
                  .Request = QSize(128, 96),
                  .Pending = 3,
                  .Calls = {{QSize(128, 96), kThumb},
                            {QSize(128, 96), kThumb},
                            {QSize(128, 96), kThumb},
                            {QSize(128, 96), kThumb},
                            {QSize(128, 96), kCache}},
                  .Size = QSize(128, 96),
                  .Colour = kThumbnail,
                  .Waited = 1500},
        TRuleCase{.Name = "PendingTooLongFails",
                  .Request = QSize(128, 96),
                  .Pending = 100,
                  .Calls = std::vector<TMemoryImageFactory::TCall>(6, {QSize(128, 96), kThumb}),
                  .Waited = 2500,
                  .Logged = true},
        TRuleCase{.Name = "TheCacheReplacesWhatWasMade",
                  .Request = QSize(128, 96),
                  .Cached = QSize(128, 90),
                  .Calls = {{QSize(128, 96), kThumb}, {QSize(128, 96), kCache}},
                  .Size = QSize(128, 90),
                  .Colour = kCached},
        TRuleCase{
            .Name = "LargerIsAskedAgainAtItsShape",
            .Request = QSize(128, 96),
            .Generated = QSize(256, 256),
            .Calls = {{QSize(128, 96), kThumb}, {QSize(128, 96), kCache}, {QSize(96, 96), kThumb}},
            .Size = QSize(256, 256),
            .Colour = kThumbnail},
        TRuleCase{.Name = "FailureAsksTheProvider",
                  .Request = QSize(128, 96),
                  .IconInstead = true,
                  .Failure = kFailed,
                  .Provider = true,
                  .Calls = {{QSize(128, 96), kThumb}},
                  .Size = QSize(50, 40),
                  .Colour = qRgb(200, 200, 0),
                  .Logged = true},
        TRuleCase{.Name = "FailureWithoutIconGivesNothing",
                  .Request = QSize(128, 96),
                  .Failure = kFailed,
                  .Calls = {{QSize(128, 96), kThumb}},
                  .Logged = true},
        TRuleCase{.Name = "FailureGivesThePlatformIcon",
                  .Request = QSize(128, 96),
                  .IconInstead = true,
                  .Failure = kFailed,
                  .Calls = {{QSize(128, 96), kThumb}, {QSize(96, 96), kIcon}},
                  .Size = QSize(96, 96),
                  .Colour = kIconColour,
                  .Logged = true}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// The one debug line ends with the path and with the failure as the signed 32-bit decimal of
// 0x8004B200 (0x8004B200 − 2^32 = −2147175936). Next comes the platform's text for that code, then
// the flags passed and the IconInstead choice.
TEST_F(ThumbnailMemoryTest, FailureLineNamesFileCodeAndFlags)
{
    fFactory.SetThumbnailFailure(kFailed);
    EXPECT_TRUE(TKivThumbnailExtractor::GetThumbnailBitmap(fItem, 64, 64, false, Qt::white, false)
                    .isNull());
    ASSERT_EQ(fDiagnostics.Lines().size(), 1);
    EXPECT_TRUE(fDiagnostics.Lines()[0].endsWith(
        QStringLiteral("ThumbnailFactory.GetImage for file %1 failed. hr: -2147175936 (%2). "
                       "Flags: 8. IconInstead: False")
            .arg(fItem->Path(), fMemory->Info().SystemErrorText(0x8004B200u))))
        << fDiagnostics.Lines()[0].toStdString();
}

// Both the thumbnail and the platform's icon fail, so the extractor draws the item's icon, taken
// from the memory platform's icon list, into a frame.
TEST_F(ThumbnailMemoryTest, WithoutAnyThumbnailTheIconIsDrawnCentredInAFrame)
{
    fFactory.SetThumbnailFailure(kFailed);
    fFactory.SetIconFailure(pf::E_FAIL);
    // Smaller than the largest icons: the icon shrinks to fit inside the frame.
    const QImage image =
        TKivThumbnailExtractor::GetThumbnailBitmap(fItem, 120, 80, true, QColor(10, 20, 30), false);
    // The drawn picture has exactly the size asked, unlike the 96 x 96 icon answer.
    ASSERT_EQ(image.size(), QSize(120, 80));
    const int index =
        fMemory->Icons().IconIndexOfIdList(pf::IdSpan(*fItem->WindowsPointer()), false);
    const QRgb icon = pf::mem::TMemoryIcons::ColourOf(index).rgb();
    // The corners are the frame, in 0xC0 grey.
    EXPECT_EQ(image.pixel(0, 0), qRgb(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(image.pixel(119, 79), qRgb(0xC0, 0xC0, 0xC0));
    // Left of the icon, but inside the frame: the requested background.
    EXPECT_EQ(image.pixel(10, 40), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(60, 40), icon);
    // The icon pixels checked fit a 78 x 78 square at 21,1. That side is 80 less the two frame
    // rows; (120 − 78) / 2 = 21 and 21 + 77 = 98 give its first and last columns.
    EXPECT_EQ(image.pixel(21, 1), icon);
    EXPECT_EQ(image.pixel(98, 78), icon);
}

// Every call answers pending, and the hook cancels during the second call. The extractor must then
// stop before a third call, and must not ask for the icon although IconInstead is set. The result
// is two calls, one 500 ms wait between them and no debug line.
TEST_F(ThumbnailMemoryTest, CancellingWhilePendingReturnsAtOnce)
{
    fFactory.SetPending(100);
    const auto token = TCancellationToken::Create();
    int calls = 0;
    fFactory.OnGetImage = [&](const TMemoryImageFactory::TCall&) {
        if (++calls == 2)
            token->Cancel();
    };
    TThumbnailOptions options;
    options.IconInstead = true;
    EXPECT_TRUE(TKivThumbnailExtractor::GetThumbnailBitmap(fItem, options, token).isNull());
    EXPECT_EQ(fFactory.Calls().size(), 2u);
    EXPECT_EQ(fClock.Elapsed(), 500u);
    EXPECT_TRUE(fDiagnostics.Lines().isEmpty());
}

// Running out of memory raises even with IconInstead set, instead of falling back to the icon; the
// error carries the code EWayfoldError derives from that result.
TEST_F(ThumbnailMemoryTest, RunningOutOfMemoryRaises)
{
    fFactory.SetThumbnailFailure(pf::E_OUTOFMEMORY);
    try {
        TKivThumbnailExtractor::GetThumbnailBitmap(fItem, 64, 64, true, Qt::white, false);
        FAIL() << "no exception";
    } catch (const EWayfoldError& e) {
        EXPECT_EQ(e.ErrorCode(), EWayfoldError::CodeOfResult(pf::E_OUTOFMEMORY));
    }
}

// The thumbnail comes at the target's 64 x 48, not at the 200 x 200 default.
TEST_F(ThumbnailMemoryTest, AsImageUsesTheTargetsSizeAndLeavesItAloneWithoutThumbnail)
{
    class TTarget final : public IThumbnailImage
    {
    public:
        int Width() const override { return 64; }
        int Height() const override { return 48; }
        void SetPicture(const QImage& pPicture) override { Picture = pPicture; }
        QImage Picture;
    } target;
    ASSERT_TRUE(TKivThumbnailExtractor::GetThumbnailAsImage(fItem, target));
    EXPECT_EQ(target.Picture.size(), QSize(64, 48));

    // Cleared first, so a null picture after the failing call shows that SetPicture was not
    // called.
    target.Picture = QImage();
    fFactory.SetThumbnailFailure(kFailed);
    EXPECT_FALSE(TKivThumbnailExtractor::GetThumbnailAsImage(fItem, target));
    EXPECT_TRUE(target.Picture.isNull());
}

// Instance answers the same pool on every call: a worker pool capped at two running threads.
TEST(ThumbnailThreadPoolTest, OneSharedPoolOfTwoThreads)
{
    const IWorkerThreadPoolPtr pool = TThumbnailThreadPool::Instance();
    EXPECT_EQ(pool, TThumbnailThreadPool::Instance());
    const auto workers = std::dynamic_pointer_cast<TWorkerThreadPool>(pool);
    ASSERT_TRUE(workers);
    EXPECT_EQ(workers->MaxRunningThreads(), 2);
}

// ---- JPEG files, through the Linux platform in a temporary home -------------------------------

TEST(ThumbnailJpegTest, WritesAJpegOfTheThumbnail)
{
    // HOME and XDG_CACHE_HOME point into the temporary folder, so whatever the Linux platform
    // keeps under them stays out of the user's own folders.
    test::TestDir dir;
    test::TScopedEnvironment environment;
    environment.Set("HOME", dir.CreateFolder(QStringLiteral("home")).toUtf8());
    environment.Set("XDG_CACHE_HOME", dir.Join(QStringLiteral("cache")).toUtf8());
    pf::TScopedPlatform platform(pf::lnx::CreateLinuxPlatform());

    // Left half transparent, right half red: JPEG has no transparency, so the left turns white.
    // (Kept under 65536 pixels: Qt converts larger pictures on its own uninstrumented threads,
    // which the thread sanitizer cannot follow.)
    QImage source(320, 180, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    for (int y = 0; y < 180; ++y)
        for (int x = 160; x < 320; ++x)
            source.setPixel(x, y, qRgb(220, 0, 0));
    const QString sourcePath = dir.Join(QStringLiteral("picture.png"));
    ASSERT_TRUE(source.save(sourcePath, "PNG"));

    struct TCase
    {
        int Quality;
        qint64 Bytes = 0;
    } cases[] = {{95}, {10}, {500}};
    for (TCase& c : cases) {
        const QString target = dir.Join(QStringLiteral("out-%1.jpg").arg(c.Quality));
        ASSERT_TRUE(
            TKivThumbnailExtractor::SaveThumbnailToJPEG(sourcePath, target, 160, 160, c.Quality));
        QImageReader reader(target);
        EXPECT_EQ(reader.format(), "jpeg");
        const QImage read = reader.read();
        // 160 x 160 asked of a 320 x 180 picture keeps its shape: the scale is 320 / 160 = 2, so
        // the height is 180 / 2 = 90.
        ASSERT_EQ(read.size(), QSize(160, 90));
        // The transparent left half comes out near white.
        EXPECT_GT(qGray(read.pixel(20, 45)), 240);
        // The right half stays red within JPEG's loss.
        EXPECT_GT(qRed(read.pixel(140, 45)), 180);
        EXPECT_LT(qGreen(read.pixel(140, 45)), 60);
        c.Bytes = QFile(target).size();
    }
    EXPECT_LT(cases[1].Bytes, cases[0].Bytes);
    EXPECT_GE(cases[2].Bytes, cases[0].Bytes); // 500 is taken as 100

    // No thumbnail: nothing written. A target that cannot be written: an error, not success.
    const QString nothing = dir.Join(QStringLiteral("nothing.jpg"));
    // A source that does not exist has no thumbnail, so the call answers false and writes no file.
    EXPECT_FALSE(TKivThumbnailExtractor::SaveThumbnailToJPEG(
        dir.Join(QStringLiteral("missing.png")), nothing, 160, 160, 80));
    EXPECT_FALSE(QFile::exists(nothing));
    EXPECT_THROW(TKivThumbnailExtractor::SaveThumbnailToJPEG(
                     sourcePath, dir.Join(QStringLiteral("no/such/folder/x.jpg")), 160, 160, 80),
                 EWayfoldError);
}

} // namespace
} // namespace kiv
