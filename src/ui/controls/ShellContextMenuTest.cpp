/*
 * Tests how TShellContextMenu turns the platform's item menu and an optional application menu into
 * one Qt menu, and how choosing or hovering its entries is passed on. Each test starts from a
 * fresh in-memory platform, installed through TScopedPlatform, and a TWayfold that points at /docs
 * with a.txt as its object. The tests check three things: the menu built by Build or
 * BuildBackground, the verb that ends up in LastVerb or is returned by Exec and ExecBackground,
 * and the invocations the memory platform records in MenuCalls. Modal showings are driven by a
 * zero-delay timer that acts on the active popup and then closes it.
 */
#include "ui/controls/ShellContextMenu.h"

#include "core/folder/Wayfold.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "platform/memory/MemoryPlatform.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace kiv {

namespace {

// Builds a menu model entry from Latin-1 literals. The verb and help text are what the tests later
// expect in LastVerb, in MenuCalls and in the Hint signal.
pf::MenuItem Entry(const char* pCaption, const char* pVerb, const char* pHelp = "")
{
    pf::MenuItem item;
    item.Caption = QString::fromLatin1(pCaption);
    item.Verb = QString::fromLatin1(pVerb);
    item.HelpText = QString::fromLatin1(pHelp);
    return item;
}

// Returns the first action whose text equals pCaption, mnemonic ampersand included, or null.
// Callers dereference the result directly, so the caption must be in the menu.
QAction* ActionNamed(QMenu& pMenu, const QString& pCaption)
{
    for (QAction* action : pMenu.actions())
        if (action->text() == pCaption)
            return action;
    return nullptr;
}

// Flattens a menu's top level into its captions, with "-" for each separator, so that whole
// layouts can be compared in one QCOMPARE.
QStringList Captions(QMenu& pMenu)
{
    QStringList captions;
    for (QAction* action : pMenu.actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

} // namespace

// The folder /docs with a.txt selected as the component's object; the in-memory platform's item
// menu: Open (default, with an icon), a separator, a disabled Frob with a help text, a sub-menu
// Send to with Mail.
class ShellContextMenuTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each test sees an empty call log and the same five-entry
    // model.
    void init()
    {
        // The scoped platform below takes ownership of this object; fMemory stays a non-owning
        // pointer, used for setup and for reading MenuCalls.
        fMemory = new pf::mem::TMemoryPlatform();
        // The memory platform stays installed for as long as fPlatform lives.
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        pf::mem::TMemoryNode& docs = fMemory->Root().AddFolder(QStringLiteral("docs"));
        docs.AddFile(QStringLiteral("a.txt"), 10);
        pf::MenuItem open = Entry("&Open", "open", "Opens the item");
        open.IsDefault = true;
        open.IconName = QStringLiteral("document-open");
        pf::MenuItem frob = Entry("&Frob", "frob", "Frobs the item");
        pf::MenuItem locked = Entry("&Locked", "locked");
        locked.Enabled = false;
        pf::MenuItem sendTo = Entry("Send &to", "");
        sendTo.Children = {Entry("&Mail", "mail", "Mails the item")};
        fMemory->SetMenuEntries({open, pf::MenuItem::MakeSeparator(), frob, locked, sendTo});
        // The folder's id list is made from the memory node, so paths seen by the platform come
        // out as /docs and /docs/a.txt.
        fFolder = std::make_unique<TWayfold>();
        fFolder->SetFolderIdList(TKivItemIdList::Create(fMemory->ListOf(docs)));
        fFolder->SetObjectName(QStringLiteral("a.txt"));
    }
    void cleanup()
    {
        // The folder is released first, while the platform it was built on is still installed.
        fFolder.reset();
        fPlatform.reset();
    }

    void BuildsTheEntriesOfTheModel()
    {
        TShellContextMenu shell(*fFolder, nullptr);
        // With no application menu and no anchor, the built menu holds only the platform's
        // entries, in model order.
        QMenu* menu = shell.Build(nullptr, nullptr, false);
        QVERIFY(menu);
        QVERIFY(shell.HasShellEntries());
        QCOMPARE(Captions(*menu),
                 (QStringList{QStringLiteral("&Open"), QStringLiteral("-"), QStringLiteral("&Frob"),
                              QStringLiteral("&Locked"), QStringLiteral("Send &to")}));
        // The model's default entry is shown in bold; the enabled flag carries over to the action.
        QVERIFY(ActionNamed(*menu, QStringLiteral("&Open"))->font().bold());
        QVERIFY(!ActionNamed(*menu, QStringLiteral("&Frob"))->font().bold());
        QVERIFY(!ActionNamed(*menu, QStringLiteral("&Locked"))->isEnabled());

        // The sub-menu gets its entries when it is about to show.
        QMenu* sendTo = ActionNamed(*menu, QStringLiteral("Send &to"))->menu();
        QVERIFY(sendTo);
        // The sub-menu starts out empty.
        QVERIFY(sendTo->actions().isEmpty());
        emit sendTo->aboutToShow();
        QCOMPARE(Captions(*sendTo), QStringList{QStringLiteral("&Mail")});
        // A second showing must not add the children again: the count stays at one.
        emit sendTo->aboutToShow();
        QCOMPARE(sendTo->actions().size(), 1);
    }

    void TriggeringRunsTheVerbAndHoveringHints()
    {
        TShellContextMenu shell(*fFolder, nullptr);
        QMenu* menu = shell.Build(nullptr, nullptr, false);
        QVERIFY(menu);
        // Hint carries the help text of a shell entry as its first argument.
        QSignalSpy hints(&shell, &TShellContextMenu::Hint);
        ActionNamed(*menu, QStringLiteral("&Frob"))->hover();
        QCOMPARE(hints.size(), 1);
        QCOMPARE(hints.at(0).at(0).toString(), QStringLiteral("Frobs the item"));

        ActionNamed(*menu, QStringLiteral("&Frob"))->trigger();
        QCOMPARE(shell.LastVerb(), QStringLiteral("frob"));
        // The sub-menu has to be filled through aboutToShow before its child can be hovered or
        // triggered.
        QMenu* sendTo = ActionNamed(*menu, QStringLiteral("Send &to"))->menu();
        emit sendTo->aboutToShow();
        sendTo->actions().at(0)->hover();
        QCOMPARE(hints.last().at(0).toString(), QStringLiteral("Mails the item"));
        sendTo->actions().at(0)->trigger();
        QCOMPARE(shell.LastVerb(), QStringLiteral("mail"));

        // Each triggered verb is recorded once, with the selected object's full path and the
        // folder as the directory.
        const auto calls = fMemory->MenuCalls();
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls[0].Verb, QStringLiteral("frob"));
        QCOMPARE(calls[0].Paths, QStringList{QStringLiteral("/docs/a.txt")});
        QCOMPARE(calls[0].Directory, QStringLiteral("/docs"));
        QCOMPARE(calls[1].Verb, QStringLiteral("mail"));
    }

