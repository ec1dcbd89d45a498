/*
 * Checks the shell control helper against an in-memory platform. Each test builds a fresh memory
 * platform and loads registry text in the "[key]" and "name=value" form. The helper then reads
 * that registry, the file tree, the clipboard and the icon store through the global platform, and
 * the test compares the helper's answers with the expected ones. Parameterised suites run one
 * table row per case for the settings, the display names and renaming. The fixture's destructor
 * puts back every global the tests change (special folders, default locale, settings object,
 * screen scale), so one case cannot leak into the next.
 */
#include "core/controls/ShellControlHelper.h"

#include "core/base/KivExceptions.h"
#include "core/columns/ShellColumns.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/images/ScreenScale.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/DataObject.h"
#include "core/platform/IClipboard.h"
#include "core/platform/IPlatform.h"
#include "platform/memory/MemoryIcons.h"
#include "platform/memory/MemoryPlatform.h"

#include <QDateTime>
#include <QLocale>

#include <functional>
#include <gtest/gtest.h>

namespace kiv {
namespace {

using pf::RegistryRoot;
using F = TKivFileNameFormat;

class ShellControlHelperTest : public ::testing::Test
{
protected:
    // fMemory must stay declared before fPlatform: members are built in declaration order, and the
    // initializer of fPlatform takes fMemory. The unique pointer takes ownership, and fMemory
    // remains a non-owning pointer for the calls that only the memory platform has.
    ShellControlHelperTest()
        : fMemory(new pf::mem::TMemoryPlatform())
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
    {
        // The special folders are reset at both ends of each test, like the other globals that the
        // destructor restores.
        TSpecialFolders::Reset();
        // en_US fixes the date text that ValuesAndAttributesAsText expects, whatever the machine's
        // own locale is.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // Known types, as the MIME database makes them known on Linux.
        Registry().Load(
            QStringLiteral("[HKCR\\.txt]\n@=text/plain\n[HKCR\\.gz]\n@=application/gzip\n"));
    }
    // Restores every global a test may have changed, whether or not that test failed halfway.
    ~ShellControlHelperTest() override
    {
        TSpecialFolders::Reset();
        QLocale::setDefault(QLocale::system());
        // Null puts the default settings object back after
        // RegistryValuesByTypeAndAReplacedSettingsObject installs its own.
        TShellControlHelper::SetExplorerSettings(nullptr);
        // 96 ppi is the scale at which ScaledPixels returns its input unchanged (the {96, 16, 16}
        // row).
        TScreenScale::SetScreenPpi(96);
        TScreenScale::SetActiveFormPpi(0);
    }

    pf::mem::TMemoryRegistry& Registry() { return fMemory->MemoryRegistry(); }
    // Writes a whole flag set, so every other ShellState flag goes back to its default-constructed
    // value.
    void ShowExtensions(bool pShow)
    {
        pf::ShellStateFlags flags;
        flags.ShowExtensions = pShow;
        Registry().SetShellState(flags);
    }
    // A 10-byte file placed directly in the memory root, returned as its absolute item list.
    IItemIdListPtr File(const QString& pName)
    {
        return TKivItemIdList::Create(fMemory->ListOf(fMemory->Root().AddFile(pName, 10)));
    }

