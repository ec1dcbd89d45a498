/*
 * Serves a QByteArray through the platform stream interface. One read position, fAt, is shared by
 * Read and Seek. Read copies from it and advances it, and Seek moves it within 0..size. Size is
 * always known, and every call returns S_OK.
 */
#pragma once

// A stream over bytes held in memory, as an application or a host hands content over.

#include "core/platform/HResult.h"
#include "core/platform/IStream.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace kiv::test {

class TBytesStream final : public pf::IStream
{
public:
    explicit TBytesStream(QByteArray pBytes)
        : fBytes(std::move(pBytes))
    {
    }
    pf::HResult Read(void* pBuffer, std::size_t pSize, std::size_t& pRead) override
    {
        // At most the bytes left are copied. With 10 bytes, fAt 8 and pSize 5, pRead is 2. At the
        // end it is 0, still with S_OK.
        pRead = std::min<std::size_t>(pSize, static_cast<std::size_t>(fBytes.size() - fAt));
        std::memcpy(pBuffer, fBytes.constData() + fAt, pRead);
        fAt += static_cast<qsizetype>(pRead);
        return pf::S_OK;
    }
    pf::HResult Seek(std::int64_t pOffset, pf::SeekOrigin pOrigin,
                     std::uint64_t* pPosition) override
    {
        const qsizetype base = pOrigin == pf::SeekOrigin::Begin ? 0
                               : pOrigin == pf::SeekOrigin::End ? fBytes.size()
                                                                : fAt;
        // A seek past either end lands on the nearest end instead of failing. Current with offset
        // -3 at fAt 1 gives 0.
        fAt = std::clamp<qsizetype>(base + static_cast<qsizetype>(pOffset), 0, fBytes.size());
        if (pPosition)
            *pPosition = static_cast<std::uint64_t>(fAt);
        return pf::S_OK;
    }
    pf::HResult Size(std::uint64_t& pSize, bool& pKnown) override
    {
        pSize = static_cast<std::uint64_t>(fBytes.size());
        pKnown = true;
        return pf::S_OK;
    }

private:
    QByteArray fBytes;
    qsizetype fAt = 0;
};

} // namespace kiv::test