    void RefusedVerbsDoNotRun()
    {
        TShellContextMenu shell(*fFolder, nullptr);
        QMenu* menu = shell.Build(nullptr, nullptr, false);
        QVERIFY(menu);
        QStringList asked;
        // The folder's select event is asked before a verb runs; clearing pExecute stops it, so
        // LastVerb stays empty and nothing reaches the platform.
        fFolder->OnContextMenuSelect = [&](TWayfold&, const QString& pVerb, bool& pExecute) {
            asked << pVerb;
            pExecute = pVerb != QLatin1String("frob");
        };
        ActionNamed(*menu, QStringLiteral("&Frob"))->trigger();
        QCOMPARE(shell.LastVerb(), QString());
        QCOMPARE(asked, QStringList{QStringLiteral("frob")});

        // A read-only component refuses what changes the folder even when the events allow it.
        fMemory->SetMenuEntries({Entry("&Delete", "delete"), Entry("&Open", "open")});
        // Building again picks up the new entries. Under read-only, delete never reaches the
        // platform, while open still runs and is the only recorded call.
        fFolder->SetReadOnly(true);
        menu = shell.Build(nullptr, nullptr, false);
        QVERIFY(menu);
        ActionNamed(*menu, QStringLiteral("&Delete"))->trigger();
        QCOMPARE(shell.LastVerb(), QString());
        QVERIFY(fMemory->MenuCalls().empty());
        ActionNamed(*menu, QStringLiteral("&Open"))->trigger();
        QCOMPARE(shell.LastVerb(), QStringLiteral("open"));
        QCOMPARE(fMemory->MenuCalls().size(), std::size_t(1));
    }

