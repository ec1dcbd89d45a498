// The main window's commands on the selected and the checked items, offscreen with the real event
// loop, real temporary folders and the file engine; the prompts and the folder dialog answer
// from a script, and the engine's questions are recorded.
#include "app/commands/SelectionCommands.h"
#include "app/window/MainForm.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "app/window/PressButton.h"
#include "core/base/KivExceptions.h"
#include "core/fileops/KivFileOperation.h"
#include "core/link/KivShellLink.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/DataObject.h"
#include "core/platform/HResult.h"
#include "core/platform/IClipboard.h"
#include "core/platform/IDialogs.h"
#include "core/platform/IFileOperation.h"
#include "core/platform/IPlatform.h"
#include "core/platform/PropertySystem.h"
#include "core/selection/KivSelectionList.h"
#include "core/threading/KivThreading.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryDialogs.h"
#include "ui/actions/KivBrowseForFolder.h"
#include "ui/controls/KivThumbnailImage.h"
#include "ui/actions/ShellActions.h"
#include "ui/views/KivShellList.h"
#include "ui/views/KivShellTree.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <mutex>
#include <zip.h>

using kiv::test::TestDir;
using kiv::pf::mem::TMemoryDialogs;

namespace {

// Answers the engine's questions on its worker: keeps what exists, skips errors, and remembers
// what it was asked.
class TRecordingUi final : public kiv::pf::IFileOperationUi
{
public:
    // The engine calls this from its worker, hence the lock. Each conflict is counted and answered
    // with skip, so the existing target is kept.
    kiv::pf::TConflictAnswer AskConflict(const kiv::pf::TFileConflict&) override
    {
        const std::scoped_lock lock(fLock);
        ++fConflicts;
        return {kiv::pf::TConflictAction::caSkip, false};
    }
    // The failing path is recorded and skipped, so one error never stops the rest of an operation.
    kiv::pf::TErrorAction AskError(const kiv::pf::TFileOpError& pError) override
    {
        const std::scoped_lock lock(fLock);
        fErrors.append(pError.Path);
        return kiv::pf::TErrorAction::eaSkip;
    }
    // Every delete is confirmed, so no delete waits on a prompt.
    bool ConfirmDelete(int, bool) override { return true; }

    // Returns a copy taken under the lock, so the test thread can poll it with QTRY while the
    // worker still appends.
    QStringList Errors() const
    {
        const std::scoped_lock lock(fLock);
        return fErrors;
    }


private:
    // Mutable so that the const Errors() can lock it.
    mutable std::mutex fLock;
    int fConflicts = 0;
    QStringList fErrors;
};

// Returns the archive's entry names sorted, or an empty list when the file does not open as a zip.
// This lets tests compare whole lists regardless of the order in the archive. Folder entries keep
// their trailing slash.
QStringList ZipEntries(const QString& pFile)
{
    QStringList names;
    int error = 0;
    // The name goes through QFile::encodeName, so libzip gets the same local byte form that Qt
    // uses for the file.
    zip_t* archive = zip_open(QFile::encodeName(pFile).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, i, 0));
    zip_close(archive);
    names.sort();
    return names;
}

} // namespace

// Qt Test runs init before and cleanup after each private slot. Every test therefore gets a fresh
// home folder with its own files, a fresh config folder, platform, scripted dialogs and engine UI,
// and a new main form.
class MainFormSelectionTest : public QObject
{
    Q_OBJECT

private:
    // The test's home folder. HOME points at it, so the form opens its list and tree there.
    std::unique_ptr<TestDir> fHome;
    std::unique_ptr<TestDir> fConfig;
    std::unique_ptr<kiv::test::TScopedEnvironment> fEnvironment;
    std::unique_ptr<kiv::pf::TScopedPlatform> fPlatform;
    // Scripted answers for the prompts and folder dialog, and the record of what was shown. Shared
    // with the platform while a test runs.
    std::shared_ptr<TMemoryDialogs> fDialogs;
    // Installed as the engine's default UI, so the engine's questions land here instead of in a
    // window.
    std::shared_ptr<TRecordingUi> fEngineUi;
    std::unique_ptr<TMainForm> fForm;

    kiv::TKivShellList& List() { return *fForm->ShellList(); }
    TSelectionCommands& Commands() { return fForm->SelectionCommands(); }

