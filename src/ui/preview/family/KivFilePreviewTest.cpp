// The file preview over the in-memory platform: its scripted preview handlers record every call
// and can be held at their first read, as a file on a mount that does not answer holds them.
#include "KivFilePreview.h"

#include "CommonPreviewHandler.h"
#include "CustomPreviewHandlerAdapter.h"
#include "core/preview/PreviewLoads.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IInfo.h"
#include "core/platform/IPlatform.h"
#include "core/platform/IPreviewHandler.h"
#include "core/platform/IRegistry.h"
#include "platform/memory/MemoryRegistry.h"
#include "ui/controls/HighlightableRichEdit.h"
#include "platform/memory/MemoryPlatform.h"
#include "platform/memory/MemoryPreviews.h"

#include <QElapsedTimer>
#include <QTest>

#include <future>

using namespace kiv;

namespace {

// The lookup set in init maps ".bin" paths to kBrokenClass and every path other than ".bin" and
// ".log" to kTextClass. kBrokenClass has a handler only in tests that register one.
const pf::Guid kTextClass =
    pf::MakeGuid(0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
const pf::Guid kBrokenClass =
    pf::MakeGuid(0x66666666, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);

// Reads the expected caption from the same platform string table the preview uses, so expectations
// do not depend on the string contents.
QString Text(int pId)
{
    QString text;
    pf::Platform().Info().LoadString(pf::StringModule::Shell32, pId, text);
    return text;
}

// The application's own preview: remembers what it was given and offers search hits.
class TOwnPreview final
    : public ICustomPreviewHandler
    , public IPreviewHighlightable
{
public:
    // Records the path so a test can see that the preview called it directly.
    bool Load(QWidget&, const QString& pPath) override
    {
        Loaded = pPath;
        return true;
    }
    void Unload() override { Loaded.clear(); }
    void Resize() override {}
    // Always returns 7, so a test can tell that a search reached this object.
    int SelectString(const QString&, const TSelectionOptions&) override { return 7; }
    void UnselectAll() override {}
    void ScrollTo(int) override {}

    QString Loaded;
};

} // namespace

// Runs the preview over the in-memory platform. Every test starts with /data holding small files,
// a "sub" folder, fifty "many" files and notes.log, with kTextClass registered.
class KivFilePreviewTest : public QObject
{
    Q_OBJECT

private:
    // Points at the platform that fPlatform owns, and is valid only between init and the reset in
    // cleanup.
    pf::mem::TMemoryPlatform* fMemory = nullptr;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<TKivFilePreview> fPreview;
    // Every loaded event, in the order it arrived.
    QList<TKivFilePreviewLoadedEventArgs> fLoaded;
    // Scripts that use its shared future as InitializeGate hold their handler's first read until
    // it is set. A promise can be set only once, so a test that sets it must replace it before
    // cleanup sets it again.
    std::promise<void> fRelease;

