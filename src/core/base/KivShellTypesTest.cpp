/*
 * Checks the shared shell value types against fixed expectations: the ordinals and debug names of
 * the special folders, the platform name forms and comparison hints, the mapping between actions
 * and verbs in both directions, menu captions, commands built from actions or from verbs,
 * drop-effect bits and column-id equality. The command tests change the process-wide default
 * options, so they run in a fixture that saves the defaults when it is built and puts them back in
 * TearDown. The other tests only read.
 */
#include "KivShellTypes.h"

#include "core/base/KivExceptions.h"

#include <gtest/gtest.h>
#include <ostream>

// Declared at global scope, where QString lives, so gtest picks it for QString arguments and
// prints a failed expectation as quoted text rather than as raw bytes.
static void PrintTo(const QString& pText, std::ostream* pStream)
{
    *pStream << '"' << pText.toStdString() << '"';
}

namespace kiv {
namespace {

using TDnf = TItemIdListDisplayNameFormat;

TEST(KivShellTypes, SpecialFoldersKeepTheirOrderAndNames)
{
    // Pins ordinals at both ends of the enumeration: a value inserted, removed or moved shifts
    // these numbers and fails here.
    EXPECT_EQ(static_cast<int>(TKivShellFolder::SF_DESKTOP), 3);
    EXPECT_EQ(static_cast<int>(TKivShellFolder::SF_DRIVES), 5);
    EXPECT_EQ(static_cast<int>(TKivShellFolder::SF_QUICKLAUNCH), 55);
    EXPECT_EQ(static_cast<int>(TKivShellFolder::SF_INVALID), 57);
    EXPECT_EQ(KivShellFolderName(TKivShellFolder::SF_FILESYSTEMFOLDER),
              QStringLiteral("SF_FILESYSTEMFOLDER"));
    EXPECT_EQ(KivShellFolderName(TKivShellFolder::SF_LIBRARY_PUBLIC),
              QStringLiteral("SF_LIBRARY_PUBLIC"));
    EXPECT_EQ(KivShellFolderName(TKivShellFolder::SF_INVALID), QStringLiteral("SF_INVALID"));
    // 58 is one past SF_INVALID, so it lies outside the enumeration and the name falls back to the
    // ordinal as text.
    EXPECT_EQ(KivShellFolderName(static_cast<TKivShellFolder>(58)), QStringLiteral("58"));
}

TEST(KivShellTypes, NameFormatsMapToThePlatformForms)
{
    // Compared against literal values rather than the named constants, so a changed constant in
    // the header fails here too.
    EXPECT_EQ(DisplayNameSigdn(TDnf::dnfNormal), 0u);
    // dnfInFolder maps to the parent-relative form, dnfPath to the absolute editing form and
    // dnfPhysicalPath to the file-system path.
    EXPECT_EQ(DisplayNameSigdn(TDnf::dnfInFolder), 0x80080001u);
    EXPECT_EQ(DisplayNameSigdn(TDnf::dnfPath), 0x8004C000u);
    EXPECT_EQ(DisplayNameSigdn(TDnf::dnfPhysicalPath), 0x80058000u);
    EXPECT_EQ(DisplayNameSigdn(TDnf::dnfRelativeForAddressBar), 0x8007C001u);
    EXPECT_EQ(DisplayNameSigdn(TDnf::dnfRelativeParsing), 0x80018001u);
    EXPECT_EQ(DisplayNameSigdn(TDnf::dnfAbsoluteParsing), 0x80028000u);
    // The two composed formats have no platform form, so the optional is empty.
    EXPECT_FALSE(DisplayNameSigdn(TDnf::dnfForExplorer));
    EXPECT_FALSE(DisplayNameSigdn(TDnf::dnfPreferPhysical));
    // The low 16 bits of 0x80018001 are 0x8001, which is SHGDN_INFOLDER (0x0001) combined with
    // SHGDN_FORPARSING (0x8000).
    EXPECT_EQ(DisplayNameShgdn(TDnf::dnfRelativeParsing), SHGDN_INFOLDER | SHGDN_FORPARSING);
    // 0x80080001 keeps only 0x0001 in its low half, that is SHGDN_INFOLDER alone.
    EXPECT_EQ(DisplayNameShgdn(TDnf::dnfInFolder), SHGDN_INFOLDER);
    EXPECT_FALSE(DisplayNameShgdn(TDnf::dnfForExplorer));
    // Display comparison adds no hint, while exact comparison asks for the canonical one.
    EXPECT_EQ(ShellCompareHint(TItemIdListComparison::ilcDisplay), 0u);
    EXPECT_EQ(ShellCompareHint(TItemIdListComparison::ilcExact), 0x10000000u);
}

TEST(KivShellTypes, VerbsAndActionsMapBothWays)
{
    // The verbs keep the spelling the platform uses: upper case for most of them, lower case for
    // copypath and cmd.
    EXPECT_EQ(ShellActionVerb(TShellAction::saDefault), QStringLiteral("DEFAULT"));
    EXPECT_EQ(ShellActionVerb(TShellAction::saCopyPath), QStringLiteral("copypath"));
    EXPECT_EQ(ShellActionVerb(TShellAction::saDeleteNoUndo), QStringLiteral("DELETE"));
    EXPECT_EQ(ShellActionVerb(TShellAction::saOpenCommandPrompt), QStringLiteral("cmd"));
    EXPECT_EQ(ShellActionVerb(TShellAction::saGoUp), QStringLiteral("GOUP"));
    // Every action but saUnknown names a verb that leads back to it (DELETE to saDelete).
    for (int i = 0; i < static_cast<int>(TShellAction::saUnknown); ++i) {
        const auto action = static_cast<TShellAction>(i);
        const TShellAction back = ShellActionFromVerb(ShellActionVerb(action));
        // saDeleteNoUndo shares the DELETE verb with saDelete, and since the first action with a
        // verb wins, the lookup lands on saDelete.
        EXPECT_EQ(back, action == TShellAction::saDeleteNoUndo ? TShellAction::saDelete : action);
    }
    // Verbs compare ignoring case, so the lower-case open still finds saOpen.
    EXPECT_EQ(ShellActionFromVerb(QStringLiteral("open")), TShellAction::saOpen);
    // A verb with no matching action gives saUnknown instead of raising.
    EXPECT_EQ(ShellActionFromVerb(QStringLiteral("Windows.ModernShare")), TShellAction::saUnknown);
    // saUnknown has no verb, so asking for one must raise EInvalidOperation with exactly this
    // message; ADD_FAILURE records the case where nothing is raised.
    try {
        ShellActionVerb(TShellAction::saUnknown);
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidOperation& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("It is not possible to deliver a string verb for saUnknown."));
    }
}

TEST(KivShellTypes, MenuCaptionsWithOrWithoutHotKeys)
{
    // Captions keep their & hot-key markers unless stripping is asked for; saCreateNewFolder has
    // no marker at all.
    EXPECT_EQ(ShellActionCaption(TShellAction::saDefault), QStringLiteral("&Open / Execute"));
    EXPECT_EQ(ShellActionCaption(TShellAction::saCut), QStringLiteral("Cu&t"));
    // saDeleteNoUndo gets the caption &Delete, with no hint that it skips the undo option.
    EXPECT_EQ(ShellActionCaption(TShellAction::saDeleteNoUndo), QStringLiteral("&Delete"));
    EXPECT_EQ(ShellActionCaption(TShellAction::saCreateNewFolder), QStringLiteral("New Folder"));
    // With stripping, the result holds no & marker.
    EXPECT_EQ(ShellActionCaption(TShellAction::saOpenWith, true), QStringLiteral("Open with..."));
    EXPECT_EQ(ShellActionCaption(TShellAction::saPinToHome, true),
              QStringLiteral("Pin to Quick Access"));
    try {
        ShellActionCaption(TShellAction::saUnknown);
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidOperation& error) {
        // The message names the action by its ordinal: counted from saDefault at 0, saUnknown is
        // 17.
        EXPECT_EQ(error.Message(), QStringLiteral("No string for TShellAction 17"));
    }
}

// Restores the process-wide default options a test changes.
class ShellCommandTest : public ::testing::Test
{
protected:
    // Runs after each test of the fixture, failed ones too, so a changed default never reaches the
    // next test.
    void TearDown() override { SetDefaultOperationOptions(fSaved); }

private:
    // Initialized when the fixture is built, before the test body changes anything.
    TOperationOptions fSaved = DefaultOperationOptions();
};

TEST_F(ShellCommandTest, CommandForAnActionTakesVerbAndDefaultOptions)
{
    // Checks the starting value before anything changes it.
    EXPECT_EQ(DefaultOperationOptions(), (TOperationOptions{TOperationOption::soAllowUndo,
                                                            TOperationOption::soNoConfirmMkDir}));
    // From here on, every new action command starts with soAllowUndo and soSilent.
    SetDefaultOperationOptions({TOperationOption::soAllowUndo, TOperationOption::soSilent});

    const TShellCommand copy(TShellAction::saCopy, QStringLiteral("/dest"));
    EXPECT_EQ(copy.Command(), TShellAction::saCopy);
    EXPECT_EQ(copy.Verb(), QStringLiteral("COPY"));
    EXPECT_EQ(copy.Destination, QStringLiteral("/dest"));
    // The command takes the defaults that are in force when it is made.
    EXPECT_EQ(copy.OperationOptions,
              (TOperationOptions{TOperationOption::soAllowUndo, TOperationOption::soSilent}));

    const TShellCommand wipe(TShellAction::saDeleteNoUndo);
    EXPECT_EQ(wipe.Verb(), QStringLiteral("DELETE"));
    // For saDeleteNoUndo the constructor drops soAllowUndo from the defaults, so {soAllowUndo,
    // soSilent} becomes {soSilent} while the verb stays DELETE.
    EXPECT_EQ(wipe.OperationOptions, TOperationOptions{TOperationOption::soSilent});
}

TEST_F(ShellCommandTest, CommandForAVerbLooksUpItsAction)
{
    // A command made from a verb keeps that verb as written (lower-case paste) and looks up its
    // action.
    const TShellCommand paste(QStringLiteral("paste"));
    EXPECT_EQ(paste.Command(), TShellAction::saPaste);
    EXPECT_EQ(paste.Verb(), QStringLiteral("paste"));

    // An unknown verb still makes a usable command: the action is saUnknown and Verb() answers the
    // kept text instead of raising.
    const TShellCommand share(QStringLiteral("Windows.ModernShare"));
    EXPECT_EQ(share.Command(), TShellAction::saUnknown);
    EXPECT_EQ(share.Verb(), QStringLiteral("Windows.ModernShare"));

    // A command whose verb was cleared reads its action's verb again.
    TShellCommand open(QStringLiteral("OPEN"));
    // With its own verb cleared, Verb() falls back to the action's verb, here OPEN.
    open.SetVerb({});
    EXPECT_EQ(open.Verb(), QStringLiteral("OPEN"));
    TShellCommand unknown(TShellAction::saUnknown);
    // An action command for saUnknown has neither a verb of its own nor an action verb, so Verb()
    // raises.
    EXPECT_THROW(unknown.Verb(), EInvalidOperation);

    // A default-built command is the empty record: saDefault, the DEFAULT verb and no options at
    // all, not the process defaults.
    const TShellCommand empty;
    EXPECT_EQ(empty.Command(), TShellAction::saDefault);
    EXPECT_EQ(empty.Verb(), QStringLiteral("DEFAULT"));
    EXPECT_TRUE(empty.OperationOptions.IsEmpty());
}

TEST(KivShellTypes, DropEffectsMapToThePlatformBits)
{
    // Each pair must map both ways; deDefault offers all three bits, 1 | 2 | 4 = 7.
    const std::pair<TKivDropEffect, std::uint32_t> cases[] = {
        {TKivDropEffect::deDefault, 7u}, {TKivDropEffect::deCopy, 1u}, {TKivDropEffect::deMove, 2u},
        {TKivDropEffect::deLink, 4u},    {TKivDropEffect::deNone, 0u},
    };
    for (const auto& [effect, bits] : cases) {
        EXPECT_EQ(DropEffectBits(effect), bits);
        EXPECT_EQ(KivDropEffectOf(bits), effect);
    }
    // A choice of several is the target's to make.
    EXPECT_EQ(KivDropEffectOf(1 | 2), TKivDropEffect::deDefault);
    // A single bit that is not copy, move or link names no effect, and the result is deDefault as
    // well.
    EXPECT_EQ(KivDropEffectOf(0x80000000u), TKivDropEffect::deDefault);
}

TEST(KivShellTypes, ColumnIdsCompareByKey)
{
    // Any format id serves here; only equality of the whole pair matters.
    const QUuid format = QUuid::fromString(u"{B725F130-47EF-101A-A5F1-02608C9EEBAC}");
    const TShellColumnId size{{format, 12}};
    EXPECT_EQ(size, (TShellColumnId{{format, 12}}));
    // The same format id with another property id is another column.
    EXPECT_FALSE(size == (TShellColumnId{{format, 14}}));
    // A default-built value holds an invalid QVariant, which is the null value.
    EXPECT_FALSE(TShellPropertyValue{}.FPropertyVariant.isValid());
}

} // namespace
} // namespace kiv
