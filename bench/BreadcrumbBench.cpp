// The breadcrumb bar going from folder to folder:
//   breadcrumb_navigate          ms per navigation over 1,000 navigations to folders 10 to 60
//                                deep, one per turn of the event loop: the crumbs rebuilt,
//                                laid out and painted offscreen, the row's folders watched
//   breadcrumb_navigate_depth60  ms per navigation to folders 60 deep
//   qt_toolbuttons_*             the same folders as one QToolButton per crumb in a
//                                QHBoxLayout, laid out and painted (the captions found the same
//                                way, from the lists' parents)
//   RATIO breadcrumb_navigate_*  ours / the tool buttons'
//   breadcrumb_watch_depth60     ms to watch the folders of a row 60 deep (done once a row has
//                                stayed 200 ms); RATIO against the 16 ms a frame may take
#include "KivBench.h"
#include "KivEventLoop.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/navbar/KivShellBreadCrumbBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kNavigations = 1000;
constexpr int kWidth = 1000;
constexpr double kFrameMs = 16;

// Folders /deep/f1/.../f60 and a second branch beside them, so that navigations alternate.
std::vector<kiv::IItemIdListPtr> MakeFolders(kiv::pf::mem::TMemoryPlatform& pPlatform,
                                             int pMinDepth, int pMaxDepth)
{
    std::vector<kiv::IItemIdListPtr> folders;
    for (const char* branch : {"deep", "other"}) {
        kiv::pf::mem::TMemoryNode* node = &pPlatform.Root().AddFolder(QString::fromLatin1(branch));
        QString path = QStringLiteral("/") + QString::fromLatin1(branch);
        for (int depth = 2; depth <= pMaxDepth; ++depth) {
            const QString name = QStringLiteral("folder %1").arg(depth);
            node = &node->AddFolder(name);
            path += u'/' + name;
            if (depth >= pMinDepth)
                folders.push_back(kiv::TKivItemIdList::Create(path));
        }
    }
    return folders;
}

// The lists of pList's crumbs, root last: what both sides walk.
QStringList Captions(const kiv::IItemIdListPtr& pList)
{
    QStringList captions;
    for (kiv::IItemIdListPtr list = pList; list && list->Depth() > 0; list = list->GetParent())
        captions.prepend(list->DisplayName(kiv::TItemIdListDisplayNameFormat::dnfInFolder));
    return captions;
}

double OursMs(kiv::TKivShellBreadCrumbBar& pBar, const std::vector<kiv::IItemIdListPtr>& pFolders)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kNavigations; ++i) {
        pBar.Select(pFolders[static_cast<size_t>(i) % pFolders.size()]);
        pBar.LayoutItems();
        (void)pBar.grab();
        // One navigation per turn of the event loop, as a user makes them: what the bar leaves
        // for the loop (the probe of the last crumb) is in the figure; the watches wait until
        // a row stays (see breadcrumb_watch).
        QCoreApplication::processEvents();
    }
    return kiv::bench::SecondsSince(start) * 1000 / kNavigations;
}

double ToolButtonsMs(QWidget& pStrip, const std::vector<kiv::IItemIdListPtr>& pFolders)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kNavigations; ++i) {
        delete pStrip.layout();
        qDeleteAll(pStrip.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly));
        auto* layout = new QHBoxLayout(&pStrip);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (const QString& caption :
             Captions(pFolders[static_cast<size_t>(i) % pFolders.size()])) {
            auto* button = new QToolButton(&pStrip);
            button->setText(caption);
            button->setPopupMode(QToolButton::MenuButtonPopup);
            button->setAutoRaise(true);
            layout->addWidget(button);
        }
        layout->addStretch();
        layout->activate();
        (void)pStrip.grab();
        QCoreApplication::processEvents();
    }
    return kiv::bench::SecondsSince(start) * 1000 / kNavigations;
}

void Measure(const char* pName, kiv::TKivShellBreadCrumbBar& pBar, QWidget& pStrip,
             const std::vector<kiv::IItemIdListPtr>& pFolders)
{
    double ours = 1e9;
    double qt = 1e9;
    for (int round = 0; round < 3; ++round) {
        ours = std::min(ours, OursMs(pBar, pFolders));
        qt = std::min(qt, ToolButtonsMs(pStrip, pFolders));
    }
    kiv::bench::Bench(pName, ours, "ms");
    kiv::bench::Bench((std::string("qt_toolbuttons_") + pName).c_str(), qt, "ms");
    kiv::bench::Ratio(pName, ours, qt);
}

// Watching a row 60 deep: what the bar does once the row has stayed.
void MeasureWatch(kiv::TKivShellBreadCrumbBar& pBar, const kiv::IItemIdListPtr& pFolder)
{
    pBar.Select(pFolder);
    const double seconds = kiv::bench::SecondsPerCall(
        [&] {
            pBar.SetAutomaticRefresh(false);
            pBar.SetAutomaticRefresh(true);
        },
        20);
    kiv::bench::Bench("breadcrumb_watch_depth60", seconds * 1000, "ms");
    kiv::bench::Ratio("breadcrumb_watch_depth60", seconds * 1000, kFrameMs);
}

// The offscreen platform says this of every window the tool buttons' layout resizes.
void QuietMessages(QtMsgType pType, const QMessageLogContext& pContext, const QString& pText)
{
    if (!pText.contains(QLatin1String("propagateSizeHints")))
        qt_message_output(pType, pContext, pText);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(QuietMessages);
    // The in-memory namespace keeps the disk out of the figures.
    auto owned = std::make_unique<kiv::pf::mem::TMemoryPlatform>();
    kiv::pf::mem::TMemoryPlatform& memory = *owned;
    kiv::pf::TScopedPlatform platform(std::move(owned));
    {
        const std::vector<kiv::IItemIdListPtr> mixed = MakeFolders(memory, 10, 60);
        std::vector<kiv::IItemIdListPtr> deepest;
        for (const auto& folder : mixed)
            if (folder->Depth() >= 60)
                deepest.push_back(folder);
        kiv::TKivShellBreadCrumbBar bar;
        bar.resize(kWidth, bar.sizeHint().height());
        QWidget strip;
        strip.resize(kWidth, bar.height());
        bar.show();
        strip.show();
        kiv::bench::Serve(std::chrono::milliseconds(100));
        // Every list resolved once before the clock runs, for both sides.
        for (const auto& folder : mixed)
            (void)Captions(folder);
        Measure("breadcrumb_navigate", bar, strip, mixed);
        Measure("breadcrumb_navigate_depth60", bar, strip, deepest);
        MeasureWatch(bar, deepest.front());
    }
    // The subfolder probes read the platform: they end before it goes.
    kiv::bench::WaitUntil(
        [] { return kiv::TItemIdListHelperThreadPool::Instance()->WorkItemsCount() == 0; },
        std::chrono::seconds(30));
    kiv::bench::Serve(std::chrono::milliseconds(50));
    return 0;
}
