/*
 * Builds the main window of a shell file browser and routes its events to helper objects. The
 * constructor nests the breadcrumb bar, the tree, thumbnail, list, drop area and preview panes,
 * then the toolbar, tab strip, status bar, actions, selection commands and menus, and finally
 * calls FormCreate. Each control receives the same shell link, which the destructor outlives by
 * deleting the controls explicitly. Tree changes feed the navigation history and the title. Saved
 * tabs and the window placement come from settings files, and the placement is written back on
 * close.
 */
#include "MainForm.h"

#include "Appearance.h"
#include "PressButton.h"
#include "app/commands/ClipboardCommands.h"
#include "app/commands/SelectionCommands.h"
#include "app/tabs/FolderCheck.h"
#include "app/tabs/NavigationHistory.h"
#include "app/tabs/ShellTreeFolders.h"
#include "app/tabs/TabSet.h"
#include "app/tabs/TabStrip.h"
#include "app/transfer/DropArea.h"
#include "core/base/KivExceptions.h"
#include "core/base/KivVersion.h"
#include "core/fileops/KivFileOperation.h"
#include "core/selection/KivSelectionList.h"
#include "core/link/KivShellLink.h"
#include "core/platform/FileNames.h"
#include "core/platform/UiDispatcher.h"
#include "ui/controls/KivDragFiles.h"
#include "ui/controls/KivDropFiles.h"
#include "ui/controls/KivThumbnailImage.h"
#include "ui/navbar/KivShellBreadCrumbBar.h"
#include "ui/navbar/KivShellBreadCrumbPopupMenu.h"
#include "ui/navbar/KivShellHistoryPane.h"
#include "ui/navbar/KivShellSearchEdit.h"
#include "ui/preview/details/DetailsPane.h"
#include "ui/preview/family/KivFilePreview.h"
#include "ui/views/KivShellList.h"
#include "ui/views/KivShellTree.h"
#include "ui/actions/KivBrowseForFolder.h"
#include "ui/actions/KivShellActions.h"
#include "ui/actions/ShellActions.h"

#include <QActionGroup>
#include <QApplication>
#include <QThread>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each screen's geometry in virtual desktop coordinates, passed to KeepOnScreen so a stored
// placement can be pulled back onto a monitor that still exists; the list is empty if Qt reports
// no screens.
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
    // The step order matters: the breadcrumb strip goes into the layout first so it sits above the
    // explorer panel, and CreateTabs needs fShellTree from CreateExplorerPanel.
    KIV_ASSERT_UI_THREAD();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tovaline"));

    // A plain client panel stacks the breadcrumb bar over the explorer panel; CreateBottomPane
    // later appends the tab strip to this same layout, below the explorer.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientPanel"));
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    CreateBreadCrumbStrip(*clientLayout);
    auto* explorerPanel = new QWidget(client);
    explorerPanel->setObjectName(QStringLiteral("ExplorerPanel"));
    // Stretch 1 gives the explorer panel all spare height; the bar and the bottom pane have fixed
    // heights.
    clientLayout->addWidget(explorerPanel, 1);
    setCentralWidget(client);
    CreateExplorerPanel(explorerPanel, pStartFolder);
    CreateTabs();

    // The toolbar must exist before CreateActions and CreateSelectionCommands, which bind its
    // buttons. The status bar and CreateActions' folder chooser must exist before the selection
    // commands take references to them.
    CreateToolBar();
    CreateBottomPane();
    fStatusBar1 = new QStatusBar(this);
    fStatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    fStatusBar1->setFixedHeight(25);
    setStatusBar(fStatusBar1);
    // CreateMenus comes after both because it adds fShellActions' actions and connects items to
    // fSelectionCommands.
    CreateActions();
    CreateSelectionCommands();
    CreateMenus();

    // Last, because it uses the history, the tab strip and the selection commands created above.
    FormCreate();
}

TMainForm::~TMainForm()
{
    // Callbacks holding this are cleared first, so nothing calls back into a half-destroyed window
    // while the controls below are deleted.
    KIV_ASSERT_UI_THREAD();
    // A tab's or the history's folder still being looked at is not shown any more.
    fFolderCheck.reset();
    fShellTree->OnChange = nullptr;
    fKivShellLink->SelectionList().OnCompletedCalculateFiles = nullptr;
    // The default-parent callback is static and captures this, so it is cleared before the window
    // goes.
    kiv::TKivFileOperation::SetDefaultParentWindow(nullptr);
    // The controls let go of the link before it goes.
    delete fBreadCrumbBar;
    fBreadCrumbBar = nullptr;
    // The search edit and history pane were taken from the bar, so deleting the bar takes them too
    // and only the pointers are cleared.
    fSearchEdit = nullptr;
    fHistoryPane = nullptr;
    delete fKivFilePreview1;
    fKivFilePreview1 = nullptr;
    delete fDetailsPane1;
    fDetailsPane1 = nullptr;
    delete fThumbnail;
    fThumbnail = nullptr;
    delete fShellList;
    fShellList = nullptr;
    delete fShellTree;
    fShellTree = nullptr;
}

