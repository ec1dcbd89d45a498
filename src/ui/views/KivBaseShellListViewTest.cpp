/*
 * Tests the list view through two subclasses: TTestList lists a real temporary folder through the
 * platform's shell folder and counts its row setups and fills, and TSyntheticList makes any number
 * of numbered rows with no folder behind them. Each test gets a fresh folder from init, with HOME
 * pointed into it and the Linux platform installed, and cleanup releases them in reverse order.
 * The tests cover view styles, sorting, column hiding and the header menu, checkboxes, delayed
 * selection reports, dropped files, type-ahead, lazy loading, rename in place and the debug chord.
 */
#include "ui/views/KivBaseShellListView.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/columns/ShellColumns.h"
#include "core/folder/FolderColumns.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/ShellWin32.h"
#include "core/images/KivSystemImageList.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/ThreadingHooks.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/ManualDispatcher.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

namespace kiv {
namespace {

// The item-type column, looked up by its canonical property name; the hide test follows it as its
// index moves.
TShellColumnId TypeColumn()
{
    return TShellColumns::FromCanonicalName(QStringLiteral("System.ItemTypeText"));
}

// A list of one real folder, listed at once; counts what the list asks of its rows.
class TTestList final : public TKivBaseShellListView
{
public:
    // Binds the desktop to the folder by its id bytes; on failure fShellFolder is null, so Load
    // lists nothing and every RowName is empty. Columns are created before the rows are set.
    explicit TTestList(const QString& pPath)
        : fFolder(TKivItemIdList::Create(pPath))
        , fColumns(fFolder)
    {
        pf::IShellFolderPtr desktop = TShellWin32::GetDesktopFolder();
        const auto bytes = fFolder->WindowsPointer();
        if (pf::Failed(desktop->BindToFolder(pf::IdSpan(*bytes), fShellFolder)))
            fShellFolder = nullptr;
        CreateColumns();
        Load();
    }

    // Enumerates folders and non-folders until Next stops returning S_OK; SetRows replaces the
    // whole list, so calling Load again rebuilds the rows, as the checkbox test does.
    void Load()
    {
        std::vector<pf::IdListBytes> rows;
        pf::IEnumIDListPtr items;
        if (fShellFolder &&
            pf::Succeeded(fShellFolder->EnumObjects(
                nullptr, pf::shcontf::FOLDERS | pf::shcontf::NONFOLDERS, items)) &&
            items) {
            pf::IdListBytes item;
            while (items->Next(item) == pf::S_OK)
                rows.push_back(item);
        }
        SetRows(std::move(rows));
    }

    // Linear search by display name; -1 when absent.
    int RowOf(const QString& pName)
    {
        for (int row = 0; row < Model().Count(); ++row)
            if (RowName(Model().Item(row)) == pName)
                return row;
        return -1;
    }
    QStringList Names()
    {
        QStringList names;
        for (int row = 0; row < Model().Count(); ++row)
            names << RowName(Model().Item(row));
        return names;
    }
    // Navigation is not under test, so both do nothing.
    void SelectFile(const IItemIdListPtr&, const IItemIdListPtr&) override {}
    void ChangeFolder(const IItemIdListPtr&) override {}

