#pragma once

// The main window's commands on the items selected in its list and on the items checked through
// its check boxes: the status texts that follow them, the report of the checked items, copying
// them to a chosen folder, compressing the selection, new files and folders, select all, and the
// items a drag from the list or the tree carries.
//
// User-interface thread only. The copies, the archive and the new file are the file engine's
// runs, with its own questions and progress: a synchronous run keeps serving events while the
// engine's worker does the work, and nothing else here touches the disk.

#include "core/base/KivShellTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class QLocale;
class QStatusBar;
class QWidget;

namespace kiv {
class IItemIdListCollection;
class TItemIdListCollection;
class TKivBrowseForFolder;
class TKivDragFiles;
class TKivFileOperation;
class TKivSelectionList;
class TKivShellLink;
class TKivShellList;
class TKivShellTree;
} // namespace kiv

class TSelectionCommands : public QObject
{
    Q_OBJECT

public:
    // The menu captions, which also title the prompts.
    static inline const QString kCompressCaption = QStringLiteral("選択ファイルを圧縮する(&Z)");
    static inline const QString kNewFileCaption = QStringLiteral("新規ファイル作成(&N)");
    static inline const QString kCopyDestinationTitle =
        QStringLiteral("Please choose destination");
    // A line under the checked totals while folders are still being walked.
    static inline const QString kStillCounting = QStringLiteral("（集計中）");

    // What the commands act on; all outlive this object (the window owns them). pOwner owns the
    // engine's questions and the messages.
    struct TParts
    {
        kiv::TKivShellList& List;
        kiv::TKivShellTree& Tree;
        kiv::TKivShellLink& Link;
        kiv::TKivFileOperation& FileOperation;
        kiv::TKivBrowseForFolder& FolderChooser;
        QStatusBar& StatusBar;
        QWidget& Owner;
    };

    explicit TSelectionCommands(const TParts& pParts);
    ~TSelectionCommands() override;

    // 500 ms, off until the list's selection changes.
    QTimer& TimerSelected() { return fTimerSelected; }

    // An item of the list changed its selection: the count is shown once the burst is over
    // (a running timer is not restarted).
    void ShellListSelectItem();
    void TimerSelectedTimer();
    // The checked items' totals changed: shown while the list shows its check boxes.
    void SelectionCompleted(kiv::TKivSelectionList& pSender);

    void Showselected1Click();
    void CopySelectedClick();
    void ClearSelected1Click();
    void Copyselected1Click();
    void Compressselected1Click();
    void Newfile1Click();
    void NewFolderButtonClick();
    void tbtnAllSelectClick();
    // Whether the compress command may run: only in a folder of the file system.
    bool CanCompress() const;

    // A drag starts from the list: its selected items, in the list's order, by their absolute
    // lists (the same items, ZIP entries too, with no path parsed again).
    void KivDragFiles1BeginOleDrag(kiv::TKivDragFiles& pSender, Qt::MouseButton pMouseButton,
                                   kiv::IItemIdListCollection& pFiles,
                                   kiv::TKivDropEffect& pKivDragEffect);
    // A drag starts from the tree: its selected folder.
    void KivDragFiles2BeginOleDrag(kiv::TKivDragFiles& pSender, Qt::MouseButton pMouseButton,
                                   kiv::IItemIdListCollection& pFiles,
                                   kiv::TKivDropEffect& pKivDragEffect);

    // The message of the checked items: their paths, the total size and the file count.
    static QString CheckedReport(const QStringList& pPaths, std::uint64_t pSize,
                                 std::uint64_t pFileCount, bool pStillCounting);
    // The archive's file name for a typed name: its extension (the last dot and what follows)
    // becomes ".zip"; a leading dot starts a hidden name, not an extension. Nullopt for what
    // is not one name of a folder ("", ".", "..", a "/").
    static std::optional<QString> ZipFileName(const QString& pAnswer);
    // A menu caption as a dialog title: without its hot key ("(&N)" whole in an East Asian
    // language, else only the "&").
    static QString CaptionWithoutHotKey(const QString& pCaption, const QLocale& pLocale);

private:
    void ShowStatus(const QString& pText);
    void ShowMessage(const QString& pText, bool pError);

    kiv::TKivShellList& fList;
    kiv::TKivShellTree& fTree;
    kiv::TKivShellLink& fLink;
    kiv::TKivFileOperation& fFileOperation;
    kiv::TKivBrowseForFolder& fFolderChooser;
    QStatusBar& fStatusBar;
    QWidget& fOwner;
    QTimer fTimerSelected;
    // The checked totals' text is due at the next turn of the event loop.
    bool fCheckedTextPending = false;
};
