/*
 * Exercises the autocomplete model against the Linux platform over a temporary folder. SetUp
 * points HOME at that folder, installs the platform, resets special folders and creates b/ holding
 * two files, a dotted file and a subfolder. The test then waits on the user-interface dispatcher
 * for OnFilled before checking several things: the sorted listing, that further typing in one
 * folder does not relist, folder-only listing, and empty results.
 */
#include "core/controls/ShellAutoComplete.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IPlatform.h"
#include "core/platform/UiDispatcher.h"
#include "platform/linux/LinuxPlatform.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace kiv {
namespace {

using namespace std::chrono_literals;

class ShellAutoCompleteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here stops SetUp, so the test never runs against a missing folder.
        ASSERT_TRUE(fDir.IsValid());
        fEnv.Set("HOME", fDir.Path().toUtf8());
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        TSpecialFolders::Reset();
        fDir.CreateFile(QStringLiteral("b/Report.txt"));
        fDir.CreateFile(QStringLiteral("b/alpha.txt"));
        fDir.CreateFile(QStringLiteral("b/.hidden"));
        fDir.CreateFolder(QStringLiteral("b/Docs"));
    }
    // Reset in teardown as well as in setup, so nothing learnt under this test's HOME outlives it.
    void TearDown() override { TSpecialFolders::Reset(); }

    test::TestDir fDir;
    test::TScopedEnvironment fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
};

TEST_F(ShellAutoCompleteTest, ListsTheTypedFolderOnAWorker)
{
    const QString b = fDir.Join(QStringLiteral("b/"));
    TShellAutoCompleteModel model;
    // Fatal mode fails the test as soon as setStringList breaks a model rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int filled = 0;
    model.OnFilled = [&](TShellAutoCompleteModel&) { ++filled; };

    model.SetText(b + QStringLiteral("Re"));
    // The listing runs on a worker, so the result is only visible after the completion has run on
    // the user-interface thread.
    ASSERT_TRUE(pf::Ui().WaitFor([&] { return filled == 1; }, 10s));
    // Case-insensitive order, and ".hidden" is absent from the expected list.
    EXPECT_EQ(model.stringList(),
              (QStringList{b + QStringLiteral("alpha.txt"), b + QStringLiteral("Docs"),
                           b + QStringLiteral("Report.txt")}));
    // More letters in the same folder: no new listing.
    model.SetText(b + QStringLiteral("Rep"));
    // Still three rows: the folder part is unchanged, so SetText returned before clearing
    // anything.
    EXPECT_EQ(model.rowCount(), 3);

    TShellAutoCompleteModel folders(
        TKivShellAutoCompleteOptions{TKivShellAutoCompleteOption::acoFolderOnly});
    bool done = false;
    folders.OnFilled = [&](TShellAutoCompleteModel&) { done = true; };
    folders.SetText(b);
    ASSERT_TRUE(pf::Ui().WaitFor([&] { return done; }, 10s));
    // acoFolderOnly without acoFileSystem lists folders only, so just Docs remains.
    EXPECT_EQ(folders.stringList(), QStringList{b + QStringLiteral("Docs")});

    // Text without a folder, or a folder that is not there: nothing to offer.
    model.SetText(QStringLiteral("Doc"));
    // "Doc" has no slash, so the folder changes to empty and the rows are cleared at once, with
    // nothing queued.
    EXPECT_EQ(model.rowCount(), 0);
    // Called directly and synchronously; the folder cannot be resolved, so the result is empty.
    EXPECT_TRUE(
        TShellAutoCompleteModel::ListFolder(fDir.Join(QStringLiteral("none/")), false).isEmpty());
}

} // namespace
} // namespace kiv
