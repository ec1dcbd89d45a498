/*
 * Drives a shell list's and a shell tree's drag and drop through TKivViewDragDrop's drop-target
 * calls, with screen points, over the Linux platform, and checks what lands in real temporary
 * folders. Each test gets fresh folders, environment and platform from init, and cleanup waits for
 * the worker pools before tearing them down, since transfers finish after Drop returns. The
 * helpers build a file-drop data object, open a list on a folder, find a row's screen point, and
 * run the enter, over and drop sequence. The drag-source test swaps in an in-memory drag service
 * scripted to release over a folder row.
 */
#include "ui/views/KivShellList.h"
#include "ui/views/KivShellTree.h"

#include "PoolsIdle.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/DataObject.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxFolderDropTarget.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryDialogs.h"
#include "platform/memory/MemoryDragDrop.h"
#include "ui/controls/KivDragFiles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

namespace kiv {

// The views' own drag and drop over the Linux platform: drops go through the folders' drop
// targets into real temporary folders.
class KivViewDragDropTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDir> fDir;
    // Holds HOME and the XDG folders pointed into the temporary folder until reset.
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    // The Linux platform, installed for the test's span and removed on reset.
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    // The folder the lists show; it starts with the folder inner and the file b.txt.
    QString fWork;
    QString fOutside;

    static bool PoolIdle() { return kiv::test::PoolsIdle(); }

    // A data object carrying only the HDrop format, built from pPaths.
    static pf::IDataObjectPtr Files(const QStringList& pPaths)
    {
        auto data = std::make_shared<pf::TDataObject>();
        data->SetData(pf::ClipFormat::HDrop, TClipboardFiles::BuildDropFiles(pPaths));
        return data;
    }

    // The list must be shown and sized: the helpers take points from visualRect and mapToGlobal.
    // Null when the window is never exposed, so the caller's QVERIFY fails instead of using it.
    std::unique_ptr<TKivShellList> ListAt(const QString& pPath)
    {
        auto list = std::make_unique<TKivShellList>();
        list->Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
        list->resize(500, 300);
        list->SetPath(pPath);
        list->show();
        if (!QTest::qWaitForWindowExposed(list.get()))
            return nullptr;
        return list;
    }

    // The screen point of the middle of pName's row, or of empty space below the rows.
    static QPoint PointOf(TKivShellList& pList, const QString& pName)
    {
        QAbstractItemView& view = pList.ActiveView();
        // Thirty pixels up from the bottom of the viewport, which with only a few rows is below
        // them all.
        if (pName.isEmpty())
            return view.viewport()->mapToGlobal(QPoint(view.viewport()->width() / 2,
                                                       view.viewport()->height() - 30));
        // The row must already be in the model; FindRow gives a negative row for a missing name
        // and so no valid index.
        const int row = pList.FindRow(pName);
        const QRect rect = view.visualRect(pList.Model().index(row, 0));
        return view.viewport()->mapToGlobal(rect.center());
    }

    // Drags pPaths over pPoint of pTarget's drop side and drops them there: the effect done.
    template <typename TView>
    static std::uint32_t DragAndDrop(TView& pView, const QStringList& pPaths, QPoint pPoint,
                                     std::uint32_t pKeys, std::uint32_t pAllowed = pf::DROPEFFECT_ALL)
    {
        // One data object serves the whole sequence, as the platform hands the same one to enter
        // and drop.
        const pf::IDataObjectPtr data = Files(pPaths);
        TKivViewDragDrop& dnd = pView.DragDrop();
        // pEffect is in and out: each call overwrites it with the effect chosen, so it is set back
        // to pAllowed before every call.
        std::uint32_t effect = pAllowed;
        if (pf::Failed(dnd.DragEnter(data, pKeys, pPoint, effect)))
            return pf::DROPEFFECT_NONE;
        effect = pAllowed;
        dnd.DragOver(pKeys, pPoint, effect);
        // A refused spot ends the drag with DragLeave, as the platform would, so the view clears
        // its drag state; the drop is then never tried.
        if (effect == pf::DROPEFFECT_NONE) {
            dnd.DragLeave();
            return effect;
        }
        // The drop passes the keys with no button bits, so Ctrl or Shift still count but the
        // button does not.
        effect = pAllowed;
        // The released button is no longer held at the drop.
        dnd.Drop(data, pKeys & ~pf::mk::BUTTONS, pPoint, effect);
        return effect;
    }

private slots:
    // The environment is set before the platform is made, so the platform reads its settings from
    // the temporary folder; dialogs are kept in memory and folder drop targets come from
    // TLinuxFolderDropTarget::Create.
    void init()
    {
        fDir = std::make_unique<test::TestDir>();
        fEnv = std::make_unique<test::TScopedEnvironment>();
        fDir->CreateFolder(QStringLiteral("home"));
        fEnv->Set("HOME", fDir->Join(QStringLiteral("home")).toUtf8());
        fEnv->Set("XDG_CONFIG_HOME", fDir->Join(QStringLiteral("config")).toUtf8());
        fEnv->Set("XDG_DATA_HOME", fDir->Join(QStringLiteral("data")).toUtf8());
        fWork = fDir->CreateFolder(QStringLiteral("work"));
        fDir->CreateFolder(QStringLiteral("work/inner"));
        fDir->CreateFile(QStringLiteral("work/b.txt"), "b");
        fOutside = fDir->CreateFolder(QStringLiteral("outside"));
        fDir->CreateFile(QStringLiteral("outside/a.txt"), "a");
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        pf::Platform().SetDialogs(std::make_shared<pf::mem::TMemoryDialogs>());
        pf::lnx::SetFolderDropTargets(pf::Platform(), &pf::lnx::TLinuxFolderDropTarget::Create);
    }
    // Waits up to 20 seconds for the pools to go idle and flushes posted events, so queued
    // transfer results arrive before the platform, environment and folders go, in the reverse
    // order of their creation.
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(PoolIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        fPlatform.reset();
        fEnv.reset();
        fDir.reset();
    }

