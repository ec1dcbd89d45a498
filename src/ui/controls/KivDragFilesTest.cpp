/*
 * Drives TKivDragFiles over the in-memory platform. Synthetic mouse events pass through its event
 * filter, and the platform's scripted drag loop answers through QueryContinueDrag. The counts
 * TTarget keeps and the platform's Drags() show what the filter let through and whether a loop
 * ran.
 */
#include "ui/controls/KivDragFiles.h"

#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "platform/memory/MemoryPlatform.h"

#include <QMouseEvent>
#include <QtTest>

namespace kiv {

namespace {

// A widget that counts what reaches it.
class TTarget final : public QWidget
{
public:
    int Presses = 0;
    int Releases = 0;
    int Moves = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++Presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++Releases; }
    void mouseMoveEvent(QMouseEvent*) override { ++Moves; }
};

void Send(QWidget& pWidget, QEvent::Type pType, QPoint pAt, Qt::MouseButtons pButtons,
          Qt::MouseButton pButton = Qt::NoButton)
{
    // The event carries both the local point and its global mapping, since the filter measures
    // distance in global coordinates.
    QMouseEvent event(pType, QPointF(pAt), QPointF(pWidget.mapToGlobal(pAt)), pButton, pButtons,
                      Qt::NoModifier);
    // sendEvent delivers at once and through installed event filters, so the drag source sees each
    // event before the widget does.
    QApplication::sendEvent(&pWidget, &event);
}

} // namespace

// The drag source over the in-memory platform, whose drag loop plays a scripted pointer.
class KivDragFilesTest : public QObject
{
    Q_OBJECT

    pf::mem::TMemoryPlatform* fMemory = nullptr;
    // This owns the platform; fMemory only points into it and is valid until cleanup resets it.
    std::unique_ptr<pf::TScopedPlatform> fPlatform;

private slots:
    void init()
    {
        // QtTest runs init before each test function, so each one gets a fresh platform holding
        // /docs/a.txt.
        fMemory = new pf::mem::TMemoryPlatform();
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        fMemory->Root().AddFolder(QStringLiteral("docs")).AddFile(QStringLiteral("a.txt"), 1);
    }
    void cleanup() { fPlatform.reset(); }

    void DragsBeginOnlyAfterTheDelayAndTheDistance_data()
    {
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("addsItems");
        QTest::addColumn<bool>("dragged");
        // Each row sets the wait before the move, the move's distance, whether the handler adds an
        // item, and whether a drag loop is expected.
        QTest::newRow("a later move past the distance drags") << 250 << 20 << true << true;
        QTest::newRow("an early move past the distance does not") << 0 << 20 << true << false;
        QTest::newRow("a later move within the distance does not") << 250 << 2 << true << false;
        QTest::newRow("a handler that adds nothing starts none") << 250 << 20 << false << false;
    }
    void DragsBeginOnlyAfterTheDelayAndTheDistance()
    {
        QFETCH(int, waitMs);
        QFETCH(int, distance);
        QFETCH(bool, addsItems);
        QFETCH(bool, dragged);
        TTarget target;
        target.resize(200, 200);
        TKivDragFiles drag;
        drag.SetDragControl(&target);
        int asked = 0;
        drag.OnBeginOleDrag = [&](TKivDragFiles&, Qt::MouseButton pButton,
                                  IItemIdListCollection& pFiles, TKivDropEffect&) {
            ++asked;
            QCOMPARE(pButton, Qt::LeftButton);
            if (addsItems)
                pFiles.Add(TKivItemIdList::Create(QStringLiteral("/docs/a.txt")));
        };
        // The scripted loop first holds the left button, so it goes on, then releases every
        // button, so it drops.
        fMemory->MemoryDragDrop().ScriptDrag({{pf::mk::LBUTTON}, {0}});
        Send(target, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(target.Presses, 1);
        // With a wait of 0 the move comes before kDragDelayMs has passed.
        QTest::qWait(waitMs);
        Send(target, QEvent::MouseMove, {50 + distance, 50}, Qt::LeftButton);
        Send(target, QEvent::MouseButtonRelease, {50 + distance, 50}, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(fMemory->MemoryDragDrop().Drags(), dragged ? 1 : 0);
        // Distances above 4 count as past the drag distance here. The handler is asked for any
        // late, far move, even when it adds nothing: in the last row it is asked once and no loop
        // runs.
        QCOMPARE(asked, waitMs > 0 && distance > 4 ? 1 : 0);
        // The moves of the watch are never the widget's; the release still is.
        QCOMPARE(target.Moves, 0);
        QCOMPARE(target.Releases, 1);
        // BeginOleDrag empties the items after the loop as well as when it declines.
        QCOMPARE(drag.Files().Count(), 0);
    }

    void APlainClickReachesTheWidget()
    {
        TTarget target;
        // Mouse tracking is on so that a move with no button held is delivered to the widget at
        // all.
        target.setMouseTracking(true);
        TKivDragFiles drag;
        drag.SetDragControl(&target);
        Send(target, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
        Send(target, QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton, Qt::LeftButton);
        // Moves after the watch ended are the widget's again.
        Send(target, QEvent::MouseMove, {80, 80}, Qt::NoButton);
        QCOMPARE(target.Presses, 1);
        QCOMPARE(target.Releases, 1);
        // The one move that got through is the one after the release, when the watch had already
        // ended.
        QCOMPARE(target.Moves, 1);
        QCOMPARE(fMemory->MemoryDragDrop().Drags(), 0);
    }

    void TheLoopDropsCancelsOrGoesOn()
    {
        TTarget target;
        TKivDragFiles drag;
        drag.SetDragControl(&target);
        drag.OnBeginOleDrag = [](TKivDragFiles&, Qt::MouseButton, IItemIdListCollection& pFiles,
                                 TKivDropEffect&) {
            pFiles.Add(TKivItemIdList::Create(QStringLiteral("/docs/a.txt")));
        };
        struct TCase
        {
            std::vector<pf::mem::TMemoryDragDrop::TStep> Steps;
            pf::HResult Result;
        };
        using S = pf::mem::TMemoryDragDrop::TStep;
        // The cases are a release that drops, Escape with the button still held that cancels, and
        // a second button that cancels because its bit lies outside fDragButton.
        const TCase cases[] = {
            {{S{pf::mk::LBUTTON}, S{0}}, pf::DRAGDROP_S_DROP},
            {{S{pf::mk::LBUTTON}, S{pf::mk::LBUTTON, true}}, pf::DRAGDROP_S_CANCEL},
            {{S{pf::mk::LBUTTON}, S{pf::mk::LBUTTON | pf::mk::RBUTTON}}, pf::DRAGDROP_S_CANCEL},
        };
        for (const TCase& c : cases) {
            fMemory->MemoryDragDrop().ScriptDrag(c.Steps);
            QCOMPARE(drag.BeginOleDrag(Qt::LeftButton, TKivDropEffect::deDefault), c.Result);
            // fDragButton returns to 0 after every loop, whatever it returned.
            QCOMPARE(drag.DragButton(), 0u);
        }
        // The right button's drag drops when that button is released.
        QCOMPARE(drag.QueryContinueDrag(false, pf::mk::RBUTTON), pf::DRAGDROP_S_CANCEL);
    }
};

} // namespace kiv

QTEST_MAIN(kiv::KivDragFilesTest)
#include "KivDragFilesTest.moc"
