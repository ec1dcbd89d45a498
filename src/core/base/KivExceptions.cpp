/*
 * Builds the text and code of EWayfoldError. Each public constructor composes the text: the code's
 * system text first, then a message or a context's debug text. It then hands that text to the
 * private tagged constructor, which stores it once as QString and once as UTF-8 for what().
 * WayfoldCategory gives the std::system_error side a message from the same system texts.
 * CodeOfResult and Check turn a failed platform result into a thrown error.
 */
#include "KivExceptions.h"

#include "core/platform/SystemErrorTexts.h"

namespace kiv {
namespace {

// The span of system error codes whose text a failed result is best reported with; a result whose
// low word lies outside it (E_FAIL's 0x4005, E_UNEXPECTED's 0xFFFF) reads better as a whole.
constexpr std::uint32_t kFirstSystemErrorCode = 2;
// The bound is inclusive: a result built from 12175 reports 12175, while one built from 12176 is
// reported whole.
constexpr std::uint32_t kLastSystemErrorCode = 12175;

// The category message is the bare system text, so code().message() never includes the caller's
// message or the context.
class TWayfoldCategory final : public std::error_category
{
public:
    const char* name() const noexcept override { return "wayfold"; }
    std::string message(int pCode) const override
    {
        // The int is reinterpreted as unsigned, so full results with the high bit set, such as
        // 0x80004005, keep their bits.
        return pf::SystemErrorText(static_cast<std::uint32_t>(pCode)).toStdString();
    }
};

// The blank goes in only when there is a message. Context text already starts with " Internal
// data:", so the code-and-context form ends up with two blanks ("Access is denied.  Internal data:
// ...").
QString SystemText(pf::HResult pCode, const QString& pMessage)
{
    QString text = pf::SystemErrorText(static_cast<std::uint32_t>(pCode));
    if (!pMessage.isEmpty())
        text += u' ' + pMessage;
    return text;
}

// Empty for a null context, so a message-only error gets no suffix; otherwise the text brings its
// own leading blank.
QString ContextText(const IHasDebugInfo* pContext)
{
    if (!pContext)
        return {};
    return QStringLiteral(" Internal data: ") + pContext->GetInfo(TItemIdListInfoLevel::Normal);
}

} // namespace

const std::error_category& WayfoldCategory() noexcept
{
    // A function-local static, so there is one instance; categories compare by address, and every
    // error's code().category() equals WayfoldCategory().
    static const TWayfoldCategory category;
    return category;
}

// The nullptr_t tag keeps this finished-text constructor apart from the public (code, message)
// one, which would otherwise put the system text in front again. fWhat is owned by the exception,
// so what() stays valid as long as the exception lives.
EWayfoldError::EWayfoldError(pf::HResult pCode, const QString& pText, std::nullptr_t)
    : std::system_error(pCode, WayfoldCategory())
    , fMessage(pText)
    , fWhat(pText.toUtf8())
{
}

EWayfoldError::EWayfoldError(pf::HResult pCode, const QString& pMessage)
    : EWayfoldError(pCode, SystemText(pCode, pMessage), nullptr)
{
}

// Code 0 marks an error raised with a message only; ErrorCode() reports it as 0.
EWayfoldError::EWayfoldError(const QString& pMessage, const IHasDebugInfo* pContext)
    : EWayfoldError(0, pMessage + ContextText(pContext), nullptr)
{
}

EWayfoldError::EWayfoldError(pf::HResult pCode, const IHasDebugInfo* pContext)
    : EWayfoldError(pCode, SystemText(pCode, ContextText(pContext)), nullptr)
{
}

pf::HResult EWayfoldError::CodeOfResult(pf::HResult pResult) noexcept
{
    // E_ACCESSDENIED has low word 5, which is in range and gives 5. E_FAIL has low word 0x4005
    // (16389), which is above 12175, so the whole result is kept.
    const std::uint32_t code = pf::HResultCode(pResult);
    if (code >= kFirstSystemErrorCode && code <= kLastSystemErrorCode)
        return static_cast<pf::HResult>(code);
    return pResult;
}

void EWayfoldError::Check(pf::HResult pResult, const QString& pMessage)
{
    // Any success passes, including S_FALSE and 0x7FFF0002, whose high bit is clear.
    if (pf::Succeeded(pResult))
        return;
    throw EWayfoldError(CodeOfResult(pResult), pMessage);
}

} // namespace kiv
