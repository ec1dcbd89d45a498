/*
 * Qt Test cases for the search box and the search box bound to a shell link. SearchEditTest drives
 * a TKivSearchEdit with a 30 ms pause, recording each query and counting resets whose handler
 * empties the box. It checks the timing of quick searches, Enter, Escape, the clear button, the
 * button pictures and the hint format. ShellSearchEditTest sets up an in-memory platform with
 * folders "a" and "b", then links a recording control and a TKivShellSearchEdit to one
 * TKivShellLink. It checks that queries lead to results, and that emptying, Escape, navigation,
 * going back and going up return to the folder or drop the search. main runs both test objects
 * under one QApplication.
 */
#include "ui/navbar/KivSearchEdit.h"
#include "ui/navbar/KivShellSearchEdit.h"

#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/link/KivShellLink.h"
#include "core/platform/IPlatform.h"
#include "platform/memory/MemoryPlatform.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace kiv;

namespace {

// The pause is kept short so the tests wait little. Waiting 3 × kPause afterwards shows that
// nothing more arrives.
constexpr int kPause = 30;

// A control of the link that writes down where the link takes it.
class TRecordingControl final : public IKivShellControl
{
public:
    // Detaches from the link before the object goes.
    ~TRecordingControl() override { SetShellLink(nullptr); }
    void SetShellLink(TKivShellLink* pLink) override { RelinkShellControl(*this, fLink, pLink); }
    TKivShellLink* GetShellLink() const override { return fLink; }
    // Each folder the link sends is kept in order; the tests compare the last one with the link's
    // current folder.
    void ChangeFolder(const IItemIdListPtr& pFolderList) override { Folders.push_back(pFolderList); }
    void SelectFile(const IItemIdListPtr&, const IItemIdListPtr&) override {}
    void SelectAll() override {}
    void Refresh(TRefreshLevel, const IItemIdListPtr&) override {}
    // The control refuses to go up.
    bool GoUp() override { return false; }

    std::vector<IItemIdListPtr> Folders;

private:
    TKivShellLink* fLink = nullptr;
};

} // namespace

class SearchEditTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TKivSearchEdit> fEdit;
    QStringList fQueries;
    int fResets = 0;

    // keyClicks sends one key event per character, so each character passes through textChanged as
    // real typing would.
    void Type(const QString& pText) { QTest::keyClicks(fEdit.get(), pText); }

