// The details pane over the in-memory platform: scripted column values give the rows, the disk
// hooks make a mount that does not answer, the scripted preview handlers tell what the preview
// loaded.
#include "DetailsPane.h"

#include "PoolsIdle.h"
#include "core/columns/ShellColumns.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/ScreenScale.h"
#include "core/platform/IPlatform.h"
#include "core/platform/IPreviewHandler.h"
#include "platform/memory/MemoryPlatform.h"
#include "platform/memory/MemoryPreviews.h"
#include "ui/controls/HighlightableRichEdit.h"
#include "ui/controls/KivPathLabel.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <future>

using namespace kiv;

namespace {

// The class the lookup in init returns for every path, and under which the scripted handler is
// registered.
const pf::Guid kTextClass =
    pf::MakeGuid(0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);

using TProperties = QList<QPair<QString, QString>>;

// A canonical property name becomes a column, and the column becomes the platform's property key.
pf::PropertyKey KeyOf(const QString& pCanonicalName)
{
    return TShellColumns::ToPropertyKey(TShellColumns::FromCanonicalName(pCanonicalName));
}

// "Name=Text" of each row; a path label's value is marked "Name=>Path".
QStringList RowTexts(const TDetailsPane& pPane)
{
    QStringList rows;
    for (const TDetailsPane::TShownRow& row : pPane.Rows()) {
        const QString name = static_cast<QLabel*>(row.Name)->text();
        // A value shown by a path label is recorded with "=>" and its display path; any other
        // value is taken to be a QLabel.
        if (const auto* path = dynamic_cast<TKivPathLabel*>(row.Value))
            rows << name + QStringLiteral("=>") + path->DisplayPath();
        else
            rows << name + u'=' + static_cast<QLabel*>(row.Value)->text();
    }
    return rows;
}

// An object that is no item: a message in a store, with a formatter and maybe a file.
class TStoredMessage final
    : public IMetaDataFormatter
    , public ITemporaryFile
{
public:
    // Only the Author column has text ("Ann"); every other column is empty, so this object gets
    // the single Authors row.
    QString GetFormattedText(const TShellColumnId& pColumn) const override
    {
        if (TShellColumns::IsEqualShellColumnId(pColumn, TShellColumns::Author()))
            return QStringLiteral("Ann");
        return {};
    }
    // This path becomes the pane's Path once the object is shown.
    QString GetFilePath() const override { return QStringLiteral("/tmp/message.eml"); }
};

} // namespace

// Lets TProperties serve as a QTest data column.
Q_DECLARE_METATYPE(TProperties)

class DetailsPaneTest : public QObject
{
    Q_OBJECT

private:
    // Owned by fPlatform after init; valid only until cleanup resets it.
    pf::mem::TMemoryPlatform* fMemory = nullptr;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<TDetailsPane> fPane;
    pf::mem::TMemoryNode* fData = nullptr;

    // The full list of the named child of data; the child must exist, because the result of Child
    // is dereferenced.
    IItemIdListPtr ListOf(const QString& pName) const
    {
        return TKivItemIdList::Create(fMemory->ListOf(*fData->Child(pName)));
    }
    IItemIdListPtr DataList() const { return TKivItemIdList::Create(fMemory->ListOf(*fData)); }
    void Select(const QString& pName)
    {
        // The pane gets the folder's list and the last part of the file's list, as a selection in
        // that folder reports it.
        fPane->SelectFile(DataList(), ListOf(pName)->GetLastPart());
    }

private slots:
    void init()
    {
        // Created raw so the test can reach it, then owned by the scoped platform through the
        // unique_ptr.
        fMemory = new pf::mem::TMemoryPlatform();
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        fData = &fMemory->Root().AddFolder(QStringLiteral("data"));
        // Three files for the plain tests and a hundred more for the burst test, each 10 bytes
        // long.
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            fData->AddFile(QLatin1String(name), 10);
        for (int i = 0; i < 100; ++i)
            fData->AddFile(QStringLiteral("many%1.txt").arg(i), 10);
        // Together with the lookup below, this makes every file go to the scripted handler, whose
        // instances Made() records.
        fMemory->MemoryPreviews().Register(
            pf::PreviewHandlerClass{kTextClass, QStringLiteral("scripted"), {}, {}}, {});
        fPane = std::make_unique<TDetailsPane>();
        fPane->Preview().SetClsidLookup([](const QString&) { return kTextClass; });
        fPane->resize(300, 500);
        fPane->show();
    }
    void cleanup()
    {
        // The pane goes first and the platform last. In between, the test waits up to ten seconds
        // for abandoned gathers to end.
        fPane.reset();
        // An abandoned gather still reads the platform until it ends.
        QTRY_VERIFY_WITH_TIMEOUT(test::PoolsIdle(), 10000);
        fPlatform.reset();
    }