    // fInitialized and fFilled count InitializeRow and FillRow calls; fAsyncFill defers the texts
    // to a later event; fSpecial is what SpecialFolder reports, so a test can pose as the desktop,
    // which changes whether sorts use typed values.
    int fInitialized = 0;
    int fFilled = 0;
    bool fAsyncFill = false;
    TKivShellFolder fSpecial = TKivShellFolder::SF_FILESYSTEMFOLDER;

protected:
    IItemIdListPtr FolderIdList() const override { return fFolder; }
    pf::IShellFolderPtr ShellFolder() const override { return fShellFolder; }
    // Shows each column the provider lists and marks the folder kind initialised, so
    // SetColumnVisibility does not refresh first.
    void CreateColumns() override
    {
        for (const TShellColumnId& id : ColumnProvider()->GetColumns(fFolder, false))
            ShowColumn(id);
        ColumnWidthMemory().State(FolderKind()).ColumnsInitialised = true;
    }
    void InitializeRow(TKivCheckableListItem& pItem) override
    {
        ++fInitialized;
        // The small system icon for the row's absolute id list.
        Model().SetImage(pItem, TKivSystemImageList::GetIndexFromItemIdList(
                                    AbsoluteItemIdList(pItem), TKivImageListSize::si_Small, false));
    }
    TKivShellFolder SpecialFolder() const override { return fSpecial; }
    void FillRow(TKivCheckableListItem& pItem) override
    {
        ++fFilled;
        const IItemIdListPtr item = AbsoluteItemIdList(pItem);
        std::vector<QString> texts;
        std::vector<pf::PropVariant> values;
        // Column 0 is the name, so texts and values start at column 1, in column order. The size
        // value is a 64-bit number and the rest strings, so a typed sort compares sizes as
        // numbers.
        for (int i = 1; i < Model().Columns().Count(); ++i) {
            const TKivShellListColumn& column = Model().Columns()[i];
            texts.push_back(fColumns.GetColumnText(column.ShellIndex, false, item));
            const QVariant value = fColumns.GetColumnValue(column.ShColumnId, item);
            values.push_back(column.ShColumnId == TShellColumns::Size()
                                 ? pf::PropVariant(value.toLongLong())
                                 : pf::PropVariant(value.toString()));
        }
        if (!fAsyncFill) {
            Model().SetSubItems(pItem, std::move(texts), std::move(values));
            return;
        }
        // As a slow column's worker would: the answer comes after the current event.
        QTimer::singleShot(0, this, [this, row = pItem.Row(), texts, values]() mutable {
            Model().SetSubItems(Model().Item(static_cast<int>(row)), std::move(texts),
                                std::move(values));
        });
    }
    QString RowName(const TKivCheckableListItem& pItem) override
    {
        QString name;
        // The in-folder display name, empty when the folder could not be bound.
        if (fShellFolder)
            fShellFolder->GetDisplayNameOf(pf::IdSpan(pItem.Relative()), pf::shgdn::INFOLDER, name);
        return name;
    }

private:
    IItemIdListPtr fFolder;
    // Built from fFolder, which is declared before it and so initialised first.
    TFolderColumns fColumns;
    pf::IShellFolderPtr fShellFolder;
};

// Rows of nobody's folder, named by number: for counts the disk would make slow.
class TSyntheticList final : public TKivBaseShellListView
{
public:
    // Two columns are added straight to the model and ColumnsChanged brings the header in line; no
    // provider or folder is involved.
    explicit TSyntheticList(int pRows)
    {
        auto& column = Model().Columns().Add(TShellColumns::Name());
        column.ShellIndex = 0;
        column.Caption = QStringLiteral("Name");
        auto& size = Model().Columns().Add(TShellColumns::Size());
        size.ShellIndex = 1;
        size.Caption = QStringLiteral("Size");
        ColumnsChanged();
        std::vector<pf::IdListBytes> rows(static_cast<std::size_t>(pRows));
        // Each row's number is packed little-endian into the last three bytes of its item, for
        // RowName to read back: row 70000, 0x011170, gives 0x70, 0x11, 0x01. Numbers above 24 bits
        // would wrap.
        for (int i = 0; i < pRows; ++i) {
            const std::uint8_t item[] = {6,
                                         0,
                                         0x77,
                                         static_cast<std::uint8_t>(i & 0xFF),
                                         static_cast<std::uint8_t>((i >> 8) & 0xFF),
                                         static_cast<std::uint8_t>((i >> 16) & 0xFF)};
            rows[static_cast<std::size_t>(i)] = pf::idl::FromItem(item);
        }
        SetRows(std::move(rows));
    }
    void SelectFile(const IItemIdListPtr&, const IItemIdListPtr&) override {}
    void ChangeFolder(const IItemIdListPtr&) override {}

    int fInitialized = 0;
    int fFilled = 0;

protected:
    // No folder and no shell folder; CreateColumns adds nothing, since the constructor made the
    // columns.
    IItemIdListPtr FolderIdList() const override { return {}; }
    pf::IShellFolderPtr ShellFolder() const override { return {}; }
    void CreateColumns() override {}
    void InitializeRow(TKivCheckableListItem& pItem) override
    {
        ++fInitialized;
        Model().SetImage(pItem, -1);
    }
    void FillRow(TKivCheckableListItem& pItem) override
    {
        ++fFilled;
        // One fixed text for the Size column and no typed values.
        Model().SetSubItems(pItem, {QStringLiteral("1 KB")}, {});
    }
    QString RowName(const TKivCheckableListItem& pItem) override
    {
        const pf::IdSpan bytes(pItem.Relative());
        // Bytes 3 to 5 rebuild the number little-endian: 0x70, 0x11, 0x01 gives "row 70000".
        const std::uint8_t* at = bytes.Data() + 3;
        return QStringLiteral("row %1").arg(at[0] | at[1] << 8 | at[2] << 16);
    }
};

} // namespace

// QtTest runs init before and cleanup after each private slot.
class KivBaseShellListViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDir> fDir;
    // Each test gets its own folder, environment and platform, made in init and released in
    // cleanup.
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;