private slots:
    void init()
    {
        // Each test gets a new edit, so no timer or handler carries over from another test.
        fEdit = std::make_unique<TKivSearchEdit>();
        fEdit->SetQuickSearchDelay(kPause);
        fEdit->resize(200, 24);
        fQueries.clear();
        fResets = 0;
        fEdit->OnInvokeSearch = [this](TKivSearchEdit&, const QString& pQuery) {
            fQueries << pQuery;
        };
        // The edit only reports a reset, so this handler empties the box itself.
        fEdit->OnReset = [this](TKivSearchEdit& pSender) {
            ++fResets;
            pSender.setText(QString());
        };
        fEdit->show();
        // Waiting for the window to be exposed lets showEvent make the button pictures before any
        // test looks at them.
        QVERIFY(QTest::qWaitForWindowExposed(fEdit.get()));
    }
    void cleanup() { fEdit.reset(); }

    void AQuickSearchGoesOutOnceAfterThePause()
    {
        Type(QStringLiteral("abc"));
        // Straight after typing nothing has gone out, because the pause has not yet passed.
        QVERIFY(fQueries.isEmpty());
        QTRY_COMPARE(fQueries, QStringList{QStringLiteral("abc")});
        // Three more pauses show that the timer fired once for the three keys, not once per key.
        QTest::qWait(3 * kPause);
        QCOMPARE(fQueries.size(), 1);
    }

    void EmptyingTheBoxAsksWithTheEmptyTextAndDropsTheWaitingQuery()
    {
        Type(QStringLiteral("ab"));
        QTest::keyClick(fEdit.get(), Qt::Key_Backspace);
        QTest::keyClick(fEdit.get(), Qt::Key_Backspace);
        // The first Backspace leaves "a" and restarts the wait; the second empties the box. The
        // empty query then goes out at once and the wait stops, so "ab" and "a" never go out.
        QCOMPARE(fQueries, QStringList{QString()});
        QVERIFY(!fEdit->QuickSearchPending());
        QTest::qWait(3 * kPause);
        QCOMPARE(fQueries, QStringList{QString()});
    }

    void WithoutQuickSearchOnlyEnterAsks()
    {
        fEdit->SetQuickSearch(false);
        Type(QStringLiteral("abc"));
        // Without quick search, waiting sends nothing.
        QTest::qWait(3 * kPause);
        QVERIFY(fQueries.isEmpty());
        QTest::keyClick(fEdit.get(), Qt::Key_Return);
        QCOMPARE(fQueries, QStringList{QStringLiteral("abc")});
    }

    void EscapeAndTheClearButtonResetOnlyABoxWithText()
    {
        // An empty box leaves Escape to the window, so no reset happens.
        QTest::keyClick(fEdit.get(), Qt::Key_Escape);
        QCOMPARE(fResets, 0);

        Type(QStringLiteral("abc"));
        QTest::keyClick(fEdit.get(), Qt::Key_Escape);
        QCOMPARE(fResets, 1);
        QVERIFY(fEdit->text().isEmpty());
        // The handler emptied the box inside the reset: that asks for nothing, and the query
        // typed before never goes out.
        QTest::qWait(3 * kPause);
        QVERIFY(fQueries.isEmpty());

        Type(QStringLiteral("x"));
        // The clear button is found as a child widget, and clicking its centre while the box has
        // text goes through Reset.
        auto* button = fEdit->findChild<QWidget*>();
        QVERIFY(button);
        const QPoint centre = button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, centre);
        QCOMPARE(fResets, 2);
    }

    void TheButtonShowsTheGlassEmptyAndTheClearSymbolWithText()
    {
        const QImage glass = fEdit->ButtonImage(TKivSearchEditButtonType::Search);
        const QImage cancel = fEdit->ButtonImage(TKivSearchEditButtonType::Cancel);
        QVERIFY(!glass.isNull());
        QVERIFY(!cancel.isNull());
        // The two pictures must differ for the comparisons below to tell which one the button
        // shows.
        QVERIFY(glass != cancel);
        QCOMPARE(fEdit->RightButtonImage(), glass);
        Type(QStringLiteral("a"));
        QCOMPARE(fEdit->RightButtonImage(), cancel);
        // With no handler answer and no symbol function, the left button has no picture.
        QVERIFY(fEdit->ButtonImage(TKivSearchEditButtonType::LeftButton).isNull());
    }

    void ButtonIconHandlersDecideEachPicture()
    {
        // The handler gives Cancel no picture and draws 'L' for the left button. Search is left
        // alone, so its new look can only come from the symbol function.
        fEdit->OnGetButtonIcon = [](TKivSearchEdit&, TKivSearchEditButtonType pButton,
                                    TKivSearchEditIconEventArgs& pArgs) {
            if (pButton == TKivSearchEditButtonType::Cancel)
                pArgs.Empty = true;
            if (pButton == TKivSearchEditButtonType::LeftButton)
                pArgs.FontGlyph = U'L';
        };
        const QImage before = fEdit->ButtonImage(TKivSearchEditButtonType::Search);
        fEdit->GetButtonSymbolFunction = [] { return U'Q'; };
        // The pictures are made again so the new handler and symbol function take effect.
        fEdit->Repaint();
        QVERIFY(fEdit->ButtonImage(TKivSearchEditButtonType::Search) != before);
        QVERIFY(!fEdit->ButtonImage(TKivSearchEditButtonType::LeftButton).isNull());
        Type(QStringLiteral("a"));
        // With text the right button shows Cancel, which the handler made empty.
        QVERIFY(fEdit->RightButtonImage().isNull());
    }

    void TheHintTakesItsArgumentOnce_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        // The first row fills %s once. The second shows that percent signs and %1 in the argument
        // stay as they are. The third has no %s, so the argument is left out.
        QTest::newRow("name") << " Search %s" << "\"Music\"" << " Search \"Music\"";
        QTest::newRow("percent signs stay") << " Search %s" << "\"%1 50%s\""
                                            << " Search \"%1 50%s\"";
        QTest::newRow("no place for it") << "Search" << "x" << "Search";
    }
    void TheHintTakesItsArgumentOnce()
    {
        QFETCH(QString, format);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QCOMPARE(FormatSearchHint(format, argument), expected);
    }
};