void TMainForm::CreateExplorerPanel(QWidget* pExplorerPanel, const QString& pStartFolder)
{
    // Nesting: Splitter2 holds Splitter1 and the preview panel; Splitter1 holds the tree panel and
    // the list panel; the tree panel's vertical splitter holds the tree over the thumbnail.
    auto* layout = new QHBoxLayout(pExplorerPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tree and the list, and right of them the preview pane (hidden until asked for).
    fSplitter2 = new QSplitter(Qt::Horizontal, pExplorerPanel);
    fSplitter2->setObjectName(QStringLiteral("Splitter2"));
    // Neither the explorer nor the preview side can be dragged down to nothing.
    fSplitter2->setChildrenCollapsible(false);
    layout->addWidget(fSplitter2);
    auto* splitter = new QSplitter(Qt::Horizontal, fSplitter2);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    auto* treePanel = new QWidget(splitter);
    treePanel->setObjectName(QStringLiteral("TreePanel"));
    auto* treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    // The tree over the selected item's thumbnail.
    auto* thumbnailSplitter = new QSplitter(Qt::Vertical, treePanel);
    thumbnailSplitter->setObjectName(QStringLiteral("ThumbnailSplitter"));
    treeLayout->addWidget(thumbnailSplitter);
    fShellTree = new kiv::TKivShellTree(thumbnailSplitter);
    fShellTree->setObjectName(QStringLiteral("ShellTree"));
    // The "*" filter is handed to the tree as the pattern for the items it lists.
    fShellTree->SetFilter(QStringLiteral("*"));
    fShellTree->SetCustomIcons(false);
    // The window's own drag components serve the tree; it takes no drops.
    fShellTree->SetOleDragDrop(false);
    fShellTree->DragDrop().SetAllowedDropEffects({kiv::TKivDropEffect::deNone});
    fShellTree->SetRowSelect(true);
    // This PC until the list's folder (home or the start folder) selects its node.
    fShellTree->SetSpecialFolder(kiv::TKivShellFolder::SF_DRIVES);
    fShellTree->SetShellLink(fKivShellLink.get());
    fThumbnail = new kiv::TKivThumbnailImage(thumbnailSplitter);
    fThumbnail->setObjectName(QStringLiteral("Thumbnail"));
    fThumbnail->setToolTip(QStringLiteral("Thumbnail Preview"));
    fThumbnail->SetShellLink(fKivShellLink.get());
    // The tree takes any added height; the thumbnail keeps kThumbnailHeight, and the tree cannot
    // be collapsed.
    thumbnailSplitter->setStretchFactor(0, 1);
    thumbnailSplitter->setCollapsible(0, false);
    thumbnailSplitter->setSizes({600, kThumbnailHeight});
    auto* listPanel = new QWidget(splitter);
    listPanel->setObjectName(QStringLiteral("ListPanel"));
    auto* listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    // The list panel takes the extra width, and the tree starts at about 217 pixels against 800
    // for the list.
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
    // An empty start folder opens the user's home directory; this path also decides which tree
    // node is selected.
    fShellList->SetPath(pStartFolder.isEmpty() ? QDir::homePath() : pStartFolder);

    // The preview panel holds the file preview and the details pane, and at most one of them shows
    // at a time; SetPreviewVisibility switches them.
    fPanelPreview = new QWidget(fSplitter2);
    fPanelPreview->setObjectName(QStringLiteral("PanelPreview"));
    auto* previewLayout = new QVBoxLayout(fPanelPreview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    fKivFilePreview1 = new kiv::TKivFilePreview(fPanelPreview);
    fKivFilePreview1->setObjectName(QStringLiteral("KivFilePreview1"));
    fKivFilePreview1->SetShowIcons(false);
    // LoadPreview is forwarded so the window can override the preview handler by file extension.
    fKivFilePreview1->OnLoadPreview = [this](kiv::TKivFilePreview& pSender,
                                             kiv::TKivFilePreviewLoadPreviewEventArgs& pArgs) {
        KivFilePreview1LoadPreview(pSender, pArgs);
    };
    previewLayout->addWidget(fKivFilePreview1);
    fKivFilePreview1->SetShellLink(fKivShellLink.get());
    fDetailsPane1 = new kiv::TDetailsPane(fPanelPreview);
    fDetailsPane1->setObjectName(QStringLiteral("DetailsPane1"));
    fDetailsPane1->hide();
    previewLayout->addWidget(fDetailsPane1);
    fDetailsPane1->SetShellLink(fKivShellLink.get());
    fPanelPreview->hide();

    // Drags out of the list and the tree carry their selected items (the commands come once
    // the status bar and the folder dialog exist; a drag needs the window shown).
    fKivDragFiles1 = new kiv::TKivDragFiles(this);
    fKivDragFiles1->setObjectName(QStringLiteral("KivDragFiles1"));
    fKivDragFiles1->SetDragControl(fShellList);
    fKivDragFiles1->OnBeginOleDrag = [this](kiv::TKivDragFiles& pSender, Qt::MouseButton pButton,
                                            kiv::IItemIdListCollection& pFiles,
                                            kiv::TKivDropEffect& pEffect) {
        fSelectionCommands->KivDragFiles1BeginOleDrag(pSender, pButton, pFiles, pEffect);
    };
    // The drop area works on the cream label and the tree; its drops are forwarded through
    // KivDropFiles1Drop.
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
    // Each item's object name is set so the actions can be found by name; the menu captions are
    // Japanese.
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("ファイル"));
    fileMenu->setObjectName(QStringLiteral("File1"));
    QAction* exit = fileMenu->addAction(QStringLiteral("終了(&X)"), this, &TMainForm::Exit1Click);
    exit->setObjectName(QStringLiteral("Exit1"));

    TSelectionCommands* commands = fSelectionCommands.get();
    QMenu* fileList = menuBar()->addMenu(QStringLiteral("ファイルリスト"));
    fileList->setObjectName(QStringLiteral("FileList1"));
    fileList->addAction(QStringLiteral("新規フォルダ作成(&C)"), commands,
                        &TSelectionCommands::NewFolderButtonClick)
        ->setObjectName(QStringLiteral("NewFolder1"));

    QMenu* checkBoxes = menuBar()->addMenu(QStringLiteral("チェックボックス"));
    checkBoxes->setObjectName(QStringLiteral("CheckBox1"));
    QAction* checkBoxStyle = checkBoxes->addAction(QStringLiteral("チェックボックス形式 (&E)"));
    checkBoxStyle->setObjectName(QStringLiteral("CheckBoxStyle1"));
    checkBoxStyle->setCheckable(true);
    // Toggling the item switches the list's check boxes on or off.
    connect(checkBoxStyle, &QAction::toggled, this,
            [this](bool pOn) { fShellList->SetCheckboxes(pOn); });
    // On each opening the item is synced with the list. If the state differs, setChecked emits
    // toggled, which only reapplies the list's own value.
    connect(checkBoxes, &QMenu::aboutToShow, this,
            [this, checkBoxStyle] { checkBoxStyle->setChecked(fShellList->Checkboxes()); });
    checkBoxes->addSeparator();
    checkBoxes->addAction(QStringLiteral("チェックされたサイズと数 (&S)"), commands,
                          &TSelectionCommands::Showselected1Click)
        ->setObjectName(QStringLiteral("Showselected1"));
    checkBoxes->addAction(QStringLiteral("チェックされたものをコピーする (&C)"), commands,
                          &TSelectionCommands::CopySelectedClick)
        ->setObjectName(QStringLiteral("CopySelected1"));
    checkBoxes->addAction(QStringLiteral("チェックをはずす"), commands,
                          &TSelectionCommands::ClearSelected1Click)
        ->setObjectName(QStringLiteral("ClearSelected1"));

    QMenu* dialogs = menuBar()->addMenu(QStringLiteral("ダイアログ"));
    dialogs->setObjectName(QStringLiteral("Dialog1"));
    // The dialog actions belong to fShellActions; the menu only references them, and their text is
    // replaced with these captions.
    const auto addDialogItem = [dialogs](QAction& pAction, const QString& pCaption) {
        pAction.setText(pCaption);
        dialogs->addAction(&pAction);
    };
    addDialogItem(fShellActions->ChooseFolderAction(), QStringLiteral("フォルダ選択(&F)"));
    addDialogItem(fShellActions->ConnectNetworkDriveAction(),
                  QStringLiteral("ネットワークドライブの割り当て(&N)"));
    addDialogItem(fShellActions->DisconnectNetworkDriveAction(),
                  QStringLiteral("ネットワークドライブの切断(&S)"));

    QMenu* fileOperations = menuBar()->addMenu(QStringLiteral("ファイル操作"));
    fileOperations->setObjectName(QStringLiteral("FileOperation1"));
    fileOperations
        ->addAction(QStringLiteral("選択ファイルをコピーする(&C)"), commands,
                    &TSelectionCommands::Copyselected1Click)
        ->setObjectName(QStringLiteral("Copyselected1"));
    // Kept in a member so FileOperationClick can enable or disable it each time this menu opens.
    fCompressselected1 = fileOperations->addAction(TSelectionCommands::kCompressCaption, commands,
                                                   &TSelectionCommands::Compressselected1Click);
    fCompressselected1->setObjectName(QStringLiteral("Compressselected1"));
    fileOperations
        ->addAction(TSelectionCommands::kNewFileCaption, commands,
                    &TSelectionCommands::Newfile1Click)
        ->setObjectName(QStringLiteral("Newfile1"));
    connect(fileOperations, &QMenu::aboutToShow, this, &TMainForm::FileOperationClick);

    QMenu* looks = menuBar()->addMenu(QStringLiteral("外観"));
    looks->setObjectName(QStringLiteral("Appearance1"));
    // In an exclusive group, checking one mode unchecks the other.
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
    // Light is checked at start, matching TStyleManager's initial look, kWindows.
    fLightMode1->setChecked(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction* about = help->addAction(QStringLiteral("About...(&A)"), this, &TMainForm::About1Click);
    about->setObjectName(QStringLiteral("About1"));
}

void TMainForm::CreateTabs()
{
    KIV_ASSERT_UI_THREAD();
    // One folder check is shared by the tab set and the history; both select folders through
    // fTreeFolders, which wraps the tree.
    fFolderCheck = std::make_unique<TFolderCheck>();
    fTreeFolders = std::make_unique<TShellTreeFolders>(*fShellTree);
    fTabSet = std::make_unique<TTabSet>(*fTreeFolders, *fFolderCheck, this);
    fHistory = std::make_unique<TNavigationHistory>(*fTreeFolders, *fFolderCheck);
    // Every tree selection change updates the title and the history through ShellTreeChange.
    fShellTree->OnChange = [this](kiv::TKivShellTree& pSender, kiv::TKivShellTreeNode* pNode) {
        ShellTreeChange(pSender, pNode);
    };
}

namespace {

// A toolbar button: its hint is the tooltip and the status bar's text.
template <typename TButton>
TButton* MakeButton(QWidget* pParent, const char* pName, const QString& pHint,
                    const char* pIconName)
{
    // A template, so the same setup works for QToolButton and for TPressButton, whose Pressed
    // signal carries the mouse button.
    auto* button = new TButton(pParent);
    button->setObjectName(QLatin1String(pName));
    button->setToolTip(pHint);
    button->setStatusTip(pHint);
    // QIcon::fromTheme returns an empty icon when the current theme has no icon of that name.
    button->setIcon(QIcon::fromTheme(QLatin1String(pIconName)));
    button->setAutoRaise(true);
    return button;
}

} // namespace

void TMainForm::CreateBreadCrumbStrip(QBoxLayout& pClientLayout)
{
    KIV_ASSERT_UI_THREAD();
    // The bar is parented to the client panel, which owns the layout it is added to below.
    fBreadCrumbBar = new kiv::TKivShellBreadCrumbBar(pClientLayout.parentWidget());
    fBreadCrumbBar->setObjectName(QStringLiteral("KivShellBreadCrumbBar1"));
    fBreadCrumbBar->setFixedHeight(kBreadCrumbBarHeight);
    QFont font = fBreadCrumbBar->font();
    font.setPixelSize(12);
    fBreadCrumbBar->setFont(font);
    // A namespace without This PC leaves the bar rooted at the desktop.
    try {
        fBreadCrumbBar->SetRootedAt(kiv::TKivShellFolder::SF_DRIVES);
    } catch (const kiv::EWayfoldError&) {
    }
    // A child of the bar: closing, it gives the keys back to the bar.
    auto dropDown = std::make_unique<kiv::TKivShellBreadCrumbPopupMenu>(fBreadCrumbBar);
    dropDown->SetShellLink(fKivShellLink.get());
    fBreadCrumbBar->SetDropDown(std::move(dropDown));
    fBreadCrumbBar->SetVisiblePanes({kiv::TKivShellBreadCrumbBarPane::bpHistory,
                                     kiv::TKivShellBreadCrumbBarPane::bpSearchEdit});
    fBreadCrumbBar->SetShellLink(fKivShellLink.get());
    pClientLayout.addWidget(fBreadCrumbBar);
    // The history pane and search edit are made by the bar; the window keeps pointers to them for
    // the shortcuts and for the destructor.
    fHistoryPane = fBreadCrumbBar->HistoryPane();
    fHistoryPane->setObjectName(QStringLiteral("HistoryPane"));
    fSearchEdit = fBreadCrumbBar->SearchEdit();

    // Each QShortcut is parented to the window, so it lives as long as the window and fires while
    // the window is active; the lambda accepts any callable as the action.
    const auto shortcut = [this](QKeySequence pKeys, auto pAction) {
        connect(new QShortcut(pKeys, this), &QShortcut::activated, this, pAction);
    };
    // Ctrl+F and Ctrl+E both move focus to the search edit and select its text, so typing replaces
    // the previous query.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_F),
                                     QKeySequence(Qt::CTRL | Qt::Key_E)})
        shortcut(keys, [this] {
            fSearchEdit->setFocus(Qt::ShortcutFocusReason);
            fSearchEdit->selectAll();
        });
    // Ctrl+L and Alt+D both put the breadcrumb bar into path-editing mode.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_L),
                                     QKeySequence(Qt::ALT | Qt::Key_D)})
        shortcut(keys, [this] { fBreadCrumbBar->BeginEdit(); });
}