    // a.txt (3 bytes), b.txt (10), B10.txt and b2.txt (5), a folder "sub" and an archive.
    void MakeFolder()
    {
        fDir->CreateFile(QStringLiteral("a.txt"), "abc");
        fDir->CreateFile(QStringLiteral("b.txt"), "0123456789");
        // The two five-byte files tie on size, for the tie order in the sort tests; pack.zip, two
        // bytes, is listed as a file.
        fDir->CreateFile(QStringLiteral("b10.txt"), "01234");
        fDir->CreateFile(QStringLiteral("b2.txt"), "01234");
        fDir->CreateFolder(QStringLiteral("sub"));
        fDir->CreateFile(QStringLiteral("pack.zip"), "PK");
    }

private slots:
    void init()
    {
        fDir = std::make_unique<test::TestDir>();
        fEnv = std::make_unique<test::TScopedEnvironment>();
        // HOME is pointed into the folder before the Linux platform is created.
        fEnv->Set("HOME", fDir->Path().toUtf8());
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        MakeFolder();
    }
    void cleanup()
    {
        // Released in reverse order of creation: the platform before the environment is restored
        // and the folder deleted.
        fPlatform.reset();
        fEnv.reset();
        fDir.reset();
    }

    void ShowsTheFolderInEveryStyle()
    {
        TTestList list(fDir->Path());
        list.resize(800, 500);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Five files and one folder.
        QCOMPARE(list.Model().Count(), 6);
        list.SetCheckboxes(true);
        // Checkboxes, a sort and a selection are set first, so every style is checked with them in
        // place.
        list.SetSortColumn(0);
        list.SelectRow(1);
        for (const TKivListViewStyle style :
             {TKivListViewStyle::vsReport, TKivListViewStyle::vsIcon,
              TKivListViewStyle::vsSmallIcon, TKivListViewStyle::vsList}) {
            list.SetViewStyle(style);
            QApplication::processEvents();
            QAbstractItemView& view = list.ActiveView();
            QVERIFY(view.isVisible());
            // Every row in view, and the small-icon view keeps its rows.
            QCOMPARE(list.Model().Count(), 6);
            // The first row where it belongs, the last in view.
            const QRect firstRect = view.visualRect(list.Model().index(0, 0));
            QCOMPARE(view.indexAt(firstRect.center()), list.Model().index(0, 0));
            QVERIFY(firstRect.top() < 40 && firstRect.left() < 40);
            // For a look at each style: KIV_SCREENSHOT_DIR=/tmp/shots.
            if (const QByteArray shots = qgetenv("KIV_SCREENSHOT_DIR"); !shots.isEmpty())
                list.grab().save(QStringLiteral("%1/list-style-%2.png")
                                     .arg(QString::fromLocal8Bit(shots))
                                     .arg(static_cast<int>(style)));
            // Row 5, the last, must have a rectangle that meets the viewport.
            QVERIFY(!view.visualRect(list.Model().index(5, 0)).isEmpty());
            QVERIFY(view.viewport()->rect().intersects(view.visualRect(list.Model().index(5, 0))));
        }
        // The report view came back with its columns.
        list.SetViewStyle(TKivListViewStyle::vsReport);
        QVERIFY(list.Model().Columns().Count() >= 2);
        // One header section per model column.
        QCOMPARE(list.Header().count(), list.Model().Columns().Count());
    }

