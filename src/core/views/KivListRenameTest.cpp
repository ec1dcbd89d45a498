#include "core/views/KivListRename.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/ThreadPool.h"
#include "core/views/KivShellListModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryDialogs.h"

#include <QFile>

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace kiv {
namespace {

using namespace std::chrono_literals;
using O = TKivRenameOutcome;

TEST(KivListRenameSelectionTest, SelectsTheBaseName)
{
    const std::pair<const char*, int> cases[] = {
        {".bashrc", 7}, {"a.tar.gz", 5}, {"noext", 5}, {"a.", 1}, {"", 0}, {"Photo.JPG", 5},
    };
    for (const auto& [text, length] : cases)
        EXPECT_EQ(RenameSelectionLength(QString::fromLatin1(text)), length) << text;
}

// Rows named as the list would name them, in the format the test gives.
class TNamingSource final : public IKivListRowSource
{
public:
    QString NameOf(const TKivCheckableListItem& pItem) override
    {
        return TShellControlHelper::GetDisplayName(
            Folder->Concat(TKivItemIdList::Create(pf::IdSpan(pItem.Relative()))), Format, true);
    }
    void InitializeItem(TKivCheckableListItem&) override {}
    void FillSubItems(TKivCheckableListItem&) override {}

    IItemIdListPtr Folder;
    TKivFileNameFormat Format = TKivFileNameFormat::IncludeExtensions;
};

// The Linux platform over a private home and work folder, with dialogs that record what they
// were asked to show. The list shows the work folder; a rename tells fRenamed its paths.
class KivListRenameTest : public ::testing::Test
{
protected:
    KivListRenameTest()
    {
        const QString home = fDir.CreateFolder(QStringLiteral("home"));
        for (const auto& [name, value] :
             {std::pair{"HOME", home}, std::pair{"XDG_CONFIG_HOME", home + "/.config"},
              std::pair{"XDG_DATA_HOME", home + "/.local/share"},
              std::pair{"XDG_CACHE_HOME", home + "/.cache"}})
            fEnvironment.Set(name, QFile::encodeName(value));
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        pf::Platform().SetDialogs(fDialogs);
        TSpecialFolders::Reset();
        fWork = fDir.CreateFolder(QStringLiteral("work"));
        fSource.Folder = TKivItemIdList::Create(fWork);
    }
    ~KivListRenameTest() override
    {
        // A rename still on a worker ends before the platform it asks goes.
        while (TWorkerThreadPool::Instance()->WorkItemsCount() > 0)
            std::this_thread::sleep_for(5ms);
        pf::Ui().DrainPending();
        fPlatform.reset();
        TSpecialFolders::Reset();
    }

    QString Work(const QString& pName) const { return fWork + u'/' + pName; }

    // A file of the work folder, as a row of the model.
    TKivCheckableListItem& AddRow(const QString& pName, const QByteArray& pContents = {})
    {
        fDir.CreateFile(QStringLiteral("work/") + pName, pContents);
        const IItemIdListPtr item = TKivItemIdList::Create(Work(pName));
        return fModel.AddRow(pf::idl::LastAsList(pf::IdSpan(*item->WindowsPointer())));
    }

    TKivRenamedFunc Recorder()
    {
        return [this](const QString& pOld, const QString& pNew) {
            EXPECT_TRUE(pf::Ui().IsUiThread());
            fRenamed.push_back({pOld, pNew});
        };
    }

    std::vector<pf::mem::TMemoryDialogs::TShown> Messages() const
    {
        pf::Ui().DrainPending();
        return fDialogs->Shown();
    }

    test::TestDir fDir;
    test::TScopedEnvironment fEnvironment;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::shared_ptr<pf::mem::TMemoryDialogs> fDialogs = std::make_shared<pf::mem::TMemoryDialogs>();
    QString fWork;
    TNamingSource fSource;
    TKivShellListModel fModel{fSource};
    // The list's window, as error messages should name it.
    const int fWindow = 0;
    std::vector<std::pair<QString, QString>> fRenamed;
};

struct TRenameCase
{
    const char* File;
    TKivFileNameFormat Format;
    const char* Typed;
    const char* OnDisk;
    const char* Shown;
};

class KivListRenameCaseTest
    : public KivListRenameTest
    , public ::testing::WithParamInterface<TRenameCase>
{
};

// Through the folder component of a local folder: renamed at once, the row loads again under
// its new name and the list hears the paths.
TEST_P(KivListRenameCaseTest, RenamesOnDiskAndTheRowShowsTheNewName)
{
    const TRenameCase& c = GetParam();
    fSource.Format = c.Format;
    TKivCheckableListItem& row = AddRow(QString::fromLatin1(c.File), "contents");
    row.SetCaption(QStringLiteral("set by the application"));
    row.Set(sit::Initialized, true);
    TWayfold folder;
    folder.SetFolder(fWork);
    TKivListRename rename(fModel, folder);
    rename.SetFileNameFormat(c.Format);

    EXPECT_EQ(rename.Rename(row, QString::fromLatin1(c.Typed), Recorder()), O::roRenamed);

    const QString onDisk = QString::fromLatin1(c.OnDisk);
    EXPECT_FALSE(QFile::exists(Work(QString::fromLatin1(c.File))));
    EXPECT_EQ(fDir.ReadFile(QStringLiteral("work/") + onDisk), "contents");
    ASSERT_EQ(fRenamed.size(), 1u);
    EXPECT_EQ(fRenamed[0].first, Work(QString::fromLatin1(c.File)));
    EXPECT_EQ(fRenamed[0].second, Work(onDisk));
    EXPECT_FALSE(row.IsCaptionSet());
    EXPECT_FALSE(row.Has(sit::Initialized));
    EXPECT_EQ(fModel.CaptionOf(row), QString::fromLatin1(c.Shown));
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, KivListRenameCaseTest,
    ::testing::Values(
        TRenameCase{"old.txt", TKivFileNameFormat::IncludeExtensions, "new.md", "new.md", "new.md"},
        // Shown as "a": the hidden extension comes back.
        TRenameCase{"a.txt", TKivFileNameFormat::ExcludeExtensions, "b", "b.txt", "b"},
        // Shown as "a.txt": an extension the user saw and deleted stays deleted.
        TRenameCase{"a.txt", TKivFileNameFormat::IncludeExtensions, "b", "b", "b"},
        // A name the user gives an extension of its own keeps it.
        TRenameCase{"a.txt", TKivFileNameFormat::ExcludeExtensions, "b.log", "b.log", "b"}));

TEST_F(KivListRenameTest, EmptyOrUnchangedTextDoesNothing)
{
    TKivCheckableListItem& row = AddRow(QStringLiteral("a.txt"));
    const pf::IdListBytes before = pf::IdSpan(row.Relative()).ToBytes();
    TKivListRename rename(fModel, fSource.Folder, false);
    for (const QString& typed : {QString(), QStringLiteral("a.txt")})
        EXPECT_EQ(rename.Rename(row, typed, Recorder()), O::roNothing) << typed.toStdString();
    // Typed without the extension the list hides: the prepared name is the old one.
    rename.SetFileNameFormat(TKivFileNameFormat::ExcludeExtensions);
    EXPECT_EQ(rename.Rename(row, QStringLiteral("a"), Recorder()), O::roNothing);

    EXPECT_TRUE(fRenamed.empty());
    EXPECT_TRUE(QFile::exists(Work(QStringLiteral("a.txt"))));
    EXPECT_TRUE(pf::IdSpan(row.Relative()) == pf::IdSpan(before));
    EXPECT_TRUE(Messages().empty());
}

// A taken name is never overwritten: the user hears why, both files keep their contents and
// the row its item.
TEST_F(KivListRenameTest, ClashReportsTheErrorAndKeepsBothFiles)
{
    TKivCheckableListItem& row = AddRow(QStringLiteral("a.txt"), "first");
    AddRow(QStringLiteral("b.txt"), "second");
    const pf::IdListBytes before = pf::IdSpan(row.Relative()).ToBytes();
    TKivListRename rename(fModel, fSource.Folder, false);
    rename.SetOwner(&fWindow);

    EXPECT_EQ(rename.Rename(row, QStringLiteral("b.txt"), Recorder()), O::roFailed);

    const auto shown = Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Kind, QStringLiteral("message"));
    EXPECT_EQ(shown[0].Icon, pf::TMsgIcon::Error);
    EXPECT_EQ(shown[0].Owner, &fWindow);
    EXPECT_FALSE(shown[0].Text.isEmpty());
    EXPECT_EQ(fDir.ReadFile(QStringLiteral("work/a.txt")), "first");
    EXPECT_EQ(fDir.ReadFile(QStringLiteral("work/b.txt")), "second");
    EXPECT_TRUE(fRenamed.empty());
    EXPECT_TRUE(pf::IdSpan(row.Relative()) == pf::IdSpan(before));
    EXPECT_EQ(fModel.CaptionOf(row), QStringLiteral("a.txt"));
}

// A slow folder renames on a worker: nothing changes before the answer is back on the
// user-interface thread; a failure comes back the same way.
TEST_F(KivListRenameTest, SlowFolderRenamesOnAWorker)
{
    TKivCheckableListItem& row = AddRow(QStringLiteral("a.txt"), "first");
    AddRow(QStringLiteral("taken.txt"));
    TKivListRename rename(fModel, fSource.Folder, true);
    rename.SetOwner(&fWindow);

    EXPECT_EQ(rename.Rename(row, QStringLiteral("b.txt"), Recorder()), O::roPending);
    EXPECT_TRUE(fRenamed.empty());
    ASSERT_TRUE(pf::Ui().WaitFor([&] { return !fRenamed.empty(); }, 10s));
    ASSERT_EQ(fRenamed.size(), 1u);
    EXPECT_EQ(fRenamed[0].first, Work(QStringLiteral("a.txt")));
    EXPECT_EQ(fRenamed[0].second, Work(QStringLiteral("b.txt")));
    EXPECT_EQ(fDir.ReadFile(QStringLiteral("work/b.txt")), "first");
    EXPECT_EQ(fModel.CaptionOf(row), QStringLiteral("b.txt"));

    EXPECT_EQ(rename.Rename(row, QStringLiteral("taken.txt"), Recorder()), O::roPending);
    ASSERT_TRUE(pf::Ui().WaitFor([&] { return !fDialogs->Shown().empty(); }, 10s));
    EXPECT_EQ(fDialogs->Shown()[0].Owner, &fWindow);
    EXPECT_EQ(fRenamed.size(), 1u);
    EXPECT_EQ(fDir.ReadFile(QStringLiteral("work/b.txt")), "first");
    EXPECT_EQ(fModel.CaptionOf(row), QStringLiteral("b.txt"));
}

// The rows were replaced while the worker renamed: its answer has no row to go to.
TEST_F(KivListRenameTest, AnswerForARowThatWentIsDropped)
{
    TKivCheckableListItem& row = AddRow(QStringLiteral("a.txt"));
    TKivListRename rename(fModel, fSource.Folder, true);
    EXPECT_EQ(rename.Rename(row, QStringLiteral("b.txt"), Recorder()), O::roPending);
    fModel.SetRows({});
    TKivCheckableListItem& fresh = AddRow(QStringLiteral("c.txt"));
    const pf::IdListBytes before = pf::IdSpan(fresh.Relative()).ToBytes();

    while (TWorkerThreadPool::Instance()->WorkItemsCount() > 0)
        std::this_thread::sleep_for(5ms);
    pf::Ui().DrainPending();

    EXPECT_TRUE(fRenamed.empty());
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(pf::IdSpan(fresh.Relative()) == pf::IdSpan(before));
}

} // namespace
} // namespace kiv
