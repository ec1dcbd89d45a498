#include "PreviewContent.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <functional>

namespace kiv::ui {

namespace {

// Reads one chunk into the buffer: pGot bytes arrived, 0 at the end.
using TReadChunk = std::function<pf::HResult(char* pBuffer, std::size_t pSize, std::size_t& pGot)>;

// The loop both sources share: 64 KiB chunks (large enough that a 5 MiB text takes few calls,
// small enough that a stop is seen within a few milliseconds even on a slow share), then one
// byte more at the limit, which tells whether the content goes on.
pf::HResult ReadHead(const TReadChunk& pRead, std::uint64_t pLimit, QByteArray& pBytes,
                     bool& pTruncated, const std::stop_token& pStop)
{
    constexpr std::size_t kChunk = 64 * 1024;
    while (static_cast<std::uint64_t>(pBytes.size()) < pLimit) {
        if (pStop.stop_requested())
            return E_PREVIEW_CANCELLED;
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(kChunk, pLimit - static_cast<std::uint64_t>(pBytes.size())));
        const qsizetype at = pBytes.size();
        pBytes.resize(at + static_cast<qsizetype>(want));
        std::size_t got = 0;
        const pf::HResult read = pRead(pBytes.data() + at, want, got);
        pBytes.resize(at + static_cast<qsizetype>(got));
        if (pf::Failed(read))
            return read;
        if (got == 0)
            return pf::S_OK;
    }
    char probe = 0;
    std::size_t got = 0;
    if (pf::Succeeded(pRead(&probe, 1, got)))
        pTruncated = got > 0;
    return pf::S_OK;
}

} // namespace

pf::HResult ReadStreamHead(pf::IStream& pStream, std::uint64_t pLimit, QByteArray& pBytes,
                           bool& pTruncated, const std::stop_token& pStop)
{
    pBytes.clear();
    pTruncated = false;
    if (const pf::HResult seek = pStream.Seek(0, pf::SeekOrigin::Begin, nullptr); pf::Failed(seek))
        return seek;
    return ReadHead([&pStream](char* pBuffer, std::size_t pSize,
                               std::size_t& pGot) { return pStream.Read(pBuffer, pSize, pGot); },
                    pLimit, pBytes, pTruncated, pStop);
}

pf::HResult ReadFileHead(const QString& pPath, std::uint64_t pLimit, QByteArray& pBytes,
                         bool& pTruncated, const std::stop_token& pStop)
{
    pBytes.clear();
    pTruncated = false;
    QFile file(pPath);
    if (!file.open(QIODevice::ReadOnly))
        return file.error() == QFileDevice::PermissionsError
                   ? pf::HResultFromWin32(pf::win32::ERROR_ACCESS_DENIED)
                   : pf::HResultFromWin32(pf::win32::ERROR_FILE_NOT_FOUND);
    return ReadHead(
        [&file](char* pBuffer, std::size_t pSize, std::size_t& pGot) {
            const qint64 got = file.read(pBuffer, static_cast<qint64>(pSize));
            pGot = got > 0 ? static_cast<std::size_t>(got) : 0;
            return got < 0 ? pf::E_FAIL : pf::S_OK;
        },
        pLimit, pBytes, pTruncated, pStop);
}

bool OnUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace kiv::ui
