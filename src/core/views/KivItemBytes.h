#pragma once

// The bytes of a row's item (its list relative to the folder), immutable once made and shared by
// reference count: one allocation holds the count, the size and the bytes, and a holder is one
// pointer. A row keeps one; a sort on a worker takes another with one atomic increment, so the
// bytes stay alive there even when the row goes meanwhile.
//
// Any thread: the bytes never change, and the count is atomic. One holder object is not meant
// to be assigned on one thread while another reads it (as for std::shared_ptr).

#include "core/platform/IdList.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kiv {

class TKivItemBytes
{
public:
    // No bytes.
    TKivItemBytes() noexcept = default;
    explicit TKivItemBytes(std::span<const std::uint8_t> pBytes);
    // Lists pass as item bytes, as they pass as views.
    TKivItemBytes(const pf::IdListBytes& pBytes) // NOLINT(google-explicit-constructor)
        : TKivItemBytes(std::span<const std::uint8_t>(pBytes))
    {
    }
    TKivItemBytes(const TKivItemBytes& pOther) noexcept;
    TKivItemBytes(TKivItemBytes&& pOther) noexcept
        : fBlob(pOther.fBlob)
    {
        pOther.fBlob = nullptr;
    }
    TKivItemBytes& operator=(const TKivItemBytes& pOther) noexcept;
    TKivItemBytes& operator=(TKivItemBytes&& pOther) noexcept;
    ~TKivItemBytes() { Release(); }

    const std::uint8_t* Data() const noexcept;
    std::size_t Size() const noexcept { return fBlob ? fBlob->Size : 0; }
    bool Empty() const noexcept { return Size() == 0; }
    std::span<const std::uint8_t> Bytes() const noexcept { return {Data(), Size()}; }
    pf::IdListBytes ToBytes() const { return {Data(), Data() + Size()}; }

    // The bytes as a list; throws std::invalid_argument when they are not a well-formed one, as
    // IdSpan does for an owned list. The view lives as long as any holder of these bytes.
    pf::IdSpan Span() const;
    operator pf::IdSpan() const { return Span(); } // NOLINT(google-explicit-constructor)

    // Holders of these bytes (0 without bytes); for tests.
    std::uint32_t UseCount() const noexcept;

    friend bool operator==(const TKivItemBytes& pA, const TKivItemBytes& pB) noexcept;

private:
    // The bytes follow the header in the same allocation.
    struct THeader
    {
        std::atomic<std::uint32_t> Count;
        std::uint32_t Size;
    };

    void Release() noexcept;

    THeader* fBlob = nullptr;
};

} // namespace kiv