    void Register(const pf::Guid& pClass, pf::mem::TPreviewScript pScript = {})
    {
        fMemory->MemoryPreviews().Register(
            pf::PreviewHandlerClass{pClass, QStringLiteral("scripted"), {}, {}}, pScript);
    }
    // The newest handler the in-memory previews made, or null when none was made.
    std::shared_ptr<pf::mem::TMemoryPreviewHandler> LastMade() const
    {
        const auto made = fMemory->MemoryPreviews().Made();
        return made.empty() ? nullptr : made.back();
    }
    // Only the latest event counts, and it must be a success for pPath.
    bool Shown(const QString& pPath) const
    {
        return !fLoaded.isEmpty() && fLoaded.back().Path == pPath && fLoaded.back().Success;
    }

private slots:
    void init()
    {
        // The raw pointer is taken before ownership passes to the scoped platform.
        fMemory = new pf::mem::TMemoryPlatform();
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        pf::mem::TMemoryNode& data = fMemory->Root().AddFolder(QStringLiteral("data"));
        for (const char* name : {"a.txt", "b.txt", "c.txt", "bad.bin", "slow.txt"})
            data.AddFile(QLatin1String(name), 10);
        data.AddFolder(QStringLiteral("sub"));
        for (int i = 0; i < 50; ++i)
            data.AddFile(QStringLiteral("many%1.txt").arg(i), 10);
        data.AddFile(QStringLiteral("notes.log"), 10);
        // Cleanup set the previous promise, so each test needs a new one.
        fRelease = std::promise<void>();
        Register(kTextClass);
        // Binary files have thumbnails here; logs have neither a handler nor thumbnails.
        fMemory->MemoryRegistry().SetValue(
            pf::RegistryRoot::ClassesRoot,
            QStringLiteral(".bin\\shellex\\") + pf::previewids::IID_IThumbnailProvider.ToString(),
            QString(), pf::previewids::CLSID_ThumbnailProvider.ToString());
        fPreview = std::make_unique<TKivFilePreview>();
        fPreview->resize(300, 200);
        // ".log" maps to the empty Guid, which means no handler class.
        fPreview->SetClsidLookup([](const QString& pPath) {
            return pPath.endsWith(QLatin1String(".bin"))   ? kBrokenClass
                   : pPath.endsWith(QLatin1String(".log")) ? pf::Guid{}
                                                           : kTextClass;
        });
        fPreview->OnLoadedPreview = [this](TKivFilePreview&,
                                           const TKivFilePreviewLoadedEventArgs& pArgs) {
            fLoaded.append(pArgs);
        };
        fLoaded.clear();
        fPreview->show();
    }
    void cleanup()
    {
        // Releases held handlers first so that their threads can finish.
        fRelease.set_value();
        fPreview.reset();
        // Runs the event loop so that calls sent by handler threads are handled before the
        // platform goes.
        QTest::qWait(50);
        fPlatform.reset();
    }

    void aRegisteredHandlerShowsTheFileOnItsThread()
    {
        fPreview->SetPath(QStringLiteral("/data/a.txt"));
        QTRY_VERIFY(Shown(QStringLiteral("/data/a.txt")));
        QCOMPARE(fPreview->Status(), TKivFilePreviewStatus::previewStatus_PreviewShown);
        // The expected sequence ends with DoPreview.
        QCOMPARE(LastMade()->Calls(),
                 (QStringList{"InitializeWithStream", "SetWindow", "SetBackgroundColor",
                              "SetTextColor", "DoPreview"}));
        // The caption is empty while a preview is shown.
        QCOMPARE(fPreview->Caption(), QString());
        // Another file: the first handler is unloaded by its own thread.
        const auto first = LastMade();
        fPreview->SetPath(QStringLiteral("/data/b.txt"));
        QTRY_VERIFY(Shown(QStringLiteral("/data/b.txt")));
        QTRY_VERIFY(first->Calls().contains(QStringLiteral("Unload")));
    }

    void aHandlerThatIsNotReadyAtFirstIsAskedAgain()
    {
        // The first creation fails. Two calls in total show that the preview asked once more and
        // then succeeded.
        fMemory->MemoryPreviews().FailCreations(1);
        fPreview->SetPath(QStringLiteral("/data/a.txt"));
        QTRY_VERIFY(Shown(QStringLiteral("/data/a.txt")));
        QCOMPARE(fMemory->MemoryPreviews().CreateCalls(), 2);
    }

    void aFailedInitialisationEndsWithTheThumbnailAndTheNotPossibleText()
    {
        pf::mem::TPreviewScript broken;
        // InitializeWithStream fails, so the load falls back to the thumbnail that the registry
        // entry for ".bin" provides.
        broken.InitializeWithStream = pf::E_FAIL;
        Register(kBrokenClass, broken);
        fPreview->SetPath(QStringLiteral("/data/bad.bin"));
        QTRY_COMPARE(fPreview->Status(), TKivFilePreviewStatus::previewStatus_ThumbnailShown);
        QCOMPARE(fPreview->Caption(), Text(38249));
    }

