/*
 * Tests the shell list model with a row source that answers at once and counts what it is asked.
 * The fixture points the source back at the model, so InitializeItem and FillSubItems reply
 * through SetImage and SetSubItems while data() is still running. The tests check that only rows
 * that are read get loaded, that answers reach views as dataChanged signals only once pending
 * events are drained, and that a new order or a removal keeps persistent indexes and each item's
 * Row() in step.
 */
#include "core/views/KivShellListModel.h"

#include "core/platform/UiDispatcher.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kiv {
namespace {

// Rows named by their bytes; answers at once, as a fast folder does, and counts what it is asked.
class TCountingSource final : public IKivListRowSource
{
public:
    // Reads the row's relative bytes as Latin-1, the inverse of Bytes(), so a row made from
    // "file3" is named "file3"; the counter lets a test tell name reads apart from row loads.
    QString NameOf(const TKivCheckableListItem& pItem) override
    {
        ++Names;
        return QString::fromLatin1(reinterpret_cast<const char*>(pItem.Relative().Data()),
                                   static_cast<qsizetype>(pItem.Relative().Size()));
    }
    void InitializeItem(TKivCheckableListItem& pItem) override
    {
        ++Initialized;
        // Answering inside the model's own request is the fast-folder case; 7 is the image index
        // the tests later expect back.
        if (Model)
            Model->SetImage(pItem, 7);
    }
    void FillSubItems(TKivCheckableListItem& pItem) override
    {
        ++Filled;
        // One column text, for example "size of file3", and one value holding the row's number.
        if (Model)
            Model->SetSubItems(pItem, {QStringLiteral("size of ") + NameOf(pItem)},
                               {std::uint64_t{pItem.Row()}});
    }

    TKivShellListModel* Model = nullptr;
    int Names = 0;
    int Initialized = 0;
    int Filled = 0;
};

// Relative bytes from a name's Latin-1 form, which NameOf turns back into the same text.
pf::IdListBytes Bytes(const QString& pName)
{
    const QByteArray latin = pName.toLatin1();
    return {latin.begin(), latin.end()};
}

std::vector<pf::IdListBytes> Rows(int pCount)
{
    std::vector<pf::IdListBytes> rows;
    rows.reserve(static_cast<std::size_t>(pCount));
    for (int i = 0; i < pCount; ++i)
        rows.push_back(Bytes(QStringLiteral("file%1").arg(i)));
    return rows;
}

class KivShellListModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fSource.Model = &fModel;
        // Two columns: the first with a default id, and a "Size" column at shell index 3 that the
        // tests read as column 1; ResetColumns makes the views read them again.
        fModel.Columns().Add(TShellColumnId{}).ShellIndex = 0;
        TKivShellListColumn& size = fModel.Columns().Add(TShellColumnId{{QUuid(), 12}});
        size.ShellIndex = 3;
        size.Caption = QStringLiteral("Size");
        fModel.ResetColumns();
    }

    TCountingSource fSource;
    TKivShellListModel fModel{fSource};
};

// One screen of 100,000 rows painted: only the rows on it are loaded.
TEST_F(KivShellListModelTest, OnlyRowsThatAreShownLoad)
{
    fModel.SetRows(Rows(100000));
    for (int row = 0; row < 40; ++row)
        for (int column = 0; column < 2; ++column) {
            // DecorationRole asks for the icon and DisplayRole for the column texts. Each row is
            // read this way in both columns, yet each counter ends at 40, so a row loads once
            // however often it is read.
            fModel.data(fModel.index(row, column), Qt::DecorationRole);
            fModel.data(fModel.index(row, column), Qt::DisplayRole);
        }
    EXPECT_EQ(fSource.Initialized, 40);
    EXPECT_EQ(fSource.Filled, 40);
    EXPECT_EQ(fModel.data(fModel.index(3, 1), Qt::DisplayRole).toString(), "size of file3");
    EXPECT_EQ(fModel.data(fModel.index(3, 0), TKivShellListModel::ImageIndexRole).toInt(), 7);
    EXPECT_FALSE(fModel.Item(40).Has(sit::Initialized));
    EXPECT_EQ(fModel.Item(40).SubItemCount(), 0);
    // Looking for a name reads names only.
    const int names = fSource.Names;
    // A partial, case-blind search, starting after row 0 and wrapping, finds "file9999" at row
    // 9999 without loading it.
    EXPECT_EQ(fModel.FindCaption(0, QStringLiteral("FILE9999"), true, false, true), 9999);
    EXPECT_GT(fSource.Names, names);
    EXPECT_EQ(fSource.Initialized, 40);
    EXPECT_EQ(fSource.Filled, 40);
}