void TMainForm::CreateToolBar()
{
    KIV_ASSERT_UI_THREAD();
    fToolBar1 = new QToolBar(this);
    fToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    fToolBar1->setMovable(false);
    fToolBar1->setFloatable(false);
    fToolBar1->setIconSize(QSize(32, 32));
    addToolBar(Qt::TopToolBarArea, fToolBar1);
    // Each button gets the same fixed 39 by 38 frame around a 32 by 32 icon, so the toolbar's
    // buttons line up.
    const auto add = [this](QToolButton* pButton) {
        pButton->setFixedSize(39, 38);
        pButton->setIconSize(QSize(32, 32));
        fToolBar1->addWidget(pButton);
    };
    // In the toolbar's order; the buttons between them come with their commands.
    fNewFolderButton = MakeButton<QToolButton>(fToolBar1, "NewFolderButton",
                                               QStringLiteral("新規フォルダ作成"), "folder-new");
    add(fNewFolderButton);
    fDeleteButton = MakeButton<QToolButton>(fToolBar1, "DeleteButton",
                                            QStringLiteral("選択アイテム削除"), "edit-delete");
    add(fDeleteButton);
    // A TPressButton reports which mouse button went down, so a right-click can run a second
    // command (copy instead of paste).
    fTbtnClipB = MakeButton<TPressButton>(
        fToolBar1, "tbtnClipB",
        QStringLiteral(
            "クリップボードから貼り付け(右クリック:選択アイテムをクリップボードへコピー)"),
        "edit-paste");
    connect(fTbtnClipB, &TPressButton::Pressed, this, &TMainForm::tbtnClipBMouseDown);
    add(fTbtnClipB);
    fPropertiesButton =
        MakeButton<QToolButton>(fToolBar1, "PropertiesButton",
                                QStringLiteral("選択アイテムのプロパティ"), "document-properties");
    add(fPropertiesButton);
    fTbtnAllSelect = MakeButton<QToolButton>(fToolBar1, "tbtnAllSelect",
                                             QStringLiteral("シェルリスト全選択"), "edit-select-all");
    add(fTbtnAllSelect);
    // Left press goes back in the history and right press goes forward; see
    // tbtnMaeForudaMouseDown.
    fTbtnMaeForuda = MakeButton<TPressButton>(
        fToolBar1, "tbtnMaeForuda",
        QStringLiteral("前のフォルダに戻る(右クリック:次のフォルダに進む)"), "go-previous");
    connect(fTbtnMaeForuda, &TPressButton::Pressed, this, &TMainForm::tbtnMaeForudaMouseDown);
    add(fTbtnMaeForuda);
    fTbtnUp =
        MakeButton<QToolButton>(fToolBar1, "tbtnUp", QStringLiteral("上のフォルダに進む"), "go-up");
    connect(fTbtnUp, &QToolButton::clicked, this, &TMainForm::tbtnUpClick);
    add(fTbtnUp);
    fToolBar1->addSeparator();
    fNetworkButton =
        MakeButton<QToolButton>(fToolBar1, "NetworkButton",
                                QStringLiteral("ネットワークドライブダイアログ"), "network-server");
    add(fNetworkButton);
    fToolBar1->addSeparator();
    // Checkable buttons flip their own state on click; SetPreviewVisibility then sets both
    // buttons' state explicitly.
    fPreviewButton = MakeButton<QToolButton>(fToolBar1, "PreviewButton",
                                             QStringLiteral("プレビューパネル表示"), "document-print-preview");
    fPreviewButton->setCheckable(true);
    connect(fPreviewButton, &QToolButton::clicked, this, &TMainForm::PreviewButtonClick);
    add(fPreviewButton);
    fDetailsButton = MakeButton<QToolButton>(fToolBar1, "DetailsButton",
                                             QStringLiteral("詳細パネル表示"), "document-properties");
    fDetailsButton->setCheckable(true);
    connect(fDetailsButton, &QToolButton::clicked, this, &TMainForm::FileDetailsButtonClick);
    add(fDetailsButton);
}

