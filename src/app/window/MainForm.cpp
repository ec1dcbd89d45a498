#include "MainForm.h"

#include "Appearance.h"
#include "app/commands/SelectionCommands.h"
#include "app/tabs/TabStrip.h"
#include "app/transfer/DropArea.h"
#include "ui/controls/KivDropFiles.h"
#include "core/base/KivVersion.h"
#include "core/link/KivShellLink.h"
#include "core/platform/UiDispatcher.h"
#include "ui/controls/KivDragFiles.h"
#include "ui/views/KivShellList.h"
#include "ui/views/KivShellTree.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

QList<QRect> MonitorRects()
{
    QList<QRect> rects;
    for (const QScreen* screen : QGuiApplication::screens())
        rects.append(screen->geometry());
    return rects;
}

} // namespace

TMainForm::TMainForm(settei::TSettingsFolder pSettings, const QString& pStartFolder,
                     QWidget* pParent)
    : QMainWindow(pParent)
    , fSettings(std::move(pSettings))
    , fKivShellLink(std::make_unique<kiv::TKivShellLink>())
    , fStyleManager(std::make_unique<TStyleManager>(*this))
{
    KIV_ASSERT_UI_THREAD();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tovaline"));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientPanel"));
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    auto* explorerPanel = new QWidget(client);
    explorerPanel->setObjectName(QStringLiteral("ExplorerPanel"));
    clientLayout->addWidget(explorerPanel, 1);
    setCentralWidget(client);
    CreateExplorerPanel(explorerPanel, pStartFolder);

    CreateBottomPane();
    fStatusBar1 = new QStatusBar(this);
    fStatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    fStatusBar1->setFixedHeight(25);
    setStatusBar(fStatusBar1);
    CreateMenus();

    FormCreate();
}

TMainForm::~TMainForm()
{
    KIV_ASSERT_UI_THREAD();
    // The controls let go of the link before it goes.
    delete fShellList;
    fShellList = nullptr;
    delete fShellTree;
    fShellTree = nullptr;
}

void TMainForm::CreateExplorerPanel(QWidget* pExplorerPanel, const QString& pStartFolder)
{
    auto* layout = new QHBoxLayout(pExplorerPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, pExplorerPanel);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    layout->addWidget(splitter);
    auto* treePanel = new QWidget(splitter);
    treePanel->setObjectName(QStringLiteral("TreePanel"));
    auto* treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    fShellTree = new kiv::TKivShellTree(treePanel);
    fShellTree->setObjectName(QStringLiteral("ShellTree"));
    treeLayout->addWidget(fShellTree);
    fShellTree->SetFilter(QStringLiteral("*"));
    fShellTree->SetCustomIcons(false);
    // The window's own drag components serve the tree; it takes no drops.
    fShellTree->SetOleDragDrop(false);
    fShellTree->DragDrop().SetAllowedDropEffects({kiv::TKivDropEffect::deNone});
    fShellTree->SetRowSelect(true);
    // This PC until the list's folder (home or the start folder) selects its node.
    fShellTree->SetSpecialFolder(kiv::TKivShellFolder::SF_DRIVES);
    fShellTree->SetShellLink(fKivShellLink.get());
    auto* listPanel = new QWidget(splitter);
    listPanel->setObjectName(QStringLiteral("ListPanel"));
    auto* listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({217, 800});

    fShellList = new kiv::TKivShellList(listPanel);
    fShellList->setObjectName(QStringLiteral("ShellList"));
    listLayout->addWidget(fShellList);
    // The drop area: cream in either look, so its text stays dark on it.
    fPnlDropDown = new QLabel(QStringLiteral("コピーnew等ドロップエリア"), listPanel);
    fPnlDropDown->setObjectName(QStringLiteral("pnlDropDown"));
    fPnlDropDown->setFixedHeight(25);
    fPnlDropDown->setAlignment(Qt::AlignCenter);
    fPnlDropDown->setStyleSheet(
        QStringLiteral("#pnlDropDown { background-color: #FFF8DC; color: #202020; }"));
    listLayout->addWidget(fPnlDropDown);
    fShellList->SetShellLink(fKivShellLink.get());
    fShellList->SetShowErrorMessages(true);
    fShellList->SetOleDragDrop(false);
    fShellList->SetPath(pStartFolder.isEmpty() ? QDir::homePath() : pStartFolder);

    // Drags out of the list and the tree carry their selected items.
    fSelectionCommands = std::make_unique<TSelectionCommands>(*fShellList, *fShellTree);
    fKivDragFiles1 = new kiv::TKivDragFiles(this);
    fKivDragFiles1->setObjectName(QStringLiteral("KivDragFiles1"));
    fKivDragFiles1->SetDragControl(fShellList);
    fKivDragFiles1->OnBeginOleDrag = [this](kiv::TKivDragFiles& pSender, Qt::MouseButton pButton,
                                            kiv::IItemIdListCollection& pFiles,
                                            kiv::TKivDropEffect& pEffect) {
        fSelectionCommands->KivDragFiles1BeginOleDrag(pSender, pButton, pFiles, pEffect);
    };
    fDropArea = std::make_unique<TDropArea>(*fPnlDropDown, *fShellTree, *this);
    fDropArea->KivDropFiles1().OnDrop = [this](kiv::TKivDropFiles&, std::uint32_t, QPoint,
                                               kiv::TKivDropEffect&) { KivDropFiles1Drop(); };
    fKivDragFiles2 = new kiv::TKivDragFiles(this);
    fKivDragFiles2->setObjectName(QStringLiteral("KivDragFiles2"));
    fKivDragFiles2->SetDragControl(fShellTree);
    fKivDragFiles2->OnBeginOleDrag = [this](kiv::TKivDragFiles& pSender, Qt::MouseButton pButton,
                                            kiv::IItemIdListCollection& pFiles,
                                            kiv::TKivDropEffect& pEffect) {
        fSelectionCommands->KivDragFiles2BeginOleDrag(pSender, pButton, pFiles, pEffect);
    };
}

