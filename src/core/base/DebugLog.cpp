/*
 * Each method formats one kind of diagnostic line and hands it to threading::DebugLine. The
 * developer and verbose variants first ask the matching Qt logging category from ThreadingHooks
 * whether debug output is on, and write nothing when it is off.
 */
#include "core/base/DebugLog.h"

#include "core/platform/IInfo.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ThreadingHooks.h"

namespace kiv {

void TDebugLog::LogMessage(const QString& pMessage)
{
    threading::DebugLine(pMessage);
}

void TDebugLog::LogException(const QString& pMessage, const std::exception& pError)
{
    threading::DebugLine(QStringLiteral("%1: %2").arg(pMessage, QString::fromUtf8(pError.what())));
}

void TDebugLog::LogException(const QString& pMessage, std::exception_ptr pError)
{
    // Kept when the pointer is null or holds something other than a std::exception; the empty
    // catch-all swallows those instead of letting them escape a logging call.
    QString text = QStringLiteral("Unknown exception");
    try {
        if (pError)
            std::rethrow_exception(pError);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    threading::DebugLine(QStringLiteral("%1: %2").arg(pMessage, text));
}

void TDebugLog::LogHResult(const QString& pMessage, std::int32_t pResult)
{
    QString text;
    // Without an installed platform the system text stays empty, so the line still ends in a pair
    // of empty quotes.
    if (pf::HasPlatform())
        text = pf::Platform().Info().SystemErrorText(static_cast<std::uint32_t>(pResult));
    // The code is printed as a signed 32-bit number, so a result with the high bit set, such as
    // E_FAIL in the tests, appears negative.
    threading::DebugLine(QStringLiteral("%1: %2 (\"%3\")").arg(pMessage).arg(pResult).arg(text));
}

void TDebugLog::LogDebugMessage(const QString& pMessage)
{
    if (DebugEnabled())
        threading::DebugLine(pMessage);
}

void TDebugLog::LogDebugVerboseMessage(const QString& pMessage)
{
    if (VerboseEnabled())
        threading::DebugLine(pMessage);
}

bool TDebugLog::DebugEnabled()
{
    return threading::DebugCategory().isDebugEnabled();
}

bool TDebugLog::VerboseEnabled()
{
    return threading::VerboseDebugCategory().isDebugEnabled();
}

} // namespace kiv