namespace {

// pButton runs pAction and is enabled with it, keeping its own icon and hint (a default action
// would put the action's text and tooltip on it at every change).
void BindButton(QToolButton& pButton, QAction& pAction)
{
    // The action is the connection's context, so the connection ends if the action is destroyed
    // first.
    QObject::connect(&pButton, &QToolButton::clicked, &pAction, [&pAction] { pAction.trigger(); });
    QObject::connect(&pAction, &QAction::changed, &pButton,
                     [&pButton, &pAction] { pButton.setEnabled(pAction.isEnabled()); });
    // The first sync, since changed fires only on later changes.
    pButton.setEnabled(pAction.isEnabled());
}

} // namespace

void TMainForm::CreateActions()
{
    KIV_ASSERT_UI_THREAD();
    // Parented to the window, so Qt owns the actions; the delete, properties and network buttons
    // are bound to them here.
    fShellActions = new kiv::TShellActions(this);
    BindButton(*fDeleteButton, fShellActions->KivShellDelete());
    BindButton(*fPropertiesButton, fShellActions->ShellPropertiesAction());
    BindButton(*fNetworkButton, fShellActions->ConnectNetworkDriveAction());
    // A folder chosen from the dialog menu is shown, without waiting on it.
    fShellActions->ChooseFolderAction().OnExecute = [this](kiv::TKivChooseFolder& pSender) {
        // An empty selected path leaves the current folder as it is.
        if (!pSender.SelectedPath().isEmpty())
            fTreeFolders->SelectFolder(pSender.SelectedPath());
    };
}