    // Keys are stored as uint for the QTest column. work and outside share the temporary folder's
    // disk, so a plain left-button drag defaults to a move there.
    void ADropGoesIntoTheFolderUnderThePointer_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<uint>("keys");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("moved");
        const uint ctrl = pf::mk::LBUTTON | pf::mk::CONTROL;
        QTest::addRow("a folder row, Ctrl: a copy") << "inner" << ctrl << "work/inner" << false;
        QTest::addRow("a folder row, same disk: a move")
            << "inner" << uint(pf::mk::LBUTTON) << "work/inner" << true;
        QTest::addRow("a file row: the folder shown") << "b.txt" << ctrl << "work" << false;
        QTest::addRow("empty space: the folder shown") << "" << ctrl << "work" << false;
    }
    // Checks the effect, that the file arrived, that the source stayed or went, and what
    // OnOperation reported.
    void ADropGoesIntoTheFolderUnderThePointer()
    {
        QFETCH(QString, row);
        QFETCH(uint, keys);
        QFETCH(QString, destination);
        QFETCH(bool, moved);
        auto list = ListAt(fWork);
        QVERIFY(list);
        QStringList reported;
        TKivShellOperations operations = 0;
        // The files come first and the destination is appended, so the expected list is the source
        // and then the destination folder.
        list->OnOperation = [&](TKivBaseShellListView&, TKivShellOperations pOperations,
                                const QStringList& pFiles, const QString& pDestination) {
            operations = pOperations;
            reported = pFiles;
            reported << pDestination;
        };
        const QString source = fDir->Join(QStringLiteral("outside/a.txt"));
        const std::uint32_t done = DragAndDrop(*list, {source}, PointOf(*list, row), keys);
        QCOMPARE(done, moved ? pf::DROPEFFECT_MOVE : pf::DROPEFFECT_COPY);
        const QString arrived = fDir->Join(destination + QStringLiteral("/a.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(arrived), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(QFile::exists(source), !moved, 10000);
        QCOMPARE(reported, QStringList({source, fDir->Join(destination)}));
        QVERIFY(operations & sop::Drop);
        // Only a drop into the folder shown adds a row to this list, so the selection is checked
        // only then.
        if (destination == QLatin1String("work")) {
            // What arrived in the folder shown is selected once its row comes.
            QTRY_VERIFY_WITH_TIMEOUT(list->FindRow(QStringLiteral("a.txt")) >= 0, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(list->SelectedFiles(), QStringList{QStringLiteral("a.txt")},
                                      10000);
        }
    }

    // One list runs several cases in turn; each case restores the setting it changed so the next
    // starts from defaults.
    void TheHooksAndEffectsDecide()
    {
        auto list = ListAt(fWork);
        QVERIFY(list);
        const QString source = fDir->Join(QStringLiteral("outside/a.txt"));
        const QPoint onInner = PointOf(*list, QStringLiteral("inner"));
        const std::uint32_t ctrl = pf::mk::LBUTTON | pf::mk::CONTROL;

        // The handler refuses the drop: nothing moves.
        QString seenDestination;
        // The handler still sees the destination it refuses, here the folder row's path.
        list->DragDrop().OnBeforeShellDrop = [&](QWidget&, const QStringList&,
                                                 const QString& pDestination, bool& pAllow) {
            seenDestination = pDestination;
            pAllow = false;
        };
        QCOMPARE(DragAndDrop(*list, {source}, onInner, ctrl), pf::DROPEFFECT_NONE);
        QCOMPARE(seenDestination, fDir->Join(QStringLiteral("work/inner")));
        list->DragDrop().OnBeforeShellDrop = nullptr;

        // A list that takes no drops shows none.
        list->DragDrop().SetAllowedDropEffects({TKivDropEffect::deNone});
        QCOMPARE(DragAndDrop(*list, {source}, onInner, ctrl), pf::DROPEFFECT_NONE);
        list->DragDrop().SetAllowedDropEffects({TKivDropEffect::deDefault});

        // The copy mode wins over the keys.
        list->DragDrop().SetCopyMode(TKivDropEffect::deCopy);
        // Shift alone would ask for a move; the copy mode forces a copy, so the source stays.
        QCOMPARE(DragAndDrop(*list, {source}, onInner, pf::mk::LBUTTON | pf::mk::SHIFT),
                 pf::DROPEFFECT_COPY);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fDir->Join(QStringLiteral("work/inner/a.txt"))),
                                 10000);
        QVERIFY(QFile::exists(source));
        list->DragDrop().SetCopyMode(TKivDropEffect::deDefault);

        // The drag-over handler's choice is the drop's.
        list->DragDrop().OnShellDragOver = [](QWidget&, std::uint32_t, QPoint,
                                              TKivDropEffect& pEffect) {
            pEffect = TKivDropEffect::deLink;
        };
        // Empty space sends the link into work itself; the earlier copy went into inner, so the
        // names do not meet.
        QCOMPARE(DragAndDrop(*list, {source}, PointOf(*list, QString()), pf::mk::LBUTTON),
                 pf::DROPEFFECT_LINK);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(fDir->Join(QStringLiteral("work/a.txt"))).isSymLink(),
                                 10000);

        // A folder dropped on itself goes nowhere.
        list->DragDrop().OnShellDragOver = nullptr;
        // Dropping inner on its own row is refused by the folder's drop target.
        QCOMPARE(DragAndDrop(*list, {fDir->Join(QStringLiteral("work/inner"))}, onInner, ctrl),
                 pf::DROPEFFECT_NONE);
    }

    // The choice is matched against the menu's text, accelerator ampersand included.
    void ARightButtonDropAsks_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("copied");
        QTest::addRow("copy here") << "&Copy here" << true;
        QTest::addRow("cancel") << "Cancel" << false;
    }
    void ARightButtonDropAsks()
    {
        QFETCH(QString, choice);
        QFETCH(bool, copied);
        auto list = ListAt(fWork);
        QVERIFY(list);
        QStringList offered;
        // The zero timer fires once Drop has opened the menu and runs its nested event loop;
        // QTRY_VERIFY waits for the popup, then Return triggers the action made active.
        QTimer::singleShot(0, [&] {
            // The menu is up by now or shortly.
            QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator())
                    offered << action->text();
                if (action->text() == choice)
                    menu->setActiveAction(action);
            }
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &enter);
        });
        const QString source = fDir->Join(QStringLiteral("outside/a.txt"));
        const std::uint32_t done = DragAndDrop(*list, {source}, PointOf(*list, QStringLiteral("inner")),
                                               pf::mk::RBUTTON);
        // Separators are skipped, so exactly four entries are expected in this order.
        QCOMPARE(offered, QStringList({QStringLiteral("&Copy here"), QStringLiteral("&Move here"),
                                       QStringLiteral("&Link here"), QStringLiteral("Cancel")}));
        QCOMPARE(done, copied ? pf::DROPEFFECT_COPY : pf::DROPEFFECT_NONE);
        const QString arrived = fDir->Join(QStringLiteral("work/inner/a.txt"));
        if (copied)
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(arrived), 10000);
        // The short wait lets a cancelled drop show itself before checking that no file appeared.
        QTest::qWait(50);
        QCOMPARE(QFile::exists(arrived), copied);
        QVERIFY(QFile::exists(source));
    }

    // DragEnter alone starts the edge timer: no DragOver is sent, yet each kAutoScrollMs tick near
    // the edge scrolls.
    void ADragRestingNearTheEdgeScrolls()
    {
        // Zero-padded names f000 to f199; with inner and b.txt the list holds 202 rows.
        for (int i = 0; i < 200; ++i)
            fDir->CreateFile(QStringLiteral("work/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "f");
        auto list = ListAt(fWork);
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->Model().Count(), 202, 10000);
        QAbstractItemView& view = list->ActiveView();
        QScrollBar* bar = view.verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        const QPoint nearBottom =
            view.viewport()->mapToGlobal(QPoint(40, view.viewport()->height() - 4));
        std::uint32_t effect = pf::DROPEFFECT_ALL;
        QVERIFY(pf::Succeeded(list->DragDrop().DragEnter(
            Files({fDir->Join(QStringLiteral("outside/a.txt"))}), pf::mk::LBUTTON, nearBottom,
            effect)));
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= 3, 5000);
        list->DragDrop().DragLeave();
        // Away from the edge it stays.
        const int stopped = bar->value();
        QTest::qWait(3 * TKivViewDragDrop::kAutoScrollMs);
        QCOMPARE(bar->value(), stopped);
    }

    // Replaces the platform's drag service with an in-memory one, so a drag from the view runs
    // without a real pointer.
    void ARowDraggedOntoAFolderRowOfTheSameListMovesThere()
    {
        auto owned = std::make_unique<pf::mem::TMemoryDragDrop>();
        pf::mem::TMemoryDragDrop& service = *owned;
        pf::lnx::SetDragDrop(pf::Platform(), std::move(owned));
        auto list = ListAt(fWork);
        QVERIFY(list);
        TKivShellOperations dragged = 0;
        QStringList files;
        list->OnOperation = [&](TKivBaseShellListView&, TKivShellOperations pOperations,
                                const QStringList& pFiles, const QString&) {
            if (pOperations & sop::Drag) {
                dragged = pOperations;
                files = pFiles;
            }
        };
        QWidget* viewport = list->ActiveView().viewport();
        // Held over the folder row, then released there.
        service.ScriptDrag({{pf::mk::LBUTTON}, {0}}, static_cast<const QWidget*>(viewport),
                           PointOf(*list, QStringLiteral("inner")));
        const QPoint press =
            viewport->mapFromGlobal(PointOf(*list, QStringLiteral("b.txt")));
        // Pressing on b.txt, waiting past kDragDelayMs and moving 40 pixels starts one drag from
        // the view.
        QTest::mousePress(viewport, Qt::LeftButton, {}, press);
        QTest::qWait(TKivDragFiles::kDragDelayMs + 50);
        QTest::mouseMove(viewport, press + QPoint(40, 0));
        QCOMPARE(service.Drags(), 1);
        const QString source = fDir->Join(QStringLiteral("work/b.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fDir->Join(QStringLiteral("work/inner/b.txt"))),
                                 10000);
        QVERIFY(!QFile::exists(source));
        // Same disk and no keys: the drag reports a move of b.txt, and it leaves work.
        QCOMPARE(dragged, sop::Drag | sop::Move);
        QCOMPARE(files, QStringList{source});
        // The list is destroyed before the drag service is removed from the platform.
        list.reset();
        pf::lnx::SetDragDrop(pf::Platform(), nullptr);
    }

    // The tree shows folders only: the root expands to the one child inner, and deeper gives inner
    // a child to expand.
    void ATreeTakesDropsOnFoldersAndOpensOneThePointerRestsOn()
    {
        fDir->CreateFolder(QStringLiteral("work/inner/deeper"));
        auto tree = std::make_unique<TKivShellTree>();
        tree->SetListingBudget(TWayfold::kNoListingBudget);
        tree->SetRootedAtFileSystemFolder(fWork);
        tree->resize(300, 300);
        tree->show();
        QVERIFY(QTest::qWaitForWindowExposed(tree.get()));
        const QModelIndex root = tree->model()->index(0, 0);
        tree->expand(root);
        QTRY_VERIFY_WITH_TIMEOUT(tree->model()->rowCount(root) == 1, 10000);
        const QModelIndex inner = tree->model()->index(0, 0, root);
        QVERIFY(!tree->isExpanded(inner));
        const QPoint onInner = tree->viewport()->mapToGlobal(tree->visualRect(inner).center());

        const pf::IDataObjectPtr data = Files({fDir->Join(QStringLiteral("outside/a.txt"))});
        std::uint32_t effect = pf::DROPEFFECT_ALL;
        const std::uint32_t ctrl = pf::mk::LBUTTON | pf::mk::CONTROL;
        // Ctrl gives a copy already at DragEnter; no DragOver follows, so the hover timer must run
        // by itself.
        QVERIFY(pf::Succeeded(tree->DragDrop().DragEnter(data, ctrl, onInner, effect)));
        QCOMPARE(effect, pf::DROPEFFECT_COPY);
        // The tree expands inner after kHoverMs of rest; the timeout allows twice that plus a
        // second.
        QTRY_VERIFY_WITH_TIMEOUT(tree->isExpanded(inner), 2 * TKivViewDragDrop::kHoverMs + 1000);
        effect = pf::DROPEFFECT_ALL;
        // The drop comes straight after entering, with no DragOver, and still copies into inner.
        QVERIFY(pf::Succeeded(tree->DragDrop().Drop(data, pf::mk::CONTROL, onInner, effect)));
        QCOMPARE(effect, pf::DROPEFFECT_COPY);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fDir->Join(QStringLiteral("work/inner/a.txt"))),
                                 10000);
    }
};

} // namespace kiv

// QTEST_MAIN makes a QApplication, which the widgets need.
QTEST_MAIN(kiv::KivViewDragDropTest)
#include "KivViewDragDropTest.moc"
