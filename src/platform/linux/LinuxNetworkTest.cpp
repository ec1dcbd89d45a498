/*
 * Tests the Linux network service against one shell script installed as both gio and fusermount3
 * in a private PATH, so every run of an outside program is observable. The script appends its
 * arguments to "args" and what it read on its input to "stdin", and the tests read these back
 * through Recorded. The tests cover how credentials reach the program, which error codes come back
 * for refused, missing, hanging and cancelled runs, how unmount picks its tool, how the remembered
 * lists behave, how a blocked reachability probe is answered, and how GVfs folder names become
 * URIs.
 */
#include "platform/linux/LinuxNetwork.h"

#include "TestDir.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace kiv::pf::lnx {
namespace {

using namespace std::chrono_literals;
using test::TestDir;

// Stands in for gio and fusermount3: records its arguments and what it read on its input, asks
// for credentials as gio does (asking again after a wrong password), prints the local path.
constexpr const char* kFakeGio = R"(#!/bin/sh
dir=$(dirname "$0")
printf '%s\n' "$@" >> "$dir/args"
if [ "$1" = info ]; then
    echo "uri: $2"
    echo "local path: /run/user/1/gvfs/smb-share:server=server,share=share"
    exit 0
fi
if [ "$1" = -u ] || { [ "$1" = mount ] && [ "$2" = -u ]; }; then
    if [ -f "$dir/hang" ]; then sleep 30; fi
    exit 0
fi
if [ -f "$dir/hang" ]; then sleep 30; fi
echo "Authentication Required"
printf 'User [me]: '; read -r user
printf 'Domain [WORKGROUP]: '; read -r domain
printf 'Password: '; read -r password
printf '%s\n%s\n%s\n' "$user" "$domain" "$password" > "$dir/stdin"
[ "$password" = secret ] && exit 0
printf 'Password: '
if read -r again; then echo "$again" >> "$dir/stdin"; fi
echo "gio: $2: Failed to mount Windows share: Permission denied" >&2
exit 2
)";

class LinuxNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RunProgram copies the current process environment when it starts a program, so the PATH
        // set here reaches the fake tools; the old value is kept so TearDown can restore it.
        fOldPath = qEnvironmentVariable("PATH");
        // Only the fake tools and the shell utilities the script uses.
        qputenv("PATH", (fBin.Path() + QStringLiteral(":/usr/bin:/bin")).toUtf8());
        // The script tells the two tools apart by its arguments: "-u" first is the fusermount3
        // form, "mount -u" the gio form.
        for (const char* name : {"gio", "fusermount3"}) {
            QFile script(fBin.CreateFile(QString::fromLatin1(name), kFakeGio));
            // Without the execute bit QProcess cannot start the script, and every call would fail
            // with code 2, as in the missing-gio test.
            script.setPermissions(script.permissions() | QFile::ExeOwner);
        }
        // Keeps RememberRemote and ReconnectRemotes inside the test folder instead of the user's
        // configuration.
        fOptions.SettingsFile = fConfig.Join(QStringLiteral("network.ini"));
    }
    void TearDown() override { qputenv("PATH", fOldPath.toUtf8()); }

    // Empty lines are dropped, so an empty Domain answer disappears from the list; the
    // refused-password test compares the raw bytes instead.
    QStringList Recorded(const char* pFile) const
    {
        return QString::fromUtf8(fBin.ReadFile(QString::fromLatin1(pFile)))
            .split(u'\n', Qt::SkipEmptyParts);
    }

    TestDir fBin;
    TestDir fConfig;
    QString fOldPath;
    TLinuxNetworkOptions fOptions;
};

TEST_F(LinuxNetworkTest, MountAnswersPromptsOnInputNeverOnTheCommandLine)
{
    TLinuxNetwork network(fOptions);
    QString path;
    QString message;
    std::uint32_t result = 1;
    // On a plain thread without an event loop, as the connection dialog's worker runs it.
    std::thread([&] {
        result = network.Mount(
            QStringLiteral(R"(\\server\share)"),
            {QStringLiteral("alice"), QStringLiteral("WORK"), QStringLiteral("secret")}, {}, path,
            message);
    }).join();
    EXPECT_EQ(result, 0u) << message.toStdString();
    EXPECT_EQ(path, QStringLiteral("/run/user/1/gvfs/smb-share:server=server,share=share"));
    EXPECT_EQ(Recorded("stdin"), (QStringList{QStringLiteral("alice"), QStringLiteral("WORK"),
                                              QStringLiteral("secret")}));
    // The second run asked for the local path; neither saw the password.
    EXPECT_EQ(Recorded("args"),
              (QStringList{QStringLiteral("mount"), QStringLiteral("smb://server/share"),
                           QStringLiteral("info"), QStringLiteral("smb://server/share")}));
}