void TMainForm::CreateSelectionCommands()
{
    KIV_ASSERT_UI_THREAD();
    fKivFileOperation = std::make_unique<kiv::TKivFileOperation>();
    // Every file operation this object runs is owned by this window.
    fKivFileOperation->SetOwnerWindow(static_cast<const QWidget*>(this));
    // Every run of the engine without a window of its own asks in the active window, else in
    // this one, so conflicts and errors are always put to the user.
    kiv::TKivFileOperation::SetDefaultParentWindow([this]() -> kiv::pf::WindowRef {
        // Only on the window's own thread is the active window queried; any other thread gets this
        // window.
        if (QThread::currentThread() == thread())
            if (const QWidget* active = QApplication::activeWindow())
                return active;
        return static_cast<const QWidget*>(this);
    });
    // The selection commands get references to the parts they act on; all of these must outlive
    // fSelectionCommands.
    fSelectionCommands = std::make_unique<TSelectionCommands>(TSelectionCommands::TParts{
        *fShellList, *fShellTree, *fKivShellLink, *fKivFileOperation,
        fShellActions->FolderChooser(), *fStatusBar1, *this});
    fClipboardCommands = std::make_unique<TClipboardCommands>(*fShellList, *fShellTree, *this);
    // Each change of the list's selection is passed to the selection commands.
    connect(&fShellList->SelectionModel(), &QItemSelectionModel::selectionChanged,
            fSelectionCommands.get(), &TSelectionCommands::ShellListSelectItem);
    connect(fNewFolderButton, &QToolButton::clicked, fSelectionCommands.get(),
            &TSelectionCommands::NewFolderButtonClick);
    connect(fTbtnAllSelect, &QToolButton::clicked, fSelectionCommands.get(),
            &TSelectionCommands::tbtnAllSelectClick);
}

