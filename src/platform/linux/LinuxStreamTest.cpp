#include "LinuxStream.h"

#include "FifoRescue.h"
#include "TestDir.h"
#include "core/preview/TextCheck.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kiv::pf::lnx {
namespace {

std::string Bytes(const QString& pPath)
{
    return QFile::encodeName(pPath).toStdString();
}

// A FIFO named like a text file: opening it for a preview must fail at once, not wait for a
// writer that never comes (the rescue would end the wait after 5 s and fail the test).
TEST(LinuxStream, OnlyRegularFilesOpen)
{
    test::TestDir dir;
    const std::string fifo = Bytes(dir.Join(QStringLiteral("x.txt")));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::TFifoRescue rescue(fifo);
    IStreamPtr stream;
    EXPECT_EQ(OpenFileStream(fifo, stream), HResultFromWin32(win32::ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(stream);
    EXPECT_FALSE(rescue.Rescued());

    // A socket and a device are refused the same way; a folder has no stream.
    const std::string socketPath = Bytes(dir.Join(QStringLiteral("s.txt")));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(OpenFileStream(socketPath, stream), HResultFromWin32(win32::ERROR_NOT_SUPPORTED));
    ::close(socket);
    EXPECT_EQ(OpenFileStream("/dev/null", stream), HResultFromWin32(win32::ERROR_NOT_SUPPORTED));
    EXPECT_EQ(OpenFileStream(Bytes(dir.Path()), stream), E_NOINTERFACE);

    EXPECT_EQ(OpenFileStream(Bytes(dir.CreateFile(QStringLiteral("a.txt"), "text")), stream), S_OK);
    EXPECT_TRUE(stream);
}

// The text check reads the size the stream reports: a sparse file of exactly the largest size
// is still text, one byte more is not.
TEST(LinuxStream, TextCheckTakesTheStreamsSize)
{
    test::TestDir dir;
    const QString path = dir.CreateFile(QStringLiteral("big.log"), "first line\n");
    for (const std::uint64_t size : {kMaxTextFileSize, kMaxTextFileSize + 1}) {
        ASSERT_EQ(::truncate(Bytes(path).c_str(), static_cast<off_t>(size)), 0);
        IStreamPtr stream;
        ASSERT_EQ(OpenFileStream(Bytes(path), stream), S_OK);
        std::uint64_t reported = 0;
        bool known = false;
        ASSERT_EQ(stream->Size(reported, known), S_OK);
        ASSERT_TRUE(known);
        EXPECT_EQ(reported, size);
        QByteArray head(kTextCheckBytes, '\0');
        std::size_t read = 0;
        ASSERT_EQ(stream->Read(head.data(), static_cast<std::size_t>(head.size()), read), S_OK);
        head.truncate(static_cast<qsizetype>(read));
        EXPECT_EQ(CanLoadAsText(reported, head), size == kMaxTextFileSize) << size;
    }
}

} // namespace
} // namespace kiv::pf::lnx
