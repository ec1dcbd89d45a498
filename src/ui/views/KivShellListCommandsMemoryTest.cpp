/*
 * Tests the shell list's keys and command paths against an in-memory platform that records every
 * menu verb it runs. init installs a fresh TMemoryPlatform through TScopedPlatform and builds
 * /docs/w holding a.txt, b.txt and the folder sub. cleanup waits for the worker pool to drain and
 * flushes posted events before the platform is dropped. Each test opens the list with Open,
 * selects rows with Select and sends keys to the active view. It then checks the recorded menu
 * calls, the files on the platform clipboard, the cut role of rows and the list's path.
 */
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "core/threading/ThreadPool.h"
#include "core/views/KivShellListModel.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/views/KivShellList.h"

#include <QClipboard>
#include <QtTest>

namespace kiv {

// The list's keys over the in-memory platform, whose menus record every verb they run: each
// chord runs its command on the selection or the folder, or nothing.
class KivShellListCommandsMemoryTest : public QObject
{
    Q_OBJECT

    pf::mem::TMemoryPlatform* fMemory = nullptr;
    // Owns the platform that fMemory points to; resetting it ends the platform and leaves fMemory
    // dangling until the next init.
    std::unique_ptr<pf::TScopedPlatform> fPlatform;

    // cleanup waits on this so background listing work ends before the platform is destroyed.
    static bool PoolIdle() { return TWorkerThreadPool::Instance()->WorkItemsCount() == 0; }

    static void Select(TKivShellList& pList, const QString& pName)
    {
        pList.SelectionModel().clearSelection();
        // ".." maps to row 0, where Open shows the parent folder's row.
        pList.SelectRow(pName == QLatin1String("..") ? 0 : pList.FindRow(pName));
    }

    // Reads the cut role of the named row's first column.
    static bool CutShown(TKivShellList& pList, const QString& pName)
    {
        return pList.Model()
            .index(pList.FindRow(pName), 0)
            .data(TKivShellListModel::CutRole)
            .toBool();
    }

    // Gives an empty list when there is no data object or no drop-files data in it, so a clipboard
    // holding only text reads as empty.
    QStringList ClipboardFiles() const
    {
        pf::IDataObjectPtr data;
        QByteArray bytes;
        if (pf::Failed(fMemory->Clipboard().GetDataObject(data)) || !data ||
            pf::Failed(data->GetData(pf::ClipFormat::HDrop, bytes)))
            return {};
        return TClipboardFiles::ParseDropFiles(bytes);
    }

    // /docs/w with two files and a folder, listed with the parent folder's row.
    void Open(TKivShellList& pList)
    {
        pList.SetShowParentFolder(true);
        // With no listing budget SetPath lists the whole folder before returning, so the count of
        // 4 (".." plus a.txt, b.txt, sub) holds right away.
        pList.Wayfold().SetListingBudget(TWayfold::kNoListingBudget);
        pList.SetPath(QStringLiteral("/docs/w"));
        QCOMPARE(pList.Model().Count(), 4);
        QVERIFY(pList.IsParentFolderRow(0));
    }

private slots:
    void init()
    {
        // The raw pointer goes to TScopedPlatform, which owns it; fMemory is kept only for
        // inspecting calls and the clipboard.
        fMemory = new pf::mem::TMemoryPlatform();
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        // Special folders are reset on both sides of a test, so nothing cached from an earlier
        // platform carries over.
        TSpecialFolders::Reset();
        pf::mem::TMemoryNode& work = fMemory->Root().AddFolder(QStringLiteral("docs")).AddFolder(
            QStringLiteral("w"));
        work.AddFile(QStringLiteral("a.txt"), 1);
        work.AddFile(QStringLiteral("b.txt"), 2);
        work.AddFolder(QStringLiteral("sub"));
    }
    void cleanup()
    {
        // Up to 20 seconds for the worker pool to finish before the platform goes.
        QTRY_VERIFY_WITH_TIMEOUT(PoolIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        fPlatform.reset();
        TSpecialFolders::Reset();
    }

    void KeysRunTheirCommands_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("selected");
        // The verb the platform ran ("" none) and whether it was told Shift was down.
        QTest::addColumn<QString>("verb");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("pathAfter");

        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const int ctrl = Qt::ControlModifier;
        const int alt = Qt::AltModifier;
        const QString here = QStringLiteral("/docs/w");
        const QString up = QStringLiteral("/docs");
        QTest::newRow("Enter opens a file") << int(Qt::Key_Return) << none << false << "a.txt"
                                            << "open" << false << here;
        // A folder is browsed in the list, so no verb reaches the platform and only the path
        // changes.
        QTest::newRow("Enter opens a folder in the list")
            << int(Qt::Key_Return) << none << false << "sub" << "" << false << here + "/sub";
        QTest::newRow("Enter on the parent's row goes up")
            << int(Qt::Key_Return) << none << false << ".." << "" << false << up;
        QTest::newRow("Alt+Enter shows properties")
            << int(Qt::Key_Return) << alt << false << "a.txt" << "properties" << false << here;
        QTest::newRow("Del deletes to the trash")
            << int(Qt::Key_Delete) << none << false << "a.txt" << "delete" << false << here;
        QTest::newRow("Shift+Del deletes for good")
            << int(Qt::Key_Delete) << shift << false << "a.txt" << "delete" << true << here;
        QTest::newRow("Del on the parent's row does nothing")
            << int(Qt::Key_Delete) << none << false << ".." << "" << false << here;
        QTest::newRow("Del in a read-only list does nothing")
            << int(Qt::Key_Delete) << none << true << "a.txt" << "" << false << here;
        QTest::newRow("Ctrl+V pastes into the folder")
            << int(Qt::Key_V) << ctrl << false << "a.txt" << "paste" << false << here;
        QTest::newRow("Ctrl+V in a read-only list does nothing")
            << int(Qt::Key_V) << ctrl << true << "a.txt" << "" << false << here;
        QTest::newRow("Backspace goes up") << int(Qt::Key_Backspace) << none << false << "a.txt"
                                           << "" << false << up;
        QTest::newRow("Alt+Up goes up")
            << int(Qt::Key_Up) << alt << false << "a.txt" << "" << false << up;
        // Alt+Ctrl+Up maps to no chord: no verb, no navigation.
        QTest::newRow("Alt+Ctrl+Up is no chord")
            << int(Qt::Key_Up) << (alt | ctrl) << false << "a.txt" << "" << false << here;
    }
    void KeysRunTheirCommands()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, readOnly);
        QFETCH(QString, selected);
        QFETCH(QString, verb);
        QFETCH(bool, shift);
        QFETCH(QString, pathAfter);