TEST_F(LinuxNetworkTest, RefusedPasswordIsALogonFailureNotAnEndlessPrompt)
{
    TLinuxNetwork network(fOptions);
    QString path;
    QString message;
    // The script asks "Password:" a second time, CredentialAnswers refuses a repeated kind and
    // closes the input, and "Permission denied" on standard error maps to 1326.
    EXPECT_EQ(network.Mount(QStringLiteral("smb://server/share"),
                            {QStringLiteral("alice"), {}, QStringLiteral("wrong")}, {}, path,
                            message),
              1326u);
    // There is no "info" entry because a failed mount never asks for the local path.
    EXPECT_EQ(Recorded("args"),
              (QStringList{QStringLiteral("mount"), QStringLiteral("smb://server/share")}));
    // Asked twice, answered once: the input was closed instead.
    EXPECT_EQ(fBin.ReadFile(QStringLiteral("stdin")), QByteArray("alice\n\nwrong\n"));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(message.contains(QLatin1String("Permission denied"))) << message.toStdString();
}

TEST_F(LinuxNetworkTest, MissingGioIsAClearErrorAtOnce)
{
    // The name contains "/", so it is not searched for in PATH; the start fails and RunFailure
    // answers 2 with the not-installed text.
    fOptions.Gio = fBin.Join(QStringLiteral("no-such-gio"));
    TLinuxNetwork network(fOptions);
    QString path;
    QString message;
    EXPECT_EQ(network.Mount(QStringLiteral("smb://server/share"), {}, {}, path, message), 2u);
    EXPECT_TRUE(message.contains(QLatin1String("was not found"))) << message.toStdString();
    QString unmountMessage;
    // Type "gvfs" is not a "fuse." type, so Unmount also uses the missing gio and gets the same
    // code.
    EXPECT_EQ(
        network.Unmount({QStringLiteral("/mnt/x"), {}, QStringLiteral("gvfs")}, {}, unmountMessage),
        2u);
}

TEST_F(LinuxNetworkTest, HangingMountOrUnmountTimesOutOrIsCancelled)
{
    // With this file present the script sleeps 30 s, far past the 300 ms limits.
    fBin.CreateFile(QStringLiteral("hang"));
    fOptions.MountTimeout = 300ms;
    fOptions.UnmountTimeout = 300ms;
    TLinuxNetwork network(fOptions);
    QString path;
    QString message;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(network.Mount(QStringLiteral("smb://server/share"), {}, {}, path, message), 1460u);
    std::stop_source stop;
    // The token is already stopped, so the first check in the loop kills the program and reports
    // 1223 before any time-out.
    stop.request_stop();
    EXPECT_EQ(
        network.Mount(QStringLiteral("smb://server/share"), {}, stop.get_token(), path, message),
        1223u);
    const TNetworkMount mount{QStringLiteral("/run/user/1/gvfs/x"), {}, QStringLiteral("gvfs")};
    EXPECT_EQ(network.Unmount(mount, {}, message), 1460u);
    EXPECT_EQ(network.Unmount(mount, stop.get_token(), message), 1223u);
    // All four calls finish well under the script's 30 s sleep, which shows that the program is
    // killed rather than waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(LinuxNetworkTest, UnmountUsesTheToolOfTheMountAndForgetsReconnecting)
{
    TLinuxNetwork network(fOptions);
    network.RememberRemote(QStringLiteral("sftp://host"), true);
    network.RememberRemote(QStringLiteral("smb://server/share"), true);
    QString message;
    // Type "fuse.sshfs" selects fusermount3 with "-u path". Its non-empty Remote is removed from
    // the reconnect list, while the other remembered remote stays.
    EXPECT_EQ(network.Unmount({QStringLiteral("/home/u/mnt"), QStringLiteral("sftp://host"),
                               QStringLiteral("fuse.sshfs")},
                              {}, message),
              0u);
    EXPECT_EQ(Recorded("args"), (QStringList{QStringLiteral("-u"), QStringLiteral("/home/u/mnt")}));
    EXPECT_EQ(network.ReconnectRemotes(), QStringList{QStringLiteral("smb://server/share")});
    // Empty Remote: the unmount succeeds without touching the reconnect list.
    EXPECT_EQ(network.Unmount({QStringLiteral("/run/user/1/gvfs/x"), {}, QStringLiteral("gvfs")},
                              {}, message),
              0u);
    EXPECT_EQ(Recorded("args"), (QStringList{QStringLiteral("-u"), QStringLiteral("/home/u/mnt"),
                                             QStringLiteral("mount"), QStringLiteral("-u"),
                                             QStringLiteral("/run/user/1/gvfs/x")}));
}

TEST_F(LinuxNetworkTest, RecentRemotesNewestFirstWithoutRepeats)
{
    TLinuxNetwork network(fOptions);
    // Newest first, 11 down to 0, capped at 10 gives 11…2. Remembering 5 again moves it to the
    // front, giving 5, 11, 10, 9, 8, 7, 6, 4, 3, 2: still 10 entries, and 2 stays last.
    for (int i = 0; i < 12; ++i)
        network.RememberRemote(QStringLiteral("smb://s/%1").arg(i), false);
    network.RememberRemote(QStringLiteral("smb://s/5"), false);
    const QStringList recent = network.RecentRemotes();
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), QStringLiteral("smb://s/5"));
    EXPECT_EQ(recent.count(QStringLiteral("smb://s/5")), 1);
    EXPECT_EQ(recent.last(), QStringLiteral("smb://s/2"));
    // With pReconnect false each remote is only removed from the reconnect list, never added.
    EXPECT_TRUE(network.ReconnectRemotes().isEmpty());
}

