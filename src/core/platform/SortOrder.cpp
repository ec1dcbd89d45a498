/*
 * Orders file names and typed column values for sorting. CompareLogical walks two names side by
 * side. It takes each digit run whole through DigitRun and compares every other character
 * case-folded. LogicalSortKey encodes a name once into a string whose plain order is the same, so
 * a sort folds case once per name. ComparePropVariants ranks values by kind, with numbers of any
 * width compared through NumberOf and CompareIntegers. CompareSortKeys chains identity, group,
 * value, name key and identity bytes, and relies on Name having come from LogicalSortKey.
 */
#include "core/platform/SortOrder.h"

#include <algorithm>
#include <type_traits>

namespace kiv::pf {
namespace {

// A digit run's place among other characters, in CompareLogical and in its keys.
constexpr char16_t kDigitRun = u'0';

// The digits of the run at pAt without leading zeros (one zero stays); pEnd gets the run's end.
QStringView DigitRun(QStringView pText, qsizetype pAt, qsizetype& pEnd)
{
    pEnd = pAt;
    while (pEnd < pText.size() && pText[pEnd].isDigit())
        ++pEnd;
    QStringView digits = pText.mid(pAt, pEnd - pAt);
    // Stripping makes "007" and "7" the same digits, so runs of equal length can be compared as
    // text; "000" keeps one "0".
    while (digits.size() > 1 && digits[0] == u'0')
        digits = digits.mid(1);
    return digits;
}

char16_t Folded(QChar pCharacter)
{
    return pCharacter.toCaseFolded().unicode();
}

int Sign(int pValue)
{
    return (pValue > 0) - (pValue < 0);
}

template <typename T> int Order(const T& pA, const T& pB)
{
    return pA < pB ? -1 : (pB < pA ? 1 : 0);
}

// Integers of any width and sign, compared by value.
int CompareIntegers(std::int64_t pSignedA, bool pHugeA, std::uint64_t pUnsignedA,
                    std::int64_t pSignedB, bool pHugeB, std::uint64_t pUnsignedB)
{
    // A huge value exceeds INT64_MAX and so every signed value: UINT64_MAX against INT64_MAX gives
    // 1. Only two huge values need the unsigned comparison.
    if (pHugeA || pHugeB) {
        if (pHugeA && pHugeB)
            return Order(pUnsignedA, pUnsignedB);
        return pHugeA ? 1 : -1;
    }
    return Order(pSignedA, pSignedB);
}

struct TNumber
{
    bool IsNumber = false;
    bool IsDouble = false;
    double Real = 0;
    std::int64_t Signed = 0;
    // An unsigned value beyond the signed range.
    bool Huge = false;
    std::uint64_t Unsigned = 0;
};

TNumber NumberOf(const PropVariant& pValue)
{
    TNumber number;
    std::visit(
        [&](const auto& pHeld) {
            using T = std::decay_t<decltype(pHeld)>;
            if constexpr (std::is_same_v<T, double>) {
                number = {true, true, pHeld};
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                number.IsNumber = true;
                // Signed still gets the wrapped cast; readers take Unsigned instead whenever Huge
                // is set.
                number.Huge = pHeld > static_cast<std::uint64_t>(INT64_MAX);
                number.Unsigned = pHeld;
                number.Signed = static_cast<std::int64_t>(pHeld);
            } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
                number.IsNumber = true;
                number.Signed = static_cast<std::int64_t>(pHeld);
            }
        },
        pValue);
    return number;
}

// Identities of one folder's children share the folder's part and differ at the end: compared
// from there, two of them part after a few bytes rather than after the whole folder path, in a
// test made at every comparison of a sort.
bool SameIdentity(const std::string& pA, const std::string& pB)
{
    // Length is checked first, so identities of different length part without a byte scan; only
    // equality is answered here.
    return pA.size() == pB.size() && std::equal(pA.rbegin(), pA.rend(), pB.rbegin());
}

} // namespace