    void rows_data()
    {
        QTest::addColumn<TProperties>("properties");
        QTest::addColumn<QStringList>("rows");
        // The memory folder answers the size itself (10 bytes: "1 KB").
        QTest::newRow("in order, the parent folder as a path with its slash")
            << TProperties{{"System.Author", "Ann"},
                           {"System.ItemType", ".txt"},
                           {"System.ItemFolderPathDisplay", "/home/user"},
                           {"System.FileVersion", "1.2"}}
            << QStringList{"Folder path=>/home/user/", "Size=1 KB", "Item type=.txt",
                           "Authors=Ann", "File version=1.2"};
        QTest::newRow("the root stays itself")
            << TProperties{{"System.ItemFolderPathDisplay", "/"}}
            << QStringList{"Folder path=>/", "Size=1 KB"};
        // "=" rather than "=>": a value with slashes in a non-path column stays plain text.
        QTest::newRow("a date with slashes is no path")
            << TProperties{{"System.Keywords", "2024/01/05 10:00"}}
            << QStringList{"Size=1 KB", "Tags=2024/01/05 10:00"};
        // Both an empty value and a value of spaces only leave out their row.
        QTest::newRow("empty and blank values give no row")
            << TProperties{{"System.Author", ""}, {"System.Keywords", "  "}}
            << QStringList{"Size=1 KB"};
    }
    void rows()
    {
        QFETCH(TProperties, properties);
        QFETCH(QStringList, rows);
        pf::mem::TMemoryNode& file = *fData->Child(QStringLiteral("a.txt"));
        // The properties are put on a.txt before it is selected, so the first gather reads them.
        for (const auto& [name, text] : properties)
            file.Properties.emplace_back(KeyOf(name), pf::PropVariant{text});
        Select(QStringLiteral("a.txt"));
        QTRY_COMPARE(fPane->BuildCount(), 1);
        QCOMPARE(RowTexts(*fPane), rows);
        QCOMPARE(fPane->HeaderLabel()->ItemIdList()->Path(), QStringLiteral("/data/a.txt"));
        // The grid is as high as its header and rows.
        QCOMPARE(fPane->Grid()->height(),
                 fPane->HeaderLabel()->height() + int(rows.size()) * fPane->Rows()[0].Name->height());
    }

    void theApplicationRenamesRows()
    {
        // The hook may rewrite the name in place; here only the Size row is renamed.
        fPane->OnMetaDataDisplayName = [](const TShellColumnId& pColumn, QString& pName) {
            if (TShellColumns::IsEqualShellColumnId(pColumn, TShellColumns::Size()))
                pName = QStringLiteral("Bytes on disk");
        };
        Select(QStringLiteral("a.txt"));
        QTRY_COMPARE(fPane->BuildCount(), 1);
        // Without scripted properties, Size is the only row.
        QCOMPARE(RowTexts(*fPane), QStringList{"Bytes on disk=1 KB"});
    }

    void thumbnailShowsTheThumbnailEvenWithAHandler()
    {
        fPane->SetShowPreview(TShowPreview::Thumbnail);
        Select(QStringLiteral("a.txt"));
        QTRY_COMPARE(fPane->Preview().Status(),
                     TKivFilePreviewStatus::previewStatus_ThumbnailShown);
        QTRY_COMPARE(fPane->BuildCount(), 1);
        // No handler instance was made: Thumbnail mode keeps out the handler that the lookup would
        // choose.
        QVERIFY(fMemory->MemoryPreviews().Made().empty());
    }

    void previewUsesTheHandlerAndNoneHidesThePreview()
    {
        int asked = 0;
        // Counts the inner preview's load events. The count must still be 1 after switching to
        // None and showing b.txt.
        fPane->OnLoadPreview = [&asked](TKivFilePreview&, TKivFilePreviewLoadPreviewEventArgs&) {
            ++asked;
        };
        Select(QStringLiteral("a.txt"));
        QTRY_COMPARE(asked, 1);
        QTRY_COMPARE(fMemory->MemoryPreviews().Made().size(), std::size_t(1));
        fPane->SetShowPreview(TShowPreview::None);
        // None hides the preview at once, with no wait, while the table stays visible below.
        QVERIFY(!fPane->Preview().isVisible());
        Select(QStringLiteral("b.txt"));
        QTRY_COMPARE(fPane->HeaderLabel()->ItemIdList()->Path(), QStringLiteral("/data/b.txt"));
        QTRY_COMPARE(RowTexts(*fPane), QStringList{"Size=1 KB"});
        QCOMPARE(asked, 1);
        QVERIFY(fPane->ScrollBox()->isVisible());
    }

    void aSharedFileWithoutThumbnailAddressShowsTheHourglass()
    {
        fPane->SetSupportsSharepointPreview(true);
        // A message that is no item. Its preview must come from a thumbnail address, which it
        // lacks, so the caption stays an hourglass even after the rows are built.
        auto message = std::make_shared<TStoredMessage>();
        fPane->SetCurrentObject(
            TDetailsObject::Of(std::shared_ptr<const ITemporaryFile>(message)));
        QTRY_COMPARE(fPane->Preview().Caption(), QStringLiteral("⌛"));
        QTRY_COMPARE(fPane->BuildCount(), 1);
        QCOMPARE(RowTexts(*fPane), QStringList{"Authors=Ann"});
        QCOMPARE(fPane->Path(), QStringLiteral("/tmp/message.eml"));
        QCOMPARE(fPane->Preview().Caption(), QStringLiteral("⌛"));
    }

