#include "Pcre.h"

#include "core/base/KivExceptions.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace kiv {
namespace {

static_assert(sizeof(PCRE2_UCHAR16) == sizeof(char16_t));

// The limits every match runs under. A pattern the user types may backtrack exponentially
// ("(a+)+$", "(.*)*x"); with these a hopeless start gives up after a few milliseconds instead of
// hours, while ordinary patterns over a 5 MiB text stay far below them.
// 1,000,000 steps: a few milliseconds interpreted, less with machine code.
constexpr std::uint32_t kMatchLimit = 1000000;
// Nested backtracking points of the interpreter (machine code has its own stack, see below).
constexpr std::uint32_t kDepthLimit = 100000;
// 64 MiB (in KiB) of backtracking frames for the interpreter.
constexpr std::uint32_t kHeapLimitKiB = 65536;

PCRE2_SPTR16 Units(QStringView pText)
{
    // An empty view may have no data pointer; PCRE2 wants one even for length 0.
    static const char16_t kEmpty = 0;
    return reinterpret_cast<PCRE2_SPTR16>(pText.isNull() ? &kEmpty : pText.utf16());
}

struct TMatchDataDeleter
{
    void operator()(pcre2_match_data_16* pData) const noexcept { pcre2_match_data_free_16(pData); }
};

struct TMatchContextDeleter
{
    void operator()(pcre2_match_context_16* pContext) const noexcept
    {
        pcre2_match_context_free_16(pContext);
    }
};

// One pair of offsets is enough to learn whether and where a pattern matches: with fewer pairs
// than groups pcre2_match answers 0 (a match whose groups did not fit), which still is a match
// with the whole match's offsets in the first pair.
pcre2_match_data_16* ThreadMatchData()
{
    thread_local std::unique_ptr<pcre2_match_data_16, TMatchDataDeleter> data(
        pcre2_match_data_create_16(1, nullptr));
    return data.get();
}

pcre2_match_context_16* ThreadMatchContext()
{
    thread_local const std::unique_ptr<pcre2_match_context_16, TMatchContextDeleter> context = [] {
        std::unique_ptr<pcre2_match_context_16, TMatchContextDeleter> made(
            pcre2_match_context_create_16(nullptr));
        if (made) {
            pcre2_set_match_limit_16(made.get(), kMatchLimit);
            pcre2_set_depth_limit_16(made.get(), kDepthLimit);
            pcre2_set_heap_limit_16(made.get(), kHeapLimitKiB);
        }
        return made;
    }();
    return context.get();
}

QString ErrorText(int pError)
{
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message_16(pError, buffer, std::size(buffer));
    if (length < 0)
        return QStringLiteral("PCRE2 error %1").arg(pError);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

} // namespace

struct TPcre::TCode
{
    pcre2_code_16* Code = nullptr;
    std::uint32_t MatchOptions = 0;
    bool Utf = false;
    ~TCode() { pcre2_code_free_16(Code); }

    // One match from pStart under the thread's limits; PCRE2's answer (>= 0: a match, its
    // offsets in pData). Machine code keeps its backtracking on a small stack of its own; a
    // pattern that outgrows it runs again interpreted, under the heap limit instead.
    int Match(QStringView pSubject, qsizetype pStart, std::uint32_t pOptions,
              pcre2_match_data_16* pData) const
    {
        const auto run = [&](std::uint32_t pExtra) {
            return pcre2_match_16(Code, Units(pSubject), static_cast<PCRE2_SIZE>(pSubject.size()),
                                  static_cast<PCRE2_SIZE>(pStart), MatchOptions | pOptions | pExtra,
                                  pData, ThreadMatchContext());
        };
        const int rc = run(0);
        return rc == PCRE2_ERROR_JIT_STACKLIMIT ? run(PCRE2_NO_JIT) : rc;
    }