        TKivShellList list;
        Open(list);
        list.SetReadOnly(readOnly);
        Select(list, selected);
        QTest::keyClick(&list.ActiveView(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        const auto calls = fMemory->MenuCalls();
        if (verb.isEmpty()) {
            // On failure the message shows the first verb that ran unexpectedly.
            QVERIFY2(calls.empty(), qPrintable(calls.empty() ? QString() : calls.front().Verb));
        } else {
            QCOMPARE(calls.size(), std::size_t{1});
            QCOMPARE(calls.front().Verb.toLower(), verb);
            // The Shift flag in the call's mask is what separates deleting for good from deleting
            // to the trash.
            QCOMPARE((calls.front().Mask & pf::cmic::SHIFT_DOWN) != 0, shift);
            // Paste runs on the folder, so its call carries the folder's path; the other verbs
            // carry the selected file's path.
            const QString expected = verb == QLatin1String("paste")
                                         ? QStringLiteral("/docs/w")
                                         : QStringLiteral("/docs/w/") + selected;
            QCOMPARE(calls.front().Paths, QStringList{expected});
        }
        QCOMPARE(list.Path(), pathAfter);
    }

    // Del is reported as Delete|Remove and Ctrl+C, going through the fast clipboard path, as Copy;
    // both name /docs/w/a.txt with /docs/w as destination.
    void OperationsAreReported()
    {
        TKivShellList list;
        Open(list);
        QStringList reports;
        list.OnOperation = [&](TKivBaseShellListView&, TKivShellOperations pOperation,
                               const QStringList& pFiles, const QString& pDestination) {
            reports << QStringLiteral("%1:%2:%3")
                           .arg(pOperation)
                           .arg(pFiles.join(u','), pDestination);
        };
        Select(list, QStringLiteral("a.txt"));
        QTest::keyClick(&list.ActiveView(), Qt::Key_Delete);
        QTest::keyClick(&list.ActiveView(), Qt::Key_C, Qt::ControlModifier);
        const QString file = QStringLiteral("/docs/w/a.txt");
        QCOMPARE(reports, (QStringList{QStringLiteral("%1:%2:/docs/w")
                                           .arg(sop::Delete | sop::Remove)
                                           .arg(file),
                                       QStringLiteral("%1:%2:/docs/w").arg(sop::Copy).arg(file)}));
    }

    void KeysWhileEditingAreTheEditorsOwn()
    {
        TKivShellList list;
        // The list is shown before F2 opens the rename editor; Del, Ctrl+X and Backspace must then
        // reach the editor only: no verb, no clipboard files, no navigation.
        list.show();
        Open(list);
        Select(list, QStringLiteral("a.txt"));
        QTest::keyClick(&list.ActiveView(), Qt::Key_F2);
        QVERIFY(list.IsEditing());
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Delete, Qt::NoModifier}, std::pair{Qt::Key_X, Qt::ControlModifier},
              std::pair{Qt::Key_Backspace, Qt::NoModifier}})
            QTest::keyClick(&list.ActiveView(), key, modifiers);
        QVERIFY(fMemory->MenuCalls().empty());
        QVERIFY(ClipboardFiles().isEmpty());
        QCOMPARE(list.Path(), QStringLiteral("/docs/w"));
    }

    void CopyPutsFilesNotCaptionsOnTheClipboard()
    {
        // Text is placed first; Ctrl+C must leave it unchanged, and no menu call is made because
        // the fast clipboard path fills the platform clipboard directly.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        TKivShellList list;
        Open(list);
        Select(list, QStringLiteral("b.txt"));
        QTest::keyClick(&list.ActiveView(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(ClipboardFiles(), QStringList{"/docs/w/b.txt"});
        // The view's own Ctrl+C (the current row's text) never ran.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QVERIFY(fMemory->MenuCalls().empty());
    }

    void CutMarksLastUntilTheClipboardChanges()
    {
        TKivShellList list;
        Open(list);
        const auto cut = [&](const QString& pName) {
            Select(list, pName);
            QTest::keyClick(&list.ActiveView(), Qt::Key_X, Qt::ControlModifier);
            QVERIFY(CutShown(list, pName));
            QCOMPARE(ClipboardFiles(), QStringList{"/docs/w/" + pName});
        };
        // Esc.
        cut(QStringLiteral("a.txt"));
        QVERIFY(!CutShown(list, QStringLiteral("b.txt")));
        // Esc maps to the clear-cut-marks chord.
        QTest::keyClick(&list.ActiveView(), Qt::Key_Escape);
        QVERIFY(!CutShown(list, QStringLiteral("a.txt")));
        // A new copy.
        cut(QStringLiteral("a.txt"));
        Select(list, QStringLiteral("b.txt"));
        QTest::keyClick(&list.ActiveView(), Qt::Key_C, Qt::ControlModifier);
        // The copy of b.txt clears a.txt's mark, since the fast path removes old marks before
        // setting the clipboard.
        QVERIFY(!CutShown(list, QStringLiteral("a.txt")));
        // A new cut marks only its own items.
        cut(QStringLiteral("a.txt"));
        cut(QStringLiteral("b.txt"));
        QVERIFY(!CutShown(list, QStringLiteral("a.txt")));
        // Another program takes the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("someone else's"));
        // The clipboard change arrives through an event, so the check retries until the mark is
        // gone.
        QTRY_VERIFY(!CutShown(list, QStringLiteral("b.txt")));
        // The parent folder's row is never marked.
        list.SelectAll();
        QTest::keyClick(&list.ActiveView(), Qt::Key_X, Qt::ControlModifier);
        QVERIFY(!list.Model().index(0, 0).data(TKivShellListModel::CutRole).toBool());
        QCOMPARE(ClipboardFiles().size(), 3);
    }

    void BeforeCommandCanRefuse()
    {
        TKivShellList list;
        Open(list);
        std::vector<TCommandSource> sources;
        // Setting OnBeforeCommand also turns off the fast clipboard path. The handler records each
        // source and cancels deletes, so the keyed and the called delete both fail and only
        // properties reaches the platform, in the order Keyboard, Call, Call.
        list.Wayfold().OnBeforeCommand = [&](void*, TBeforeCommandEventArgs& pArgs) {
            sources.push_back(pArgs.CommandSource);
            pArgs.Cancel = pArgs.Command.Command() == TShellAction::saDelete;
        };
        Select(list, QStringLiteral("a.txt"));
        QTest::keyClick(&list.ActiveView(), Qt::Key_Delete);
        QVERIFY(!list.InvokeCommandOnSelected(TShellCommand(TShellAction::saDelete)));
        QVERIFY(list.InvokeCommandOnSelected(TShellCommand(TShellAction::saProperties)));
        QCOMPARE(fMemory->MenuCalls().size(), std::size_t{1});
        QCOMPARE(fMemory->MenuCalls().front().Verb.toLower(), QStringLiteral("properties"));
        QCOMPARE(sources, (std::vector<TCommandSource>{TCommandSource::Keyboard,
                                                        TCommandSource::Call,
                                                        TCommandSource::Call}));
    }
};

} // namespace kiv

// QTEST_MAIN builds the application object the widgets and the clipboard need.
QTEST_MAIN(kiv::KivShellListCommandsMemoryTest)
#include "KivShellListCommandsMemoryTest.moc"
