/*
 * Drives the Linux widget drag-and-drop adapter with synthetic Qt drag events and checks what
 * reaches an IDropTarget. Before each test, init builds a 200x200 window with a 100x100 area at
 * (50,50) and a fresh adapter from CreateWidgetDragDrop. Each test registers a TRecordingTarget on
 * the area, then sends enter, move, drop or leave events to the window's QWindow, so Qt routes
 * them to the widget under the point. The recorder keeps every call in order with its key state,
 * screen point, offered effect and the paths it could read, and answers with a settable effect or
 * enter result. The tests compare those records with the events' accepted state and drop action.
 */
#include "LinuxDragDrop.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/FileNames.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

using namespace kiv;
using namespace kiv::pf;

namespace {

// Writes down every call with what came with it and answers with Effect.
class TRecordingTarget final : public IDropTarget
{
public:
    // One recorded call. Effect is the effect offered to the target before it answered, and Paths
    // is filled only for enter and drop, the two calls that carry data.
    struct TCall
    {
        QString What;
        std::uint32_t KeyState = 0;
        QPoint Point;
        std::uint32_t Effect = 0;
        QStringList Paths;
    };

    HResult DragEnter(const IDataObjectPtr& pData, std::uint32_t pKeyState, QPoint pPoint,
                      std::uint32_t& pEffect) override
    {
        // The offered effect is recorded before it is overwritten with the scripted answer, so a
        // test can check both what the adapter offered and what it made of the reply.
        Calls.push_back({QStringLiteral("enter"), pKeyState, pPoint, pEffect, PathsOf(pData)});
        pEffect = Effect;
        // A failing EnterResult lets RefusedEnterEndsTheTargetsPart check that the target hears
        // nothing more of that drag.
        return EnterResult;
    }
    HResult DragOver(std::uint32_t pKeyState, QPoint pPoint, std::uint32_t& pEffect) override
    {
        Calls.push_back({QStringLiteral("over"), pKeyState, pPoint, pEffect, {}});
        pEffect = Effect;
        return S_OK;
    }
    HResult DragLeave() override
    {
        // A leave carries no keys, point or data, so its record is zeroed.
        Calls.push_back({QStringLiteral("leave"), 0, {}, 0, {}});
        return S_OK;
    }
    HResult Drop(const IDataObjectPtr& pData, std::uint32_t pKeyState, QPoint pPoint,
                 std::uint32_t& pEffect) override
    {
        Calls.push_back({QStringLiteral("drop"), pKeyState, pPoint, pEffect, PathsOf(pData)});
        pEffect = Effect;
        return S_OK;
    }

    // The call kinds in order, so a test can compare the whole sequence in one QCOMPARE.
    QStringList Names() const
    {
        QStringList names;
        for (const TCall& call : Calls)
            names.append(call.What);
        return names;
    }

    // The answer every callback gives; tests change it before sending events.
    std::uint32_t Effect = DROPEFFECT_COPY;
    HResult EnterResult = S_OK;
    std::vector<TCall> Calls;

private:
    // Reads the file list in the HDrop format and parses it the way a clipboard reader would. A
    // null object or a failed GetData gives an empty list rather than an abort, so the comparison
    // shows the mismatch.
    static QStringList PathsOf(const IDataObjectPtr& pData)
    {
        QByteArray bytes;
        if (!pData || Failed(pData->GetData(ClipFormat::HDrop, bytes)))
            return {};
        return TClipboardFiles::ParseDropFiles(bytes);
    }
};

// The expected name of a file whose on-disk bytes are given. It goes through DecodeFileName, so
// the expected QString is exactly what that conversion yields for those bytes.
QString PathOfBytes(const char* pBytes)
{
    return DecodeFileName(pBytes);
}

} // namespace