void TMainForm::CreateMenus()
{
    KIV_ASSERT_UI_THREAD();
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("ファイル"));
    fileMenu->setObjectName(QStringLiteral("File1"));
    QAction* exit = fileMenu->addAction(QStringLiteral("終了(&X)"), this, &TMainForm::Exit1Click);
    exit->setObjectName(QStringLiteral("Exit1"));

    QMenu* looks = menuBar()->addMenu(QStringLiteral("外観"));
    looks->setObjectName(QStringLiteral("Appearance1"));
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    fLightMode1 =
        looks->addAction(QStringLiteral("ライトモード"), this, &TMainForm::LightMode1Click);
    fLightMode1->setObjectName(QStringLiteral("LightMode1"));
    fDarkMode1 = looks->addAction(QStringLiteral("ダークモード"), this, &TMainForm::DarkMode1Click);
    fDarkMode1->setObjectName(QStringLiteral("DarkMode1"));
    for (QAction* mode : {fLightMode1, fDarkMode1}) {
        mode->setCheckable(true);
        group->addAction(mode);
    }
    fLightMode1->setChecked(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction* about = help->addAction(QStringLiteral("About...(&A)"), this, &TMainForm::About1Click);
    about->setObjectName(QStringLiteral("About1"));
}

void TMainForm::CreateBottomPane()
{
    KIV_ASSERT_UI_THREAD();
    fPaneBotom = new QWidget(centralWidget());
    fPaneBotom->setObjectName(QStringLiteral("paneBotom"));
    auto* layout = new QHBoxLayout(fPaneBotom);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* tabs = new TTabStrip(fPaneBotom);
    tabs->setObjectName(QStringLiteral("TabControl1"));
    tabs->setShape(QTabBar::RoundedSouth);
    tabs->setExpanding(false);
    tabs->setElideMode(Qt::ElideNone);
    layout->addWidget(tabs, 1);
    fTabControl1 = tabs;

    centralWidget()->layout()->addWidget(fPaneBotom);
}

void TMainForm::FormCreate()
{
    KIV_ASSERT_UI_THREAD();
    fHistoryIndex = 0;

    const auto stored = settei::ReadPlacement(fSettings.ReadPath(settei::kDataIni));
    ApplyPlacement(settei::KeepOnScreen(stored, MonitorRects()));

    fMemo1 = settei::ReadTabSet(fSettings.ReadPath(settei::kMemoIni));
    for (const QString& path : fMemo1)
        fTabControl1->addTab(settei::TabCaption(path));
    // No tab is selected at start; the bar would otherwise select the first one it gets.
    fTabControl1->SetTabIndex(-1);

    fPreviewVisibility = TPreviewOrDetails::None;

    fTabControl1->SetTabHeight(30);
    fTabControl1->setFixedHeight(29);
    fPaneBotom->setFixedHeight(30);
}

void TMainForm::ApplyPlacement(const settei::TWindowPlacement& pPlacement)
{
    KIV_ASSERT_UI_THREAD();
    move(pPlacement.Left, pPlacement.Top);
    resize(pPlacement.Width, pPlacement.Height);
}

settei::TWindowPlacement TMainForm::CurrentPlacement() const
{
    KIV_ASSERT_UI_THREAD();
    // The frame's position and the client size: the same pair ApplyPlacement sets, so a
    // placement survives any number of runs unchanged.
    return {pos().y(), pos().x(), width(), height()};
}

void TMainForm::FormCloseQuery(bool& pCanClose)
{
    KIV_ASSERT_UI_THREAD();
    settei::WritePlacement(fSettings.WritePath(settei::kDataIni), CurrentPlacement());
    pCanClose = true;
}

void TMainForm::closeEvent(QCloseEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose) {
        // A transfer under way stops its current file cleanly before the window goes.
        fDropArea->Shutdown();
        pEvent->accept();
    }
    else
        pEvent->ignore();
}

void TMainForm::KivDropFiles1Drop()
{
    fDropArea->KivDropFiles1Drop();
}

void TMainForm::Exit1Click()
{
    KIV_ASSERT_UI_THREAD();
    close();
}

void TMainForm::LightMode1Click()
{
    KIV_ASSERT_UI_THREAD();
    fStyleManager->TrySetStyle(TStyleManager::kWindows, true);
    fLightMode1->setChecked(true);
}

void TMainForm::DarkMode1Click()
{
    KIV_ASSERT_UI_THREAD();
    if (!fStyleManager->TrySetStyle(TStyleManager::kWindows10Dark, false))
        fStyleManager->TrySetStyle(TStyleManager::kCarbon, true);
    fDarkMode1->setChecked(true);
}

QString TMainForm::AboutText()
{
    KIV_ASSERT_UI_THREAD();
    return kProductVersionLine + QStringLiteral("\r\n\r\n") + kApplicationTitle +
           QStringLiteral("\r\n") + kiv::ComponentVersion(u"TKivShellTree");
}

void TMainForm::About1Click()
{
    KIV_ASSERT_UI_THREAD();
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, kMessageTitle, AboutText(), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("AboutBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
