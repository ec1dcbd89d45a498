#pragma once

// TKivPathLabel shows one shell item on one line: its icon, an optional check box and its path
// (or name), shortened to "leading elements/../last element" or cut with "..." when it does not
// fit. Linked to a shell link it shows the item the other controls report (the details pane uses
// one as its header line); a double click opens the item, a right click shows its shell context
// menu.
//
// The text shown is the form for people (undecodable bytes of a name as U+FFFD); the label keeps
// the item's list and the escaped path, so what it opens is the item itself, never a parse of the
// text shown. Nothing that may touch the disk runs on the user-interface thread: the icon of the
// extension shows at once, the item's own icon (and, for a label given a path alone, its list)
// comes from an icon work item; a double click parses a bare path and runs the command on the
// helper pool.
//
// The caption is painted by the label itself (every "&" shows as it is). Its first blanks keep
// the place of the check box and the icon, which sit on it as children.
//
// Ownership: a widget of Qt's parent tree. It owns its icon and check box (children) and the
// receiver its work items deliver to; the work items hold that receiver weakly and carry the
// label's cancellation token, which a new item and the destructor cancel, so a label that went
// receives nothing. It registers with its shell link and unregisters when the link changes or it
// is destroyed. Threads: the user-interface thread only.

#include "KivImageFromImageList.h"
#include "core/base/KivShellTypes.h"
#include "core/link/KivShellLink.h"
#include "core/threading/KivThreading.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QMenu;