// A window with a drop area in it; drag events go to the window and Qt hands them on to the
// widget under the pointer, as it does with a real drag.
class LinuxDragDropTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // fArea is a child of this widget, so resetting fWindow deletes the area as well.
        fWindow = std::make_unique<QWidget>();
        fWindow->resize(200, 200);
        fArea = new QWidget(fWindow.get());
        // The area covers window points 50 to 149 on each axis, so the tests' points (60,70),
        // (80,90) and (61,61) all fall inside it.
        fArea->setGeometry(50, 50, 100, 100);
        fWindow->show();
        // Send goes through the top-level window handle, and waiting for exposure makes its
        // geometry and mapToGlobal valid before the first event.
        QVERIFY(QTest::qWaitForWindowExposed(fWindow.get()));
        fDragDrop = lnx::CreateWidgetDragDrop();
        fTarget = std::make_shared<TRecordingTarget>();
    }
    void cleanup()
    {
        // The adapter goes first, while any widget it registered is still alive; the window and
        // its area go after it.
        fDragDrop.reset();
        fWindow.reset();
    }

    void RegistrationIsOncePerWidget()
    {
        // Registering sets the widget's acceptDrops and revoking clears it. A second registration,
        // a null window and a second revoke are each refused with their own code.
        QCOMPARE(fDragDrop->Register(lnx::WindowRefOf(fArea), fTarget), S_OK);
        QVERIFY(fArea->acceptDrops());
        QCOMPARE(fDragDrop->Register(lnx::WindowRefOf(fArea), std::make_shared<TRecordingTarget>()),
                 DRAGDROP_E_ALREADYREGISTERED);
        QCOMPARE(fDragDrop->Register(nullptr, fTarget), DRAGDROP_E_INVALIDHWND);
        QCOMPARE(fDragDrop->Revoke(lnx::WindowRefOf(fArea)), S_OK);
        QVERIFY(!fArea->acceptDrops());
        QCOMPARE(fDragDrop->Revoke(lnx::WindowRefOf(fArea)), DRAGDROP_E_NOTREGISTERED);

        // A widget that goes lets go of its target, and its registration with it.
        QCOMPARE(fDragDrop->Register(lnx::WindowRefOf(fArea), fTarget), S_OK);
        // The reference is kept past the widget's deletion to see how the adapter treats a window
        // that is gone.
        const WindowRef gone = lnx::WindowRefOf(fArea);
        delete fArea;
        fArea = nullptr;
        // A use_count of 1 means the adapter released its shared_ptr to the target when the widget
        // was destroyed, without any Revoke.
        QCOMPARE(fTarget.use_count(), 1L);
        QCOMPARE(fDragDrop->Revoke(gone), DRAGDROP_E_NOTREGISTERED);
        QCOMPARE(fDragDrop->Register(gone, fTarget), DRAGDROP_E_INVALIDHWND);
    }

    // Files dropped from another program reach the target with their exact names, the keys held
    // and the point on the screen; the target's answer becomes the drop's action.
    void DroppedFilesReachTheTarget()
    {
        // The target answers move, so the drop's action must become MoveAction.
        QCOMPARE(fDragDrop->Register(lnx::WindowRefOf(fArea), fTarget), S_OK);
        fTarget->Effect = DROPEFFECT_MOVE;
        QMimeData mime;
        // Two percent-escaped URIs. The second spells out raw bytes, so its expected name is built
        // by PathOfBytes from those bytes rather than written as a string literal.
        mime.setData(QStringLiteral("text/uri-list"),
                     "file:///data/a%20b.txt\r\nfile:///data/%FF%FE.bin\r\n");
        const QStringList paths = {QStringLiteral("/data/a b.txt"),
                                   PathOfBytes("/data/\xff\xfe.bin")};
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;

        // Left button plus Control must reach the target as mk::LBUTTON | mk::CONTROL, and the
        // offered Copy|Move as DROPEFFECT_COPY | DROPEFFECT_MOVE.
        QDragEnterEvent enter(QPoint(60, 70), offered, &mime, Qt::LeftButton, Qt::ControlModifier);
        Send(enter);
        QVERIFY(enter.isAccepted());
        // The target answered DROPEFFECT_MOVE, so the enter's action is MoveAction, one of the two
        // offered.
        QCOMPARE(enter.dropAction(), Qt::MoveAction);
        QDragMoveEvent move(QPoint(80, 90), offered, &mime, Qt::LeftButton, Qt::ShiftModifier);
        Send(move);
        QVERIFY(move.isAccepted());
        // No button is held at the drop, so the drop's key state is mk::SHIFT alone.
        QDropEvent drop(QPointF(80, 90), offered, &mime, Qt::NoButton, Qt::ShiftModifier);
        Send(drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::MoveAction);

        QCOMPARE(fTarget->Names(), QStringList({"enter", "over", "drop"}));
        const auto& calls = fTarget->Calls;
        QCOMPARE(calls[0].KeyState, mk::LBUTTON | mk::CONTROL);
        QCOMPARE(calls[0].Effect, DROPEFFECT_COPY | DROPEFFECT_MOVE);
        // The target gets screen points: window point (60,70) mapped to global coordinates, not a
        // point relative to the area.
        QCOMPARE(calls[0].Point, fWindow->mapToGlobal(QPoint(60, 70)));
        QCOMPARE(calls[0].Paths, paths);
        QCOMPARE(calls[1].KeyState, mk::LBUTTON | mk::SHIFT);
        QCOMPARE(calls[1].Point, fWindow->mapToGlobal(QPoint(80, 90)));
        QCOMPARE(calls[2].KeyState, mk::SHIFT);
        QCOMPARE(calls[2].Paths, paths);

        // Revoked: the next drag passes the area by.
        QCOMPARE(fDragDrop->Revoke(lnx::WindowRefOf(fArea)), S_OK);
        // After Revoke the area no longer accepts drops, so the event stays unaccepted and no
        // fourth call is recorded.
        QDragEnterEvent again(QPoint(60, 70), offered, &mime, Qt::LeftButton, Qt::NoModifier);
        Send(again);
        QVERIFY(!again.isAccepted());
        QCOMPARE(fTarget->Calls.size(), std::size_t(3));
    }

    // Each row gives the effect the target answers, the keys held, whether the move and the drop
    // are accepted, and the resulting Qt action. A single effect maps straight to its action;
    // several are narrowed by the keys.
    void TargetEffectBecomesTheAction_data()
    {
        QTest::addColumn<std::uint32_t>("effect");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("action");
        QTest::newRow("copy") << DROPEFFECT_COPY << int(Qt::NoModifier) << true
                              << int(Qt::CopyAction);
        QTest::newRow("move") << DROPEFFECT_MOVE << int(Qt::NoModifier) << true
                              << int(Qt::MoveAction);
        QTest::newRow("link") << DROPEFFECT_LINK << int(Qt::NoModifier) << true
                              << int(Qt::LinkAction);
        // Several effects: the one the keys ask for (Shift: move) when it is among them.
        QTest::newRow("all, shift")
            << DROPEFFECT_ALL << int(Qt::ShiftModifier) << true << int(Qt::MoveAction);
        // Shift asks for move, which copy and link do not contain, and the row expects copy.
        QTest::newRow("copy and link") << (DROPEFFECT_COPY | DROPEFFECT_LINK)
                                       << int(Qt::ShiftModifier) << true << int(Qt::CopyAction);
        // DROPEFFECT_NONE: the move and the drop are refused and the action is IgnoreAction.
        QTest::newRow("none") << DROPEFFECT_NONE << int(Qt::NoModifier) << false
                              << int(Qt::IgnoreAction);
    }
    void TargetEffectBecomesTheAction()
    {
        QFETCH(std::uint32_t, effect);
        QFETCH(int, modifiers);
        QFETCH(bool, accepted);
        QFETCH(int, action);
        QCOMPARE(fDragDrop->Register(lnx::WindowRefOf(fArea), fTarget), S_OK);
        fTarget->Effect = effect;
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), "file:///data/a\r\n");
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        const auto keys = Qt::KeyboardModifiers(modifiers);
        // The enter's acceptance is not checked here; the assertions start at the move, after the
        // target has answered.
        QDragEnterEvent enter(QPoint(60, 60), offered, &mime, Qt::LeftButton, keys);
        Send(enter);
        QDragMoveEvent move(QPoint(60, 60), offered, &mime, Qt::LeftButton, keys);
        Send(move);
        QCOMPARE(move.isAccepted(), accepted);
        QDropEvent drop(QPointF(60, 60), offered, &mime, Qt::NoButton, keys);
        Send(drop);
        QCOMPARE(drop.isAccepted(), accepted);
        QCOMPARE(int(drop.dropAction()), action);
        // Where the target wanted nothing the drag ends with a leave, not a drop.
        QCOMPARE(fTarget->Names().last(),
                 accepted ? QStringLiteral("drop") : QStringLiteral("leave"));
    }

    // A target that fails the enter hears nothing more of that drag.
    void RefusedEnterEndsTheTargetsPart()
    {
        QCOMPARE(fDragDrop->Register(lnx::WindowRefOf(fArea), fTarget), S_OK);
        // E_UNEXPECTED from DragEnter leaves the enter unaccepted, and neither the move nor the
        // drop reaches the target, not even as a leave.
        fTarget->EnterResult = E_UNEXPECTED;
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), "file:///data/a\r\n");
        QDragEnterEvent enter(QPoint(60, 60), Qt::CopyAction, &mime, Qt::LeftButton, {});
        Send(enter);
        QVERIFY(!enter.isAccepted());
        QDragMoveEvent move(QPoint(61, 61), Qt::CopyAction, &mime, Qt::LeftButton, {});
        Send(move);
        QDropEvent drop(QPointF(61, 61), Qt::CopyAction, &mime, Qt::NoButton, {});
        Send(drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(fTarget->Names(), QStringList({"enter"}));
    }

    // Files of a remote place arrive as URIs of its scheme; where the desktop's virtual file
    // system has the place mounted, the target gets the local path, else the URI is left out.
    void RemoteUrisBecomeMountPaths()
    {
        // XDG_RUNTIME_DIR is pointed at a temporary folder holding a gvfs folder named for the
        // sftp host and user, so only the sftp URI has a mount to map to.
        test::TestDir runtime;
        QVERIFY(QDir().mkpath(runtime.Join(QStringLiteral("gvfs/sftp:host=example.com,user=bob"))));
        test::TScopedEnvironment environment;
        environment.Set("XDG_RUNTIME_DIR", runtime.Path().toUtf8());
        QCOMPARE(fDragDrop->Register(lnx::WindowRefOf(fArea), fTarget), S_OK);
        QMimeData mime;
        // Three URIs: sftp with a mount, smb without one, and a local file. The expected list has
        // two entries in their original order, with the smb one left out.
        mime.setData(QStringLiteral("text/uri-list"),
                     "sftp://bob@example.com/home/bob/a%20b.txt\r\n"
                     "smb://nas/media/f.mkv\r\n"
                     "file:///data/local\r\n");
        QDragEnterEvent enter(QPoint(60, 60), Qt::CopyAction, &mime, Qt::LeftButton, {});
        Send(enter);
        QCOMPARE(fTarget->Calls.at(0).Paths,
                 QStringList({runtime.Join(QStringLiteral(
                                  "gvfs/sftp:host=example.com,user=bob/home/bob/a b.txt")),
                              QStringLiteral("/data/local")}));
        // Ends the drag the enter began.
        QDragLeaveEvent leave;
        Send(leave);
    }

private:
    // Sending to the window's QWindow rather than the widget lets Qt pick the widget under the
    // event's point. sendEvent is synchronous, so accepted state and action are final once it
    // returns.
    void Send(QEvent& pEvent) { QCoreApplication::sendEvent(fWindow->windowHandle(), &pEvent); }

    std::unique_ptr<QWidget> fWindow;
    QWidget* fArea = nullptr;
    // Recreated in each init, so a registration never carries over into the next test.
    std::unique_ptr<IDragDrop> fDragDrop;
    std::shared_ptr<TRecordingTarget> fTarget;
};

QTEST_MAIN(LinuxDragDropTest)
#include "LinuxDragDropTest.moc"