void TMainForm::CreateBottomPane()
{
    KIV_ASSERT_UI_THREAD();
    // The bottom pane goes below the explorer panel: two small buttons, then the tab strip taking
    // the rest of the width.
    fPaneBotom = new QWidget(centralWidget());
    fPaneBotom->setObjectName(QStringLiteral("paneBotom"));
    auto* layout = new QHBoxLayout(fPaneBotom);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Buttons are aligned to the top, so they stay in the first row while the strip grows to
    // several rows.
    const auto small = [this, layout](const char* pName, const QString& pHint,
                                      const char* pIconName) {
        auto* button = MakeButton<QToolButton>(fPaneBotom, pName, pHint, pIconName);
        button->setFixedSize(kSmallButtonSize, kSmallButtonSize);
        layout->addWidget(button, 0, Qt::AlignTop);
        return button;
    };
    fSpeedButton1 =
        small("SpeedButton1", QStringLiteral("現在フォルダをタブに追加(削除はタブを右クリック)"),
              "list-add");
    connect(fSpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);
    fSpeedButton2 = small("SpeedButton2", QStringLiteral("タブセットを保存"), "document-save");
    connect(fSpeedButton2, &QToolButton::clicked, this, &TMainForm::SpeedButton2Click);

    fTabControl1 = new TTabStrip(fPaneBotom);
    fTabControl1->setObjectName(QStringLiteral("TabControl1"));
    layout->addWidget(fTabControl1, 1, Qt::AlignTop);
    // When the tabs wrap into more or fewer rows, the strip and its pane are resized to fit.
    connect(fTabControl1, &TTabStrip::RowCountChanged, this, [this] { FitStripHeight(); });
    // The release position is dropped; only the button and the tab index under the cursor are
    // used.
    connect(
        fTabControl1, &TTabStrip::MouseReleased, this,
        [this](Qt::MouseButton pButton, QPoint, int pTab) { TabControl1MouseUp(pButton, pTab); });
    connect(fTabControl1, &TTabStrip::MouseMoved, this, &TMainForm::TabControl1MouseMove);
    // Each change to the tab set pushes its captions to the strip, so the strip always shows the
    // set's current tabs.
    fTabSet->OnChange = [this](TTabSet& pSender) { fTabControl1->SetCaptions(pSender.Captions()); };

    centralWidget()->layout()->addWidget(fPaneBotom);
}

void TMainForm::FitStripHeight()
{
    KIV_ASSERT_UI_THREAD();
    // The strip and the pane both get exactly the rows' height, so the pane grows or shrinks with
    // the number of rows.
    const int height = fTabControl1->RowsHeight();
    fTabControl1->setFixedHeight(height);
    fPaneBotom->setFixedHeight(height);
}

void TMainForm::FormCreate()
{
    KIV_ASSERT_UI_THREAD();
    // The history starts with its cursor reset, before any folder change is recorded.
    fHistory->ResetCursor();

    // The stored placement is read from the data settings file and clamped to the current monitors
    // before it is applied.
    const auto stored = settei::ReadPlacement(fSettings.ReadPath(settei::kDataIni));
    ApplyPlacement(settei::KeepOnScreen(stored, MonitorRects()));

    // The strip is as high as the rows the tabs fill at the window's width (not one row
    // whatever their number, which left the saved tabs past the first row out of reach). The
    // layouts are settled first, so that the strip has that width before the window is shown
    // and is never made as high as the tabs would be one to a row.
    fTabControl1->SetTabHeight(30);
    // activate() settles each layout now, so the strip already has its real width when RowsHeight
    // is measured below.
    for (QLayout* layout : {this->layout(), centralWidget()->layout(), fPaneBotom->layout()})
        layout->activate();

    // Paths and captions only: no tab's folder is looked at until its tab is clicked.
    fTabSet->Load(fSettings.ReadPath(settei::kMemoIni));
    // No tab is selected at start; a tab is marked only when it is clicked.
    fTabControl1->SetTabIndex(-1);
    FitStripHeight();

    // Matches the preview panel, which CreateExplorerPanel left hidden.
    fPreviewVisibility = TPreviewOrDetails::None;

    // The checked items' totals, live as their folders' walks come back.
    fKivShellLink->SelectionList().OnCompletedCalculateFiles = [this](kiv::TKivSelectionList& pList) {
        // Runs each time the selection list finishes calculating its files; the selection commands
        // then update the totals.
        fSelectionCommands->SelectionCompleted(pList);
    };
}