    // Waits until the list shows pCount rows.
    bool Listed(int pCount)
    {
        // Polls every 10 ms, letting events run, for up to 10 seconds. A miss logs the count and
        // path before returning false.
        QElapsedTimer waited;
        waited.start();
        while (List().Model().Count() != pCount && waited.elapsed() < 10000)
            QTest::qWait(10);
        if (List().Model().Count() != pCount)
            qWarning() << "listed" << List().Model().Count() << "rows of" << List().Path();
        return List().Model().Count() == pCount;
    }
    void Select(const QStringList& pNames)
    {
        // The selection is cleared first, so only the given names end up selected.
        List().SelectionModel().clearSelection();
        for (const QString& name : pNames)
            List().SelectRow(List().FindRow(name), false);
    }
    QString Status() const { return fForm->StatusBar1()->currentMessage(); }
    TMemoryDialogs::TShown LastShown() const
    {
        // When nothing has been shown a default TShown is returned, so comparisons fail instead of
        // reading past an empty list.
        const auto shown = fDialogs->Shown();
        return shown.empty() ? TMemoryDialogs::TShown{} : shown.back();
    }

private slots:
    // Three files plus Docs and Photos make the 5 rows the list must show before any test starts.
    // Dialogs and engine UI are installed before the form is built, so the form never uses the
    // real ones.
    void init()
    {
        fHome = std::make_unique<TestDir>();
        fHome->CreateFile(QStringLiteral("a.txt"), "alpha");
        fHome->CreateFile(QStringLiteral("b.txt"), "bravo!");
        fHome->CreateFile(QStringLiteral("c.txt"), "c");
        fHome->CreateFolder(QStringLiteral("Docs/inner"));
        fHome->CreateFile(QStringLiteral("Docs/one.txt"), "1");
        fHome->CreateFile(QStringLiteral("Docs/inner/two.txt"), "22");
        fHome->CreateFolder(QStringLiteral("Photos"));
        fHome->CreateFile(QStringLiteral("Photos/p1.jpg"), "333");
        fHome->CreateFile(QStringLiteral("Photos/p2.jpg"), "4444");
        fHome->CreateFile(QStringLiteral("Photos/p3.jpg"), "55555");
        fConfig = std::make_unique<TestDir>();
        fEnvironment = std::make_unique<kiv::test::TScopedEnvironment>();
        // HOME is set before the platform and form exist, so both see the test folder as home.
        fEnvironment->Set("HOME", fHome->Path().toUtf8());
        fPlatform = std::make_unique<kiv::pf::TScopedPlatform>(kiv::pf::lnx::CreateLinuxPlatform());
        fDialogs = std::make_shared<TMemoryDialogs>();
        kiv::pf::Platform().SetDialogs(fDialogs);
        fEngineUi = std::make_shared<TRecordingUi>();
        kiv::pf::Platform().FileOps()->SetDefaultUi(fEngineUi);
        fForm = std::make_unique<TMainForm>(
            settei::TSettingsFolder(fConfig->Path(), fConfig->Join("config"), true));
        fForm->show();
        QVERIFY(Listed(5));
    }
    // The form goes first, while the platform it uses still exists. The UI and dialogs are then
    // uninstalled before the platform is reset, and the folders are removed last.
    void cleanup()
    {
        fForm.reset();
        kiv::pf::Platform().FileOps()->SetDefaultUi(nullptr);
        kiv::pf::Platform().SetDialogs(nullptr);
        fPlatform.reset();
        fEnvironment.reset();
        fConfig.reset();
        fHome.reset();
    }

    void theMenusOfferTheCommandsAndTheButtonSelectsAll()
    {
        // Separators are skipped, so only the captions are compared, in menu order.
        const auto captions = [this](const char* pMenu) {
            QStringList result;
            for (const QAction* action :
                 fForm->findChild<QMenu*>(QLatin1String(pMenu))->actions())
                if (!action->isSeparator())
                    result << action->text();
            return result;
        };
        QCOMPARE(captions("FileOperation1"),
                 (QStringList{"選択ファイルをコピーする(&C)", "選択ファイルを圧縮する(&Z)",
                              "新規ファイル作成(&N)"}));
        QCOMPARE(captions("CheckBox1"),
                 (QStringList{"チェックボックス形式 (&E)", "チェックされたサイズと数 (&S)",
                              "チェックされたものをコピーする (&C)", "チェックをはずす"}));
        QCOMPARE(captions("FileList1"), QStringList{"新規フォルダ作成(&C)"});

        // The select-all button must reach all 5 rows: three files and two folders.
        fForm->tbtnAllSelect()->click();
        QCOMPARE(List().SelectedCount(), 5);
    }