    // Owned by fPlatform; kept for reaching the memory registry, the file tree and the icon store.
    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;
};

// --- Settings ---

struct TSettingCase
{
    // Also becomes the test's name suffix through the name function of the instantiation.
    const char* Name;
    std::function<bool()> Read;
    // The value expected while the registry holds nothing for the setting.
    bool Default;
    // Settings text that turns the setting the other way.
    const char* Changed;
};

class ExplorerSettingsTest
    : public ShellControlHelperTest
    , public ::testing::WithParamInterface<TSettingCase>
{
};

TEST_P(ExplorerSettingsTest, DefaultsWithoutValuesAndTheUsersChoice)
{
    // Each row is checked twice: once with an empty registry, and once after its Changed text is
    // loaded, when the answer must flip.
    const TSettingCase& c = GetParam();
    EXPECT_EQ(c.Read(), c.Default);
    Registry().Load(QString::fromLatin1(c.Changed));
    if (QString::fromLatin1(c.Changed).contains(QLatin1String("[ShellState]"))) {
        // The memory registry keeps the flags apart from the keys.
        pf::ShellStateFlags flags;
        // The InfoTip row turns ShowInfoTip off, so its default of true becomes false; every other
        // row leaves it on.
        flags.ShowInfoTip = !QString::fromLatin1(c.Name).contains(QLatin1String("InfoTip"));
        // The SingleClick row sets DoubleClickInWebView to 0, which turns single-click activation
        // on; every other row keeps double-click.
        flags.DoubleClickInWebView = !QString::fromLatin1(c.Name).contains(QLatin1String("Single"));
        Registry().SetShellState(flags);
    }
    EXPECT_EQ(c.Read(), !c.Default);
}

const char kAdvanced[] =
    "[HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced]\n";

// Favorites is the only row whose default is true: HubMode=1 under HKLM turns it off. The two
// ShellState rows load only the section header, and the flags themselves come from the test body.
INSTANTIATE_TEST_SUITE_P(
    Settings, ExplorerSettingsTest,
    ::testing::Values(
        TSettingCase{"AllFolders", &TShellControlHelper::ShellShowAllFolders, false,
                     "[HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced]\n"
                     "NavPaneShowAllFolders=dword:1\n"},
        TSettingCase{"ExpandToCurrent", &TShellControlHelper::ShellExpandToCurrentFolder, false,
                     "[HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced]\n"
                     "NavPaneExpandToCurrentFolder=dword:1\n"},
        TSettingCase{"Libraries", &TShellControlHelper::ShellShowLibraries, false,
                     "[HKCU\\Software\\Classes\\CLSID\\{031E4825-7B94-4dc3-B131-E946B44C8DD5}]\n"
                     "System.IsPinnedToNameSpaceTree=dword:1\n"},
        TSettingCase{"Favorites", &TShellControlHelper::ShellShowFavorites, true,
                     "[HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer]\n"
                     "HubMode=dword:1\n"},
        TSettingCase{"OneDrive", &TShellControlHelper::ShellShowOneDrive, false,
                     "[HKCU\\Software\\Classes\\CLSID\\{018D5C66-4533-4307-9B53-224DE2ED1FE6}]\n"
                     "System.IsPinnedToNameSpaceTree=dword:1\n"},
        TSettingCase{"InfoTip", &TShellControlHelper::ShellShowInfoTip, true, "[ShellState]\n"},
        TSettingCase{"SingleClick", &TShellControlHelper::ShellSingleClickActivate, false,
                     "[ShellState]\n"}),
    [](const auto& pInfo) { return std::string(pInfo.param.Name); });

// Both conditions are needed: the pin value 1, and a NonEnum policy value other than 1.
TEST_F(ShellControlHelperTest, NamespaceNeedsThePinAndNoPolicy)
{
    const QString guid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    EXPECT_FALSE(TShellControlHelper::ShellShowNamespace(guid));
    Registry().Load(
        QStringLiteral(
            "[HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\NonEnum]\n") +
        guid + QStringLiteral("=dword:1\n"));
    // The policy alone, without the pin: still hidden.
    EXPECT_FALSE(TShellControlHelper::ShellShowNamespace(guid));
    Registry().Load(QStringLiteral("[HKCU\\SOFTWARE\\Classes\\CLSID\\") + guid +
                    QStringLiteral("]\nSystem.IsPinnedToNameSpaceTree=dword:1\n"));
    // The pin is now present, but the policy value 1 still hides the namespace.
    EXPECT_FALSE(TShellControlHelper::ShellShowNamespace(guid));
    Registry().Load(
        QStringLiteral(
            "[HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\NonEnum]\n") +
        guid + QStringLiteral("=dword:0\n"));
    // Rewriting the policy value to 0 alone makes the namespace show.
    EXPECT_TRUE(TShellControlHelper::ShellShowNamespace(guid));
}

TEST_F(ShellControlHelperTest, RegistryValuesByTypeAndAReplacedSettingsObject)
{
    // "dword:" makes a number and "multi:" a list of texts, which is neither text nor number for
    // GetRegistryValue.
    Registry().Load(
        QStringLiteral("[HKCU\\Software\\Test]\nText=abc\nNumber=dword:7\nList=multi:a;b\n"));
    EXPECT_EQ(TShellControlHelper::GetRegistryValue(QStringLiteral("Software\\Test\\Text"),
                                                    RegistryRoot::CurrentUser),
              QVariant(QStringLiteral("abc")));
    EXPECT_EQ(TShellControlHelper::GetRegistryValue(QStringLiteral("Software\\Test\\Number"),
                                                    RegistryRoot::CurrentUser)
                  .toLongLong(),
              7);
    // A multi-text value is of another type, so the result is an invalid QVariant rather than a
    // joined text.
    EXPECT_FALSE(TShellControlHelper::GetRegistryValue(QStringLiteral("Software\\Test\\List"),
                                                       RegistryRoot::CurrentUser)
                     .isValid());
    EXPECT_FALSE(TShellControlHelper::GetRegistryValue(QStringLiteral("Software\\Test\\Missing"),
                                                       RegistryRoot::CurrentUser)
                     .isValid());

    // Overrides the one virtual setting so that it answers true whatever the registry says.
    struct TAlways final : TExplorerSettings
    {
        bool ShellShowAllFolders() const override { return true; }
    };
    TShellControlHelper::SetExplorerSettings(std::make_shared<const TAlways>());
    EXPECT_TRUE(TShellControlHelper::ShellShowAllFolders());
    TShellControlHelper::SetExplorerSettings(nullptr);
    // Back on the default object, which reads the registry; the registry has no value here, so the
    // answer is the default false.
    EXPECT_FALSE(TShellControlHelper::ShellShowAllFolders());
}

// --- Names ---

struct TNameCase
{
    const char* Name;
    F Format;
    bool ShowExtensions;
    // The expected name; a Name ending in "/" makes a folder named without the slash.
    const char* Shown;
};

class DisplayNameTest
    : public ShellControlHelperTest
    , public ::testing::WithParamInterface<TNameCase>
{
};

TEST_P(DisplayNameTest, FollowsTheFormatAndTheUsersSetting)
{
    const TNameCase& c = GetParam();
    ShowExtensions(c.ShowExtensions);
    const QString name = QString::fromUtf8(c.Name);
    IItemIdListPtr item =
        name.endsWith(u'/')
            ? TKivItemIdList::Create(fMemory->ListOf(fMemory->Root().AddFolder(name.chopped(1))))
            : File(name);
    // Shell names are on, so the format and the user's setting decide the name.
    EXPECT_EQ(TShellControlHelper::GetDisplayName(item, c.Format, true),
              QString::fromUtf8(c.Shown));
}

// Highlights: an unknown type (.xyz) keeps its extension under Auto; only the last extension goes
// ("archive.tar.gz" gives "archive.tar"); ".bashrc" and "name." stay whole; a plain folder keeps
// its dotted name whatever the format.
INSTANTIATE_TEST_SUITE_P(
    Formats, DisplayNameTest,
    ::testing::Values(TNameCase{"report.txt", F::Auto, true, "report.txt"},
                      TNameCase{"report.txt", F::Auto, false, "report"},
                      TNameCase{"report.txt", F::IncludeExtensions, false, "report.txt"},
                      TNameCase{"report.txt", F::ExcludeExtensions, true, "report"},
                      TNameCase{".bashrc", F::Auto, false, ".bashrc"},
                      TNameCase{".bashrc", F::ExcludeExtensions, true, ".bashrc"},
                      // A type nobody knows: the user could not tell the file apart without it.
                      TNameCase{"notes.xyz", F::Auto, false, "notes.xyz"},
                      TNameCase{"archive.tar.gz", F::ExcludeExtensions, true, "archive.tar"},
                      TNameCase{"archive.tar.gz", F::Auto, false, "archive.tar"},
                      TNameCase{"name.", F::ExcludeExtensions, true, "name."},
                      TNameCase{"my.project/", F::ExcludeExtensions, true, "my.project"},
                      TNameCase{"my.project/", F::Auto, false, "my.project"}));

TEST_F(ShellControlHelperTest, DisplayNameOfNoItem)
{
    // With shell names on, both a null list and an invalid list raise EInvalidArgument.
    EXPECT_THROW(TShellControlHelper::GetDisplayName(nullptr, F::Auto, true), EInvalidArgument);
    EXPECT_THROW(TShellControlHelper::GetDisplayName(InvalidItemIdList(), F::Auto, true),
                 EInvalidArgument);
    // Without shell names the format is ignored: ExcludeExtensions still shows "a.txt".
    EXPECT_EQ(TShellControlHelper::GetDisplayName(File(QStringLiteral("a.txt")),
                                                  F::ExcludeExtensions, false),
              QStringLiteral("a.txt"));
}

struct TRenameCase
{
    F Format;
    bool ShowExtensions;
    // The name before renaming; its extension, if any, is what PrepareForRename may put back.
    const char* Old;
    const char* New;
    const char* Result;
};

class RenameTest
    : public ShellControlHelperTest
    , public ::testing::WithParamInterface<TRenameCase>
{
};

TEST_P(RenameTest, AHiddenExtensionIsKept)
{
    const TRenameCase& c = GetParam();
    ShowExtensions(c.ShowExtensions);
    EXPECT_EQ(TShellControlHelper::PrepareForRename(QString::fromUtf8(c.Old),
                                                    QString::fromUtf8(c.New), c.Format),
              QString::fromUtf8(c.Result));
}

// A shortcut keeps ".lnk" even when the user types another extension ("tool.exe" gives
// "tool.exe.lnk"). It gets ".LNK" back, in the old case, even under IncludeExtensions. A control
// that showed the extension ("a.txt" under IncludeExtensions) puts nothing back.
INSTANTIATE_TEST_SUITE_P(
    Names, RenameTest,
    ::testing::Values(
        TRenameCase{F::ExcludeExtensions, true, "report.txt", "summary", "summary.txt"},
        TRenameCase{F::ExcludeExtensions, true, "report.txt", "summary.doc", "summary.doc"},
        TRenameCase{F::ExcludeExtensions, true, "app.lnk", "tool.exe", "tool.exe.lnk"},
        TRenameCase{F::IncludeExtensions, false, "a.txt", "b", "b"},
        TRenameCase{F::IncludeExtensions, true, "app.LNK", "tool", "tool.LNK"},
        TRenameCase{F::Auto, false, "report.txt", "summary", "summary.txt"},
        // Shown although the user hides extensions (unknown type): not put back.
        TRenameCase{F::Auto, false, "notes.xyz", "ideas", "ideas"},
        TRenameCase{F::Auto, true, "report.txt", "summary", "summary"},
        TRenameCase{F::ExcludeExtensions, true, ".bashrc", "profile", "profile"}));

// --- Scale, completion, values ---

TEST_F(ShellControlHelperTest, ScaledPixelsFollowTheScreen)
{
    // At 144 ppi, 16 scales to 16 * 144 / 96 = 24 and 20 to 30. At 72 ppi, 16 stays 16, because
    // the helper never gives fewer pixels than it is asked for.
    struct
    {
        int Ppi;
        int Pixels;
        int Scaled;
    } const cases[] = {{96, 16, 16}, {144, 16, 24}, {192, 16, 32}, {144, 20, 30}, {72, 16, 16}};
    for (const auto& c : cases) {
        TScreenScale::SetScreenPpi(c.Ppi);
        // Streaming the ppi names the failing row in the message.
        EXPECT_EQ(TShellControlHelper::ScaledPixels(c.Pixels), c.Scaled) << c.Ppi;
    }
}

TEST_F(ShellControlHelperTest, AutoCompleteFlags)
{
    using O = TKivShellAutoCompleteOption;
    // The expected words are fixed bit sums of the auto-completion flags. The empty set stands for
    // every source with suggestions and appending off.
    EXPECT_EQ(TShellControlHelper::AutoCompleteFlags({}), 0xA0000047u);
    EXPECT_EQ(TShellControlHelper::AutoCompleteFlags({O::acoFolderOnly}), 0x28u);
    EXPECT_EQ(TShellControlHelper::AutoCompleteFlags({O::acoFileSystem, O::acoURL}), 0xFu);
}

TEST_F(ShellControlHelperTest, ValuesAndAttributesAsText)
{
    // Two set bits give two letters, in the helper's fixed letter order.
    EXPECT_EQ(TShellControlHelper::AttributesToString(0x21), QStringLiteral("RA"));
    // -1 gives the empty text, not a letter for every bit.
    EXPECT_EQ(TShellControlHelper::AttributesToString(-1), QString());
    EXPECT_EQ(TShellControlHelper::AttributesToString(0x10), QStringLiteral("D"));

    EXPECT_FALSE(TShellControlHelper::VarNotNull(QVariant()));
    EXPECT_FALSE(TShellControlHelper::VarNotNull(QVariant(0)));
    EXPECT_FALSE(TShellControlHelper::VarNotNull(QVariant(QString())));
    // Only numeric zero counts as null: the text "0" is a value.
    EXPECT_TRUE(TShellControlHelper::VarNotNull(QVariant(QStringLiteral("0"))));
    EXPECT_TRUE(TShellControlHelper::VarNotNull(QVariant(2)));

    // 1536 bytes is 1.5 × 1024, which the size property writes with two decimals.
    EXPECT_EQ(
        TShellControlHelper::VariantToString(QVariant(qulonglong(1536)), TShellColumns::Size()),
        QStringLiteral("1.50 KB"));
    EXPECT_EQ(TShellControlHelper::VariantToString(QVariant(), TShellColumns::Size()), QString());
    // A list has no text form for Title, so the conversion fails and gives "".
    EXPECT_EQ(TShellControlHelper::VariantToString(QVariant(QStringList{QStringLiteral("x")}),
                                                   TShellColumns::Title()),
              QString());
    // A local time; the en_US short form drops the seconds, so 21:05:59 becomes 9:05 PM.
    const QDateTime local(QDate(2024, 3, 1), QTime(21, 5, 59));
    EXPECT_EQ(TShellControlHelper::VariantToString(local, TShellColumns::WriteTime()),
              QStringLiteral("3/1/24 9:05 PM"));
}

TEST_F(ShellControlHelperTest, FileNamesFromTheClipboardAndNewIconAssociations)
{
    // The memory clipboard starts empty, and no dropped-files format gives no names.
    EXPECT_TRUE(TShellControlHelper::GetFilenamesFromClipboard().isEmpty());
    const QStringList paths{QStringLiteral("/a/b.txt"), QStringLiteral("/c d/e")};
    pf::IDataObjectPtr data = std::make_shared<pf::TDataObject>();
    // Built in the dropped-files layout; the space in "/c d/e" must survive the round trip.
    ASSERT_EQ(data->SetData(pf::ClipFormat::HDrop, TClipboardFiles::BuildDropFiles(paths)),
              pf::S_OK);
    ASSERT_EQ(pf::Platform().Clipboard().SetDataObject(data), pf::S_OK);
    EXPECT_EQ(TShellControlHelper::GetFilenamesFromClipboard(), paths);

    // The extension is given without its dot, and the entry is stored under ".abc".
    const int index = TShellControlHelper::AssociateIconWithExtension(QStringLiteral("abc"),
                                                                      QStringLiteral("/i.png"), 3);
    EXPECT_GE(index, 0);
    // The store keeps the icon file and its index joined by a comma.
    EXPECT_EQ(fMemory->MemoryIcons().IconFileOf(QStringLiteral(".abc")),
              QStringLiteral("/i.png,3"));
    // Once the store fails, the association gives -1; index -1 asks for no index inside the file.
    fMemory->MemoryIcons().SetFailing(true);
    EXPECT_EQ(TShellControlHelper::AssociateIconWithExtension(QStringLiteral(".abc"),
                                                              QStringLiteral("/i.png"), -1),
              -1);
}

} // namespace
} // namespace kiv