void TMainForm::ApplyPlacement(const settei::TWindowPlacement& pPlacement)
{
    KIV_ASSERT_UI_THREAD();
    // The position is set before the size; CurrentPlacement reads back the same two values.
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
    // The placement is written each time a close is asked for; nothing here refuses the close.
    settei::WritePlacement(fSettings.WritePath(settei::kDataIni), CurrentPlacement());
    pCanClose = true;
}

void TMainForm::closeEvent(QCloseEvent* pEvent)
{
    KIV_ASSERT_UI_THREAD();
    bool canClose = true;
    // FormCloseQuery can clear canClose; if it does, the event is ignored and the window stays
    // open.
    FormCloseQuery(canClose);
    if (canClose) {
        // A transfer under way stops its current file cleanly before the window goes.
        fDropArea->Shutdown();
        pEvent->accept();
    } else
        pEvent->ignore();
}

void TMainForm::KivDropFiles1Drop()
{
    fDropArea->KivDropFiles1Drop();
}

// The saved tab paths, by reference into the tab set, so the reference is valid as long as the tab
// set lives.
const QStringList& TMainForm::Memo1() const
{
    return fTabSet->Paths();
}

// The history's entries; HistoryIndex gives the cursor position among them.
const QStringList& TMainForm::lbxRireki() const
{
    return fHistory->Entries();
}

int TMainForm::HistoryIndex() const
{
    return fHistory->Cursor();
}

// Sets how long the shared folder check waits for a folder, for both the tabs and the history.
void TMainForm::SetFolderCheckTimeout(std::chrono::milliseconds pTimeout)
{
    fFolderCheck->SetTimeout(pTimeout);
}

void TMainForm::SpeedButton1Click()
{
    KIV_ASSERT_UI_THREAD();
    // Adds the current folder as a tab and leaves no tab selected.
    fTabSet->Add();
    fTabControl1->SetTabIndex(-1);
}

void TMainForm::SpeedButton2Click()
{
    KIV_ASSERT_UI_THREAD();
    // Writes the tab set to the memo settings file, the file FormCreate loads it from.
    fTabSet->Save(fSettings.WritePath(settei::kMemoIni));
}

void TMainForm::TabControl1MouseUp(Qt::MouseButton pButton, int pTab)
{
    KIV_ASSERT_UI_THREAD();
    // A negative index means the release was not over a tab, so it is ignored.
    if (pTab < 0)
        return;
    if (pButton == Qt::LeftButton) {
        fTabSet->Open(pTab);
        return;
    }
    if (pButton != Qt::RightButton)
        return;
    // After a right-click removal the selected index is adjusted to the shifted tabs. With 3
    // selected and tab 1 removed it becomes 2; removing the selected tab gives -1; selected 0 with
    // tab 2 removed stays 0, and -1 stays -1.
    const int selected = fTabControl1->TabIndex();
    if (fTabSet->Remove(pTab))
        fTabControl1->SetTabIndex(selected == pTab  ? -1
                                  : selected > pTab ? selected - 1
                                                    : selected);
}

void TMainForm::TabControl1MouseMove(QPoint pPosition)
{
    KIV_ASSERT_UI_THREAD();
    // The tab under the cursor gives the hint, shown both as the strip's tooltip and in the status
    // bar.
    const QString hint = fTabSet->Hint(fTabControl1->TabAt(pPosition));
    fTabControl1->setToolTip(hint);
    fStatusBar1->showMessage(hint);
}

void TMainForm::ShellTreeChange(kiv::TKivShellTree&, kiv::TKivShellTreeNode*)
{
    KIV_ASSERT_UI_THREAD();
    // The title shows the tree's newly selected folder in display form, and the history records
    // it.
    const QString path = fTreeFolders->SelectedFolder();
    setWindowTitle(kiv::pf::FileNameForDisplay(path));
    fHistory->FolderChanged(path);
}

void TMainForm::tbtnMaeForudaMouseDown(Qt::MouseButton pButton)
{
    KIV_ASSERT_UI_THREAD();
    // Left press goes back, right press forward; other buttons do nothing.
    if (pButton == Qt::LeftButton)
        fHistory->Back();
    else if (pButton == Qt::RightButton)
        fHistory->Forward();
}

void TMainForm::tbtnUpClick()
{
    KIV_ASSERT_UI_THREAD();
    // Goes to the parent of the current folder through the history.
    fHistory->Up();
}

