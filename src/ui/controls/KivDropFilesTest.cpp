/*
 * Checks the drop target against the in-memory platform, which records registered drop targets so
 * a test can look them up by window. Data objects carry plain file lists in the HDrop format,
 * built from lists of paths. The tests cover registration following the enabled state, the order
 * of dropped paths, how handlers set the drag effect, and how an exception thrown by a handler is
 * reported and turned into a refused drag.
 */
#include "ui/controls/KivDropFiles.h"

#include "core/platform/ClipboardFiles.h"
#include "core/platform/DataObject.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ThreadingHooks.h"
#include "platform/memory/MemoryPlatform.h"

#include <QtTest>

namespace kiv {

// The drop target over the in-memory platform.
class KivDropFilesTest : public QObject
{
    Q_OBJECT

    pf::mem::TMemoryPlatform* fMemory = nullptr;
    // Owns the platform installed for one test; fMemory points into it and is valid only until
    // cleanup resets this.
    std::unique_ptr<pf::TScopedPlatform> fPlatform;

    static pf::IDataObjectPtr Files(const QStringList& pPaths)
    {
        auto data = std::make_shared<pf::TDataObject>();
        data->SetData(pf::ClipFormat::HDrop, TClipboardFiles::BuildDropFiles(pPaths));
        return data;
    }

private slots:
    void init()
    {
        fMemory = new pf::mem::TMemoryPlatform();
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
    }
    void cleanup() { fPlatform.reset(); }

    void RegistersWhileEnabled()
    {
        QWidget control;
        TKivDropFiles drop;
        drop.SetControl(&control);
        const pf::WindowRef window = static_cast<const QWidget*>(&control);
        // Attaching a control registers its window as a drop target at once; SetEnabled removes
        // and then restores that registration.
        QVERIFY(fMemory->MemoryDragDrop().Target(window));
        drop.SetEnabled(false);
        QVERIFY(!fMemory->MemoryDragDrop().Target(window));
        drop.SetEnabled(true);
        QVERIFY(fMemory->MemoryDragDrop().Target(window));
    }

    void LocalFilesArriveInOrderWithNoTemporaryFolder()
    {
        QWidget control;
        TKivDropFiles drop;
        drop.SetControl(&control);
        QStringList dropped;
        drop.OnDrop = [&](TKivDropFiles& pSender, std::uint32_t, QPoint, TKivDropEffect&) {
            dropped = pSender.DroppedFiles();
        };
        // Given out of alphabetical order, so a sorted result would fail the comparison below.
        const QStringList paths{"/docs/b.txt", "/docs/a.txt"};
        const pf::IDataObjectPtr data = Files(paths);
        std::uint32_t effect = pf::DROPEFFECT_ALL;
        QCOMPARE(drop.DragEnter(data, pf::mk::LBUTTON, {}, effect), pf::S_OK);
        effect = pf::DROPEFFECT_ALL;
        QCOMPARE(drop.DragOver(pf::mk::LBUTTON, {}, effect), pf::S_OK);
        // Without a handler every drag over the control offers a copy.
        QCOMPARE(effect, pf::DROPEFFECT_COPY);
        QCOMPARE(drop.Drop(data, 0, {}, effect), pf::S_OK);
        QCOMPARE(dropped, paths);
        // Only local files were dropped, so nothing was copied and no temporary folder was made.
        QVERIFY(drop.TemporaryBase().isEmpty());
    }

    void HandlersDecideTheEffect()
    {
        QWidget control;
        TKivDropFiles drop;
        drop.SetControl(&control);
        drop.OnDragOver = [](TKivDropFiles&, std::uint32_t, QPoint, TKivDropEffect& pEffect) {
            pEffect = TKivDropEffect::deMove;
        };
        std::uint32_t effect = pf::DROPEFFECT_ALL;
        drop.DragEnter(Files({"/a"}), pf::mk::LBUTTON, {}, effect);
        // With only a drag-over handler set, entering reports no effect; the handler's deMove
        // shows up as DROPEFFECT_MOVE at the next DragOver.
        QCOMPARE(effect, pf::DROPEFFECT_NONE);
        effect = pf::DROPEFFECT_ALL;
        drop.DragOver(pf::mk::LBUTTON, {}, effect);
        QCOMPARE(effect, pf::DROPEFFECT_MOVE);
    }

    void AFailingEnterRefusesTheDrag()
    {
        QWidget control;
        TKivDropFiles drop;
        drop.SetControl(&control);
        drop.OnDragEnter = [](TKivDropFiles&, std::uint32_t, QPoint, TKivDropEffect&) {
            throw std::runtime_error("refused");
        };
        int reported = 0;
        // The test's handler counts the reports; the handler it replaces is kept so it can be put
        // back.
        const auto previous =
            threading::SetExceptionHandler([&](std::exception_ptr) { ++reported; });
        std::uint32_t effect = pf::DROPEFFECT_ALL;
        QCOMPARE(drop.DragEnter(Files({"/a", "/b"}), pf::mk::LBUTTON, {}, effect),
                 pf::E_UNEXPECTED);
        // Put back before the remaining checks, so the handler that refers to this function's
        // local counter does not stay installed.
        threading::SetExceptionHandler(previous);
        QCOMPARE(effect, pf::DROPEFFECT_NONE);
        QVERIFY(drop.DroppedFiles().isEmpty());
        // The thrown exception is reported exactly once, and the drag ends refused with no files
        // taken.
        QCOMPARE(reported, 1);
    }
};

} // namespace kiv

QTEST_MAIN(kiv::KivDropFilesTest)
#include "KivDropFilesTest.moc"
