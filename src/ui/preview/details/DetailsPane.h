#pragma once

// TDetailsPane is the explorer's details pane: for the selected item it shows, from top to
// bottom, a small preview (a TKivFilePreview, optionally with a text snippet under it), a
// splitter, and a scrollable table: a header line (the item's path with its icon) and one row
// per property, its name on the left and its value on the right.
//
// The facts come from a work item on the global pool, one per shown object, under the pane's
// cancellation token: a newer object, hiding the pane and its end cancel it, and a result that
// arrives late is dropped (the delivery checks the token on this thread). A work item stuck on
// a mount that does not answer is abandoned, never joined. The header shows at once from what
// the list already knows; the rows follow. Hidden or disabled, the pane gathers nothing;
// becoming visible reloads. The shown file is watched: its rows are rebuilt when it changes, at
// most once per kReloadSpacing.
//
// Ownership: a widget of Qt's parent tree; it owns its parts (children) and registers with its
// shell link, unregistering when the link changes or it goes. Threads: the user-interface thread
// only; Reload called elsewhere is queued to it.

#include "core/link/KivShellLink.h"
#include "core/preview/DetailsFacts.h"
#include "core/threading/KivThreading.h"
#include "ui/preview/family/KivFilePreview.h"

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QGridLayout;
class QScrollArea;
class QSplitter;

namespace kiv {

class THighlightableRichEdit;
class TKivPathLabel;
class TKivShellChangeNotifier;

// What the preview area of the pane shows.
enum class TShowPreview
{
    None,      // no preview area: the table fills the pane
    Thumbnail, // the item's thumbnail only, even when a preview handler would take it
    Preview,   // what the file preview chooses
};

class TDetailsPane
    : public QWidget
    , public IKivShellControl
{
public:
    // Lets the application rename a property row.
    using TMetaDataDisplayName =
        std::function<void(const TShellColumnId& pColumn, QString& pDisplayName)>;

    // Passed through from the inner preview (not fired with ShowPreview Thumbnail).
    TKivFilePreview::TLoadPreviewEvent OnLoadPreview;
    TMetaDataDisplayName OnMetaDataDisplayName;

    explicit TDetailsPane(QWidget* pParent = nullptr);
    ~TDetailsPane() override;
    TDetailsPane(const TDetailsPane&) = delete;
    TDetailsPane& operator=(const TDetailsPane&) = delete;

    // ---- the object ----
    // Shows another object; the same object does nothing. Loaded when enabled and visible, on
    // the next turn of the event loop (the last of a burst of objects is loaded once).
    void SetCurrentObject(const TDetailsObject& pObject);
    const TDetailsObject& CurrentObject() const { return fCurrentObject; }
    // The path of the shown object (set: parsed on a worker, then shown; a path naming nothing
    // empties the pane).
    QString Path() const { return fCurrentPath; }
    void SetPath(const QString& pPath);
    // Rebuilds the pane: rfFull derives the preview anew, other levels rebuild the table.
    void Reload(TRefreshLevel pRefreshLevel);
    // Shows pSnippet under the preview (empty: hides it), its lines sized to fit and the hits of
    // pSearchExpression marked.
    void AddSnippet(const QString& pSnippet, const QString& pSearchExpression,
                    const TSelectionOptions& pOptions);

    // ---- settings ----
    TShowPreview ShowPreview() const { return fShowPreview; }
    void SetShowPreview(TShowPreview pValue);
    // The column the header line shows (Path by default).
    const TShellColumnId& HeaderMetaData() const { return fHeaderMetaData; }
    void SetHeaderMetaData(const TShellColumnId& pValue) { fHeaderMetaData = pValue; }
    // The property rows of files; the defaults and this host's rows until set.
    const std::vector<TShellColumnId>& MetaData();
    void SetMetaData(std::vector<TShellColumnId> pValue) { fMetaData = std::move(pValue); }
    // The preview of an object that is no item comes from its thumbnail address.
    bool SupportsSharepointPreview() const { return fSupportsSharepointPreview; }
    void SetSupportsSharepointPreview(bool pValue) { fSupportsSharepointPreview = pValue; }
    TKivFilePreview& Preview() const { return *fPreview; }

    // ---- what is shown ----
    // The header line (null while nothing is shown; kept from one object to the next).
    TKivPathLabel* HeaderLabel() const { return fHeader; }
    // The rows' names and values, in order.
    struct TShownRow
    {
        QWidget* Name;
        QWidget* Value;
    };
    const std::vector<TShownRow>& Rows() const { return fRows; }
    QWidget* Grid() const { return fGrid; }
    QScrollArea* ScrollBox() const { return fScrollBox; }
    THighlightableRichEdit& Snippet() const { return *fSnippet; }
    // How many gathers ran and how many tables were built (for tests and measurements).
    int GatherCount() const { return fGathers->load(); }
    int BuildCount() const { return fBuilds; }

    // At most one rebuild for changes of the file on disk in this time.
    static constexpr std::chrono::milliseconds kReloadSpacing{2000};

    // ---- IKivShellControl ----
    void SetShellLink(TKivShellLink* pLink) override;
    TKivShellLink* GetShellLink() const override { return fShellLink; }
    // A folder alone shows nothing.
    void ChangeFolder(const IItemIdListPtr& pFolderList) override;
    void SelectFile(const IItemIdListPtr& pFolderList, const IItemIdListPtr& pFileList) override;
    void SelectAll() override {}
    void Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr& pList) override;
    bool GoUp() override { return false; }

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void CreateParts();
    bool ReadyToLoad() const;
    // Step 5 of a reload: what the preview shows.
    void ReloadPreview(bool pFull);
    // The header and the rows; the rows alone.
    void ClearTable();
    void ClearRows();
    void ClearPreview();
    // Starts the work item for the current object (cancelling the one before).
    void Gather(TRefreshLevel pRefreshLevel, bool pWantPreviewText);
    // What the work item found, on this thread.
    void FactsArrived(const TDetailsFacts& pFacts);
    void ShowHeader(const IItemIdListPtr& pList, const QString& pPath);
    void AddRow(const TDetailsRow& pRow);
    // A row's labels: a spare one with the same kind of value, else new ones.
    TShownRow TakeRow(bool pPathValue);
    int RowHeight() const;
    void FitGrid();
    void PreviewLoading(TKivFilePreview& pSender, TKivFilePreviewLoadPreviewEventArgs& pArgs);
    void WatchItem();
    void FileChanged();
    void HeaderDoubleClicked();

