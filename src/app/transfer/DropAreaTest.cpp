// The drop area over the Linux platform and real temporary folders, offscreen: what it takes,
// the menu between the two flashes of the dialog, the texts of a step, the standard modes.
#include "app/transfer/DropArea.h"

#include "PoolsIdle.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "app/transfer/sinkou2.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/DataObject.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryDialogs.h"
#include "platform/memory/MemoryDragDrop.h"
#include "ui/controls/KivDropFiles.h"
#include "ui/views/KivShellTree.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>

namespace pf = kiv::pf;

// Each test gets a fresh temporary folder and environment, a Linux platform with in-memory dialogs
// and drag-and-drop, and a window holding a panel, a tree rooted at "root" and the drop area. init
// builds these and cleanup tears them down in reverse order.
class DropAreaTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kiv::test::TestDir> fDir;
    std::unique_ptr<kiv::test::TScopedEnvironment> fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::shared_ptr<pf::mem::TMemoryDialogs> fDialogs;
    std::unique_ptr<QWidget> fWindow;
    QLabel* fPanel = nullptr;
    kiv::TKivShellTree* fTree = nullptr;
    std::unique_ptr<TDropArea> fArea;

    // The effect a drag of pPaths over the drop area gets.
    std::uint32_t EnterEffect(const QStringList& pPaths)
    {
        // The drag carries the paths as an HDrop list, built the way the clipboard builds one.
        auto data = std::make_shared<pf::TDataObject>();
        data->SetData(pf::ClipFormat::HDrop, kiv::TClipboardFiles::BuildDropFiles(pPaths));
        // Offering every effect lets the area's choice show: the area narrows effect to what it
        // takes.
        std::uint32_t effect = pf::DROPEFFECT_ALL;
        fArea->KivDropFiles1().DragEnter(data, pf::mk::LBUTTON, QPoint(), effect);
        // Leaving right after entering keeps one probe from affecting the next drag or drop.
        fArea->KivDropFiles1().DragLeave();
        return effect;
    }

    // Counts the times the progress dialog shows.
    class TShowCounter : public QObject
    {
    public:
        int Shows = 0;
        // Run as the dialog shows.
        std::function<void()> OnShow;

    protected:
        // Installed on the application, this filter sees the Show of every object, but counts only
        // the one named "TDlgSinkou".
        bool eventFilter(QObject* pWatched, QEvent* pEvent) override
        {
            if (pEvent->type() == QEvent::Show &&
                pWatched->objectName() == QLatin1String("TDlgSinkou")) {
                ++Shows;
                if (OnShow)
                    OnShow();
            }
            // Returning false lets every event go on unchanged.
            return false;
        }
    };

