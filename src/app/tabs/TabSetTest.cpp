/*
 * Checks the tab set against a fake tree and a fake folder check on an in-memory platform: adding
 * and cutting captions, asking before a removal, opening a tab only after the check answers, and
 * loading and saving the memo file. Each test builds its own fixture, whose dialogs record every
 * message shown, so texts, titles and icons can be compared. The fake check holds one request
 * until a test calls Deliver, which lets a test look at the state between the click and the
 * answer. The last test uses the real check on a remote mount whose probe never returns, to show
 * that the event loop keeps running.
 */
#include "TabSet.h"

#include "FolderCheck.h"
#include "TabsTestFakes.h"
#include "TestDir.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/platform/FileNames.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/MemoryPlatform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

namespace {

namespace pf = kiv::pf;
using tabs::test::TFakeCheck;
using tabs::test::TFakeTree;

// Members are built in declaration order. Memory must come before Platform, or its nullptr
// initializer would run after the lambda and wipe the pointer. Tree and Check must come before
// Tabs, which keeps references to them.
struct TTabSetFixture
{
    pf::mem::TMemoryPlatform* Memory = nullptr;
    // Installs the in-memory platform for the fixture's lifetime and keeps a raw pointer to it, so
    // tests can read the recorded dialogs and set up its file system and network.
    pf::TScopedPlatform Platform{[this] {
        auto memory = std::make_unique<pf::mem::TMemoryPlatform>();
        Memory = memory.get();
        return memory;
    }()};
    TFakeTree Tree;
    TFakeCheck Check;
    // A null owner window: messages still go through the recorded dialogs.
    TTabSet Tabs{Tree, Check, nullptr};
    int Changes = 0;