    // Three selections 30 ms apart form one burst. The report must come no sooner than about half
    // a second after the first one, and only once.
    void aBurstOfSelectionChangesIsReportedOnceHalfASecondAfterItsStart()
    {
        // The listing's own selection changes are reported first.
        QTRY_VERIFY(!Commands().TimerSelected().isActive());
        QSignalSpy messages(fForm->StatusBar1(), &QStatusBar::messageChanged);
        QElapsedTimer clock;
        clock.start();
        List().SelectRow(List().FindRow(QStringLiteral("a.txt")), false);
        QTest::qWait(30);
        List().SelectRow(List().FindRow(QStringLiteral("b.txt")), false);
        QTest::qWait(30);
        List().SelectRow(List().FindRow(QStringLiteral("c.txt")), false);
        QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("3 item(s) selected."), 3000);
        // 450 rather than 500 leaves room for timer slack while still ruling out an early report.
        QVERIFY(clock.elapsed() >= 450);
        // Nothing dropped the selection meanwhile (the tree catching up with the folder at
        // start-up once listed it again).
        QCOMPARE(List().SelectedCount(), 3);
        // An extra 600 ms gives a second, unwanted report time to appear before the reports are
        // counted.
        QTest::qWait(600);
        int reports = 0;
        for (const QList<QVariant>& message : messages)
            reports += message.at(0).toString().endsWith(QLatin1String(" item(s) selected."));
        QCOMPARE(reports, 1);
    }

    void checkedTotalsShowOnlyWithCheckBoxesAndGrowAsTheWalksReturn()
    {
        // This is the checked list, separate from the list's row selection.
        kiv::TKivSelectionList& checked = fForm->KivShellLink().SelectionList();
        fForm->StatusBar1()->showMessage(QStringLiteral("before"));
        // Without check boxes a finished count leaves the text alone.
        QVERIFY(!List().Checkboxes());
        checked.AddPathToSelection(fHome->Join("a.txt"));
        QTRY_COMPARE(checked.PendingCalculations(), 0);
        // Gives a late status update time to show before checking that the text stayed.
        QTest::qWait(50);
        QCOMPARE(Status(), QStringLiteral("before"));
        checked.Clear();

        List().SetCheckboxes(true);
        checked.AddPathToSelection(fHome->Join("Docs"));
        // Docs holds one.txt and inner/two.txt, and counts itself and inner: 2 files, 2 folders.
        // Adding Photos brings p1 to p3 and one folder: 5 files, 3 folders.
        QTRY_COMPARE(Status(), QStringLiteral("2 file(s) selected, 2 folder(s) selected."));
        checked.AddPathToSelection(fHome->Join("Photos"));
        QTRY_COMPARE(Status(), QStringLiteral("5 file(s) selected, 3 folder(s) selected."));
    }

    void theCheckedReportTellsTheTotalsAndWhetherTheyAreStillBeingCounted()
    {
        kiv::TKivSelectionList& checked = fForm->KivShellLink().SelectionList();
        // "bravo!" is 6 bytes, so b.txt alone totals 6 bytes and 1 file.
        checked.AddPathToSelection(fHome->Join("b.txt"));
        QTRY_COMPARE(checked.PendingCalculations(), 0);
        // The folder's walk waits in a pool of the test's own until the test lets it run.
        const kiv::IWorkerThreadPoolPtr pool =
            kiv::TWorkerPool::CreateInstance(kiv::TWorkerPoolConfig{});
        // Paused, the pool keeps the Photos walk queued, so its count stays pending.
        pool->SetPaused(true);
        checked.SetWorkerPool(pool);
        checked.AddPathToSelection(fHome->Join("Photos"));
        QTRY_COMPARE(checked.PendingCalculations(), 1);
        QCOMPARE(checked.Paths(),
                 (QStringList{fHome->Join("Photos/*"), fHome->Join("b.txt")}));
        const auto expected = [&](std::uint64_t pSize, int pFiles) {
            return fHome->Join("Photos/*") + QStringLiteral("\r\n") + fHome->Join("b.txt") +
                   QStringLiteral("\r\n\r\n\r\n") + kiv::pf::FormatByteSize(pSize) +
                   QStringLiteral("\r\n\r\n") + QString::number(pFiles) +
                   QStringLiteral(" File(s)");
        };
        // With the walk pending the report shows only b.txt's 6 bytes and 1 file, followed by the
        // still-counting line.
        QCOMPARE(TSelectionCommands::CheckedReport(checked.Paths(), 6, 1, true),
                 expected(6, 1) + QStringLiteral("\r\n（集計中）"));
        Commands().Showselected1Click();
        QCOMPARE(LastShown().Title, QStringLiteral("Tovaline 情報"));
        QCOMPARE(LastShown().Text,
                 kiv::pf::NormalizeDialogText(expected(6, 1) + QStringLiteral("\r\n（集計中）")));

        pool->SetPaused(false);
        QTRY_COMPARE(checked.PendingCalculations(), 0);
        Commands().Showselected1Click();
        // Once the walk has run: 6 + 3 + 4 + 5 = 18 bytes in 4 files.
        QCOMPARE(LastShown().Text, kiv::pf::NormalizeDialogText(expected(6 + 3 + 4 + 5, 4)));
        // The test's own pool is disposed, so its worker does not outlive the test.
        pool->Dispose();
    }

    void checkedFoldersAndFilesAreCopiedWhole()
    {
        TestDir target;
        kiv::TKivSelectionList& checked = fForm->KivShellLink().SelectionList();
        checked.AddPathToSelection(fHome->Join("Docs"));
        checked.AddPathToSelection(fHome->Join("a.txt"));

        // A cancelled dialog copies nothing; the title stays for the dialog's next use.
        fDialogs->PushFileAnswer({});
        Commands().CopySelectedClick();
        QCOMPARE(fForm->ShellActions().FolderChooser().Title(),
                 TSelectionCommands::kCopyDestinationTitle);
        QVERIFY(QDir(target.Path()).isEmpty());

        fDialogs->PushFileAnswer({target.Path()});
        Commands().CopySelectedClick();
        QVERIFY(QFile::exists(target.Join("Docs/inner/two.txt")));
        QVERIFY(QFile::exists(target.Join("Docs/one.txt")));
        QVERIFY(QFile::exists(target.Join("a.txt")));
        QVERIFY(!QFile::exists(target.Join("*")));
    }

    void copyingTheSelectionReturnsAtOnceAndTheFilesArrive()
    {
        TestDir target;
        // The first call has nothing selected, so it must show nothing, leaving the scripted
        // answer for the second call.
        Commands().Copyselected1Click(); // nothing selected: no dialog
        QVERIFY(fDialogs->Shown().empty());
        Select({QStringLiteral("a.txt"), QStringLiteral("Photos")});
        fDialogs->PushFileAnswer({target.Path()});
        Commands().Copyselected1Click();
        // The command returns before copying ends, so the files are awaited for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target.Join("Photos/p3.jpg")) &&
                                     QFile::exists(target.Join("a.txt")),
                                 20000);
    }

    void zipNamesFollowTheRule_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("file");
        QTest::newRow("extension replaced") << "backup.2024" << "backup.zip";
        QTest::newRow("extension added") << "photos" << "photos.zip";
        QTest::newRow("preset kept") << "new file.zip" << "new file.zip";
        // Only the last extension is replaced: a.tar.gz gives a.tar.zip.
        QTest::newRow("last dot only") << "a.tar.gz" << "a.tar.zip";
        QTest::newRow("hidden name") << ".notes" << ".notes.zip";
        QTest::newRow("trailing dot") << "draft." << "draft.zip";
        // An empty expected file means ZipFileName gave no name, since value_or turns no value
        // into an empty string.
        QTest::newRow("a folder") << "sub/x" << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("dot dot") << ".." << "";
    }
    // value_or lets rows that expect no name compare against an empty string.
    void zipNamesFollowTheRule()
    {
        QFETCH(QString, answer);
        QFETCH(QString, file);
        QCOMPARE(TSelectionCommands::ZipFileName(answer).value_or(QString()), file);
    }

    void compressingWritesAnArchiveAndAddsToAnExistingOne()
    {
        Select({QStringLiteral("a.txt"), QStringLiteral("Docs")});
        // backup.2024 becomes backup.zip in the home folder.
        fDialogs->PushInputAnswer(QStringLiteral("backup.2024"));
        Commands().Compressselected1Click();
        const TMemoryDialogs::TShown prompt = LastShown();
        QCOMPARE(prompt.Title, TSelectionCommands::kCompressCaption);
        QCOMPARE(prompt.Text, QStringLiteral("Enter name for ZIP file:"));
        // The prompt is preset with new file.zip.
        QCOMPARE(prompt.Value, QStringLiteral("new file.zip"));
        const QString archive = fHome->Join("backup.zip");
        QCOMPARE(ZipEntries(archive), (QStringList{"Docs/", "Docs/inner/", "Docs/inner/two.txt",
                                                   "Docs/one.txt", "a.txt"}));

        Select({QStringLiteral("b.txt")});
        // backup adds .zip and names the same archive. b.txt must be added while the earlier
        // entries remain.
        fDialogs->PushInputAnswer(QStringLiteral("backup"));
        Commands().Compressselected1Click();
        QVERIFY(ZipEntries(archive).contains(QStringLiteral("b.txt")));
        QVERIFY(ZipEntries(archive).contains(QStringLiteral("a.txt")));
        // Two prompts and no message: the second compression showed nothing else.
        QCOMPARE(fDialogs->Shown().size(), std::size_t{2});

        // A cancelled prompt does nothing.
        fDialogs->PushInputAnswer(std::nullopt);
        Commands().Compressselected1Click();
        // A cancel shows only its prompt, bringing the count to 3.
        QCOMPARE(fDialogs->Shown().size(), std::size_t{3});
    }

    void aFailedCompressionShowsOneMessage_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("not an archive") << "broken";
        QTest::newRow("not one name") << "sub/x.zip";
    }
    void aFailedCompressionShowsOneMessage()
    {
        QFETCH(QString, answer);
        // The 18 bytes of this text are not an archive. The size check below shows it was left
        // untouched.
        fHome->CreateFile(QStringLiteral("broken.zip"), "this is no archive");
        QTRY_VERIFY(List().FindRow(QStringLiteral("broken.zip")) >= 0);
        Select({QStringLiteral("a.txt")});
        fDialogs->PushInputAnswer(answer);
        Commands().Compressselected1Click();
        const auto shown = fDialogs->Shown();
        // Shown holds the prompt and then exactly one message.
        QCOMPARE(shown.size(), std::size_t{2});
        QCOMPARE(shown[1].Kind, QStringLiteral("message"));
        QCOMPARE(shown[1].Title, QStringLiteral("Tovaline 情報"));
        QVERIFY(!shown[1].Text.isEmpty());
        QCOMPARE(QFile(fHome->Join("broken.zip")).size(), qint64(18));
        // A name with a folder in it must not create that folder.
        QVERIFY(!QFile::exists(fHome->Join("sub")));
    }

    void compressingNeedsAFolderOfTheFileSystem()
    {
        QMenu* menu = fForm->findChild<QMenu*>(QStringLiteral("FileOperation1"));
        QAction* compress = fForm->findChild<QAction*>(QStringLiteral("Compressselected1"));
        // The menu's aboutToShow runs the enabling code, which is what decides the action's state.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QVERIFY(compress->isEnabled());
        // The drives folder has no file system path, as the empty Path() confirms, so compression
        // is disabled.
        List().SetSpecialFolder(kiv::TKivShellFolder::SF_DRIVES);
        QTRY_VERIFY(List().Path().isEmpty());
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QVERIFY(!compress->isEnabled());
    }

    void newFileTitlesLoseTheirHotKey()
    {
        // Under Japanese the whole (&N) suffix goes. Under English only the & goes, leaving (N).
        QCOMPARE(TSelectionCommands::CaptionWithoutHotKey(TSelectionCommands::kNewFileCaption,
                                                          QLocale(QLocale::Japanese)),
                 QStringLiteral("新規ファイル作成"));
        QCOMPARE(TSelectionCommands::CaptionWithoutHotKey(TSelectionCommands::kNewFileCaption,
                                                          QLocale(QLocale::English)),
                 QStringLiteral("新規ファイル作成(N)"));
    }

    void aNewFileIsMadeAndAnExistingOneIsNeverOverwritten()
    {
        const QLocale before;
        // The Japanese default holds only for this call and is then restored, so later tests keep
        // their locale.
        QLocale::setDefault(QLocale(QLocale::Japanese));
        fDialogs->PushInputAnswer(QStringLiteral("fresh.txt"));
        Commands().Newfile1Click();
        QLocale::setDefault(before);
        QCOMPARE(LastShown().Title, QStringLiteral("新規ファイル作成"));
        QCOMPARE(LastShown().Text, QStringLiteral("Enter name:"));
        // The name prompt is preset with new file.
        QCOMPARE(LastShown().Value, QStringLiteral("new file"));
        QTRY_VERIFY(QFile::exists(fHome->Join("fresh.txt")));

        // The engine tells the error in the window's dialogs; the file keeps its content.
        fDialogs->PushInputAnswer(QStringLiteral("a.txt"));
        Commands().Newfile1Click();
        // An existing name reaches the engine, which reports it through fEngineUi's AskError.
        QTRY_COMPARE(fEngineUi->Errors().size(), 1);
        QFile existing(fHome->Join("a.txt"));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("alpha"));

        // A name with a folder in it is no name: nothing is made anywhere.
        fDialogs->PushInputAnswer(QStringLiteral("Docs/sneaky.txt"));
        Commands().Newfile1Click();
        // A name with a folder in it is rejected with a message before any creation.
        QCOMPARE(LastShown().Kind, QStringLiteral("message"));
        // The 100 ms gives any creation running on the engine's worker time to show.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(fHome->Join("Docs/sneaky.txt")));
        QVERIFY(!QFile::exists(fHome->Join("sneaky.txt")));
    }

    void theClipboardButtonCopiesOnARightPressAndPastesOnALeftOne()
    {
        Select({QStringLiteral("b.txt")});
        // A right press puts the selection on the clipboard as a drop-files block, parsed back
        // here.
        QTest::mousePress(fForm->tbtnClipB(), Qt::RightButton);
        kiv::pf::IDataObjectPtr data;
        QVERIFY(kiv::pf::Succeeded(kiv::pf::Platform().Clipboard().GetDataObject(data)));
        QByteArray block;
        QVERIFY(kiv::pf::Succeeded(data->GetData(kiv::pf::ClipFormat::HDrop, block)));
        QCOMPARE(kiv::TClipboardFiles::ParseDropFiles(block), QStringList{fHome->Join("b.txt")});

        // Into the tree's folder, where the file is already: the engine numbers the copy.
        QCOMPARE(fForm->ShellTree()->SelectedFolder(), fHome->Path());
        QTest::mousePress(fForm->tbtnClipB(), Qt::LeftButton);
        // Pasting into the home folder, where b.txt exists, gives b (2).txt with the same content.
        QTRY_VERIFY(QFile::exists(fHome->Join("b (2).txt")));
        QCOMPARE(fHome->ReadFile(QStringLiteral("b (2).txt")), QByteArray("bravo!"));
        QCOMPARE(fHome->ReadFile(QStringLiteral("b.txt")), QByteArray("bravo!"));
    }

    void theThumbnailUnderTheTreeShowsTheSelectedFile()
    {
        kiv::TKivThumbnailImage* thumbnail = fForm->Thumbnail();
        QCOMPARE(thumbnail->parentWidget()->objectName(), QStringLiteral("ThumbnailSplitter"));
        QCOMPARE(thumbnail->height(), TMainForm::kThumbnailHeight);
        QCOMPARE(thumbnail->toolTip(), QStringLiteral("Thumbnail Preview"));
        // A real 64×48 PNG is written, so the thumbnail has an image to decode.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(fHome->Join("picture.png")));
        QTRY_VERIFY(List().FindRow(QStringLiteral("picture.png")) >= 0);
        Select({QStringLiteral("picture.png")});
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnail->IsEmpty(), 10000);
        List().SelectionModel().clearSelection();
        // Clearing the selection must empty the thumbnail again.
        QTRY_VERIFY(thumbnail->IsEmpty());
    }

    void aNewFolderIsMadeAndOpenedForRenaming()
    {
        fForm->NewFolderButton()->click();
        QTRY_VERIFY(List().IsEditing());
        // Docs, Photos and the new folder make 3.
        QCOMPARE(QDir(fHome->Path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test. The moc include is
// needed because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(MainFormSelectionTest)
#include "MainFormSelectionTest.moc"