    // Each row gives the on-top setting, whether the first application action is passed as the
    // anchor, and the expected order of the application entries and the platform's &Open.
    void ApplicationEntriesRunTheirOwnHandlers_data()
    {
        QTest::addColumn<bool>("onTop");
        QTest::addColumn<bool>("anchored");
        QTest::addColumn<QStringList>("captions");
        const QString app1 = QStringLiteral("App &one");
        const QString app2 = QStringLiteral("App &two");
        const QString open = QStringLiteral("&Open");
        QTest::newRow("after the last") << false << false << QStringList{app1, app2, open};
        QTest::newRow("after the anchor") << false << true << QStringList{app1, open, app2};
        QTest::newRow("on top") << true << true << QStringList{open, app1, app2};
    }
    void ApplicationEntriesRunTheirOwnHandlers()
    {
        QFETCH(bool, onTop);
        QFETCH(bool, anchored);
        QFETCH(QStringList, captions);
        // On top wins over the anchor: in the last row &Open comes first even though an anchor is
        // given.
        fFolder->SetShowContextMenuOnTop(onTop);
        QMenu app;
        QAction* one = app.addAction(QStringLiteral("App &one"));
        one->setStatusTip(QStringLiteral("The first"));
        app.addAction(QStringLiteral("App &two"));
        int ran = 0;
        connect(one, &QAction::triggered, this, [&ran] { ++ran; });

        TShellContextMenu shell(*fFolder, nullptr);
        // The application entries appear in the built menu, yet the caller's menu keeps its two
        // actions afterwards.
        QMenu* menu = shell.Build(&app, anchored ? one : nullptr, false);
        QVERIFY(menu);
        // Where the platform's entries go: its first entry stands for them all.
        QStringList shown;
        // Separators and the other platform entries are filtered out, so only the relative order
        // of the three captions is compared.
        for (const QString& caption : Captions(*menu))
            if (caption.startsWith(QLatin1String("App")) || caption == QLatin1String("&Open"))
                shown << caption;
        QCOMPARE(shown, captions);
        QCOMPARE(app.actions().size(), 2);

        // An application action's status tip is sent through the same Hint signal as shell help
        // texts.
        QSignalSpy hints(&shell, &TShellContextMenu::Hint);
        one->hover();
        QCOMPARE(hints.last().at(0).toString(), QStringLiteral("The first"));
        // An entry of an application sub-menu hints too.
        QMenu* more = app.addMenu(QStringLiteral("&More"));
        // The sub-menu is added after the first build, so the menu is built again before its hover
        // is checked.
        QAction* deep = more->addAction(QStringLiteral("&Deep"));
        deep->setStatusTip(QStringLiteral("Deep down"));
        QVERIFY(shell.Build(&app, nullptr, false));
        emit more->hovered(deep);
        QCOMPARE(hints.last().at(0).toString(), QStringLiteral("Deep down"));
        // An application entry runs only its own connected slot and never invokes a platform verb.
        one->trigger();
        QCOMPARE(ran, 1);
        QVERIFY(fMemory->MenuCalls().empty());
    }

    void AFolderRefusingItsMenuLeavesTheApplicationMenuAlone()
    {
        // When the platform fails to give its menu, Build still returns the application entries.
        fMemory->SetMenuFailure(pf::HResultFromWin32(5));
        QMenu app;
        app.addAction(QStringLiteral("App &one"));
        TShellContextMenu shell(*fFolder, nullptr);
        QMenu* menu = shell.Build(&app, nullptr, false);
        QVERIFY(menu);
        QVERIFY(!shell.HasShellEntries());
        QCOMPARE(Captions(*menu), QStringList{QStringLiteral("App &one")});
        // With neither a platform menu nor an application menu there is nothing to show, and Build
        // returns null.
        QVERIFY(!shell.Build(nullptr, nullptr, false));
    }