int CompareLogical(QStringView pA, QStringView pB)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < pA.size() && j < pB.size()) {
        const bool digitA = pA[i].isDigit();
        const bool digitB = pB[j].isDigit();
        if (digitA && digitB) {
            qsizetype endA = 0;
            qsizetype endB = 0;
            const QStringView a = DigitRun(pA, i, endA);
            const QStringView b = DigitRun(pB, j, endB);
            // Stripped runs with fewer digits are smaller numbers ("2" before "10"); runs of equal
            // length compare digit by digit.
            if (a.size() != b.size())
                return a.size() < b.size() ? -1 : 1;
            if (const int order = a.compare(b); order != 0)
                return Sign(order);
            // Each side skips its own run, and the runs may differ in leading zeros: "x02" and
            // "x2" come out equal.
            i = endA;
            j = endB;
            continue;
        }
        // A digit facing another character stands as '0', so ' ' and '.' sort before it and ':'
        // and letters after it: "a.txt" precedes "a1.txt".
        const char16_t a = digitA ? kDigitRun : Folded(pA[i]);
        const char16_t b = digitB ? kDigitRun : Folded(pB[j]);
        if (a != b)
            return a < b ? -1 : 1;
        ++i;
        ++j;
    }
    // The name with characters left is the larger: "a" against "ab" gives Order(false, true),
    // which is -1.
    return Order(pA.size() - i > 0, pB.size() - j > 0);
}

std::u16string LogicalSortKey(QStringView pName)
{
    std::u16string key;
    key.reserve(static_cast<std::size_t>(pName.size()) + 2);
    for (qsizetype i = 0; i < pName.size();) {
        if (!pName[i].isDigit()) {
            key += Folded(pName[i++]);
            continue;
        }
        // The run's place, its length (a longer number is a larger one), then its digits.
        qsizetype end = 0;
        const QStringView digits = DigitRun(pName, i, end);
        // The key of "x10" is x, 0, 2, 1, 0 and the key of "x2" is x, 0, 1, 2. The length unit
        // decides at the third place, as the run comparison does.
        key += kDigitRun;
        key += static_cast<char16_t>(std::min<qsizetype>(digits.size(), 0xFFFF));
        key.append(reinterpret_cast<const char16_t*>(digits.utf16()),
                   static_cast<std::size_t>(digits.size()));
        i = end;
    }
    return key;
}

int CompareSortKeys(const SortKey& pA, const SortKey& pB)
{
    // The same identity returns 0 before any other field is looked at, even where group or value
    // differ.
    if (SameIdentity(pA.Identity, pB.Identity))
        return 0;
    if (pA.Group != pB.Group)
        return pA.Group < pB.Group ? -1 : 1;
    if (const int order = ComparePropVariants(pA.Value, pB.Value); order != 0)
        return order;
    if (const int order = pA.Name.compare(pB.Name); order != 0)
        return Sign(order);
    return Sign(pA.Identity.compare(pB.Identity));
}

int ComparePropVariants(const PropVariant& pA, const PropVariant& pB)
{
    const bool emptyA = std::holds_alternative<std::monostate>(pA);
    const bool emptyB = std::holds_alternative<std::monostate>(pB);
    // Empty values come first: Order(false, true) is -1, and two empty values are equal.
    if (emptyA || emptyB)
        return Order(!emptyA, !emptyB);
    const TNumber a = NumberOf(pA);
    const TNumber b = NumberOf(pB);
    if (a.IsNumber && b.IsNumber) {
        // Next to a double, both sides become doubles, with huge integers converted through
        // Unsigned: 2.5 against int32 2 gives 1.
        if (a.IsDouble || b.IsDouble) {
            const double realA = a.IsDouble ? a.Real
                                            : (a.Huge ? static_cast<double>(a.Unsigned)
                                                      : static_cast<double>(a.Signed));
            const double realB = b.IsDouble ? b.Real
                                            : (b.Huge ? static_cast<double>(b.Unsigned)
                                                      : static_cast<double>(b.Signed));
            return Order(realA, realB);
        }
        return CompareIntegers(a.Signed, a.Huge, a.Unsigned, b.Signed, b.Huge, b.Unsigned);
    }
    // At least one side is not a number here, so values of differing kinds, numbers against texts
    // included, order by variant index.
    if (pA.index() != pB.index())
        return Order(pA.index(), pB.index());
    if (const auto* text = std::get_if<QString>(&pA))
        return Sign(QString::compare(*text, std::get<QString>(pB), Qt::CaseInsensitive));
    if (const auto* time = std::get_if<FileTime>(&pA))
        return Order(time->Ticks, std::get<FileTime>(pB).Ticks);
    if (const auto* flag = std::get_if<bool>(&pA))
        return Order(*flag, std::get<bool>(pB));
    return 0;
}

} // namespace kiv::pf