void TMainForm::tbtnClipBMouseDown(Qt::MouseButton pButton)
{
    KIV_ASSERT_UI_THREAD();
    // Left press pastes from the clipboard, right press copies the selected items; other buttons
    // are ignored.
    if (pButton == Qt::LeftButton)
        fClipboardCommands->Paste();
    else if (pButton == Qt::RightButton)
        fClipboardCommands->CopySelected();
}

void TMainForm::FileOperationClick()
{
    KIV_ASSERT_UI_THREAD();
    // Connected to aboutToShow, so the compress item's enabled state is recomputed each time the
    // menu opens.
    fCompressselected1->setEnabled(fSelectionCommands->CanCompress());
}

void TMainForm::PreviewButtonClick()
{
    SetPreviewVisibility(TPreviewOrDetails::Preview);
}

void TMainForm::FileDetailsButtonClick()
{
    SetPreviewVisibility(TPreviewOrDetails::Details);
}

void TMainForm::SetPreviewVisibility(TPreviewOrDetails pVisibility)
{
    KIV_ASSERT_UI_THREAD();
    // The button of the pane that shows hides it.
    TPreviewOrDetails requested = pVisibility == fPreviewVisibility ? TPreviewOrDetails::None
                                                                     : pVisibility;
    bool refresh = false;
    if (requested != TPreviewOrDetails::None) {
        // When the panel is first shown, half the list panel's width is taken from the left side.
        // With sizes {1000, 0} and a 600-pixel list panel, the panel gets 300 and the left side
        // {700, 300}; std::max keeps the left side from going negative.
        if (fPanelPreview->isHidden()) {
            const QList<int> sizes = fSplitter2->sizes();
            const int listWidth = fShellList->parentWidget()->width();
            const int paneWidth = listWidth / 2;
            fPanelPreview->show();
            fSplitter2->setSizes({std::max(0, sizes.value(0) - paneWidth), paneWidth});
        }
        // Set when the preview was visible before this change and the mode changes, for example
        // from CustomPreview to Preview.
        refresh = fKivFilePreview1->isVisible() && requested != fPreviewVisibility;
        const bool showPreview = requested == TPreviewOrDetails::Preview ||
                                 requested == TPreviewOrDetails::CustomPreview;
        fPreviewVisibility = requested;
        fKivFilePreview1->setVisible(showPreview);
        fDetailsPane1->setVisible(requested == TPreviewOrDetails::Details);
        fPreviewButton->setChecked(requested == TPreviewOrDetails::Preview);
        fDetailsButton->setChecked(requested == TPreviewOrDetails::Details);
    } else {
        fKivFilePreview1->hide();
        fDetailsPane1->hide();
        fPanelPreview->hide();
        fPreviewButton->setChecked(false);
        fDetailsButton->setChecked(false);
    }
    // Recorded in both branches, so a None request also resets the mode.
    fPreviewVisibility = requested;
    if (refresh)
        fKivFilePreview1->Refresh(kiv::TRefreshLevel::rfFull, nullptr);
}

void TMainForm::KivFilePreview1LoadPreview(kiv::TKivFilePreview&,
                                           kiv::TKivFilePreviewLoadPreviewEventArgs& pArgs)
{
    KIV_ASSERT_UI_THREAD();
    // Mail files get no preview handler of their own: the preview says what it shows instead.
    const QString name = pArgs.Path().section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot).toUpper();
    if (extension == QLatin1String(".EML") || extension == QLatin1String(".JER"))
        pArgs.SetPreviewHandlerGuid(kiv::pf::Guid{});
}

void TMainForm::Exit1Click()
{
    KIV_ASSERT_UI_THREAD();
    // close() goes through closeEvent, which saves the placement and shuts down the drop area.
    close();
}

void TMainForm::LightMode1Click()
{
    KIV_ASSERT_UI_THREAD();
    // With pShowError set, an unavailable look shows an error box; the light item is checked
    // either way.
    fStyleManager->TrySetStyle(TStyleManager::kWindows, true);
    fLightMode1->setChecked(true);
}

void TMainForm::DarkMode1Click()
{
    KIV_ASSERT_UI_THREAD();
    // Windows10 Dark is tried silently first; only when it is not available is Carbon tried, with
    // an error box on failure.
    if (!fStyleManager->TrySetStyle(TStyleManager::kWindows10Dark, false))
        fStyleManager->TrySetStyle(TStyleManager::kCarbon, true);
    fDarkMode1->setChecked(true);
}

QString TMainForm::AboutText()
{
    KIV_ASSERT_UI_THREAD();
    // Version line, blank line, title, then the version of TKivShellTree, separated by CRLF line
    // breaks.
    return kProductVersionLine + QStringLiteral("\r\n\r\n") + kApplicationTitle +
           QStringLiteral("\r\n") + kiv::ComponentVersion(u"TKivShellTree");
}

void TMainForm::About1Click()
{
    KIV_ASSERT_UI_THREAD();
    // The box is parented to the window, shown with open() so it does not block, and deletes
    // itself on close, so nothing needs to keep it.
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, kMessageTitle, AboutText(), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("AboutBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
