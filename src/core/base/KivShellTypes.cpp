/*
 * Holds the tables and conversions behind the shell types: folder names indexed by enum value, one
 * verb and caption table indexed by TShellAction, display name formats mapped to the shell's SIGDN
 * and SHGDN values, drop effects to and from DROPEFFECT-style bits, and the process-wide default
 * operation options. TShellCommand takes its options from those defaults and its verb from the
 * action table, which is why the two are defined together here.
 */
#include "KivShellTypes.h"

#include "core/base/KivExceptions.h"

#include <array>
#include <atomic>
#include <iterator>

namespace kiv {
namespace {

// Indexed by the TKivShellFolder value, so the order must match the enumeration; the assert below
// checks only the count.
constexpr std::array<const char*, kKivShellFolderCount> kShellFolderNames = {
    "SF_FILESYSTEMFOLDER",
    "SF_BITBUCKET",
    "SF_CONTROLS",
    "SF_DESKTOP",
    "SF_DESKTOPDIRECTORY",
    "SF_DRIVES",
    "SF_FONTS",
    "SF_NETHOOD",
    "SF_NETWORK",
    "SF_PERSONAL",
    "SF_PRINTERS",
    "SF_PROGRAMS",
    "SF_RECENT",
    "SF_SENDTO",
    "SF_STARTMENU",
    "SF_STARTUP",
    "SF_TEMPLATES",
    "SF_FAVORITES",
    "SF_COMMON_STARTMENU",
    "SF_COMMON_STARTUP",
    "SF_COMMON_DESKTOPDIRECTORY",
    "SF_APPDATA",
    "SF_PRINTHOOD",
    "SF_COMMON_FAVORITES",
    "SF_INTERNET_CACHE",
    "SF_COOKIES",
    "SF_HISTORY",
    "SF_COMMON_PROGRAMS",
    "SF_ALTSTARTUP",
    "SF_COMMON_APPDATA",
    "SF_COMMON_DOCUMENTS",
    "SF_INTERNET",
    "SF_LOCAL_APPDATA",
    "SF_MYPICTURES",
    "SF_PROGRAM_FILES",
    "SF_SYSTEM",
    "SF_PROGRAM_FILES_COMMON",
    "SF_WINDOWS",
    "SF_PROGRAM_FILESX86",
    "SF_PROGRAM_FILES_COMMONX86",
    "SF_SYSTEMX86",
    "SF_MY_MUSIC",
    "SF_MY_VIDEOS",
    "SF_LIBRARIES",
    "SF_LIBRARY_DOCUMENTS",
    "SF_LIBRARY_PICTURES",
    "SF_LIBRARY_MUSIC",
    "SF_LIBRARY_VIDEOS",
    "SF_LIBRARY_PUBLIC",
    "SF_PROFILE",
    "SF_HOME_GROUP",
    "SF_LINKS",
    "SF_QUICKACCESS",
    "SF_DOWNLOADS",
    "SF_ONEDRIVE",
    "SF_QUICKLAUNCH",
    "SF_UNKNOWN",
    "SF_INVALID",
};
static_assert(static_cast<int>(TKivShellFolder::SF_INVALID) == kKivShellFolderCount - 1);

struct TActionText
{
    TShellAction Action;
    const char* Verb;
    const char* Caption;
};

// In the order of TShellAction, which is also the order a verb is looked up in: "DELETE" names
// saDelete before saDeleteNoUndo.
constexpr TActionText kActionTexts[] = {
    {TShellAction::saDefault, "DEFAULT", "&Open / Execute"},
    {TShellAction::saOpen, "OPEN", "&Open"},
    {TShellAction::saExplore, "EXPLORE", "&Open in File Explorer"},
    {TShellAction::saCopy, "COPY", "&Copy"},
    {TShellAction::saCut, "CUT", "Cu&t"},
    {TShellAction::saPaste, "PASTE", "&Paste"},
    {TShellAction::saDelete, "DELETE", "&Delete"},
    {TShellAction::saRename, "RENAME", "&Rename"},
    {TShellAction::saProperties, "PROPERTIES", "P&roperties"},
    {TShellAction::saCopyPath, "copypath", "Cop&y as Path"},
    {TShellAction::saPinToHome, "PINTOHOME", "Pin to &Quick Access"},
    {TShellAction::saCreateNewFolder, "NewFolder", "New Folder"},
    {TShellAction::saOpenCommandPrompt, "cmd", "Open &command prompt"},
    {TShellAction::saDeleteNoUndo, "DELETE", "&Delete"},
    {TShellAction::saBdeUnlock, "unlock-bde", "&Unlock drive"},
    {TShellAction::saOpenWith, "openas", "Open wit&h..."},
    {TShellAction::saGoUp, "GOUP", "Go &Up"},
};
// The size equals saUnknown's value, so saUnknown and anything past it have no entry.
static_assert(std::size(kActionTexts) == static_cast<std::size_t>(TShellAction::saUnknown));

// Works only because each entry sits at the index of its own action.
const TActionText* FindAction(TShellAction pAction)
{
    const auto index = static_cast<std::size_t>(pAction);
    if (index >= std::size(kActionTexts))
        return nullptr;
    return &kActionTexts[index];
}

// "Cop&y as Path" becomes "Copy as Path" and "A&&B" becomes "A&B"; a single trailing "&" is
// dropped.
QString StripHotKey(const QString& pCaption)
{
    QString result;
    result.reserve(pCaption.size());
    for (qsizetype i = 0; i < pCaption.size(); ++i) {
        if (pCaption[i] == u'&') {
            // "&&" is a literal "&"; a single one marks the hot key and goes.
            if (i + 1 < pCaption.size() && pCaption[i + 1] == u'&')
                result += u'&';
            else
                continue;
            // Skips the second "&" of the pair, which has already been added.
            ++i;
            continue;
        }
        result += pCaption[i];
    }
    return result;
}

// Atomic, so any thread may read or replace the defaults. Relaxed order is enough because the
// value stands alone. It starts as soAllowUndo with soNoConfirmMkDir.
std::atomic<TOperationOptions::TBits>& DefaultOptionBits()
{
    static std::atomic<TOperationOptions::TBits> bits{
        TOperationOptions{TOperationOption::soAllowUndo, TOperationOption::soNoConfirmMkDir}
            .Bits()};
    return bits;
}

} // namespace

QString KivShellFolderName(TKivShellFolder pFolder)
{
    const auto index = static_cast<std::size_t>(pFolder);
    // A value with no name comes back as its number, for example "99".
    if (index >= kShellFolderNames.size())
        return QString::number(static_cast<int>(pFolder));
    return QString::fromLatin1(kShellFolderNames[index]);
}

std::optional<std::uint32_t> DisplayNameSigdn(TItemIdListDisplayNameFormat pFormat)
{
    switch (pFormat) {
    case TItemIdListDisplayNameFormat::dnfNormal:
        return SIGDN_NORMALDISPLAY;
    case TItemIdListDisplayNameFormat::dnfInFolder:
        return SIGDN_PARENTRELATIVE;
    case TItemIdListDisplayNameFormat::dnfPath:
        return SIGDN_DESKTOPABSOLUTEEDITING;
    case TItemIdListDisplayNameFormat::dnfPhysicalPath:
        return SIGDN_FILESYSPATH;
    case TItemIdListDisplayNameFormat::dnfRelativeForAddressBar:
        return SIGDN_PARENTRELATIVEFORADDRESSBAR;
    case TItemIdListDisplayNameFormat::dnfRelativeParsing:
        return SIGDN_PARENTRELATIVEPARSING;
    case TItemIdListDisplayNameFormat::dnfAbsoluteParsing:
        return SIGDN_DESKTOPABSOLUTEPARSING;
    // These two formats have no single SIGDN, so callers get nullopt and must handle them another
    // way.
    case TItemIdListDisplayNameFormat::dnfForExplorer:
    case TItemIdListDisplayNameFormat::dnfPreferPhysical:
        break;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> DisplayNameShgdn(TItemIdListDisplayNameFormat pFormat)
{
    const std::optional<std::uint32_t> sigdn = DisplayNameSigdn(pFormat);
    if (!sigdn)
        return std::nullopt;
    // The low 16 bits of the SIGDN value are used as the SHGDN value; a format without a SIGDN has
    // none either.
    return *sigdn & 0xFFFFu;
}

QString ShellActionVerb(TShellAction pAction)
{
    const TActionText* text = FindAction(pAction);
    if (!text)
        throw EInvalidOperation(
            QStringLiteral("It is not possible to deliver a string verb for saUnknown."));
    return QString::fromLatin1(text->Verb);
}

// Searches in table order, ignoring case; the first match wins, so "delete" gives saDelete and
// never saDeleteNoUndo.
TShellAction ShellActionFromVerb(const QString& pVerb)
{
    for (const TActionText& text : kActionTexts) {
        if (pVerb.compare(QLatin1String(text.Verb), Qt::CaseInsensitive) == 0)
            return text.Action;
    }
    return TShellAction::saUnknown;
}

QString ShellActionCaption(TShellAction pAction, bool pStripHotKey)
{
    const TActionText* text = FindAction(pAction);
    if (!text)
        throw EInvalidOperation(QStringLiteral("No string for TShellAction ") +
                                QString::number(static_cast<int>(pAction)));
    const QString caption = QString::fromLatin1(text->Caption);
    return pStripHotKey ? StripHotKey(caption) : caption;
}

// deDefault offers all three effects (1 | 2 | 4 = 7); deNone offers none.
std::uint32_t DropEffectBits(TKivDropEffect pEffect)
{
    switch (pEffect) {
    case TKivDropEffect::deDefault:
        return 1 | 2 | 4;
    case TKivDropEffect::deCopy:
        return 1;
    case TKivDropEffect::deMove:
        return 2;
    case TKivDropEffect::deLink:
        return 4;
    case TKivDropEffect::deNone:
        break;
    }
    return 0;
}

// Only a single exact bit maps back to one effect. Any mix, such as 3 or 7, is deDefault, so
// deDefault survives the round trip through 7.
TKivDropEffect KivDropEffectOf(std::uint32_t pBits)
{
    switch (pBits) {
    case 0:
        return TKivDropEffect::deNone;
    case 1:
        return TKivDropEffect::deCopy;
    case 2:
        return TKivDropEffect::deMove;
    case 4:
        return TKivDropEffect::deLink;
    default:
        return TKivDropEffect::deDefault;
    }
}

TOperationOptions DefaultOperationOptions()
{
    return TOperationOptions::FromBits(DefaultOptionBits().load(std::memory_order_relaxed));
}

void SetDefaultOperationOptions(TOperationOptions pOptions)
{
    DefaultOptionBits().store(pOptions.Bits(), std::memory_order_relaxed);
}

// The options are a copy of the defaults at construction, so a later SetDefaultOperationOptions
// does not change existing commands.
TShellCommand::TShellCommand(TShellAction pAction, const QString& pDestination)
    : Destination(pDestination)
    , OperationOptions(DefaultOperationOptions())
    , fCommand(pAction)
{
    // saUnknown has no verb; its command stays without one until a verb is set.
    if (pAction != TShellAction::saUnknown)
        fVerb = ShellActionVerb(pAction);
    // saDeleteNoUndo shares the "DELETE" verb with saDelete; dropping undo is the only difference
    // between them.
    if (pAction == TShellAction::saDeleteNoUndo)
        OperationOptions.Exclude(TOperationOption::soAllowUndo);
}

// The given verb is kept as spelled. An unrecognised verb makes the action saUnknown, but Verb()
// still returns the stored text.
TShellCommand::TShellCommand(const QString& pVerb)
    : OperationOptions(DefaultOperationOptions())
    , fCommand(ShellActionFromVerb(pVerb))
    , fVerb(pVerb)
{
}

QString TShellCommand::Verb() const
{
    // With no stored verb, ShellActionVerb throws EInvalidOperation for saUnknown; VerbOrEmpty
    // avoids that by returning empty.
    if (fVerb.isEmpty())
        return ShellActionVerb(fCommand);
    return fVerb;
}

QString TShellCommand::VerbOrEmpty() const
{
    if (fVerb.isEmpty() && fCommand == TShellAction::saUnknown)
        return {};
    return Verb();
}

void RejectUnavailableVerb(const TShellCommand& pCommand)
{
    // Compared without regard to case against the shell's share verb, which is refused with
    // ENotSupportedException.
    if (pCommand.VerbOrEmpty().compare(QLatin1String("Windows.ModernShare"), Qt::CaseInsensitive) ==
        0)
        throw ENotSupportedException(
            QStringLiteral("Sharing through the system's share sheet is not available here."));
}

} // namespace kiv