// The box bound to a link over the in-memory namespace: folders "a" and "b".
class ShellSearchEditTest : public QObject
{
    Q_OBJECT

private:
    pf::mem::TMemoryPlatform* fMemory = nullptr;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<TKivShellLink> fLink;
    std::unique_ptr<TRecordingControl> fList;
    std::unique_ptr<TKivShellSearchEdit> fEdit;
    IItemIdListPtr fA;
    IItemIdListPtr fB;
    int fCreated = 0;
    int fDestroyed = 0;

    // Adds a folder under the memory root holding "<name>-one.txt" and "two.txt" and returns its
    // item id list.
    IItemIdListPtr Folder(const QString& pName)
    {
        pf::mem::TMemoryNode& node = fMemory->Root().AddFolder(pName);
        node.AddFile(pName + QStringLiteral("-one.txt"));
        node.AddFile(QStringLiteral("two.txt"));
        return TKivItemIdList::Create(fMemory->ListOf(node));
    }
    void Type(const QString& pText) { QTest::keyClicks(fEdit.get(), pText); }
    IItemIdListPtr Current() const { return fLink->CurrentFolderItemIdList(); }
    bool ShowsResults() const
    {
        // The link is showing results when its current id list is a TKivSearchFolder.
        return dynamic_cast<const TKivSearchFolder*>(Current().get()) != nullptr;
    }

private slots:
    void init()
    {
        fMemory = new pf::mem::TMemoryPlatform();
        // fMemory is kept as a plain pointer to reach the namespace; the scoped platform owns the
        // object.
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        TSpecialFolders::Reset();
        fA = Folder(QStringLiteral("a"));
        fB = Folder(QStringLiteral("b"));
        fLink = std::make_unique<TKivShellLink>();
        fList = std::make_unique<TRecordingControl>();
        fList->SetShellLink(fLink.get());
        // The link starts at "a", reported as coming from the recording control.
        fLink->PathChanged(fList.get(), fA);
        fEdit = std::make_unique<TKivShellSearchEdit>();
        fEdit->SetQuickSearchDelay(kPause);
        fCreated = fDestroyed = 0;
        fEdit->OnSearchFolderCreate = [this](TKivShellSearchEdit&, const QString&,
                                             const QString&) { ++fCreated; };
        fEdit->OnSearchFolderDestroy = [this](TKivShellSearchEdit&) { ++fDestroyed; };
        fEdit->SetShellLink(fLink.get());
        fEdit->show();
        QVERIFY(QTest::qWaitForWindowExposed(fEdit.get()));
    }
    void cleanup()
    {
        // Teardown goes in reverse: the edit and the control before the link they use, and the id
        // lists before the platform they were made from.
        fEdit.reset();
        fList.reset();
        fLink.reset();
        fA.reset();
        fB.reset();
        fPlatform.reset();
        TSpecialFolders::Reset();
    }