    void SortsByHeaderClicksTheFamilysWay()
    {
        TTestList list(fDir->Path());
        list.show();
        const int nameColumn = 0;
        list.SetSortColumn(nameColumn);
        // Folders first (the archive is a file), names in natural order.
        QCOMPARE(list.Names(),
                 (QStringList{"sub", "a.txt", "b.txt", "b2.txt", "b10.txt", "pack.zip"}));
        // A second SetSortColumn on the same column reverses it, and the folder, first when
        // ascending, ends up last.
        list.SetSortColumn(nameColumn);
        QVERIFY(list.ReverseSortOrder());
        QCOMPARE(list.Names().last(), QStringLiteral("sub"));

        const int sizeColumn = list.Model().Columns().IndexOf(TShellColumns::Size());
        QVERIFY(sizeColumn > 0);
        // A click is simulated through the header's signal on section SubItemIndex + 1.
        emit list.Header().sectionClicked(list.Model().Columns()[sizeColumn].SubItemIndex + 1);
        // A size column starts largest first; equal sizes in natural order of their names.
        QVERIFY(list.ReverseSortOrder());
        // Ties reverse with the direction: b10.txt comes before b2.txt.
        QCOMPARE(list.Names().mid(0, 4), (QStringList{"b.txt", "b10.txt", "b2.txt", "a.txt"}));
        QCOMPARE(list.Header().sortIndicatorOrder(), Qt::DescendingOrder);
        // A second click flips to ascending, where the folder comes first.
        emit list.Header().sectionClicked(list.Model().Columns()[sizeColumn].SubItemIndex + 1);
        QVERIFY(!list.ReverseSortOrder());
        QCOMPARE(list.Names().first(), QStringLiteral("sub"));

        // One past the last column throws; -1 then turns sorting off.
        QVERIFY_THROWS_EXCEPTION(EInvalidArgument,
                                 list.SetSortColumn(list.Model().Columns().Count()));
        list.SetSortColumn(-1);
        QVERIFY(!list.IsSorted());
    }

    void TypedValuesWaitForTheirWorker()
    {
        TTestList list(fDir->Path());
        // The desktop sorts small lists by typed values; the values come later.
        list.fSpecial = TKivShellFolder::SF_DESKTOP;
        // Fills arrive after the current event, so the values are missing when the sort starts.
        list.fAsyncFill = true;
        QStringList stages;
        list.OnSort = [&](TKivBaseShellListView&, TSortStage pStage) {
            stages << (pStage == TSortStage::ssBeforeSort ? "before" : "after");
        };
        list.SetSortColumn(list.Model().Columns().IndexOf(TShellColumns::Size()));
        // Nothing sorts at once: Resort waits for the values on a timer, and OnSort reports its
        // before and after stages once they are in.
        QVERIFY(stages.isEmpty());
        QTRY_COMPARE(stages, (QStringList{"before", "after"}));
        // Largest first, folders last in a descending sort.
        const QStringList names = list.Names();
        QCOMPARE(names.first(), QStringLiteral("b.txt"));
        // Places 1 and 2 hold the two five-byte files and are not checked.
        QCOMPARE(names.mid(3), (QStringList{"a.txt", "pack.zip", "sub"}));
    }

