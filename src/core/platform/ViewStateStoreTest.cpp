/*
 * Tests TViewStateStore, a store of named bags of typed values keyed by folder and bag name. A
 * bag's change callback fires only when a write really alters a value, and writing no value
 * removes one. The store saves to text and loads it back, keeping bytes, unusual characters and
 * byte order marks. A bound limits the folder bags kept, while the user defaults do not count
 * against it. ViewStateFolderKey turns view-state flags into the folder key a bag is stored under.
 */
#include "core/platform/ViewStateStore.h"

#include <gtest/gtest.h>

namespace kiv::pf {
namespace {

// Gives an empty BagValue when the read fails, so an expectation against a stored value fails
// plainly instead of comparing whatever the out parameter last held.
BagValue ReadValue(IPropertyBag& pBag, const QString& pName)
{
    BagValue value;
    return Succeeded(pBag.Read(pName, value)) ? value : BagValue();
}

TEST(ViewStateStoreTest, BagsKeepTypedValuesAndReportRealChanges)
{
    auto store = std::make_shared<TViewStateStore>();
    int changes = 0;
    // Only this bag gets the callback; it counts each write that alters the bag's contents.
    const IPropertyBagPtr shell =
        store->Bag(QStringLiteral("/a"), QStringLiteral("Shell"), [&] { ++changes; });
    // A second bag in the same folder: its values stay apart from those of "Shell", as the read of
    // "Mode" through it shows below.
    const IPropertyBagPtr other = store->Bag(QStringLiteral("/a"), QStringLiteral("Shell\\{x}"));

    BagValue value;
    // A name never written reads as E_INVALIDARG, not as an empty value.
    EXPECT_EQ(shell->Read(QStringLiteral("Sort"), value), E_INVALIDARG);
    // The explicit length keeps the leading zero byte, so the value holds three bytes and not an
    // empty string.
    shell->Write(QStringLiteral("Sort"), QByteArray("\0\1\2", 3));
    shell->Write(QStringLiteral("Mode"), std::int32_t(4));
    // The second identical write alters nothing and fires no callback.
    shell->Write(QStringLiteral("Mode"), std::int32_t(4));
    shell->Write(QStringLiteral("Grouped"), true);
    // Three changes: Sort, the first Mode and Grouped.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(ReadValue(*shell, QStringLiteral("Sort")), BagValue(QByteArray("\0\1\2", 3)));
    EXPECT_EQ(ReadValue(*shell, QStringLiteral("Mode")), BagValue(std::int32_t(4)));
    EXPECT_EQ(other->Read(QStringLiteral("Mode"), value), E_INVALIDARG);

    // No value removes one; removing nothing is no change.
    shell->Write(QStringLiteral("Grouped"), BagValue());
    // The first removal of Grouped counted as the fourth change; this one finds nothing to remove.
    shell->Write(QStringLiteral("Grouped"), BagValue());
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(shell->Read(QStringLiteral("Grouped"), value), E_INVALIDARG);
}

TEST(ViewStateStoreTest, TextRoundTripAndTheBoundOnFolderBags)
{
    // A bound of two folder bags, so the three folder bags written below cannot all be kept.
    auto store = std::make_shared<TViewStateStore>(2);
    // Mixes a quote, a newline, a non-ASCII letter, a backslash and a character outside the Basic
    // Multilingual Plane, all of which must survive the text form as a folder key.
    const QString odd = QStringLiteral("/x/\"quoted\"\n\u00e9\\\U0001F600");
    store->Write(TViewStateStore::kUserDefaults, QStringLiteral("Shell"), QStringLiteral("Mode"),
                 std::int32_t(1));
    store->Write(QStringLiteral("/old"), QStringLiteral("Shell"), QStringLiteral("Mode"),
                 std::int32_t(2));
    store->Write(odd, QStringLiteral("Shell"), QStringLiteral("Name \u00e9"),
                 QStringLiteral("text"));
    store->Write(QStringLiteral("/new"), QStringLiteral("Shell"), QStringLiteral("Sort"),
                 QByteArray("\xff\x00", 2));

    // The loading store has the same bound, so the loaded text is held to two folder bags as well.
    auto loaded = std::make_shared<TViewStateStore>(2);
    loaded->Load(store->Save());
    BagValue value;
    // The oldest folder bag went; the defaults never count against the bound.
    EXPECT_EQ(loaded->Read(QStringLiteral("/old"), QStringLiteral("Shell"), QStringLiteral("Mode"),
                           value),
              E_INVALIDARG);
    ASSERT_EQ(loaded->Read(TViewStateStore::kUserDefaults, QStringLiteral("Shell"),
                           QStringLiteral("Mode"), value),
              S_OK);
    EXPECT_EQ(value, BagValue(std::int32_t(1)));
    ASSERT_EQ(loaded->Read(odd, QStringLiteral("Shell"), QStringLiteral("Name \u00e9"), value),
              S_OK);
    EXPECT_EQ(value, BagValue(QStringLiteral("text")));
    ASSERT_EQ(loaded->Read(QStringLiteral("/new"), QStringLiteral("Shell"), QStringLiteral("Sort"),
                           value),
              S_OK);
    EXPECT_EQ(value, BagValue(QByteArray("\xff\x00", 2)));

    // A damaged file gives an empty store, not a crash.
    loaded->Load("{\"bags\": [{\"name\": 3}, 7, {\"folder\": \"/y\", \"values\": 1}]");
    // The bag that loaded before is gone, so Load replaces the whole store even when the new text
    // is unusable.
    EXPECT_EQ(loaded->Read(QStringLiteral("/new"), QStringLiteral("Shell"), QStringLiteral("Sort"),
                           value),
              E_INVALIDARG);
}

TEST(ViewStateStoreTest, TextsThatStartWithAByteOrderMarkKeepIt)
{
    // U+FEFF leads every part, so save and load must not take a leading byte order mark as an
    // encoding mark and drop it.
    const QString bom(QChar(0xFEFF));
    auto store = std::make_shared<TViewStateStore>();
    store->Write(bom + QStringLiteral("/a"), bom + QStringLiteral("Shell"),
                 bom + QStringLiteral("Name"), bom + QStringLiteral("text"));
    auto loaded = std::make_shared<TViewStateStore>();
    loaded->Load(store->Save());
    BagValue value;
    ASSERT_EQ(loaded->Read(bom + QStringLiteral("/a"), bom + QStringLiteral("Shell"),
                           bom + QStringLiteral("Name"), value),
              S_OK);
    EXPECT_EQ(value, BagValue(bom + QStringLiteral("text")));
}

TEST(ViewStateStoreTest, FlagsNameTheBag)
{
    // A folder flag keys the bag by the folder's own path.
    EXPECT_EQ(ViewStateFolderKey(viewstate::FOLDER, QStringLiteral("/a")), QStringLiteral("/a"));
    // The user defaults key ignores the path it is given.
    EXPECT_EQ(ViewStateFolderKey(viewstate::USERDEFAULTS, QStringLiteral("/a")),
              TViewStateStore::kUserDefaults);
    EXPECT_EQ(ViewStateFolderKey(viewstate::GLOBALDEFAULTS, {}), TViewStateStore::kSystemDefaults);
    // Per-user state gets an empty key, not a folder's.
    EXPECT_EQ(ViewStateFolderKey(viewstate::PERUSER, QStringLiteral("/a")), QString());
}

} // namespace
} // namespace kiv::pf
