/*
 * Tests the column ids and what folder columns answer. The first test checks the identity of ids
 * alone. The memory fixture installs an in-memory platform and a fixed locale, so sizes, widths
 * and titles are predictable. A hand-written folder whose details all fail checks the fallbacks.
 * The Linux fixture points HOME and the XDG directories into a temporary folder so that real
 * files, mounts and a private trash can be read. Each fixture resets the special-folder cache and
 * the default locale at both ends, because both are process-wide and would otherwise leak between
 * tests.
 */
#include "core/columns/ShellColumns.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/base/KivExceptions.h"
#include "core/folder/FolderColumns.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/images/ScreenScale.h"
#include "core/platform/FileNames.h"
#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/LocalTime.h"
#include "core/platform/PropertySystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryPlatform.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <gtest/gtest.h>

namespace kiv {
namespace {

using C = TShellColumns;

TEST(ShellColumnsTest, IdsCompareByFormatAndProperty)
{
    EXPECT_FALSE(C::IsEqualShellColumnId(C::Name(), C::Size()));
    // FullCapacity and Volume_TotalSpace are two names for one key, so they compare equal.
    EXPECT_TRUE(C::IsEqualShellColumnId(C::FullCapacity(), C::Volume_TotalSpace()));
    // Ids made by CreateCustomId fall in the family's custom property set; a published key such as
    // Name's does not.
    EXPECT_TRUE(C::IsCustomColumnId(C::CreateCustomId(7)));
    EXPECT_FALSE(C::IsCustomColumnId(C::Name()));
    // Invalid() equals a default-built id: null format id and property 0.
    EXPECT_TRUE(C::IsEqualShellColumnId(C::Invalid(), TShellColumnId{}));
    // Looked up by name, and the names the views rely on are known.
    EXPECT_FALSE(C::IsEqualShellColumnId(C::Image_Compression(), C::Invalid()));
    // Canonical names resolve to the same keys the named accessors return: System.DateModified is
    // WriteTime and System.ItemTypeText is StorageType.
    EXPECT_TRUE(C::IsEqualShellColumnId(C::FromCanonicalName(QStringLiteral("System.DateModified")),
                                        C::WriteTime()));
    EXPECT_TRUE(C::IsEqualShellColumnId(C::FromCanonicalName(QStringLiteral("System.ItemTypeText")),
                                        C::StorageType()));
    // An unknown name gives Invalid() instead of raising.
    EXPECT_TRUE(
        C::IsEqualShellColumnId(C::FromCanonicalName(QStringLiteral("No.Such")), C::Invalid()));
    // Converting an id to the platform key and back gives the same id.
    EXPECT_EQ(C::FromPropertyKey(C::ToPropertyKey(C::Photo_DateTaken())), C::Photo_DateTaken());
}

class FolderColumnsMemoryTest : public ::testing::Test
{
protected:
    // Members initialize in declaration order: fMemory receives the new platform first, then
    // fPlatform takes ownership of the same object, and fMemory remains a non-owning pointer to
    // it.
    FolderColumnsMemoryTest()
        : fMemory(new pf::mem::TMemoryPlatform())
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
    {
        // Resets the special-folder cache so that folders are looked up on the in-memory platform,
        // and fixes the locale to en_US so size and date texts are stable.
        TSpecialFolders::Reset();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    // Undoes the process-wide changes: the special-folder cache, the default locale, and the
    // screen PPI that one test sets to 144.
    ~FolderColumnsMemoryTest() override
    {
        TSpecialFolders::Reset();
        QLocale::setDefault(QLocale::system());
        TScreenScale::SetScreenPpi(96);
    }
    // Wraps the platform's id list for a memory node in an item identifier list.
    IItemIdListPtr ListOf(const pf::mem::TMemoryNode& pNode)
    {
        return TKivItemIdList::Create(fMemory->ListOf(pNode));
    }

    // Non-owning; fPlatform owns the object.
    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;
};

TEST_F(FolderColumnsMemoryTest, TextsValuesAndDescriptions)
{
    pf::mem::TMemoryNode& folder = fMemory->Root().AddFolder(QStringLiteral("docs"));
    pf::mem::TMemoryNode& file = folder.AddFile(QStringLiteral("a.txt"), 1500);
    // Modification time in Unix seconds; it comes back below as milliseconds, 1709294400 × 1000.
    file.LastWrite = pf::FileTime::FromUnix(1709294400, 0);
    const TFolderColumns columns(ListOf(folder));
    ASSERT_TRUE(columns.IsValid());
    const IItemIdListPtr object = ListOf(file);

    // Plain numbers address the folder's own columns: 0 is the name and 1 the size.
    EXPECT_EQ(columns.GetColumnText(0, false, object), QStringLiteral("a.txt"));
    // Column 1 shows whole kilobytes: 1500 bytes is 1.46 KB, shown as 2 KB.
    EXPECT_EQ(columns.GetColumnText(1, false, object), QStringLiteral("2 KB"));
    // With the header flag set no object is needed, and the title comes back.
    EXPECT_EQ(columns.GetColumnText(1, true, nullptr), QStringLiteral("Size"));
    // A negative column, or a missing object for an item text, gives an empty text rather than
    // raising.
    EXPECT_EQ(columns.GetColumnText(-1, true, nullptr), QString());
    EXPECT_EQ(columns.GetColumnText(1, false, nullptr), QString());
    QVariant value;
    // Asked by key rather than by number, the size is formatted with two decimals (1500 / 1024 =
    // 1.46 KB), and the raw value comes back through the out parameter.
    EXPECT_EQ(columns.GetColumnText(C::Size(), false, object, &value), QStringLiteral("1.46 KB"));
    EXPECT_EQ(value.toULongLong(), 1500u);
    // Times arrive in UTC and are answered in the application's local time.
    const QVariant written = columns.GetColumnValue(C::WriteTime(), object);
    EXPECT_EQ(written.toDateTime().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(written.toDateTime().toMSecsSinceEpoch(), Q_INT64_C(1709294400000));
    // A property the file does not have gives an invalid (null) variant.
    EXPECT_FALSE(columns.GetColumnValue(C::Photo_DateTaken(), object).isValid());

    // Key lookups: Invalid() gives -1, the free-percentage key gives its pseudo number 256,
    // WriteTime gives column 2, and Owner, which this folder does not list, gives -1.
    EXPECT_EQ(columns.GetIndexOfShColumnId(C::Invalid()), -1);
    EXPECT_EQ(columns.GetIndexOfShColumnId(C::KivDriveListFreePercentage()), 256);
    EXPECT_EQ(columns.GetIndexOfShColumnId(C::WriteTime()), 2);
    EXPECT_EQ(columns.GetIndexOfShColumnId(C::Owner()), -1);
    // The pseudo number also maps back to its key.
    EXPECT_TRUE(C::IsEqualShellColumnId(columns.GetShColumnIdFromColumnNumber(256),
                                        C::KivDriveListFreePercentage()));
    EXPECT_TRUE(columns.GetColumnText(C::KivDriveListFreePercentage(), true, nullptr)
                    .startsWith(QStringLiteral("% ")));

    // Widths: characters x 8, scaled, + 100 for the name; 0 for a column not on by default.
    TScreenScale::SetScreenPpi(144);
    int width = -1;
    EXPECT_EQ(columns.GetColumnInfo(1, width), TAlignment::taRightJustify);
    // At 144 PPI the scale is 144 / 96 = 1.5, so 120 is 10 characters × 8 × 1.5; the size column
    // is right-justified.
    EXPECT_EQ(width, 120);
    columns.GetColumnInfo(0, width);
    // The name column is 30 characters × 8 × 1.5 = 360, plus an unscaled 100, giving 460.
    EXPECT_EQ(width, 30 * 8 * 3 / 2 + 100);
    // Column 3 exists but is not shown by default, so its width is 0; column 99 does not exist and
    // also gets 0.
    columns.GetColumnInfo(3, width);
    EXPECT_EQ(width, 0);
    columns.GetColumnInfo(99, width);
    EXPECT_EQ(width, 0);

    const std::vector<TColumnInfo> defaults = columns.DefaultColumns();
    ASSERT_EQ(defaults.size(), 4u);
    // DefaultColumns reports unscaled widths even after the PPI change: 30 × 8 + 100 = 340.
    EXPECT_EQ(defaults[0].fWidth, 30u * 8 + 100);
    EXPECT_TRUE(defaults[2].fVisibleByDefault);
    EXPECT_FALSE(defaults[3].fVisibleByDefault);
    EXPECT_EQ(defaults[3].fTitle, QStringLiteral("Attributes"));
    // In a folder that is not slow, the size needs no worker.
    EXPECT_FALSE(columns.NeedsWorker(1));
}

TEST_F(FolderColumnsMemoryTest, FoldersWithoutColumnsAndSlowFolders)
{
    pf::mem::TMemoryNode& plain = fMemory->Root().AddFolder(QStringLiteral("plain"));
    // A folder that offers no columns makes the object invalid. Reads then answer an empty text,
    // -1 or 0, but GetColumnInfo by number raises.
    plain.NoColumns = true;
    const TFolderColumns none(ListOf(plain));
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.GetColumnText(1, true, nullptr), QString());
    EXPECT_EQ(none.GetIndexOfShColumnId(C::Size()), -1);
    EXPECT_EQ(none.GetDefaultColumnState(0), 0u);
    EXPECT_THROW(none.GetColumnInfo(0), EInvalidOperation);
    // A null folder list behaves the same way.
    EXPECT_THROW(TFolderColumns(nullptr).GetColumnInfo(0), EInvalidOperation);

    pf::mem::TMemoryNode& share = fMemory->Root().AddFolder(QStringLiteral("share"));
    // Once the folder is marked slow, column 0 stays on the caller's thread while column 1 needs a
    // worker.
    share.ExtraAttributes |= pf::sfgao::ISSLOW;
    const TFolderColumns slow(ListOf(share));
    EXPECT_TRUE(slow.IsSlow());
    EXPECT_FALSE(slow.NeedsWorker(0));
    EXPECT_TRUE(slow.NeedsWorker(1));

    // The key overload is static and needs no folder; the free-percentage pseudo column reports
    // shell index 256 and display type 1.
    const TColumnInfo free = TFolderColumns::GetColumnInfo(C::KivDriveListFreePercentage());
    EXPECT_EQ(free.fShellIndex, 256);
    EXPECT_EQ(free.fDisplayType, 1);
    // Size is right-justified no matter which folder asks.
    EXPECT_EQ(TFolderColumns::GetColumnInfo(C::Size()).fAlignment, TAlignment::taRightJustify);
}

// A folder whose details all fail while its columns map to keys: the answers fall back to the
// typed values, and a header never asks for itself again.
class TFailingDetailsFolder final
    : public pf::IShellFolder
    , public pf::IShellFolder2
{
public:
    // The navigation and naming methods answer E_NOTIMPL; the tests below get by without them.
    pf::HResult ParseDisplayName(pf::WindowRef, const pf::BindContext*, const QString&,
                                 pf::IdListBytes&, std::uint32_t*) override
    {
        return pf::E_NOTIMPL;
    }
    pf::HResult EnumObjects(pf::WindowRef, std::uint32_t, pf::IEnumIDListPtr&,
                            std::stop_token) override
    {
        return pf::E_NOTIMPL;
    }
    pf::HResult BindToFolder(pf::IdSpan, pf::IShellFolderPtr&) override { return pf::E_NOTIMPL; }
    pf::HResult BindToStream(pf::IdSpan, pf::IStreamPtr&) override { return pf::E_NOTIMPL; }
    pf::HResult CompareIDs(std::uint32_t, pf::IdSpan, pf::IdSpan) override { return pf::E_NOTIMPL; }
    pf::HResult GetAttributesOf(std::span<const pf::IdSpan>, std::uint32_t&) override
    {
        return pf::E_NOTIMPL;
    }
    pf::HResult GetDisplayNameOf(pf::IdSpan, std::uint32_t, QString&) override
    {
        return pf::E_NOTIMPL;
    }
    pf::HResult SetNameOf(pf::WindowRef, pf::IdSpan, const QString&, std::uint32_t,
                          pf::IdListBytes*) override
    {
        return pf::E_NOTIMPL;
    }
    pf::HResult GetCurFolder(pf::IdListBytes&) override { return pf::E_NOTIMPL; }
    pf::HResult GetFindData(pf::IdSpan, pf::FindData&) override { return pf::E_NOTIMPL; }
    // Returns itself, so callers that need the second interface reach GetDetailsEx and
    // MapColumnToSCID.
    pf::IShellFolder2* AsFolder2() override { return this; }

    // Fails for headers and items alike, so every text has to come from GetDetailsEx.
    pf::HResult GetDetailsOf(const pf::IdSpan*, std::uint32_t, pf::ShellDetails&) override
    {
        return pf::E_FAIL;
    }
    pf::HResult GetDetailsEx(pf::IdSpan, const pf::PropertyKey& pKey,
                             pf::PropVariant& pValue) override
    {
        // Only Size has a value, 2048 bytes; every other key answers success with an empty value.
        pValue = pKey == C::ToPropertyKey(C::Size()) ? pf::PropVariant{std::uint64_t{2048}}
                                                     : pf::PropVariant{};
        return pf::S_OK;
    }
    // Columns 0 to 2 map to Name, Size and ElementType; any higher number ends the column list
    // with E_INVALIDARG.
    pf::HResult MapColumnToSCID(std::uint32_t pColumn, pf::PropertyKey& pKey) override
    {
        const TShellColumnId ids[] = {C::Name(), C::Size(), C::ElementType()};
        if (pColumn >= std::size(ids))
            return pf::E_INVALIDARG;
        pKey = C::ToPropertyKey(ids[pColumn]);
        return pf::S_OK;
    }
    // There is no default state, so every column reads as 0.
    pf::HResult GetDefaultColumnState(std::uint32_t, std::uint32_t&) override { return pf::E_FAIL; }
};

TEST_F(FolderColumnsMemoryTest, FailingDetailsFallBackToValues)
{
    pf::mem::TMemoryNode& folder = fMemory->Root().AddFolder(QStringLiteral("odd"));
    const IItemIdListPtr object = ListOf(folder.AddFile(QStringLiteral("x.bin"), 5));
    // Columns are read through the failing folder given here.
    const TFolderColumns columns(ListOf(folder), std::make_shared<TFailingDetailsFolder>());
    ASSERT_TRUE(columns.IsValid());
    // Header titles fail and none is made up, whether asked by number or by key.
    EXPECT_EQ(columns.GetColumnText(1, true, nullptr), QString());
    EXPECT_EQ(columns.GetColumnText(C::Size(), true, nullptr), QString());
    // The item text falls back to the typed value: 2048 bytes formatted as 2.00 KB, even though
    // the memory file holds 5 bytes.
    EXPECT_EQ(columns.GetColumnText(1, false, object), QStringLiteral("2.00 KB"));
    // The empty value of ElementType gives an empty text.
    EXPECT_EQ(columns.GetColumnText(2, false, object), QString());
    int width = -1;
    // Without details no width is known, so the width is 0.
    columns.GetColumnInfo(1, width);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(columns.GetDefaultColumnState(1), 0u);
    // GetColumnInfo by number still succeeds here, but reports shell index -1.
    EXPECT_EQ(columns.GetColumnInfo(1).fShellIndex, -1);
}

// The Linux folders on real files: a private home with a trash of its own.
class FolderColumnsLinuxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test when the temporary folder could not be made.
        ASSERT_TRUE(fDir.IsValid());
        const QString home = fDir.CreateFolder(QStringLiteral("home"));
        fEnv.Set("HOME", home.toUtf8());
        fEnv.Set("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        fEnv.Set("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
        fEnv.Set("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
        // HOME and the XDG directories are set before the Linux platform is created, so its home,
        // config, data and trash paths resolve inside the temporary folder.
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        TSpecialFolders::Reset();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    void TearDown() override
    {
        // Resets the process-wide special-folder cache and the locale that SetUp changed.
        TSpecialFolders::Reset();
        QLocale::setDefault(QLocale::system());
    }

    test::TestDir fDir;
    test::TScopedEnvironment fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
};

TEST_F(FolderColumnsLinuxTest, FilesAndFolders)
{
    // 1500 bytes of content, so the size texts match those of the memory test.
    const QString file = fDir.CreateFile(QStringLiteral("work/report.txt"), QByteArray(1500, 'x'));
    const QString sub = fDir.CreateFolder(QStringLiteral("work/sub.d"));
    const QString folder = fDir.Join(QStringLiteral("work"));
    const TFolderColumns columns(TKivItemIdList::Create(folder));
    ASSERT_TRUE(columns.IsValid());
    const IItemIdListPtr fileItem = TKivItemIdList::Create(file);
    const IItemIdListPtr subItem = TKivItemIdList::Create(sub);

    struct TCase
    {
        TShellColumnId Id;
        QString File;
        QString Folder;
    };
    // Each key is read for the file and for the folder; a folder has no size or extension, so
    // those texts are empty, while ParentFolder gives the full path of the containing folder for
    // both.
    const TCase cases[] = {
        {C::Size(), QStringLiteral("1.46 KB"), QString()},
        {C::FileExtension(), QStringLiteral(".txt"), QString()},
        {C::ParentFolder(), folder, folder},
        {C::StorageType(), QStringLiteral("Plain text document"), QStringLiteral("Folder")},
    };
    for (const TCase& c : cases) {
        // Puts the canonical name of the key into the failure output.
        SCOPED_TRACE(pf::PropertySystem::NameFromKey(C::ToPropertyKey(c.Id)).toStdString());
        EXPECT_EQ(columns.GetColumnText(c.Id, false, fileItem), c.File);
        EXPECT_EQ(columns.GetColumnText(c.Id, false, subItem), c.Folder);
    }
    // The list's own columns: sizes in whole kilobytes, and the header titles.
    EXPECT_EQ(columns.GetColumnText(3, false, fileItem), QStringLiteral("2 KB"));
    // A folder gets no text in the list's own size column.
    EXPECT_EQ(columns.GetColumnText(3, false, subItem), QString());
    EXPECT_EQ(columns.GetColumnText(1, true, nullptr), QStringLiteral("Date modified"));
    // The attribute text marks a folder with D.
    EXPECT_TRUE(columns.GetColumnText(C::Attributes(), false, subItem).contains(u'D'));
    const QDateTime modified = columns.GetColumnValue(C::WriteTime(), fileItem).toDateTime();
    // Compared in whole seconds, so finer time parts do not matter.
    EXPECT_EQ(modified.toSecsSinceEpoch(), QFileInfo(file).lastModified().toSecsSinceEpoch());
    EXPECT_TRUE(columns.GetColumnValue(C::AccessTime(), fileItem).toDateTime().isValid());
    EXPECT_FALSE(columns.GetColumnText(C::Owner(), false, fileItem).isEmpty());
    // Owner needs a worker, while Size does not.
    EXPECT_TRUE(columns.NeedsWorker(columns.GetIndexOfShColumnId(C::Owner())));
    EXPECT_FALSE(columns.NeedsWorker(columns.GetIndexOfShColumnId(C::Size())));
}

TEST_F(FolderColumnsLinuxTest, MountsAndTrashEntries)
{
    const TFolderColumns drives(TKivItemIdList::CreateForSpecialFolder(TKivShellFolder::SF_DRIVES));
    ASSERT_TRUE(drives.IsValid());
    const IItemIdListPtr root = TKivItemIdList::Create(QStringLiteral("/"));
    // The root mount reads as a local disk that has a file-system name and sizes.
    EXPECT_EQ(drives.GetColumnText(C::StorageType(), false, root), QStringLiteral("Local Disk"));
    EXPECT_FALSE(drives.GetColumnText(C::FileSystem(), false, root).isEmpty());
    const QString total = drives.GetColumnText(C::FullCapacity(), false, root);
    // Capacity is formatted with a byte unit, so the text ends in B whatever its size.
    EXPECT_TRUE(total.endsWith(QStringLiteral("B"))) << total.toStdString();
    EXPECT_GT(drives.GetColumnValue(C::FreeSize(), root).toULongLong(), 0u);
    EXPECT_EQ(drives.GetColumnText(C::KivDriveListFreePercentage(), true, nullptr),
              QStringLiteral("% Free space"));
    // Free size is read on a worker.
    EXPECT_TRUE(drives.NeedsWorker(drives.GetIndexOfShColumnId(C::FreeSize())));

    // Builds one trash entry by hand: the file under files and its .trashinfo under info, whose
    // Path line gives the original location.
    fDir.CreateFile(QStringLiteral("home/.local/share/Trash/files/old.txt"), "abc");
    fDir.CreateFile(QStringLiteral("home/.local/share/Trash/info/old.txt.trashinfo"),
                    "[Trash Info]\nPath=/original/dir/old.txt\nDeletionDate=2024-05-01T10:20:30\n");
    const IItemIdListPtr trash =
        TKivItemIdList::CreateForSpecialFolder(TKivShellFolder::SF_BITBUCKET, false);
    const TFolderColumns columns(trash);
    ASSERT_TRUE(columns.IsValid());
    // The entry as the trash folder lists it.
    pf::IShellFolderPtr trashFolder;
    // Enumerates the trash folder to get the entry as the folder itself identifies it, then builds
    // the list relative to that folder.
    ASSERT_EQ(
        pf::Platform().Namespace().BindToFolder(pf::IdSpan(*trash->WindowsPointer()), trashFolder),
        pf::S_OK);
    pf::IEnumIDListPtr items;
    ASSERT_EQ(trashFolder->EnumObjects(nullptr, 0x100E0, items), pf::S_OK);
    pf::IdListBytes item;
    ASSERT_EQ(items->Next(item), pf::S_OK);
    const IItemIdListPtr listed = TKivItemIdList::Create(trashFolder, pf::IdSpan(item));
    // Column 1 of the trash is Original location, the directory part of the Path line in the
    // trashinfo file.
    EXPECT_EQ(columns.GetColumnText(1, true, nullptr), QStringLiteral("Original location"));
    EXPECT_EQ(columns.GetColumnText(1, false, listed), QStringLiteral("/original/dir"));
    EXPECT_EQ(columns.GetColumnValue(C::ParentFolder(), listed).toString(),
              QStringLiteral("/original/dir"));
    // The 3-byte file shows as 1 KB, since sizes are given in whole kilobytes.
    EXPECT_EQ(columns.GetColumnText(3, false, listed), QStringLiteral("1 KB"));
    // Column 2 is filled too, though its text is not fixed here.
    EXPECT_FALSE(columns.GetColumnText(2, false, listed).isEmpty());
}

TEST_F(FolderColumnsLinuxTest, DefaultColumnsPerKindOfFolder)
{
    struct TCase
    {
        TKivShellFolder Kind;
        std::size_t Count;
        std::size_t Visible;
        const char* Second;
    };
    // For each kind: the column count, how many columns are visible by default, and the title of
    // the second column.
    const TCase cases[] = {
        {TKivShellFolder::SF_FILESYSTEMFOLDER, 11, 4, "Date modified"},
        {TKivShellFolder::SF_DRIVES, 5, 4, "Type"},
        {TKivShellFolder::SF_BITBUCKET, 6, 5, "Original location"},
        {TKivShellFolder::SF_QUICKACCESS, 3, 3, "Folder"},
        {TKivShellFolder::SF_NETWORK, 2, 2, "Type"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(KivShellFolderName(c.Kind).toStdString());
        const std::vector<TColumnInfo> columns = TFolderColumns::DefaultColumnsOf(c.Kind);
        ASSERT_EQ(columns.size(), c.Count);
        EXPECT_EQ(std::count_if(columns.begin(), columns.end(),
                                [](const TColumnInfo& pC) { return pC.fVisibleByDefault; }),
                  static_cast<std::ptrdiff_t>(c.Visible));
        EXPECT_EQ(columns[0].fTitle, QStringLiteral("Name"));
        EXPECT_EQ(columns[1].fTitle, QString::fromLatin1(c.Second));
        // In every kind, column 1 maps to shell index 1.
        EXPECT_EQ(columns[1].fShellIndex, 1);
    }
    // SF_INVALID has no default columns.
    EXPECT_TRUE(TFolderColumns::DefaultColumnsOf(TKivShellFolder::SF_INVALID).empty());
}

} // namespace
} // namespace kiv