    // The position one character after pAt: a surrogate pair is one character in UTF mode.
    qsizetype NextCharacter(QStringView pSubject, qsizetype pAt) const
    {
        if (Utf && pAt + 1 < pSubject.size() && pSubject[pAt].isHighSurrogate() &&
            pSubject[pAt + 1].isLowSurrogate())
            return pAt + 2;
        return pAt + 1;
    }
};

std::unique_ptr<TPcre::TCode> TPcre::Compile(QStringView pPattern, TFlags pFlags, QString& pError)
{
    std::uint32_t options = 0;
    if (pFlags.ContainsAny({TFlag::pfCaseless, TFlag::pfUnicodeCase}))
        options |= PCRE2_CASELESS;
    if (pFlags.Contains(TFlag::pfMultiLine))
        options |= PCRE2_MULTILINE;
    // Text from a file may hold unpaired surrogates; they are no reason to refuse the subject.
    if (pFlags.Contains(TFlag::pfUtf))
        options |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (pFlags.Contains(TFlag::pfUnicodeCase))
        options |= PCRE2_UCP;
    auto code = std::make_unique<TCode>();
    code->Utf = pFlags.Contains(TFlag::pfUtf);
    if (pFlags.Contains(TFlag::pfNotEmpty))
        code->MatchOptions = PCRE2_NOTEMPTY;
    int error = 0;
    PCRE2_SIZE offset = 0;
    code->Code = pcre2_compile_16(Units(pPattern), static_cast<PCRE2_SIZE>(pPattern.size()),
                                  options, &error, &offset, nullptr);
    if (!code->Code) {
        pError = QStringLiteral("Regular expression does not compile at %1: %2")
                     .arg(offset)
                     .arg(ErrorText(error));
        return nullptr;
    }
    // Machine code makes matching several times faster; where the library has no JIT the
    // interpreter answers the same, so a failure here is not an error.
    pcre2_jit_compile_16(code->Code, PCRE2_JIT_COMPLETE);
    return code;
}

TPcre::TPcre(QStringView pPattern, TFlags pFlags)
{
    QString error;
    fCode = Compile(pPattern, pFlags, error);
    if (!fCode)
        throw EInvalidArgument(error);
}

TPcre::TPcre(std::unique_ptr<TCode> pCode)
    : fCode(std::move(pCode))
{
}

std::optional<TPcre> TPcre::TryCreate(QStringView pPattern, TFlags pFlags, QString* pError)
{
    QString error;
    std::unique_ptr<TCode> code = Compile(pPattern, pFlags, error);
    if (!code) {
        if (pError)
            *pError = error;
        return std::nullopt;
    }
    return TPcre(std::move(code));
}

TPcre::~TPcre() = default;
TPcre::TPcre(TPcre&& pOther) noexcept = default;
TPcre& TPcre::operator=(TPcre&& pOther) noexcept = default;

bool TPcre::Matches(QStringView pSubject) const
{
    pcre2_match_data_16* data = ThreadMatchData();
    return data && fCode->Match(pSubject, 0, 0, data) >= 0;
}

std::vector<TTextRange> TPcre::MatchRanges(QStringView pSubject, std::stop_token pStop) const
{
    std::vector<TTextRange> ranges;
    pcre2_match_data_16* data = ThreadMatchData();
    if (!data)
        return ranges;
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer_16(data);
    qsizetype start = 0;
    // After an empty match the next try must not be empty at the same place (the way PCRE2's
    // own demonstration walks all matches): first anchored there and not empty, then on from
    // the next character.
    std::uint32_t options = 0;
    while (start <= pSubject.size() && !pStop.stop_requested()) {
        const int rc = fCode->Match(pSubject, start, options, data);
        if (rc == PCRE2_ERROR_NOMATCH && options != 0) {
            start = fCode->NextCharacter(pSubject, start);
            options = 0;
            continue;
        }
        if (rc < 0)
            break; // no more matches, or a limit
        const auto matchStart = static_cast<qsizetype>(offsets[0]);
        const auto matchEnd = static_cast<qsizetype>(offsets[1]);
        // "\K" in a lookahead can report an end before the start; such a match has no range.
        if (matchEnd < matchStart)
            break;
        ranges.push_back({matchStart, matchEnd - matchStart});
        options = matchEnd == matchStart ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
        start = matchEnd;
    }
    return ranges;
}

} // namespace kiv
