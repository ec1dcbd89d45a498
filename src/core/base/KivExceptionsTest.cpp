/*
 * Checks how EWayfoldError composes its text and code: the system text, the optional message, and
 * the context's Normal-level debug text, whether the context is passed raw or through a shared
 * pointer. It also covers the mapping of failed results in CodeOfResult and Check, and shows that
 * the misuse exceptions can be caught through their standard bases. The expected texts are the
 * English system messages.
 */
#include "KivExceptions.h"

#include <gtest/gtest.h>
#include <ostream>

// Makes googletest print a failing QString comparison as quoted text instead of raw bytes.
static void PrintTo(const QString& pText, std::ostream* pStream)
{
    *pStream << '"' << pText.toStdString() << '"';
}

namespace kiv {
namespace {

// Answers differently for each level; only the Normal text ever appears in the expected messages,
// which shows that the constructors ask for TItemIdListInfoLevel::Normal.
class TContext final : public IHasDebugInfo
{
public:
    QString GetInfo(TItemIdListInfoLevel pLevel) const override
    {
        return pLevel == TItemIdListInfoLevel::Normal ? QStringLiteral("FPath: C:\\x")
                                                      : QStringLiteral("verbose");
    }
};

// Something a caller may pass as context that cannot describe itself.
class TMute
{
public:
    // The virtual destructor makes TMute polymorphic, so AsDebugInfo takes the dynamic_cast path
    // and gets null back instead of failing to compile.
    virtual ~TMute() = default;
};

TEST(EWayfoldError, CodeAndMessageFormStartsWithTheSystemText)
{
    const EWayfoldError plain(2);
    EXPECT_EQ(plain.ErrorCode(), 2);
    EXPECT_EQ(plain.Message(), QStringLiteral("The system cannot find the file specified."));

    const EWayfoldError withMessage(3, QStringLiteral("Q:\\x"));
    EXPECT_EQ(withMessage.Message(),
              QStringLiteral("The system cannot find the path specified. Q:\\x"));
    EXPECT_STREQ(withMessage.what(), "The system cannot find the path specified. Q:\\x");
    EXPECT_EQ(withMessage.code().category(), WayfoldCategory());
    EXPECT_EQ(withMessage.code().message(), "The system cannot find the path specified.");
}

TEST(EWayfoldError, ContextFormsAddTheContextsDebugInfo)
{
    const TContext context;
    const EWayfoldError message(QStringLiteral("Element cannot be renamed"), &context);
    EXPECT_EQ(message.Message(),
              QStringLiteral("Element cannot be renamed Internal data: FPath: C:\\x"));
    EXPECT_EQ(message.ErrorCode(), 0);

    const EWayfoldError noContext(QStringLiteral("Element cannot be renamed"), nullptr);
    EXPECT_EQ(noContext.Message(), QStringLiteral("Element cannot be renamed"));

    // The code form puts the context text where the message goes, after the separating blank.
    const EWayfoldError code(5, &context);
    EXPECT_EQ(code.ErrorCode(), 5);
    // Two blanks: the separator added by SystemText and the leading blank of the context text.
    EXPECT_EQ(code.Message(), QStringLiteral("Access is denied.  Internal data: FPath: C:\\x"));

    const auto shared = std::make_shared<TContext>();
    EXPECT_EQ(EWayfoldError(QStringLiteral("m"), shared).Message(),
              QStringLiteral("m Internal data: FPath: C:\\x"));
    const auto mute = std::make_shared<TMute>();
    // A context that cannot describe itself adds nothing, not even a trailing blank.
    EXPECT_EQ(EWayfoldError(5, mute).Message(), QStringLiteral("Access is denied."));
}

struct TResultCase
{
    pf::HResult Result;
    pf::HResult Code;
};

class EWayfoldErrorCheck : public ::testing::TestWithParam<TResultCase>
{
};

// Check must raise exactly the reported code, and its text must match an error built from that
// code alone, because no message was passed.
TEST_P(EWayfoldErrorCheck, ReportsLowWordInSystemErrorRangeElseWholeResult)
{
    EXPECT_EQ(EWayfoldError::CodeOfResult(GetParam().Result), GetParam().Code);
    try {
        EWayfoldError::Check(GetParam().Result);
        ADD_FAILURE() << "no exception";
    } catch (const EWayfoldError& error) {
        EXPECT_EQ(error.ErrorCode(), GetParam().Code);
        EXPECT_EQ(error.Message(), EWayfoldError(GetParam().Code).Message());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Results, EWayfoldErrorCheck,
    ::testing::Values(TResultCase{pf::HResultFromWin32(2), 2}, TResultCase{pf::E_ACCESSDENIED, 5},
                      TResultCase{pf::E_INVALIDARG, 87},
                      TResultCase{pf::HResultFromWin32(12175), 12175},
                      TResultCase{pf::HResultFromWin32(12176), pf::HResultFromWin32(12176)},
                      TResultCase{pf::MakeHResult(0x80070001u), pf::MakeHResult(0x80070001u)},
                      TResultCase{pf::STG_E_FILEALREADYEXISTS, 80},
                      TResultCase{pf::E_FAIL, pf::E_FAIL},
                      TResultCase{pf::E_NOINTERFACE, pf::E_NOINTERFACE},
                      TResultCase{pf::E_UNEXPECTED, pf::E_UNEXPECTED}));

TEST(EWayfoldError, SuccessesPassTheCheck)
{
    EXPECT_NO_THROW(EWayfoldError::Check(pf::S_OK));
    EXPECT_NO_THROW(EWayfoldError::Check(pf::S_FALSE));
    // The high bit is clear, so this counts as a success even though its low word is nonzero.
    EXPECT_NO_THROW(EWayfoldError::Check(0x7FFF0002));
}

TEST(KivExceptions, MisuseExceptionsKeepTheirTextAndStandardBases)
{
    const EInvalidArgument argument(QStringLiteral("bad \u00e9"));
    const std::invalid_argument& base = argument;
    EXPECT_STREQ(base.what(), "bad \xc3\xa9");
    EXPECT_EQ(argument.Message(), QStringLiteral("bad \u00e9"));
    EXPECT_THROW(throw EInvalidOperation(QStringLiteral("x")), std::logic_error);
    EXPECT_THROW(throw ENotSupportedException(QStringLiteral("x")), std::logic_error);
    EXPECT_THROW(throw EWayfoldError(5), std::system_error);
    // The header promises that copying does not throw; checked at compile time.
    static_assert(std::is_nothrow_copy_constructible_v<EWayfoldError>);
}

} // namespace
} // namespace kiv