    TTabSetFixture()
    {
        // Counts OnChange calls; the add test expects one per Add.
        Tabs.OnChange = [this](TTabSet&) { ++Changes; };
    }
    std::vector<pf::mem::TMemoryDialogs::TShown> Shown() const
    {
        return Memory->MemoryDialogs().Shown();
    }
    void AddFolders(const QStringList& pPaths)
    {
        for (const QString& path : pPaths) {
            // Add takes whatever folder the tree shows, so each path is made the shown one first.
            Tree.Shown = path;
            Tabs.Add();
        }
    }
};

// A path whose last character is a lone surrogate; the add test expects the caption to show it as
// U+FFFD.
QString WithEscapedByte()
{
    return QStringLiteral("/x/caf") + QChar(0xDCFF);
}

struct TAddCase
{
    const char* Name;
    QString Path;
    QString Caption;
};

class AddTest : public ::testing::TestWithParam<TAddCase>
{
};

// The first folder makes the case's path the second tab, so each case also checks that Add
// appends.
TEST_P(AddTest, CaptionIsTheStartOfTheLastPart)
{
    TTabSetFixture f;
    f.AddFolders({"/first", GetParam().Path});
    EXPECT_EQ(f.Tabs.Paths(), QStringList({"/first", GetParam().Path}));
    EXPECT_EQ(f.Tabs.Captions(), QStringList({"first", GetParam().Caption}));
    EXPECT_EQ(f.Changes, 2);
    // Adding looks at no folder and saves nothing.
    EXPECT_TRUE(f.Check.Asked.isEmpty());
}

// Worked cases: "Projects2024" has 12 characters and is cut to 10. "/" and a trailing slash leave
// nothing after the last slash, and with no slash at all the whole name is the last part. The
// emoji takes two UTF-16 units: 9 digits plus the pair would be 11 units, so the pair is dropped
// and 9 remain, while 8 digits plus the pair are exactly 10 and stay whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddTest,
    ::testing::Values(TAddCase{"twelveCharactersGiveTen", "/home/user/Projects2024", "Projects20"},
                      TAddCase{"tenKept", "/srv/0123456789", "0123456789"},
                      TAddCase{"root", "/", ""}, TAddCase{"trailingSlash", "/srv/share/", ""},
                      // A character outside the basic plane is never cut in half.
                      TAddCase{"surrogatePairAtTheCut", QStringLiteral("/m/123456789\U0001F600z"),
                               "123456789"},
                      TAddCase{"surrogatePairInside", QStringLiteral("/m/12345678\U0001F600z"),
                               QStringLiteral("12345678\U0001F600")},
                      TAddCase{"undecodableByteShownAsReplacement", WithEscapedByte(),
                               QStringLiteral("caf\uFFFD")},
                      TAddCase{"parsingNameWithoutSlash",
                               "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "::{20D04FE"}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

struct TRemoveCase
{
    const char* Name;
    int Index;
    pf::TMsgButton Answer;
    QStringList Paths;
    bool Asked;
};

class RemoveTest : public ::testing::TestWithParam<TRemoveCase>
{
};

TEST_P(RemoveTest, AsksAndKeepsTabsAndPathsParallel)
{
    const auto& c = GetParam();
    TTabSetFixture f;
    f.AddFolders({"/a/one", "/b/two", "/c/three"});
    // Queues the answer that the next message box returns.
    f.Memory->MemoryDialogs().PushMessageAnswer(c.Answer);
    f.Tabs.Remove(c.Index);
    EXPECT_EQ(f.Tabs.Paths(), c.Paths);
    QStringList captions;
    // The expected captions are rebuilt from the remaining paths, so paths and captions must
    // shrink together.
    for (const QString& path : c.Paths)
        captions.append(TTabSet::AddedCaption(path));
    EXPECT_EQ(f.Tabs.Captions(), captions);
    const auto shown = f.Shown();
    // Indexes outside 0..2 must not bring up a question at all.
    ASSERT_EQ(shown.size(), c.Asked ? 1u : 0u);
    if (c.Asked) {
        EXPECT_EQ(shown[0].Title, QStringLiteral("Tovaline 情報"));
        EXPECT_EQ(shown[0].Icon, pf::TMsgIcon::Question);
        // The dialogs record text after NormalizeDialogText, so the expectation passes through it
        // too.
        EXPECT_EQ(shown[0].Text, pf::NormalizeDialogText(TTabSet::RemoveQuestion("/b/two")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveTest,
    ::testing::Values(
        TRemoveCase{
            "cancelKeeps", 1, pf::TMsgButton::Cancel, {"/a/one", "/b/two", "/c/three"}, true},
        TRemoveCase{"yesRemovesTabAndPath", 1, pf::TMsgButton::Yes, {"/a/one", "/c/three"}, true},
        // A release outside any tab asks nothing.
        TRemoveCase{
            "outsideTheTabs", -1, pf::TMsgButton::Yes, {"/a/one", "/b/two", "/c/three"}, false},
        TRemoveCase{
            "pastTheLastTab", 3, pf::TMsgButton::Yes, {"/a/one", "/b/two", "/c/three"}, false}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

TEST(TabSet, TheQuestionAndTheMessageHaveTheirExactTexts)
{
    EXPECT_EQ(TTabSet::RemoveQuestion("/srv/a"), QStringLiteral("/srv/a\r\nを取り外します"));
    EXPECT_EQ(TTabSet::MissingFolderMessage("/srv/a"),
              QStringLiteral("フォルダ\u3000/srv/a\n\rの表示に失敗しました\n\r"
                             "このフォルダは名前が変わったり削除されたかもしれません"));
}

TEST(TabSet, OpenSelectsAnExistingFolderAndReportsOneThatIsGone)
{
    TTabSetFixture f;
    f.AddFolders({"/here", "/gone", "/dead"});
    // "/gone" is in neither set, so the fake answers missing, and "/dead" answers unreachable;
    // both must give the same message.
    f.Check.Folders = {"/here"};
    f.Check.Dead = {"/dead"};
    // Starts from no recorded selection, so only the selections made by Open count.
    f.Tree.Selections.clear();

    f.Tabs.Open(0);
    EXPECT_TRUE(f.Tree.Selections.isEmpty()) << "nothing is selected before the folder is seen";
    // Delivering the fake's answer is what lets Open select the folder.
    f.Check.Deliver();
    EXPECT_EQ(f.Tree.Selections, QStringList{"/here"});

    for (int index : {1, 2}) {
        f.Tabs.Open(index);
        f.Check.Deliver();
    }
    const auto shown = f.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Text, pf::NormalizeDialogText(TTabSet::MissingFolderMessage("/gone")));
    EXPECT_EQ(shown[1].Text, pf::NormalizeDialogText(TTabSet::MissingFolderMessage("/dead")));
    EXPECT_EQ(shown[1].Title, QStringLiteral("Tovaline 情報"));
    EXPECT_EQ(f.Tabs.Count(), 3) << "a gone tab stays";
    EXPECT_EQ(f.Tree.Selections, QStringList{"/here"});

    // Clicks outside the tabs look at nothing.
    f.Check.Asked.clear();
    f.Tabs.Open(-1);
    f.Tabs.Open(3);
    EXPECT_TRUE(f.Check.Asked.isEmpty());
}

TEST(TabSet, ANewerClickReplacesAPendingOne)
{
    TTabSetFixture f;
    f.AddFolders({"/a", "/b"});
    f.Check.Folders = {"/a", "/b"};
    f.Tree.Selections.clear();
    // Open(0) is still pending when Open(1) arrives, so the fake answers it as replaced; a
    // replaced request must neither select nor show anything.
    f.Tabs.Open(0);
    f.Tabs.Open(1);
    f.Check.Deliver();
    EXPECT_EQ(f.Tree.Selections, QStringList{"/b"});
    EXPECT_TRUE(f.Shown().empty());
}

TEST(TabSet, LoadKeepsWholeCaptionsAndTouchesNoFolder)
{
    TTabSetFixture f;
    kiv::test::TestDir dir;
    // Two CRLF lines; the second ends in a slash, so its caption is empty. Loaded captions are not
    // cut to 10 characters as added ones are.
    const QString memo = dir.CreateFile("memo.ini", "/home/user/Projects2024\r\n/srv/share/\r\n");
    f.Tabs.Load(memo);
    EXPECT_EQ(f.Tabs.Captions(), QStringList({"Projects2024", ""}));
    EXPECT_EQ(f.Tabs.Hint(0), "/home/user/Projects2024");
    // Only tabs 0 and 1 exist.
    EXPECT_EQ(f.Tabs.Hint(2), "");
    EXPECT_TRUE(f.Check.Asked.isEmpty());
}

TEST(TabSet, AnUnreadableFileIsKeptAsBakByTheFirstSave)
{
    TTabSetFixture f;
    kiv::test::TestDir dir;
    // Too big to be a tab set: read as unreadable, whoever runs the test (root reads any file).
    QByteArray old(16 * 1024 * 1024 + 1, 'x');
    old.prepend("/kept/tab\r\n");
    const QString memo = dir.CreateFile("memo.ini", old);
    f.Tabs.Load(memo);
    EXPECT_EQ(f.Tabs.Count(), 0);

    // The unreadable file gave no tabs, so the saved list holds only "/new".
    f.AddFolders({"/new"});
    ASSERT_TRUE(f.Tabs.Save(memo));
    // The first save moves the old bytes aside unchanged to memo.ini.bak before it writes.
    EXPECT_EQ(dir.ReadFile("memo.ini.bak"), old);
    EXPECT_EQ(dir.ReadFile("memo.ini"), QByteArray("/new\r\n"));

    // Later saves replace the file and leave the kept one alone.
    f.AddFolders({"/newer"});
    ASSERT_TRUE(f.Tabs.Save(memo));
    EXPECT_EQ(dir.ReadFile("memo.ini.bak"), old);
    EXPECT_EQ(dir.ReadFile("memo.ini"), QByteArray("/new\r\n/newer\r\n"));
    EXPECT_TRUE(f.Shown().empty());
}

TEST(TabSet, AFileReadWellIsReplacedWithoutBak)
{
    TTabSetFixture f;
    kiv::test::TestDir dir;
    const QString memo = dir.CreateFile("memo.ini", "/old\r\n");
    f.Tabs.Load(memo);
    // The tabs read from the file come before the added one, and a file read without trouble
    // leaves no .bak.
    f.AddFolders({"/new"});
    ASSERT_TRUE(f.Tabs.Save(memo));
    EXPECT_FALSE(QFile::exists(memo + ".bak"));
    EXPECT_EQ(dir.ReadFile("memo.ini"), QByteArray("/old\r\n/new\r\n"));
}

struct TUnwritableCase
{
    const char* Name;
    // Where memo.ini is to go, made unwritable; empty when the case cannot run here.
    std::function<QString(kiv::test::TestDir&)> Place;
};

class UnwritableTest : public ::testing::TestWithParam<TUnwritableCase>
{
};

TEST_P(UnwritableTest, AFailedSaveGivesTheReasonAndKeepsTheList)
{
    kiv::test::TestDir dir;
    const QString memo = GetParam().Place(dir);
    if (memo.isEmpty())
        GTEST_SKIP() << "root writes into read-only folders";
    TTabSetFixture f;
    f.AddFolders({"/a", "/b"});
    // A failed save returns false and shows exactly one error box.
    EXPECT_FALSE(f.Tabs.Save(memo));
    // Writable again, so that the folder can be removed.
    QFile::setPermissions(dir.Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(f.Tabs.Paths(), QStringList({"/a", "/b"}));
    const auto shown = f.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Title, QStringLiteral("Tovaline 情報"));
    EXPECT_EQ(shown[0].Icon, pf::TMsgIcon::Error);
    // Only the start of the message is fixed; the rest comes from the system's error.
    const QString start = QStringLiteral("Cannot create file \"%1\". ").arg(memo);
    EXPECT_TRUE(shown[0].Text.startsWith(start)) << shown[0].Text.toStdString();
    // The system's reason follows.
    EXPECT_GT(shown[0].Text.size(), start.size());
}

INSTANTIATE_TEST_SUITE_P(
    Places, UnwritableTest,
    ::testing::Values(TUnwritableCase{"readOnlyFolder",
                                      [](kiv::test::TestDir& pDir) {
                                          // Root ignores the folder's permission bits, so the save
                                          // could succeed; the empty path makes the test skip.
                                          if (::geteuid() == 0)
                                              return QString();
                                          // Read and execute without write: the folder can be
                                          // listed, but no file can be created in it.
                                          QFile::setPermissions(pDir.Path(),
                                                                QFile::ReadOwner | QFile::ExeOwner);
                                          return pDir.Join("memo.ini");
                                      }},
                      // The process file system takes no new files, not even from root.
                      TUnwritableCase{"processFileSystem",
                                      [](kiv::test::TestDir&) {
                                          return QStringLiteral(
                                              "/proc/tovaline-no-such-folder/memo.ini");
                                      }}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// A network place that never answers, on the real check: the click returns at once, the
// event loop keeps turning, and the message comes after the time-out.
TEST(TabSet, ATabOnAMountThatNeverAnswersLeavesTheLoopRunning)
{
    TTabSetFixture f;
    f.Memory->Root().AddFolder("net").AddFolder("share");
    f.Memory->SetRemoteMount("/net");
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    // Each probe blocks until the test sets release, standing for a server that never answers.
    f.Memory->MemoryNetwork().OnProbe = [&](const QString&) {
        std::unique_lock wait(lock);
        released.wait(wait, [&] { return release; });
    };
    {
        // The real check with a 300 ms time-out; when it runs out the folder is reported missing
        // while the probe is still stuck.
        TFolderCheck check(std::chrono::milliseconds(300));
        TTabSet tabs(f.Tree, check, nullptr);
        f.Tree.Shown = "/net/share";
        tabs.Add();

        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        // A precise 1 ms timer: the longest gap between its ticks shows whether anything held the
        // event loop.
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout,
                         [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        sinceTick.start();
        ticks.start(1);
        tabs.Open(0);
        const qint64 clickTook = sinceTick.elapsed();
        // qWaitFor turns the event loop for up to 10 s while waiting for the message.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.Shown().empty(); }, 10000));
        ticks.stop();
        // Both the click and every gap between ticks stay well under the 300 ms time-out, so
        // nothing waited on the probe.
        EXPECT_LT(clickTook, 100);
        EXPECT_LT(longestGap, 100);
        const auto shown = f.Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].Text,
                  pf::NormalizeDialogText(TTabSet::MissingFolderMessage("/net/share")));
        EXPECT_TRUE(f.Tree.Selections.isEmpty());
    }
    {
        // Released only after tabs and check have gone out of scope, so the worker is still
        // blocked while they are destroyed.
        const std::scoped_lock wake(lock);
        release = true;
    }
    released.notify_all();
    // The probe's worker ends before the platform goes.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return kiv::TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0; }, 10000));
}

} // namespace