    // The modal showing: the verb of the entry chosen while the menu is up, the error verb when
    // the folder has no menu, the close signal either way.
    void ExecAnswersTheVerbThatRan_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("verb");
        QTest::newRow("chosen") << false << QStringLiteral("frob");
        // When the platform gives no menu there is no &Frob for the timer to trigger; the popup is
        // only closed, and Exec answers kErrorVerb.
        QTest::newRow("no menu") << true << QString::fromLatin1(TShellContextMenu::kErrorVerb);
    }
    void ExecAnswersTheVerbThatRan()
    {
        QFETCH(bool, refused);
        QFETCH(QString, verb);
        if (refused)
            fMemory->SetMenuFailure(pf::HResultFromWin32(5));
        QMenu app;
        app.addAction(QStringLiteral("App &one"));
        QWidget owner;
        TShellContextMenu shell(*fFolder, &owner);
        QSignalSpy closed(&shell, &TShellContextMenu::Closed);
        // The zero-delay timer fires once Exec's modal popup is up, which is when
        // activePopupWidget returns the shown menu.
        QTimer::singleShot(0, this, [] {
            auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!shown)
                return;
            if (QAction* frob = ActionNamed(*shown, QStringLiteral("&Frob")))
                frob->trigger();
            shown->close();
        });
        QCOMPARE(shell.Exec(QPoint(10, 10), &app, nullptr), verb);
        // Closed is emitted exactly once, whether an entry ran or not.
        QCOMPARE(closed.size(), 1);
    }

    // The anchor's own menu is the application's; the caller's function decides whether the
    // chosen entry runs; the selection is dropped when the menu closes.
    void ExecWithAnAnchorAsksTheCallersFunction()
    {
        QMenu app;
        QAction* one = app.addAction(QStringLiteral("App &one"));
        QWidget owner;
        TShellContextMenu shell(*fFolder, &owner);
        // A selection is set up before Exec so the test can check afterwards that closing the menu
        // clears it.
        fFolder->MultiObjects().Add(QStringLiteral("/docs/a.txt"));
        QStringList shown;
        QTimer::singleShot(0, this, [&shown] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            shown = Captions(*menu);
            if (QAction* frob = ActionNamed(*menu, QStringLiteral("&Frob")))
                frob->trigger();
            menu->close();
        });
        QStringList asked;
        // The callback sees the chosen command before it runs; setting Cancel stops it, so Exec
        // returns an empty verb and MenuCalls stays empty.
        const QString verb = shell.Exec(QPoint(10, 10), one, [&](TBeforeCommandEventArgs& pArgs) {
            asked << pArgs.Command.VerbOrEmpty();
            pArgs.Cancel = true;
        });
        QCOMPARE(verb, QString());
        QCOMPARE(asked, QStringList{QStringLiteral("frob")});
        QVERIFY(shown.contains(QStringLiteral("App &one")));
        // &Open at index 1 places the platform's entries right after the anchor App &one.
        QCOMPARE(shown.indexOf(QStringLiteral("&Open")), 1);
        QVERIFY(fMemory->MenuCalls().empty());
        // After Exec returns, the folder has no multi-object selection and no active context menu
        // left.
        QVERIFY(!fFolder->HasMultiObjects());
        QVERIFY(!fFolder->ActiveContextMenu());
    }

    void InvokingByVerbShowsTheWaitCursorMeanwhile()
    {
        bool waiting = false;
        // The select event runs while the verb is in progress, so it samples the override cursor
        // at that moment.
        fFolder->OnContextMenuSelect = [&](TWayfold&, const QString&, bool&) {
            waiting = QGuiApplication::overrideCursor() &&
                      QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        };
        QVERIFY(InvokeContextMenuCommand(*fFolder, TShellCommand(QStringLiteral("frob"))));
        QVERIFY(waiting);
        // The wait cursor is removed once the invocation returns, leaving no override cursor
        // behind.
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(fMemory->MenuCalls().size(), std::size_t(1));
    }

    void BackgroundMenuMergesAndRuns_data()
    {
        QTest::addColumn<bool>("onTop");
        // refreshAt is the expected index of R&efresh in the merged background menu for each
        // on-top setting.
        QTest::addColumn<int>("refreshAt");
        QTest::newRow("after the application's") << false << 3;
        QTest::newRow("on top") << true << 2;
    }
    void BackgroundMenuMergesAndRuns()
    {
        QFETCH(bool, onTop);
        QFETCH(int, refreshAt);
        fFolder->SetShowContextMenuOnTop(onTop);
        QMenu app;
        app.addAction(QStringLiteral("App &one"));
        QWidget owner;
        TShellContextMenu shell(*fFolder, &owner);
        // The background menu is the platform's folder-background menu, built without an
        // application menu; here it has four top-level entries, separators included.
        QMenu* built = shell.QueryBackgroundMenu();
        QVERIFY(built);
        QCOMPARE(Captions(*built).size(), 4);
        QTimer::singleShot(0, this, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            if (QAction* refresh = ActionNamed(*menu, QStringLiteral("R&efresh")))
                refresh->trigger();
            menu->close();
        });
        QSignalSpy closed(&shell, &TShellContextMenu::Closed);
        // A selection is added before the background menu is shown, so the test can check that it
        // survives.
        fFolder->MultiObjects().Add(QStringLiteral("/docs/a.txt"));
        // ExecBackground answers the verb of the entry the timer triggered.
        QCOMPARE(shell.ExecBackground(QPoint(10, 10), &app), QStringLiteral("refresh"));
        QCOMPARE(closed.size(), 1);
        // A click beside the items leaves their selection alone.
        QVERIFY(fFolder->HasMultiObjects());
        const auto calls = fMemory->MenuCalls();
        QCOMPARE(calls.size(), std::size_t(1));
        // A background invocation is recorded with kind "background" and the folder itself as its
        // only path, not the selected item.
        QCOMPARE(calls[0].Kind, QStringLiteral("background"));
        QCOMPARE(calls[0].Paths, QStringList{QStringLiteral("/docs")});
        // Where the entries went, seen in a menu built the same way.
        QMenu* again = shell.BuildBackground(&app);
        // The popup closed inside ExecBackground, so the placement is checked on a fresh build
        // with the same application menu.
        QVERIFY(again);
        QCOMPARE(Captions(*again).indexOf(QStringLiteral("R&efresh")), refreshAt);
    }

private:
    // Owned by fPlatform; valid only between init and cleanup.
    pf::mem::TMemoryPlatform* fMemory = nullptr;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<TWayfold> fFolder;
};

} // namespace kiv

// Generates main() with a QApplication, which the popup, cursor and widget tests rely on.
QTEST_MAIN(kiv::ShellContextMenuTest)
#include "ShellContextMenuTest.moc"