private slots:
    void init()
    {
        fDir = std::make_unique<kiv::test::TestDir>();
        fEnv = std::make_unique<kiv::test::TScopedEnvironment>();
        // HOME and the XDG folders point into the temporary folder, so settings and data written
        // during a test stay out of the user's own.
        fEnv->Set("HOME", fDir->CreateFolder(QStringLiteral("home")).toUtf8());
        fEnv->Set("XDG_CONFIG_HOME", fDir->Join(QStringLiteral("config")).toUtf8());
        fEnv->Set("XDG_DATA_HOME", fDir->Join(QStringLiteral("data")).toUtf8());
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        fDialogs = std::make_shared<pf::mem::TMemoryDialogs>();
        pf::Platform().SetDialogs(fDialogs);
        // In-memory drag-and-drop lets the offscreen run work without a desktop session.
        pf::lnx::SetDragDrop(pf::Platform(), std::make_unique<pf::mem::TMemoryDragDrop>());
        fDir->CreateFolder(QStringLiteral("root"));
        fDir->CreateFile(QStringLiteral("src/a.txt"), "a");
        fDir->CreateFile(QStringLiteral("src/b.txt"), "b");
        fWindow = std::make_unique<QWidget>();
        fPanel = new QLabel(fWindow.get());
        fTree = new kiv::TKivShellTree(fWindow.get());
        // With no listing budget, the tree lists the folder in full.
        fTree->SetListingBudget(kiv::TWayfold::kNoListingBudget);
        fTree->SetRootedAtFileSystemFolder(fDir->Join(QStringLiteral("root")));
        fTree->SetSelectedFolder(fDir->Join(QStringLiteral("root")));
        fArea = std::make_unique<TDropArea>(*fPanel, *fTree, *fWindow);
        fWindow->show();
        // The tree settles its folder later, from the event loop. QTRY waits until the destination
        // root reads as the "root" folder before any test runs.
        QTRY_COMPARE(fArea->DestinationRoot(), fDir->Join(QStringLiteral("root")));
    }
    void cleanup()
    {
        // The area goes first because the panel, the tree and the window must outlive it.
        fArea.reset();
        fWindow.reset();
        // Work still queued on the thread pools may touch the platform or the folders, so it is
        // waited for, up to 20 seconds, before those go.
        QTRY_VERIFY_WITH_TIMEOUT(kiv::test::PoolsIdle(), 20000);
        fDialogs.reset();
        fPlatform.reset();
        fEnv.reset();
        fDir.reset();
    }

    void TheMenuHasTheModesInOrder()
    {
        QStringList names;
        for (const QAction* action : fArea->pmenuCopy().actions())
            names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        // Separators read as "-", so the expected list also checks the two groups and the cancel
        // item at the end.
        QCOMPARE(names, QStringList({"pmCopyNew", "pmCopyUwa", "pmMoveNew", "pmMoveUwa", "-",
                                     "pmWinCopy", "pmWinMove", "-", "pmCancel"}));
        QCOMPARE(fArea->pmenuCopy().actions().first()->text(), QStringLiteral("コピー new (&C)"));
    }

    void DropsAreTakenOnlyIntoAFolderWithAPath()
    {
        const QStringList files{fDir->Join(QStringLiteral("src/a.txt"))};
        // A plain left-button drag into a folder with a path gets the copy effect.
        QCOMPARE(EnterEffect(files), pf::DROPEFFECT_COPY);
        // This PC has no path: the files would go to the system's root.
        fTree->SetRootedAt(kiv::TKivShellFolder::SF_DRIVES);
        fTree->SetSpecialFolder(kiv::TKivShellFolder::SF_DRIVES);
        // The root becoming empty shows that the tree's change was taken up.
        QTRY_VERIFY(fArea->DestinationRoot().isEmpty());
        QCOMPARE(EnterEffect(files), pf::DROPEFFECT_NONE);
    }

    void ADismissedMenuTransfersNothingAfterTwoFlashes()
    {
        TShowCounter counter;
        qApp->installEventFilter(&counter);
        bool menuShown = false;
        // Closes the menu once it is up, as a click beside it would.
        QTimer closer;
        // The timer polls every 10 ms and closes the menu only once it is visible, so ticks before
        // the menu opens do nothing.
        closer.callOnTimeout([&] {
            if (!fArea->pmenuCopy().isVisible())
                return;
            menuShown = true;
            fArea->pmenuCopy().close();
        });
        closer.start(10);
        // The drop returns at once; the menu and the dialog come later from the event loop, so the
        // checks below wait for them.
        fArea->KivDropFiles1Drop();
        QTRY_VERIFY(menuShown);
        // The dialog is expected to show twice even though the menu was dismissed.
        QTRY_COMPARE(counter.Shows, 2);
        qApp->removeEventFilter(&counter);
        QCOMPARE(fArea->Mode(), TTransferMode::None);
        QVERIFY(!fArea->Busy());
        // An empty root proves that nothing was copied.
        QVERIFY(QDir(fDir->Join(QStringLiteral("root"))).isEmpty());
    }

    void AStepReadsAsTheDialogShowsIt()
    {
        // US English makes the size's thousands separator a comma; the default locale is restored
        // at the end.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        TTransferStep step;
        step.Remaining = 1;
        step.Size = 1234;
        QCOMPARE(TransferStepText(step),
                 QStringLiteral("コピー/移動処理　　あと残り=1　　元Size=1,234Byte"));
        // An unknown size of -1 is shown as it stands, with no grouping.
        step.Size = -1;
        QCOMPARE(TransferStepText(step),
                 QStringLiteral("コピー/移動処理　　あと残り=1　　元Size=-1Byte"));
        QLocale::setDefault(QLocale::system());
    }

    void AnOwnModeRunsWithTheDialogAndRefusesASecondDrop()
    {
        const QString a = fDir->Join(QStringLiteral("src/a.txt"));
        // The second drop comes while the dialog shows: a small transfer may be over by the
        // time Transfer returns, and the dialog closed with it.
        TShowCounter counter;
        // This stays empty unless the dialog shows, so the comparison below also proves that a
        // drop was tried during the show.
        std::optional<std::uint32_t> secondDrop;
        counter.OnShow = [&] { secondDrop = EnterEffect({a}); };
        qApp->installEventFilter(&counter);
        // A file and a folder are dropped; the folder's contents land under root/src, as the last
        // checks show.
        fArea->Transfer(TTransferMode::CopyNew, {a, fDir->Join(QStringLiteral("src"))});
        qApp->removeEventFilter(&counter);
        // By the time Transfer returns, the dialog has shown exactly once.
        QCOMPARE(counter.Shows, 1);
        QCOMPARE(secondDrop, std::optional<std::uint32_t>(pf::DROPEFFECT_NONE));
        // Busy may still be true after Transfer returns, so this waits up to 10 seconds for the
        // transfer to end.
        QTRY_VERIFY_WITH_TIMEOUT(!fArea->Busy(), 10000);
        // The dialog closes with the end of the transfer.
        QTRY_VERIFY(!sinkou2::Dialog());
        QVERIFY(QFile::exists(fDir->Join(QStringLiteral("root/a.txt"))));
        QVERIFY(QFile::exists(fDir->Join(QStringLiteral("root/src/b.txt"))));
        // No platform dialog was raised: the own modes asked the user nothing.
        QVERIFY(fDialogs->Shown().empty());
    }

    void TheStandardModesHandTheWholeSetToTheEngine_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addRow("copy") << false;
        QTest::addRow("move") << true;
    }
    void TheStandardModesHandTheWholeSetToTheEngine()
    {
        QFETCH(bool, move);
        const QStringList files{fDir->Join(QStringLiteral("src/a.txt")),
                                fDir->Join(QStringLiteral("src/b.txt"))};
        // The menu is bypassed here, and the checks come right after the call returns, with no
        // wait.
        fArea->copimuv(move, files);
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")}) {
            QVERIFY(QFile::exists(fDir->Join(QStringLiteral("root/") + name)));
            // The source remains only after a copy; a move removes it.
            QCOMPARE(QFile::exists(fDir->Join(QStringLiteral("src/") + name)), !move);
        }
    }
};

QTEST_MAIN(DropAreaTest)
#include "DropAreaTest.moc"