    void aFileWithoutHandlerOrThumbnailsIsShownAsText()
    {
        // The empty class id means no handler is created at all.
        fPreview->SetPath(QStringLiteral("/data/notes.log"));
        QTRY_VERIFY(Shown(QStringLiteral("/data/notes.log")));
        auto* text = fPreview->findChild<THighlightableRichEdit*>(QStringLiteral("PreviewText"));
        QVERIFY(text && text->isEnabled());
        QCOMPARE(fMemory->MemoryPreviews().CreateCalls(), 0);
    }

    void foldersAndNothingShowTheirTexts()
    {
        fPreview->SetPath(QStringLiteral("/data/sub"));
        QTRY_COMPARE(fPreview->Caption(), Text(38246));
        QCOMPARE(fPreview->Status(), TKivFilePreviewStatus::previewStatus_Empty);
        fPreview->SetPath(QString());
        // An empty path sets its caption at once, so no QTRY is needed.
        QCOMPARE(fPreview->Caption(), Text(38245));
    }

    void anHourglassShowsWhileLoadingAndTheCaptionComesBack()
    {
        fPreview->SetPath(QStringLiteral("/data/sub"));
        QTRY_COMPARE(fPreview->Caption(), Text(38246));
        const int size = fPreview->font().pointSize();
        fPreview->ShowAsLoading(true);
        QCOMPARE(fPreview->Caption(), QStringLiteral("⌛"));
        QCOMPARE(fPreview->font().pointSize(), 40);
        // Two calls with true are undone by one false, because the calls do not nest.
        fPreview->ShowAsLoading(true);
        fPreview->ShowAsLoading(false);
        QCOMPARE(fPreview->Caption(), Text(38246));
        QCOMPARE(fPreview->font().pointSize(), size);
    }

    void theApplicationMayAskForTheThumbnailOnly()
    {
        fPreview->OnLoadPreview = [](TKivFilePreview&, TKivFilePreviewLoadPreviewEventArgs& pArgs) {
            // Asking for the thumbnail in OnLoadPreview means no handler is created.
            pArgs.SetLoadThumbnail(true);
        };
        fPreview->SetPath(QStringLiteral("/data/a.txt"));
        QTRY_COMPARE(fPreview->Status(), TKivFilePreviewStatus::previewStatus_ThumbnailShown);
        QCOMPARE(fMemory->MemoryPreviews().CreateCalls(), 0);
    }

    void theApplicationsOwnPreviewBypassesTheRegistry()
    {
        auto own = std::make_shared<TOwnPreview>();
        fPreview->OnLoadPreview = [own](TKivFilePreview&, TKivFilePreviewLoadPreviewEventArgs& pArgs) {
            // Handing over its own handler skips the class lookup and creation entirely.
            pArgs.SetCustomPreviewHandler(own);
        };
        fPreview->SetPath(QStringLiteral("/data/a.txt"));
        QTRY_COMPARE(own->Loaded, QStringLiteral("/data/a.txt"));
        QVERIFY(Shown(QStringLiteral("/data/a.txt")));
        QCOMPARE(fMemory->MemoryPreviews().CreateCalls(), 0);
        QCOMPARE(fPreview->SelectString(QStringLiteral("x"), {}), 7);
        // Clearing the path unloads the custom handler, which empties Loaded.
        fPreview->SetPath(QString());
        QCOMPARE(own->Loaded, QString());
    }

    void handlersThatNeedTheWindowThreadLoadThere()
    {
        // A class that loads on the user-interface thread, synchronously inside
        // SetAbsoluteItemIdList.
        Register(pf::previewids::CLSID_UiThreadPreviewer1);
        fPreview->SetClsidLookup(
            [](const QString&) { return pf::previewids::CLSID_UiThreadPreviewer1; });
        fPreview->SetAbsoluteItemIdList(TKivItemIdList::Create(QStringLiteral("/data/a.txt")));
        // Loaded before the call returned, without a thread of its own.
        QVERIFY(Shown(QStringLiteral("/data/a.txt")));
        // No load went through Loads(), so no thread was started.
        QCOMPARE(fPreview->Loads().Started(), 0);
        const auto handler = LastMade();
        fPreview->SetAbsoluteItemIdList(TKivItemIdList::Create(QStringLiteral("/data/b.txt")));
        // The unload also happened before the call returned.
        QVERIFY(handler->Calls().contains(QStringLiteral("Unload")));
    }