namespace kiv {

class TKivImageList;

// What the label shows of its item.
enum class TKivPathDisplayType
{
    // The whole path.
    pdtFullPath = 0,
    // The item's name in its folder.
    pdtNameOnly = 1,
};

class TKivPathLabel final
    : public QWidget
    , public IKivShellControl
{
public:
    using TNotifyEvent = std::function<void(TKivPathLabel& pSender)>;

    // The user clicked the check box (or toggled it with the space key).
    TNotifyEvent OnCheckStateChanged;

    explicit TKivPathLabel(QWidget* pParent = nullptr);
    ~TKivPathLabel() override;
    TKivPathLabel(const TKivPathLabel&) = delete;
    TKivPathLabel& operator=(const TKivPathLabel&) = delete;

    QString ClassName() const { return QStringLiteral("TKivPathLabel"); }
    // The class name, a blank and the family's version.
    QString Version() const;

    // The item shown; null when none, or while a path given alone is being resolved.
    const IItemIdListPtr& ItemIdList() const { return fItemIdList; }
    // Shows pList (null: nothing) and refreshes.
    void SetItemIdList(const IItemIdListPtr& pList);
    // The item's path, escapes kept (the real bytes of its name).
    QString Path() const { return fPath; }
    // Shows the item at pPath; nothing when it is the path shown already.
    void SetPath(const QString& pPath);
    // The text shown before shortening.
    QString DisplayPath() const { return fDisplayPath; }
    void SetDisplayPath(const QString& pText);
    TKivPathDisplayType DisplayType() const { return fDisplayType; }
    void SetDisplayType(TKivPathDisplayType pType);

    bool ShowIcon() const { return fImage != nullptr; }
    void SetShowIcon(bool pValue);
    bool ShowCheckbox() const { return fCheckbox != nullptr; }
    void SetShowCheckbox(bool pValue);
    // False without a check box.
    bool Checked() const;
    // Sets the box without firing OnCheckStateChanged; nothing without a check box.
    void SetChecked(bool pValue);
    // Size to the text: the height from the font (and the icon), the width from the caption.
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool pValue);
    // Paint no background at all: what the parent painted shows through.
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool pValue);
    // Use the desktop's font (what the explorer views use).
    bool UseSystemFont() const { return fUseSystemFont; }
    void SetUseSystemFont(bool pValue);
    // The tool tip is the item's path.
    bool UsePathAsHint() const { return fUsePathAsHint; }
    void SetUsePathAsHint(bool pValue);
    // A right click shows the item's shell context menu.
    bool ShellContextMenu() const { return fShellContextMenu; }
    void SetShellContextMenu(bool pValue) { fShellContextMenu = pValue; }
    // A double click opens the item.
    bool ExecuteOnDblClick() const { return fExecuteOnDblClick; }
    void SetExecuteOnDblClick(bool pValue) { fExecuteOnDblClick = pValue; }
    // The application's own entries, merged into the shell context menu (not owned).
    QMenu* PopupMenu() const;
    void SetPopupMenu(QMenu* pMenu);
    // Left (default), right or centred text.
    Qt::Alignment Alignment() const { return fAlignment; }
    void SetAlignment(Qt::Alignment pAlignment);

    TKivShellLink* ShellLink() const { return fShellLink; }

    // While BeginUpdate calls outnumber EndUpdate ones the caption is not laid out.
    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate();

    // Drops the icon work of the previous item, shows the icon of the extension at once, lays
    // out the caption and asks for the item's own icon.
    void FullRefresh();

    // What is painted: blanks for the check box and the icon, then the (shortened) text.
    QString Caption() const;
    // The text part of the caption.
    QString ShownText() const { return fShownText; }
    // The icon and the check box (null while hidden).
    TKivImageFromImageList* Image() const { return fImage; }
    QCheckBox* Checkbox() const { return fCheckbox; }

    // ---- IKivShellControl ----
    void SetShellLink(TKivShellLink* pLink) override;
    TKivShellLink* GetShellLink() const override { return fShellLink; }
    // Shows the folder alone.
    void ChangeFolder(const IItemIdListPtr& pFolderList) override;
    // Shows the folder's file; the folder alone without file; nothing without either.
    void SelectFile(const IItemIdListPtr& pFolderList, const IItemIdListPtr& pFileList) override;
    void SelectAll() override {}
    // Refreshes unless only check boxes are asked for.
    void Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr& pList) override;
    bool GoUp() override { return false; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    class TReceiver;
    friend class TReceiver;

    // Path, display text and hint from the item (or from the path alone).
    void UpdateTexts();
    // Places the check box and the icon, sizes the label with AutoSize, then lays out the
    // caption.
    void LayoutParts();
    void LayoutCaption();
    // pWidth within the width constraints.
    int LimitWidth(int pWidth) const;
    // The list the icon is drawn from at pSide pixels.
    TKivImageList* IconListFor(int pSide) const;
    // The tool tip the label sets itself.
    void SetHint(const QString& pText);
    // The global custom icon handler's customisation of the path, if any.
    void AskCustomization();
    void ShowExtensionIcon();
    void RequestIcon();
    // What the work items deliver; pTag names the request.
    void IconArrived(int pIconIndex, std::intptr_t pTag);
    void ItemResolved(const IItemIdListPtr& pList, std::intptr_t pTag);
    // Runs pThen on the user-interface thread with the item's list: at once when known, else
    // once the path has been parsed on the helper pool (dropped if the item changes meanwhile).
    void WithItemIdList(std::function<void(const IItemIdListPtr&)> pThen);
    void OpenItem();
    void ShowContextMenu(const QPoint& pScreenPoint);
    void ShowContextMenuFor(const IItemIdListPtr& pList, const QPoint& pScreenPoint);
    void CheckboxClicked();

    IItemIdListPtr fItemIdList;
    QString fPath;
    QString fDisplayPath;
    QString fShownText;
    int fCaptionBlanks = 0;
    TKivPathDisplayType fDisplayType = TKivPathDisplayType::pdtFullPath;
    TKivImageFromImageList* fImage = nullptr; // child while ShowIcon
    QCheckBox* fCheckbox = nullptr;           // child while ShowCheckbox
    bool fAutoSize = false;
    bool fTransparent = false;
    bool fUseSystemFont = false;
    bool fUsePathAsHint = true;
    // Set when no hint was given before the label first showed: a shortened path then shows
    // whole in the tool tip.
    bool fFullPathAsHint = true;
    bool fShownOnce = false;
    QString fHint; // the last tool tip the label set
    // LayoutParts runs; the resizes it makes are not laid out again.
    bool fLayingOut = false;
    bool fShellContextMenu = true;
    bool fExecuteOnDblClick = true;
    Qt::Alignment fAlignment = Qt::AlignLeft;
    QPointer<QMenu> fPopupMenu;
    TKivImageList* fCustomImageList = nullptr;
    int fCustomImageIndex = -1;
    bool fCustomCaption = false;
    // The path was given with a trailing "/" (a parent folder): the text keeps it.
    bool fKeepTrailingDelimiter = false;
    TKivShellLink* fShellLink = nullptr;
    CancellationToken fCancellationToken;
    // The tag of the newest request; deliveries with any other are late.
    std::intptr_t fRequest = 0;
    int fUpdateCount = 0;
    std::shared_ptr<TReceiver> fReceiver;
};

} // namespace kiv