    void aFolderChangeEmptiesThePane()
    {
        Select(QStringLiteral("a.txt"));
        QTRY_COMPARE(fPane->BuildCount(), 1);
        // A folder alone empties everything: no rows, no header, a hidden table and a preview with
        // no path.
        fPane->ChangeFolder(DataList());
        QTRY_VERIFY(fPane->Rows().empty());
        QVERIFY(!fPane->HeaderLabel());
        QVERIFY(!fPane->ScrollBox()->isVisible());
        QVERIFY(fPane->Preview().Path().isEmpty());
    }

    void aHiddenPaneGathersNothingAndShowingReloads()
    {
        // Two selections while hidden, and a 100 ms wait, must start no gather.
        fPane->hide();
        Select(QStringLiteral("a.txt"));
        Select(QStringLiteral("b.txt"));
        QTest::qWait(100);
        QCOMPARE(fPane->GatherCount(), 0);
        fPane->show();
        QTRY_COMPARE(fPane->BuildCount(), 1);
        // Showing runs exactly one gather, for the last object selected (b.txt).
        QCOMPARE(fPane->GatherCount(), 1);
        QCOMPARE(fPane->HeaderLabel()->ItemIdList()->Path(), QStringLiteral("/data/b.txt"));
    }

    void aMountThatHangsNeverHoldsThePaneAndOnlyTheLastReportIsBuilt()
    {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // Every details query blocks until release. Each work item waits on its own copy of the
        // shared future.
        fMemory->OnDetailsQuery = [released] { released.wait(); };
        QElapsedTimer clock;
        clock.start();
        Select(QStringLiteral("a.txt"));
        // The header shows at once from the list; the rows wait for the mount.
        QTRY_VERIFY(fPane->HeaderLabel());
        // The header comes from the list within 100 ms, though the query for the rows is blocked.
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(fPane->HeaderLabel()->ItemIdList()->Path(), QStringLiteral("/data/a.txt"));
        // Reports one per turn of the event loop: each one's gather starts and is overtaken.
        for (int i = 0; i < 100; ++i) {
            // processEvents after each selection makes it its own turn, so each one's gather
            // starts and blocks. The whole loop must still take under a second.
            Select(QStringLiteral("many%1.txt").arg(i));
            QCoreApplication::processEvents();
        }
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(50);
        QCOMPARE(fPane->BuildCount(), 0);
        // Releasing lets all the blocked gathers end. Only many99.txt's token is still current, so
        // exactly one table is built; the 100 ms wait checks that late results add none.
        release.set_value();
        QTRY_COMPARE(fPane->BuildCount(), 1);
        QTest::qWait(100);
        QCOMPARE(fPane->BuildCount(), 1);
        QCOMPARE(fPane->HeaderLabel()->ItemIdList()->Path(), QStringLiteral("/data/many99.txt"));
        // Cleared so that later queries are no longer blocked.
        fMemory->OnDetailsQuery = nullptr;
    }

    void aPathNamingNothingEmptiesThePane()
    {
        fPane->SetPath(QStringLiteral("/data/a.txt"));
        QTRY_COMPARE(fPane->BuildCount(), 1);
        // The path is parsed on a worker; once nothing is found, the object is empty, the rows are
        // gone and the table is hidden.
        fPane->SetPath(QStringLiteral("/data/none/such.txt"));
        QTRY_VERIFY(fPane->CurrentObject().IsEmpty());
        QVERIFY(fPane->Rows().empty());
        QVERIFY(!fPane->ScrollBox()->isVisible());
    }

    void aSnippetIsSizedByItsLinesAndMarksItsHits()
    {
        THighlightableRichEdit& snippet = fPane->Snippet();
        // Six lines with "beta" in three of them, so three hits are marked. The expected height is
        // the larger of 40 scaled pixels and seven font lines.
        fPane->AddSnippet(QStringLiteral("alpha beta\ngamma beta\ndelta\nbeta\nend\nlast"),
                          QStringLiteral("beta"), TSelectionOptions{Qt::yellow, Qt::black});
        QVERIFY(snippet.isVisible());
        QCOMPARE(snippet.HighlightCount(), qsizetype(3));
        QCOMPARE(snippet.height(), std::max(TScreenScale::ScaledPixels(40),
                                            7 * snippet.fontMetrics().height()));
        // An empty snippet hides the snippet view.
        fPane->AddSnippet(QString(), QString(), {});
        QVERIFY(!snippet.isVisible());
    }
};

QTEST_MAIN(DetailsPaneTest)
#include "DetailsPaneTest.moc"
