/*
 * Keeps the screen's dots per inch and the active window's dots per inch as two process-wide
 * atomics, and scales reference pixel sizes by whichever of the two applies. Each value lives in a
 * function-local static. Each value is stored and loaded on its own with relaxed ordering, so
 * ScaledPixels may see one value from before a concurrent set and one from after it. MulDiv does
 * the scaling arithmetic in 64 bits.
 */
#include "ScreenScale.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace kiv {
namespace {

std::atomic<int>& ScreenValue()
{
    // It starts at the reference, so ScaledPixels returns its input unchanged until a screen value
    // is set.
    static std::atomic<int> value{TScreenScale::kReferencePpi};
    return value;
}

std::atomic<int>& ActiveFormValue()
{
    // 0 stands for no active window; ScaledPixels then uses the screen value.
    static std::atomic<int> value{0};
    return value;
}

} // namespace

int TScreenScale::ScreenPpi() noexcept
{
    return ScreenValue().load(std::memory_order_relaxed);
}

void TScreenScale::SetScreenPpi(int pPpi) noexcept
{
    ScreenValue().store(pPpi > 0 ? pPpi : kReferencePpi, std::memory_order_relaxed);
}

int TScreenScale::ActiveFormPpi() noexcept
{
    return ActiveFormValue().load(std::memory_order_relaxed);
}

void TScreenScale::SetActiveFormPpi(int pPpi) noexcept
{
    // Any non-positive value becomes 0, which means no active window, rather than falling back to
    // the reference.
    ActiveFormValue().store(pPpi > 0 ? pPpi : 0, std::memory_order_relaxed);
}

int TScreenScale::ScaledPixels(int pPixels) noexcept
{
    const int active = ActiveFormPpi();
    const int ppi = active > 0 ? active : ScreenPpi();
    const int scaled = MulDiv(pPixels, ppi, kReferencePpi);
    // This keeps sizes from shrinking: at 72 ppi, 16 scales to 12, and 16 is returned. For a
    // non-negative pPixels, the -1 that MulDiv returns on overflow is also replaced by pPixels.
    return scaled < pPixels ? pPixels : scaled;
}

int TScreenScale::MulDiv(int pNumber, int pNumerator, int pDenominator) noexcept
{
    if (pDenominator == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(pNumber) * pNumerator;
    const std::int64_t half = (pDenominator < 0 ? -static_cast<std::int64_t>(pDenominator)
                                                : static_cast<std::int64_t>(pDenominator)) /
                              2;
    // Round half away from zero: move the product away from zero by half the divisor first.
    const bool negative = (product < 0) != (pDenominator < 0);
    // For example, 5 * 1 / 3: the product is 5, half of 3 is 1, 6 / 3 = 2. For -3 * 1 / 2: the
    // magnitude is 3 + 1 = 4, 4 / 2 = 2, and the sign makes it -2.
    const std::int64_t magnitude = (product < 0 ? -product : product) + half;
    const std::int64_t divisor = pDenominator < 0 ? -static_cast<std::int64_t>(pDenominator)
                                                  : static_cast<std::int64_t>(pDenominator);
    const std::int64_t result = (negative ? -1 : 1) * (magnitude / divisor);
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(result);
}

} // namespace kiv