    void AQueryShowsResultsAndEmptyingTheBoxGoesBack()
    {
        QVERIFY(fEdit->CurrentFolder()->Equals(fA, TItemIdListComparison::ilcExact));
        QCOMPARE(fEdit->placeholderText(),
                 FormatSearchHint(fEdit->TextHintFormat(), QStringLiteral("\"a\"")));
        Type(QStringLiteral("one"));
        QTRY_VERIFY(ShowsResults());
        // The first query creates exactly one search folder.
        QCOMPARE(fCreated, 1);
        QVERIFY(!fList->Folders.empty());
        // The results reached the linked control, and the edit knows them as its search folder.
        QCOMPARE(fList->Folders.back(), Current());
        QCOMPARE(fEdit->SearchFolder(), Current());

        // Ctrl+A and then Backspace empty the box in one change, which goes back to "a" and
        // destroys the search folder once.
        QTest::keyClick(fEdit.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(fEdit.get(), Qt::Key_Backspace);
        QVERIFY(Current()->Equals(fA, TItemIdListComparison::ilcExact));
        QCOMPARE(fDestroyed, 1);
        QVERIFY(!fEdit->SearchFolder());
    }

    // Emptying the box, or Escape, before a search went out leaves the folder alone.
    void AQueryThatNeverWentOutLeavesTheHistoryAlone()
    {
        fLink->PathChanged(fList.get(), fB);
        Type(QStringLiteral("o"));
        QTest::keyClick(fEdit.get(), Qt::Key_Backspace);
        Type(QStringLiteral("t"));
        QTest::keyClick(fEdit.get(), Qt::Key_Escape);
        QVERIFY(fEdit->text().isEmpty());
        QTest::qWait(3 * kPause);
        QVERIFY(Current()->Equals(fB, TItemIdListComparison::ilcExact));
        // Two history entries, "a" and "b", show that the queries never made an entry.
        QCOMPARE(fLink->GetCount(), 2);
        QCOMPARE(fDestroyed, 0);
    }

    // Refining a query replaces the results in the history: clearing returns to the folder.
    void RefinedQueriesShareOneHistoryEntry()
    {
        Type(QStringLiteral("t"));
        QTRY_VERIFY(ShowsResults());
        const IItemIdListPtr first = Current();
        Type(QStringLiteral("w"));
        // "w" turns the query into "tw" and brings new results. The history stays at two entries
        // because the result entry is replaced, not added.
        QTRY_VERIFY(Current() != first);
        QVERIFY(ShowsResults());
        QCOMPARE(fLink->GetCount(), 2);
        // Clear empties the box as the user would, and that returns to "a".
        fEdit->Clear();
        QVERIFY(Current()->Equals(fA, TItemIdListComparison::ilcExact));
        QVERIFY(fEdit->text().isEmpty());
    }

    void NavigatingAwayEmptiesTheBoxAndNamesTheNewFolder()
    {
        Type(QStringLiteral("two"));
        QTRY_VERIFY(ShowsResults());
        // Navigation from outside the edit empties the box, destroys the search folder and updates
        // the hint to name "b".
        fLink->PathChanged(fList.get(), fB);
        QVERIFY(fEdit->text().isEmpty());
        QCOMPARE(fDestroyed, 1);
        QVERIFY(fEdit->CurrentFolder()->Equals(fB, TItemIdListComparison::ilcExact));
        QCOMPARE(fEdit->placeholderText(),
                 FormatSearchHint(fEdit->TextHintFormat(), QStringLiteral("\"b\"")));
        // Back to the results: the box shows the query again, and emptying it goes back one
        // step from them, to the folder searched.
        fLink->MoveBack(1);
        QVERIFY(ShowsResults());
        QCOMPARE(fEdit->text(), QStringLiteral("two"));
        QCOMPARE(fEdit->SearchFolder(), Current());
        QTest::keyClick(fEdit.get(), Qt::Key_Escape);
        QVERIFY(Current()->Equals(fA, TItemIdListComparison::ilcExact));
    }

    // Going up from the results leaves the search; the link goes up itself.
    void GoingUpForgetsTheSearch()
    {
        Type(QStringLiteral("two"));
        QTRY_VERIFY(ShowsResults());
        // GoUp returns false and still clears the query and the search folder.
        QVERIFY(!fEdit->GoUp());
        QVERIFY(fEdit->text().isEmpty());
        QVERIFY(!fEdit->SearchFolder());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        SearchEditTest test;
        // The status values are ORed, so the result is nonzero if either run fails. Each test
        // object lives in its own scope and is destroyed before the next one runs.
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        ShellSearchEditTest test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "KivSearchEditTest.moc"