// A probe that blocks like statvfs on a dead mount until the test lets it go.
struct TBlockingProbe
{
    std::mutex Lock;
    std::condition_variable Released;
    bool Open = false; // guarded by Lock
    // Atomic because the detached probe thread increments it while the test thread reads it.
    std::atomic<int> Calls{0};
    // 0 means the probe reports the path as reachable once it is released.
    int Answer = 0;

    int operator()(const std::string&)
    {
        ++Calls;
        std::unique_lock lock(Lock);
        Released.wait(lock, [this] { return Open; });
        return Answer;
    }
    void Release()
    {
        const std::lock_guard lock(Lock);
        Open = true;
        Released.notify_all();
    }
};

TEST_F(LinuxNetworkTest, DeadMountAnswersUnreachableWithinTheTimeout)
{
    auto probe = std::make_shared<TBlockingProbe>();
    // The lambda shares ownership of the probe, so the detached probe thread can still use it
    // after the test ends.
    fOptions.Probe = [probe](const std::string& pPath) { return (*probe)(pPath); };
    TLinuxNetwork network(fOptions);
    const QString share = fConfig.Path();

    const auto start = std::chrono::steady_clock::now();
    // RunWithTimeout gives up after 100 ms and returns 53, but the mount's key stays in the stuck
    // set because the probe thread has not come back.
    EXPECT_EQ(network.AddTemporaryConnection(share, 100ms), 53u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Still stuck: asked again, it answers at once without another stuck thread.
    EXPECT_EQ(network.AddTemporaryConnection(share, 5s), 53u);
    EXPECT_EQ(probe->Calls, 1);

    probe->Release();
    // Once the stuck query came back the mount is asked again.
    const auto until = std::chrono::steady_clock::now() + 5s;
    std::uint32_t result = 53;
    while (result != 0 && std::chrono::steady_clock::now() < until)
        result = network.AddTemporaryConnection(share, 1s);
    EXPECT_EQ(result, 0u);
}

TEST_F(LinuxNetworkTest, ReachabilityReportsTheSystemError)
{
    fOptions.Probe = [](const std::string&) { return EACCES; };
    TLinuxNetwork network(fOptions);
    // EACCES is passed through Win32FromErrno, which gives 5 here.
    EXPECT_EQ(network.AddTemporaryConnection(fConfig.Path(), 1s), 5u);
    // A URI does not start with "/", so it is rejected with 53 before any probe runs.
    EXPECT_EQ(network.AddTemporaryConnection(QStringLiteral("smb://server/share"), 1s), 53u);
    // The real query on a real folder.
    EXPECT_EQ(TLinuxNetwork().AddTemporaryConnection(fConfig.Path(), 5s), 0u);
}

TEST(GvfsNameTest, FolderNamesBecomeUris)
{
    const struct
    {
        const char* Name;
        const char* Uri;
    } cases[] = {
        {"smb-share:server=host,share=docs", "smb://host/docs"},
        {"smb-share:domain=WORK,server=host,share=my%20docs,user=bob", "smb://bob@host/my%20docs"},
        {"sftp:host=example.org,user=u", "sftp://u@example.org"},
        {"sftp:host=example.org,port=2222", "sftp://example.org:2222"},
        {"dav:host=h,prefix=%2Fremote", "dav://h/remote"},
        {"nonsense", ""},
        {"smb-share:share=x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GvfsNameToUri(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Uri)) << c.Name;
}

} // namespace
} // namespace kiv::pf::lnx