// Answers reach the views after the current event, neighbouring rows in one signal; reading
// data never signals.
TEST_F(KivShellListModelTest, AnswersAreToldTogether)
{
    fModel.SetRows(Rows(20));
    QSignalSpy changed(&fModel, &QAbstractItemModel::dataChanged);
    // Rows 3, 4 and 5 are neighbours, so they come in one signal; the repeated 4 adds nothing, and
    // row 9's texts and image share a second signal.
    for (const int row : {4, 3, 5, 9, 4})
        fModel.data(fModel.index(row, 1), Qt::DisplayRole);
    fModel.data(fModel.index(9, 0), Qt::DecorationRole);
    EXPECT_EQ(changed.count(), 0);
    // Runs the queued emission; until then the spy must stay at zero.
    pf::Ui().DrainPending();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 3);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 5);
    EXPECT_EQ(changed[1][0].value<QModelIndex>().row(), 9);
}

TEST_F(KivShellListModelTest, ANewOrderMovesRowsAndTheirIndexesTogether)
{
    QAbstractItemModelTester tester(&fModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fModel.SetRows(Rows(5));
    fModel.AddRow(Bytes(QStringLiteral("extra")));
    fModel.data(fModel.index(1, 1), Qt::DisplayRole);
    const QPersistentModelIndex current = fModel.index(1, 1);
    // Reverses six rows: order[4] is 1, so the persistent index on row 1 moves to row 4.
    fModel.ApplyOrder({5, 4, 3, 2, 1, 0});
    EXPECT_EQ(current.row(), 4);
    EXPECT_EQ(fModel.data(fModel.index(0, 0), Qt::DisplayRole).toString(), "extra");
    EXPECT_EQ(fModel.data(fModel.index(4, 1), Qt::DisplayRole).toString(), "size of file1");
    EXPECT_EQ(fModel.Item(4).Row(), 4u);
    // Removing rows 0 and 1 leaves file3, file2, file1, file0, and the index on row 4 becomes row
    // 2.
    fModel.RemoveRows(0, 2);
    EXPECT_EQ(fModel.Count(), 4);
    EXPECT_EQ(current.row(), 2);
    EXPECT_EQ(fModel.Item(0).Row(), 0u);
    // A wrong order changes nothing.
    fModel.ApplyOrder({0, 1});
    EXPECT_EQ(fModel.data(fModel.index(0, 0), Qt::DisplayRole).toString(), "file3");
    // Captions of the application's own win over the names, and are found by their text.
    fModel.Item(3).SetCaption(QStringLiteral("Zed"));
    // Inclusive from row 3, the prefix "z" matches the caption "Zed" there, even though the item
    // is named file0.
    EXPECT_EQ(fModel.FindCaption(3, QStringLiteral("z"), true, true, false), 3);
    // Exact and not inclusive, the search passes row 3 and wraps to find "file3" at row 0.
    EXPECT_EQ(fModel.FindCaption(3, QStringLiteral("file3"), false, false, true), 0);
    EXPECT_EQ(fModel.FindCaption(0, QStringLiteral("nothing"), true, true, true), -1);
}

} // namespace
} // namespace kiv
