#pragma once

#include "app/settings/settei.h"

#include <QMainWindow>
#include <QSize>
#include <QStringList>

#include <chrono>
#include <memory>

namespace kiv {
class TKivFileOperation;
class TShellActions;
class TKivDragFiles;
class TKivShellLink;
class TKivShellList;
class TKivShellTree;
class TKivShellTreeNode;
class TKivThumbnailImage;
class TKivShellSearchEdit;
class TKivShellBreadCrumbBar;
class TKivShellHistoryPane;
class TKivFilePreview;
class TDetailsPane;
class TKivFilePreviewLoadPreviewEventArgs;
} // namespace kiv

class QAction;
class QActionGroup;
class QBoxLayout;
class QStatusBar;
class QLabel;
class QToolBar;
class QSplitter;
class QToolButton;
class TDropArea;
class TFolderCheck;
class TNavigationHistory;
class TPressButton;
class TClipboardCommands;
class TSelectionCommands;
class TShellTreeFolders;
class TTabSet;
class TTabStrip;
class TStyleManager;

// The state of the right-hand pane, in this order.
enum class TPreviewOrDetails
{
    None,
    Preview,
    Details,
    CustomPreview
};

// The main window of the explorer (the unit known as "main"): composes the shell components
// into the window, restores its placement and tab set at creation and stores the placement on
// every close request. Owns every component it shows. User-interface thread only.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    // The about box's first line and the application's title.
    static inline const QString kProductVersionLine = QStringLiteral("Tovaline V1.3");
    static inline const QString kApplicationTitle =
        QStringLiteral("Explorer Sample Project for Wayfold");
    static inline const QString kMessageTitle = QStringLiteral("Tovaline 情報");
    // The two buttons left of the tab strip.
    static constexpr int kSmallButtonSize = 30;
    // The thumbnail under the tree.
    static constexpr int kThumbnailHeight = 113;
    static constexpr int kBreadCrumbBarHeight = 24;

    // pStartFolder: the folder the list opens on; empty: the user's home folder.
    explicit TMainForm(settei::TSettingsFolder pSettings, const QString& pStartFolder = {},
                       QWidget* pParent = nullptr);
    ~TMainForm() override;

    // The tab set: entry i is the folder of tab i (an invisible memo of the window, known by
    // that name; a plain list here).
    const QStringList& Memo1() const;
    TTabSet& TabSet() const { return *fTabSet; }
    // The folders the tree showed (an invisible list of the window, known by that name) and
    // the cursor the back/forward button moves.
    const QStringList& lbxRireki() const;
    int HistoryIndex() const;
    TNavigationHistory& History() const { return *fHistory; }
    // How long a tab's folder may take to answer (tests wait less than the network's time-out).
    void SetFolderCheckTimeout(std::chrono::milliseconds pTimeout);
    TPreviewOrDetails PreviewVisibility() const { return fPreviewVisibility; }
    TStyleManager& StyleManager() { return *fStyleManager; }
    TTabStrip* TabControl1() const { return fTabControl1; }
    QWidget* paneBotom() const { return fPaneBotom; }
    QToolButton* SpeedButton1() const { return fSpeedButton1; }
    QToolButton* SpeedButton2() const { return fSpeedButton2; }
    QToolBar* ToolBar1() const { return fToolBar1; }
    TPressButton* tbtnMaeForuda() const { return fTbtnMaeForuda; }
    QToolButton* tbtnUp() const { return fTbtnUp; }
    // Named and hinted; their commands are bound by whoever builds those actions.
    QToolButton* DeleteButton() const { return fDeleteButton; }
    QToolButton* PropertiesButton() const { return fPropertiesButton; }
    QToolButton* NetworkButton() const { return fNetworkButton; }
    QToolButton* NewFolderButton() const { return fNewFolderButton; }
    TPressButton* tbtnClipB() const { return fTbtnClipB; }
    QToolButton* tbtnAllSelect() const { return fTbtnAllSelect; }
    // The commands on the selected and the checked items, and the engine they copy with (its
    // owner window is this one).
    TSelectionCommands& SelectionCommands() const { return *fSelectionCommands; }
    kiv::TKivFileOperation& KivFileOperation() const { return *fKivFileOperation; }
    QStatusBar* StatusBar1() const { return fStatusBar1; }
    kiv::TShellActions& ShellActions() const { return *fShellActions; }
    kiv::TKivShellLink& KivShellLink() { return *fKivShellLink; }
    kiv::TKivShellList* ShellList() const { return fShellList; }
    kiv::TKivShellTree* ShellTree() const { return fShellTree; }
    kiv::TKivThumbnailImage* Thumbnail() const { return fThumbnail; }
    kiv::TKivShellSearchEdit* SearchEdit() const { return fSearchEdit; }
    kiv::TKivShellBreadCrumbBar* BreadCrumbBar() const { return fBreadCrumbBar; }
    kiv::TKivShellHistoryPane* HistoryPane() const { return fHistoryPane; }
    // The right-hand pane and the file preview in it.
    QWidget* PanelPreview() const { return fPanelPreview; }
    kiv::TKivFilePreview* KivFilePreview1() const { return fKivFilePreview1; }
    QToolButton* PreviewButton() const { return fPreviewButton; }
    // The details pane beside the file preview (hidden until chosen) and its button.
    kiv::TDetailsPane* DetailsPane1() const { return fDetailsPane1; }
    QToolButton* DetailsButton() const { return fDetailsButton; }
    // The drag sources of the list and of the tree.
    kiv::TKivDragFiles* KivDragFiles1() const { return fKivDragFiles1; }
    kiv::TKivDragFiles* KivDragFiles2() const { return fKivDragFiles2; }
    // The drop area under the list and its transfer.
    QLabel* pnlDropDown() const { return fPnlDropDown; }
    TDropArea& DropArea() const { return *fDropArea; }

    // The text of the about box, lines separated by CR LF.
    static QString AboutText();

    // Event handlers.
    void FormCreate();
    void FormCloseQuery(bool& pCanClose);
    void Exit1Click();
    void LightMode1Click();
    void DarkMode1Click();
    void About1Click();
    void KivDropFiles1Drop();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // pTab: the tab under the pointer (as the rows lay when the button went down), -1 for none.
    void TabControl1MouseUp(Qt::MouseButton pButton, int pTab);
    void TabControl1MouseMove(QPoint pPosition);
    void ShellTreeChange(kiv::TKivShellTree& pSender, kiv::TKivShellTreeNode* pNode);
    void tbtnMaeForudaMouseDown(Qt::MouseButton pButton);
    void tbtnUpClick();
    // Left press: paste the clipboard's files; right press: copy the selected items.
    void tbtnClipBMouseDown(Qt::MouseButton pButton);
    void PreviewButtonClick();
    void FileDetailsButtonClick();
    // Shows pane pVisibility right of the list; asking for the pane that shows hides it.
    void SetPreviewVisibility(TPreviewOrDetails pVisibility);
    void KivFilePreview1LoadPreview(kiv::TKivFilePreview& pSender,
                                    kiv::TKivFilePreviewLoadPreviewEventArgs& pArgs);
    // The file operations menu opens: compressing needs a folder of the file system.
    void FileOperationClick();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void CreateActions();
    void CreateSelectionCommands();
    void CreateMenus();
    void CreateBottomPane();
    void CreateToolBar();
    void CreateTabs();
    // The strip above the panes: the history pane and the breadcrumb bar with the search box.
    void CreateBreadCrumbStrip(QBoxLayout& pClientLayout);
    // paneBotom and the strip as high as the strip's rows, one row at least.
    void FitStripHeight();
    void CreateExplorerPanel(QWidget* pExplorerPanel, const QString& pStartFolder);
    void ApplyPlacement(const settei::TWindowPlacement& pPlacement);
    settei::TWindowPlacement CurrentPlacement() const;

    settei::TSettingsFolder fSettings;
    // Keeps the window's shell controls on one folder; goes after them (declared first).
    std::unique_ptr<kiv::TKivShellLink> fKivShellLink;
    std::unique_ptr<TStyleManager> fStyleManager;
    std::unique_ptr<kiv::TKivFileOperation> fKivFileOperation;
    // Acts on the list and the tree; used only while they live.
    std::unique_ptr<TSelectionCommands> fSelectionCommands;
    std::unique_ptr<TClipboardCommands> fClipboardCommands;
    // The drop area's transfer; uses the panel, the tree and the window while they live.
    std::unique_ptr<TDropArea> fDropArea;
    // Look at the tree through its adapter; declared before the check, so go after it.
    std::unique_ptr<TShellTreeFolders> fTreeFolders;
    std::unique_ptr<TTabSet> fTabSet;
    std::unique_ptr<TNavigationHistory> fHistory;
    // Goes first of the three: answers still pending are dropped, never delivered to them.
    std::unique_ptr<TFolderCheck> fFolderCheck;
    TPreviewOrDetails fPreviewVisibility = TPreviewOrDetails::None;
    QString fCustomIconPath;

    // Owned by Qt's parent tree.
    QStatusBar* fStatusBar1 = nullptr;
    QWidget* fPaneBotom = nullptr;
    TTabStrip* fTabControl1 = nullptr;
    QToolButton* fSpeedButton1 = nullptr;
    QToolButton* fSpeedButton2 = nullptr;
    QToolBar* fToolBar1 = nullptr;
    // The actions of the dialog menu and the toolbar, and the folder dialog.
    kiv::TShellActions* fShellActions = nullptr;
    QToolButton* fDeleteButton = nullptr;
    QToolButton* fPropertiesButton = nullptr;
    TPressButton* fTbtnMaeForuda = nullptr;
    QToolButton* fTbtnUp = nullptr;
    QToolButton* fNetworkButton = nullptr;
    QToolButton* fNewFolderButton = nullptr;
    TPressButton* fTbtnClipB = nullptr;
    QToolButton* fTbtnAllSelect = nullptr;
    QAction* fCompressselected1 = nullptr;
    QAction* fLightMode1 = nullptr;
    QAction* fDarkMode1 = nullptr;
    kiv::TKivShellList* fShellList = nullptr;
    kiv::TKivShellTree* fShellTree = nullptr;
    kiv::TKivThumbnailImage* fThumbnail = nullptr;
    kiv::TKivShellHistoryPane* fHistoryPane = nullptr;
    kiv::TKivShellBreadCrumbBar* fBreadCrumbBar = nullptr;
    // The bar's.
    kiv::TKivShellSearchEdit* fSearchEdit = nullptr;
    QSplitter* fSplitter2 = nullptr;
    QWidget* fPanelPreview = nullptr;
    kiv::TKivFilePreview* fKivFilePreview1 = nullptr;
    QToolButton* fPreviewButton = nullptr;
    kiv::TDetailsPane* fDetailsPane1 = nullptr;
    QToolButton* fDetailsButton = nullptr;
    kiv::TKivDragFiles* fKivDragFiles1 = nullptr;
    kiv::TKivDragFiles* fKivDragFiles2 = nullptr;
    QLabel* fPnlDropDown = nullptr;
};
