/*
 * Drives the in-memory dialogs and network fakes through a platform and checks what each call
 * answers and records. The first test scripts answers of several kinds, uses them up, then checks
 * the fallbacks: a cancel, or Ok for an OK-only box. The second test shows a vetoed file choice
 * giving way to the next scripted one. The third checks that the network fake keeps its mounts,
 * the calls made to it and a scripted failure.
 */
#include "platform/memory/MemoryDialogs.h"

#include "platform/memory/MemoryPlatform.h"

#include <gtest/gtest.h>

namespace kiv::pf::mem {
namespace {

TEST(MemoryDialogsTest, ScriptedAnswersInOrderThenCancel)
{
    TMemoryPlatform platform;
    IDialogs& dialogs = *platform.Dialogs();
    TMemoryDialogs& fake = platform.MemoryDialogs();
    fake.PushMessageAnswer(TMsgButton::Yes);
    fake.PushInputAnswer(QStringLiteral("typed"));
    fake.PushConnectAnswer(0, QStringLiteral("/mnt/share"));
    fake.PushConnectAnswer(1326);

    // Takes the scripted Yes; the text is recorded with "\r\n" folded to "\n", as shown[0] checks
    // below.
    EXPECT_EQ(dialogs.MessageBox(nullptr, QStringLiteral("T"), QStringLiteral("a\r\nb"),
                                 TMsgIcon::Question, TMsgButtons::YesCancel),
              TMsgButton::Yes);
    // Nothing scripted is left, so a Yes/Cancel box answers Cancel.
    EXPECT_EQ(dialogs.MessageBox(nullptr, QStringLiteral("T"), QStringLiteral("again"),
                                 TMsgIcon::Question, TMsgButtons::YesCancel),
              TMsgButton::Cancel);
    // A box offering only Ok answers Ok even with no script.
    EXPECT_EQ(dialogs.MessageBox(nullptr, {}, {}, TMsgIcon::None, TMsgButtons::Ok), TMsgButton::Ok);

    QString value = QStringLiteral("preset");
    EXPECT_TRUE(dialogs.InputQuery(nullptr, QStringLiteral("T"), QStringLiteral("P"), value));
    EXPECT_EQ(value, QStringLiteral("typed"));
    // The input queue is empty, so this cancels and leaves value as the last answer set it.
    EXPECT_FALSE(dialogs.InputQuery(nullptr, QStringLiteral("T"), QStringLiteral("P"), value));
    EXPECT_EQ(value, QStringLiteral("typed"));

    TConnectDialogArgs args;
    args.RemoteName = QStringLiteral(R"(\\server\share)");
    args.DevNum = 7;
    // A zero answer also clears DevNum (it was 7) and fills MountPath from the scripted mount
    // path.
    EXPECT_EQ(dialogs.ConnectDialog(args), 0u);
    EXPECT_EQ(args.DevNum, 0u);
    EXPECT_EQ(args.MountPath, QStringLiteral("/mnt/share"));
    EXPECT_EQ(dialogs.ConnectDialog(args), 1326u);
    // No connect answer remains, so the fake reports the cancel result.
    EXPECT_EQ(dialogs.ConnectDialog(args), kDialogCancelled);

    bool closed = false;
    // An unscripted disconnect still runs the closing callback before answering cancelled.
    EXPECT_EQ(dialogs.DisconnectDialog(nullptr, [&] { closed = true; }), kDialogCancelled);
    EXPECT_TRUE(closed);

    const auto shown = fake.Shown();
    // Nine records: three message boxes, two inputs, three connects and one disconnect, in call
    // order; so index 3 is the first input and index 5 the first connect.
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0].Text, QStringLiteral("a\nb"));
    EXPECT_EQ(shown[0].Icon, TMsgIcon::Question);
    EXPECT_EQ(shown[3].Kind, QStringLiteral("input"));
    EXPECT_EQ(shown[3].Value, QStringLiteral("preset"));
    EXPECT_EQ(shown[5].Value, QStringLiteral(R"(\\server\share)"));
}

// The file dialog sends one selection change per scripted answer, carrying its first item, then
// the OK event. A veto there moves on to the next answer.
TEST(MemoryDialogsTest, FileDialogVetoWaitsForTheNextChoice)
{
    TMemoryDialogs dialogs;
    dialogs.PushFileAnswer({QStringLiteral("/a")});
    dialogs.PushFileAnswer({QStringLiteral("/b"), QStringLiteral("/c")});
    QStringList seen;
    TFileDialogEvents events;
    events.OnSelectionChange = [&](const QString& pCurrent) { seen.append(pCurrent); };
    events.OnFileOk = [](const QStringList& pChosen, bool& pCanClose) {
        // Vetoes any answer whose first item is "/a", so the first scripted answer is refused.
        pCanClose = pChosen.first() != QStringLiteral("/a");
    };
    TFileDialogArgs args;
    EXPECT_EQ(dialogs.FileOpenDialog(args, events), S_OK);
    EXPECT_EQ(args.Chosen, (QStringList{QStringLiteral("/b"), QStringLiteral("/c")}));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
    // Both answers are used up, so the second call returns the cancel result.
    EXPECT_EQ(dialogs.FileOpenDialog(args, events), HResultFromWin32(1223));
}

TEST(MemoryNetworkTest, MountsAreRecordedAndListed)
{
    TMemoryNetwork network;
    // Connections to this path now fail with the given code; other paths connect with 0.
    network.SetReachable(QStringLiteral("/mnt/dead"), 53);
    EXPECT_EQ(network.AddTemporaryConnection(QStringLiteral("/mnt/dead"), {}), 53u);
    EXPECT_EQ(network.AddTemporaryConnection(QStringLiteral("/mnt/live"), {}), 0u);

    QString path;
    QString message;
    EXPECT_EQ(network.Mount(QStringLiteral(R"(\\server\docs)"),
                            {QStringLiteral("u"), {}, QStringLiteral("pw")}, {}, path, message),
              0u);
    EXPECT_EQ(path, QStringLiteral("/mnt/docs"));
    ASSERT_EQ(network.NetworkMounts().size(), 1u);
    EXPECT_EQ(network.NetworkMounts()[0].Remote, QStringLiteral("smb://server/docs"));
    EXPECT_EQ(network.MountCalls().at(0).Credentials.Password, QStringLiteral("pw"));

    // Scripts a failure for the next Mount: its code is returned and its text comes back as the
    // message.
    network.SetMountResult(1326, QStringLiteral("denied"));
    EXPECT_EQ(network.Mount(QStringLiteral("smb://x/y"), {}, {}, path, message), 1326u);
    EXPECT_EQ(message, QStringLiteral("denied"));

    // Unmounting drops the listed mount and records its mount path in Unmounted.
    EXPECT_EQ(network.Unmount(network.NetworkMounts()[0], {}, message), 0u);
    EXPECT_TRUE(network.NetworkMounts().empty());
    EXPECT_EQ(network.Unmounted(), QStringList{QStringLiteral("/mnt/docs")});
}

} // namespace
} // namespace kiv::pf::mem