    // Fields in the order the pane's data is declared.
    QString fCurrentPath;
    std::shared_ptr<const ITemporaryFile> fTemporaryFile;
    TDetailsObject fCurrentObject;
    IItemIdListPtr fCurrentPreviewItemIdList;
    QWidget* fPreviewPanel = nullptr;
    TKivFilePreview* fPreview = nullptr;
    QSplitter* fSplitter = nullptr;
    THighlightableRichEdit* fSnippet = nullptr;
    QWidget* fGrid = nullptr;
    QGridLayout* fGridLayout = nullptr;
    QScrollArea* fScrollBox = nullptr;
    TShellColumnId fHeaderMetaData;
    std::vector<TShellColumnId> fMetaData;
    TShowPreview fShowPreview = TShowPreview::Preview;
    TKivShellLink* fShellLink = nullptr;
    bool fSupportsSharepointPreview = false;

    TKivPathLabel* fHeader = nullptr;
    std::vector<TShownRow> fRows;
    // Rows of an earlier object, hidden, to be used again.
    std::vector<TShownRow> fSpareRows;
    // The 30 % share of the table is given once, the first time the pane has a height.
    bool fSplitterPlaced = false;
    // The gather of the shown object; cancelled by the next one, hiding and the destructor.
    CancellationToken fGatherToken;
    // The parse of a path set by SetPath (cancelled likewise).
    CancellationToken fPathParse;
    const std::shared_ptr<std::atomic<int>> fGathers;
    int fBuilds = 0;
    std::unique_ptr<TKivShellChangeNotifier> fShellChangeNotifier;
    // The folder of the shown file the notifier watches.
    IItemIdListPtr fWatchedFolder;
    // A reload is posted for the reports of this turn.
    bool fReloadPosted = false;
    // A rebuild held back until kReloadSpacing has passed since the last one.
    QTimer fReloadTimer;
    std::chrono::steady_clock::time_point fLastGather{};
};

} // namespace kiv
