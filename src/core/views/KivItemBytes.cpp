/*
 * Keeps item bytes in one block, a header followed by the bytes, shared by holders that raise an
 * atomic count; the last holder to release destroys the header and frees the block.
 */
#include "core/views/KivItemBytes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace kiv {

TKivItemBytes::TKivItemBytes(std::span<const std::uint8_t> pBytes)
{
    // No bytes make no block, so Data is null and Size is 0, as for a default holder.
    if (pBytes.empty())
        return;
    void* memory = ::operator new(sizeof(THeader) + pBytes.size());
    // The count starts at 1 for this holder; the size is stored as 32 bits.
    fBlob = new (memory) THeader{{1}, static_cast<std::uint32_t>(pBytes.size())};
    std::memcpy(reinterpret_cast<std::uint8_t*>(fBlob + 1), pBytes.data(), pBytes.size());
}

TKivItemBytes::TKivItemBytes(const TKivItemBytes& pOther) noexcept
    : fBlob(pOther.fBlob)
{
    // Relaxed: a new holder only needs the bytes alive, which the holder it copies guarantees.
    if (fBlob)
        fBlob->Count.fetch_add(1, std::memory_order_relaxed);
}

TKivItemBytes& TKivItemBytes::operator=(const TKivItemBytes& pOther) noexcept
{
    // The same block needs nothing, which covers self-assignment; otherwise the copy raises the
    // new count before the swap, and the copy's destructor releases the old block.
    if (fBlob != pOther.fBlob) {
        TKivItemBytes copy(pOther);
        std::swap(fBlob, copy.fBlob);
    }
    return *this;
}

TKivItemBytes& TKivItemBytes::operator=(TKivItemBytes&& pOther) noexcept
{
    // Drops this holder's block and takes the other's, leaving the other empty.
    if (this != &pOther) {
        Release();
        fBlob = pOther.fBlob;
        pOther.fBlob = nullptr;
    }
    return *this;
}

void TKivItemBytes::Release() noexcept
{
    if (!fBlob)
        return;
    // The last holder frees the blob: acquire-release so that it sees every other holder done.
    if (fBlob->Count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        fBlob->~THeader();
        ::operator delete(fBlob);
    }
    fBlob = nullptr;
}

const std::uint8_t* TKivItemBytes::Data() const noexcept
{
    return fBlob ? reinterpret_cast<const std::uint8_t*>(fBlob + 1) : nullptr;
}

pf::IdSpan TKivItemBytes::Span() const
{
    // Validates the bytes each time; a holder without bytes throws too, as the tests show.
    const auto span = pf::IdSpan::FromUntrusted(Data(), Size());
    if (!span)
        throw std::invalid_argument("malformed item identifier list");
    return *span;
}

std::uint32_t TKivItemBytes::UseCount() const noexcept
{
    return fBlob ? fBlob->Count.load(std::memory_order_relaxed) : 0;
}

bool operator==(const TKivItemBytes& pA, const TKivItemBytes& pB) noexcept
{
    // Equal when they share a block or hold the same bytes; two empty holders are equal.
    return pA.fBlob == pB.fBlob || std::ranges::equal(pA.Bytes(), pB.Bytes());
}

} // namespace kiv
