#pragma once

#include "app/settings/settei.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

namespace kiv {
class TKivDragFiles;
class TKivShellLink;
class TKivShellList;
class TKivShellTree;
} // namespace kiv

class QAction;
class QActionGroup;
class QStatusBar;
class QLabel;
class TDropArea;
class TSelectionCommands;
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

    // pStartFolder: the folder the list opens on; empty: the user's home folder.
    explicit TMainForm(settei::TSettingsFolder pSettings, const QString& pStartFolder = {},
                       QWidget* pParent = nullptr);
    ~TMainForm() override;

    // The tab set: entry i is the folder of tab i (an invisible memo of the window, known by
    // that name; a plain list here).
    const QStringList& Memo1() const { return fMemo1; }
    TPreviewOrDetails PreviewVisibility() const { return fPreviewVisibility; }
    int HistoryIndex() const { return fHistoryIndex; }
    TStyleManager& StyleManager() { return *fStyleManager; }
    TTabStrip* TabControl1() const { return fTabControl1; }
    kiv::TKivShellLink& KivShellLink() { return *fKivShellLink; }
    kiv::TKivShellList* ShellList() const { return fShellList; }
    kiv::TKivShellTree* ShellTree() const { return fShellTree; }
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

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void CreateMenus();
    void CreateBottomPane();
    void CreateExplorerPanel(QWidget* pExplorerPanel, const QString& pStartFolder);
    void ApplyPlacement(const settei::TWindowPlacement& pPlacement);
    settei::TWindowPlacement CurrentPlacement() const;

    settei::TSettingsFolder fSettings;
    // Keeps the window's shell controls on one folder; goes after them (declared first).
    std::unique_ptr<kiv::TKivShellLink> fKivShellLink;
    std::unique_ptr<TStyleManager> fStyleManager;
    // Acts on the list and the tree; used only while they live.
    std::unique_ptr<TSelectionCommands> fSelectionCommands;
    // The drop area's transfer; uses the panel, the tree and the window while they live.
    std::unique_ptr<TDropArea> fDropArea;
    QStringList fMemo1;
    int fHistoryIndex = 0;
    TPreviewOrDetails fPreviewVisibility = TPreviewOrDetails::None;
    QString fCustomIconPath;

    // Owned by Qt's parent tree.
    QStatusBar* fStatusBar1 = nullptr;
    QWidget* fPaneBotom = nullptr;
    TTabStrip* fTabControl1 = nullptr;
    QAction* fLightMode1 = nullptr;
    QAction* fDarkMode1 = nullptr;
    kiv::TKivShellList* fShellList = nullptr;
    kiv::TKivShellTree* fShellTree = nullptr;
    kiv::TKivDragFiles* fKivDragFiles1 = nullptr;
    kiv::TKivDragFiles* fKivDragFiles2 = nullptr;
    QLabel* fPnlDropDown = nullptr;
};