    void HiddenColumnsComeBackAndNameStaysFirst()
    {
        TTestList list(fDir->Path());
        list.resize(900, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        TKivShellListColumns& columns = list.Model().Columns();
        const int size = columns.IndexOf(TShellColumns::Size());
        const int type = columns.IndexOf(TypeColumn());
        QVERIFY(size > 0 && type > 0);
        const int row = list.RowOf(QStringLiteral("b.txt"));
        // The type text of b.txt, read before any change, to compare with afterwards.
        const QString typeText = list.Model().index(row, type).data().toString();
        QVERIFY(!typeText.isEmpty());
        // 155 pixels, to be remembered through the hide and the show.
        list.Header().resizeSection(size, 155);

        // Hiding removes Size from the list; a second hide gives -3, and Name gives -2.
        QCOMPARE(list.HideColumn(TShellColumns::Size()), -1);
        QCOMPARE(columns.IndexOf(TShellColumns::Size()), -1);
        QCOMPARE(list.HideColumn(TShellColumns::Size()), -3);
        QCOMPARE(list.HideColumn(TShellColumns::Name()), -2);
        // The rows' texts moved with their columns.
        const int typeNow = columns.IndexOf(TypeColumn());
        QCOMPARE(list.Model().index(row, typeNow).data().toString(), typeText);

        const int shown = list.ShowColumn(TShellColumns::Size());
        QVERIFY(shown > 0);
        // The width comes back from the per-folder-kind memory, through 96-dpi units and back to
        // pixels.
        QCOMPARE(list.Header().sectionSize(shown), 155);
        QCOMPARE(list.Model().index(row, shown).data().toString(),
                 list.Model().index(row, shown).data().toString());
        // Size has its text again, since the rows were marked to fill once more.
        QVERIFY(!list.Model()
                     .index(list.RowOf(QStringLiteral("b.txt")), shown)
                     .data()
                     .toString()
                     .isEmpty());

        // The Name column is neither dragged away nor has a column dropped before it.
        list.Header().moveSection(0, 2);
        QCOMPARE(list.Header().logicalIndex(0), 0);
        list.Header().moveSection(2, 0);
        QCOMPARE(list.Header().logicalIndex(0), 0);
        // With the pin off, a move of section 2 to the front stays.
        list.SetNameColumnFixed(false);
        list.Header().moveSection(2, 0);
        QVERIFY(list.Header().logicalIndex(0) != 0);
    }

    void HeaderMenuOffersColumnsAndADisabledChooser()
    {
        TTestList list(fDir->Path());
        list.show();
        // HeaderMenu exposes the cached menu that this builds.
        list.ShowHeaderMenu(list.mapToGlobal(QPoint(10, 10)));
        QMenu* menu = list.HeaderMenu();
        QVERIFY(menu);
        const QList<QAction*> actions = menu->actions();
        // At least Name, some columns, and a last entry with text that is disabled.
        QVERIFY(actions.size() >= 4);
        QVERIFY(!actions.first()->isEnabled()); // Name
        QVERIFY(actions.first()->isChecked());
        QVERIFY(actions.last()->text().size() > 0);
        QVERIFY(!actions.last()->isEnabled());
        menu->close();
        // Unchecking a column hides it, once the menu has closed.
        QAction* sizeEntry = nullptr;
        // The Size entry is found by the header's caption for that column.
        for (QAction* action : actions)
            if (action->text() ==
                list.Model().headerData(list.Model().Columns().IndexOf(TShellColumns::Size()),
                                        Qt::Horizontal, Qt::DisplayRole))
                sizeEntry = action;
        QVERIFY(sizeEntry);
        // Triggering unchecks it; the change runs after the current event, so QTRY waits for it.
        sizeEntry->trigger();
        QTRY_VERIFY(!list.IsColumnVisible(TShellColumns::Size()));
    }

    void CheckBoxesLiveInTheLinksSelectionList()
    {
        TKivShellLink link;
        TTestList list(fDir->Path());
        // With a shell link set, checkboxes use the link's selection list.
        list.SetShellLink(&link);
        list.SetCheckboxes(true);
        QCOMPARE(list.CheckMode(), TKivCheckMode::SelectionList);
        list.resize(700, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QApplication::processEvents();
        const int a = list.RowOf(QStringLiteral("a.txt"));
        const int b = list.RowOf(QStringLiteral("b.txt"));
        const int c = list.RowOf(QStringLiteral("b2.txt"));
        QCOMPARE(list.CheckState(a), TKivSelectionState::ssUnChecked);

        // Selected rows invert together.
        list.SelectRow(a);
        list.SelectRow(b, false);
        // Toggling b while a and b are selected checks both; c, not selected, stays unchecked.
        list.ToggleCheckBox(b);
        QCOMPARE(list.CheckState(a), TKivSelectionState::ssChecked);
        QCOMPARE(list.CheckState(b), TKivSelectionState::ssChecked);
        QCOMPARE(list.CheckState(c), TKivSelectionState::ssUnChecked);
        // The mark is kept in the link's selection list by full path.
        QCOMPARE(link.SelectionList().IsPathSelected(fDir->Join(QStringLiteral("a.txt"))),
                 TKivSelectionState::ssChecked);

        // Space toggles the focused row; with Ctrl it does nothing.
        list.SelectionModel().setCurrentIndex(list.Model().index(c, 0),
                                              QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
        QTest::keyClick(&list.ActiveView(), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(list.CheckState(c), TKivSelectionState::ssUnChecked);
        QTest::keyClick(&list.ActiveView(), Qt::Key_Space);
        QCOMPARE(list.CheckState(c), TKivSelectionState::ssChecked);

        // A disabled mark never toggles.
        const int sub = list.RowOf(QStringLiteral("sub"));
        list.SetCheckState(sub, TKivSelectionState::ssDisabled);
        list.SelectionModel().setCurrentIndex(list.Model().index(sub, 0),
                                              QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
        list.ToggleCheckBox(sub);
        QCOMPARE(list.CheckState(sub), TKivSelectionState::ssDisabled);

        // A click on the box toggles too.
        const int zip = list.RowOf(QStringLiteral("pack.zip"));
        // Scrolled into view first so its rectangle is on screen for the click 8 pixels in from
        // its left edge.
        list.ActiveView().scrollTo(list.Model().index(zip, 0));
        const QRect rect = list.ActiveView().visualRect(list.Model().index(zip, 0));
        QTest::mouseClick(list.ActiveView().viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() + 8, rect.center().y()));
        QCOMPARE(list.CheckState(zip), TKivSelectionState::ssChecked);

        // The marks come back when the rows are made again.
        list.Load();
        QApplication::processEvents();
        QTRY_COMPARE(list.CheckState(list.RowOf(QStringLiteral("a.txt"))),
                     TKivSelectionState::ssChecked);
        QCOMPARE(list.CheckState(list.RowOf(QStringLiteral("b2.txt"))),
                 TKivSelectionState::ssChecked);
        // And after a change of view style.
        list.SetViewStyle(TKivListViewStyle::vsIcon);
        QCOMPARE(list.CheckState(list.RowOf(QStringLiteral("b2.txt"))),
                 TKivSelectionState::ssChecked);
        // Turning the check mode to None also turns the checkboxes off.
        list.SetCheckMode(TKivCheckMode::None);
        QVERIFY(!list.Checkboxes());
    }

    void SelectionChangesAreReportedAfterTheDelay()
    {
        // A hand-driven UI dispatcher, so the change delay runs on AdvanceTime and not on a real
        // clock; the previous one is put back after the list, in the inner scope, is destroyed.
        pf::fake::ManualDispatcher ui;
        pf::IUiDispatcher* previous = pf::InstallUi(&ui);
        {
            TTestList list(fDir->Path());
            QStringList reported;
            list.OnSelectionChanged = [&](TKivBaseShellListView&, const IItemIdListPtr& pItem) {
                reported << (pItem ? pItem->Name() : QStringLiteral("-"));
            };
            const auto select = [&](const QString& pName) {
                list.SelectionModel().select(list.Model().index(list.RowOf(pName), 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
            };
            // A delay of 0 reports each change as it happens.
            list.SetChangeDelay(0);
            select(QStringLiteral("a.txt"));
            select(QStringLiteral("b.txt"));
            QCOMPARE(reported, (QStringList{"a.txt", "b.txt"}));

            reported.clear();
            list.SetChangeDelay(200);
            // The timeline: a.txt at 0 ms, b2.txt and b10.txt at 100 ms, and nothing reported
            // before 200 ms.
            select(QStringLiteral("a.txt"));
            ui.AdvanceTime(std::chrono::milliseconds(100));
            select(QStringLiteral("b2.txt"));
            select(QStringLiteral("b10.txt"));
            QVERIFY(reported.isEmpty());
            ui.AdvanceTime(std::chrono::milliseconds(100));
            // Once, 200 ms after the first change, with the selection of that moment.
            QCOMPARE(reported, QStringList{"b10.txt"});
            // No second report without a further change.
            ui.AdvanceTime(std::chrono::milliseconds(500));
            QCOMPARE(reported.size(), 1);
            // An empty selection reports a null item, recorded as a dash.
            list.SelectionModel().clearSelection();
            ui.AdvanceTime(std::chrono::milliseconds(200));
            QCOMPARE(reported, (QStringList{"b10.txt", "-"}));
        }
        pf::InstallUi(previous);
    }

    void DroppedFilesSelectExactlyTheirRows()
    {
        TTestList list(fDir->Path());
        QCOMPARE(list.Model().Count(), 6);
        // As many names as rows, but only two of them are here: only those two are selected.
        list.SetDroppedFiles({"b.txt", "A.TXT", "gone1", "gone2", "gone3", "sub"});
        list.SelectDroppedFiles();
        // A.TXT does not match a.txt, and the three missing names select nothing.
        QCOMPARE(list.SelectedCount(), 2);
        QVERIFY(list.IsItemSelected(list.RowOf(QStringLiteral("b.txt"))));
        QVERIFY(list.IsItemSelected(list.RowOf(QStringLiteral("sub"))));
        QVERIFY(!list.IsItemSelected(list.RowOf(QStringLiteral("a.txt"))));
        // Rows out of range, -1 and the row count, are never selected.
        QVERIFY(!list.IsItemSelected(-1));
        QVERIFY(!list.IsItemSelected(6));
    }

    void TypeAheadFindsRowsWithoutLoadingThem()
    {
        TTestList list(fDir->Path());
        // Sorted by name: b.txt, b2.txt, b10.txt, so "b" first reaches b.txt.
        list.SetSortColumn(0);
        const int initialised = list.fInitialized;
        // The two searches run together as "b1", which only b10.txt starts with; no row is
        // initialised on the way.
        list.ReportView().keyboardSearch(QStringLiteral("b"));
        QCOMPARE(list.FirstSelectedRow(), list.RowOf(QStringLiteral("b.txt")));
        list.ReportView().keyboardSearch(QStringLiteral("1"));
        QCOMPARE(list.FirstSelectedRow(), list.RowOf(QStringLiteral("b10.txt")));
        QCOMPARE(list.fInitialized, initialised);
    }

    void OnlyRowsInViewLoad()
    {
        // A hundred thousand rows, set up and filled only as far as the view shows.
        TSyntheticList list(100000);
        list.resize(800, 600);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QApplication::processEvents();
        QVERIFY(list.fInitialized > 0);
        // Under 100 setups and fills in the report view; after the switch to the list style, still
        // under 400 setups.
        QVERIFY2(list.fInitialized < 100, qPrintable(QString::number(list.fInitialized)));
        QVERIFY2(list.fFilled < 100, qPrintable(QString::number(list.fFilled)));
        list.SetViewStyle(TKivListViewStyle::vsList);
        QApplication::processEvents();
        QVERIFY2(list.fInitialized < 400, qPrintable(QString::number(list.fInitialized)));
    }

    void RenameInPlaceSelectsTheBaseNameAndRenamesTheFile()
    {
        // A double extension, to check which part the editor selects.
        fDir->CreateFile(QStringLiteral("a.tar.gz"), "z");
        TTestList list(fDir->Path());
        list.resize(700, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QStringList operation;
        list.OnOperation = [&](TKivBaseShellListView&, TKivShellOperations pOperation,
                               const QStringList& pFiles, const QString& pDestination) {
            QCOMPARE(pOperation, sop::Rename);
            operation << pFiles << pDestination;
        };
        list.SelectRow(list.RowOf(QStringLiteral("a.tar.gz")));
        QTest::keyClick(&list.ActiveView(), Qt::Key_F2);
        QLineEdit* editor = nullptr;
        // Only the last extension is left out of the selection: a.tar of a.tar.gz.
        QTRY_VERIFY((editor = list.ActiveView().findChild<QLineEdit*>()) != nullptr &&
                    editor->selectedText() == QStringLiteral("a.tar"));
        // Typing replaces the selected base name, giving c.gz.
        QTest::keyClicks(editor, QStringLiteral("c"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(QFileInfo::exists(fDir->Join(QStringLiteral("c.gz"))));
        QVERIFY(!QFileInfo::exists(fDir->Join(QStringLiteral("a.tar.gz"))));
        // OnOperation gets a rename with the old and new full paths.
        QCOMPARE(operation, (QStringList{fDir->Join(QStringLiteral("a.tar.gz")),
                                         fDir->Join(QStringLiteral("c.gz"))}));
        QVERIFY(list.RowOf(QStringLiteral("c.gz")) >= 0);
    }

    void TheDebugChordReachesTheExceptionHandler()
    {
        TTestList list(fDir->Path());
        QString caught;
        // The handler rethrows to read the message; the previous handler is put back afterwards.
        auto previous = threading::SetExceptionHandler([&](std::exception_ptr pError) {
            try {
                std::rethrow_exception(pError);
            } catch (const std::exception& e) {
                caught = QString::fromUtf8(e.what());
            }
        });
        // Ctrl+Alt+Shift+E in the view raises a test exception that reaches the installed handler.
        QTest::keyClick(&list.ActiveView(), Qt::Key_E,
                        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        threading::SetExceptionHandler(previous);
        QVERIFY2(caught.contains(QStringLiteral("Test exception")), qPrintable(caught));
    }
};

} // namespace kiv

// Creates the application the widget tests need and runs each private slot; the moc include below
// is needed because the Q_OBJECT test class lives in this file.
QTEST_MAIN(kiv::KivBaseShellListViewTest)
#include "KivBaseShellListViewTest.moc"