    void aLaterSelectionWinsOverALoadStillReading()
    {
        pf::mem::TPreviewScript held;
        held.InitializeGate = fRelease.get_future().share();
        const pf::Guid heldClass =
            pf::MakeGuid(0x77777777, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
        Register(heldClass, held);
        fPreview->SetClsidLookup([heldClass](const QString& pPath) {
            return pPath.endsWith(QLatin1String("slow.txt")) ? heldClass : kTextClass;
        });
        fPreview->SetPath(QStringLiteral("/data/slow.txt"));
        // Waits until the held handler exists, so its read is in progress.
        QTRY_COMPARE(fMemory->MemoryPreviews().CreateCalls(), 1);
        const auto slow = LastMade();
        fPreview->SetPath(QStringLiteral("/data/b.txt"));
        // The held load stops counting after a while; the newer one goes ahead meanwhile.
        QTRY_VERIFY(Shown(QStringLiteral("/data/b.txt")));
        // While it hangs, its mount is not tried again: the next file there is not possible.
        const int created = fMemory->MemoryPreviews().CreateCalls();
        fPreview->SetPath(QStringLiteral("/data/c.txt"));
        QTRY_COMPARE(fPreview->Caption(), Text(38249));
        // No new creation happened for c.txt while the slow one hangs.
        QCOMPARE(fMemory->MemoryPreviews().CreateCalls(), created);
        // Releases the held read, and installs a fresh promise for cleanup.
        fRelease.set_value();
        fRelease = std::promise<void>();
        // The late one never shows and lets go of everything; its mount is tried again.
        QTRY_VERIFY(slow->Calls().contains(QStringLiteral("Unload")));
        // The late load never reached SetWindow, so it never touched the window.
        QVERIFY(!slow->Calls().contains(QStringLiteral("SetWindow")));
        fLoaded.clear();
        fPreview->SetPath(QStringLiteral("/data/b.txt"));
        QTRY_VERIFY(Shown(QStringLiteral("/data/b.txt")));
        // Exactly one handler panel is left, which shows that nothing from the late load stayed in
        // the host.
        QTRY_COMPARE(fPreview->findChildren<QWidget*>(QStringLiteral("PreviewHandlerPanel")).size(), 1);
    }

    void quickSelectionsStartFewLoads()
    {
        pf::mem::TPreviewScript held;
        held.InitializeGate = fRelease.get_future().share();
        // Every handler is held at its first read, so started loads pile up unless selections are
        // coalesced.
        Register(kTextClass, held);
        for (int i = 0; i < 50; ++i)
            fPreview->SetPath(QStringLiteral("/data/many%1.txt").arg(i));
        QTest::qWait(300);
        // At most 2 loads may start for 50 selections, and a failure prints the actual count.
        QVERIFY2(fPreview->Loads().Started() <= 2, qPrintable(QString::number(fPreview->Loads().Started())));
    }

    void aHangingReadNeverHoldsTheWindow()
    {
        pf::mem::TPreviewScript held;
        held.InitializeGate = fRelease.get_future().share();
        Register(kTextClass, held);
        // The read of a.txt is held until cleanup releases the gate, after the preview is already
        // gone.
        fPreview->SetPath(QStringLiteral("/data/a.txt"));
        QTRY_COMPARE(fMemory->MemoryPreviews().CreateCalls(), 1);
        // Each returns while the read still hangs.
        fPreview->SetPath(QStringLiteral("/data/b.txt"));
        fPreview->hide();
        // Each of these calls must return while the read still hangs.
        fPreview->show();
        fPreview.reset();
    }
};

QTEST_MAIN(KivFilePreviewTest)
#include "KivFilePreviewTest.moc"
