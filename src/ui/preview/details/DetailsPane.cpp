#include "DetailsPane.h"

#include "ElidedLabel.h"
#include "core/columns/ShellColumns.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/ScreenScale.h"
#include "core/notify/KivShellChangeNotifier.h"
#include "core/platform/UiDispatcher.h"
#include "core/preview/TextHitRanges.h"
#include "ui/controls/HighlightableRichEdit.h"
#include "ui/controls/KivPathLabel.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

int Scaled(int pPixels)
{
    return TScreenScale::ScaledPixels(pPixels);
}

} // namespace

TDetailsPane::TDetailsPane(QWidget* pParent)
    : QWidget(pParent)
    , fHeaderMetaData(TShellColumns::Path())
    , fGathers(std::make_shared<std::atomic<int>>(0))
{
    KIV_ASSERT_UI_THREAD();
    setObjectName(QStringLiteral("TDetailsPane"));
    resize(Scaled(240), height());
    CreateParts();
    fReloadTimer.setSingleShot(true);
    QObject::connect(&fReloadTimer, &QTimer::timeout, this,
                     [this] { Reload(TRefreshLevel::rfSmart); });
    fShellChangeNotifier = std::make_unique<TKivShellChangeNotifier>();
    fShellChangeNotifier->SetUpForView(
        TNotificationEvents{TNotificationEvent::neFileChange},
        [this](TNotificationEvent, const IItemIdListPtr& pItem, const IItemIdListPtr&) {
            const IItemIdListPtr& shown = fCurrentObject.ItemIdList;
            if (shown && pItem && shown->Equals(pItem, TItemIdListComparison::ilcDisplay))
                FileChanged();
        });
}

TDetailsPane::~TDetailsPane()
{
    KIV_ASSERT_UI_THREAD();
    // First: the notifier's end serves queued calls, and a reload posted for the last report
    // must find nobody.
    pf::Ui().Purge(this);
    // Work items still running find their delivery cancelled; nobody waits for them.
    fGatherToken.Cancel();
    fPathParse.Cancel();
    fReloadTimer.stop();
    fShellChangeNotifier.reset();
    SetShellLink(nullptr);
}

void TDetailsPane::CreateParts()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fSplitter = new QSplitter(Qt::Vertical, this);
    fSplitter->setObjectName(QStringLiteral("Splitter"));
    fSplitter->setChildrenCollapsible(false);
    layout->addWidget(fSplitter);

    fPreviewPanel = new QWidget(fSplitter);
    fPreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    auto* previewLayout = new QVBoxLayout(fPreviewPanel);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    fPreview = new TKivFilePreview(fPreviewPanel);
    fPreview->setObjectName(QStringLiteral("Preview"));
    fPreview->SetCenterVertically(true);
    // The built-in text view is preferred to the platform's.
    fPreview->SetUseSystemTextPreviewHandler(false);
    fPreview->SetShowIcons(true);
    fPreview->OnLoadPreview = [this](TKivFilePreview& pSender,
                                     TKivFilePreviewLoadPreviewEventArgs& pArgs) {
        PreviewLoading(pSender, pArgs);
    };
    previewLayout->addWidget(fPreview, 1);
    previewLayout->addSpacing(Scaled(12));
    fSnippet = new THighlightableRichEdit(fPreviewPanel);
    fSnippet->setObjectName(QStringLiteral("Snippet"));
    fSnippet->setFrameShape(QFrame::NoFrame);
    fSnippet->setFixedHeight(Scaled(40));
    fSnippet->hide();
    previewLayout->addWidget(fSnippet);

    fScrollBox = new QScrollArea(fSplitter);
    fScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    fScrollBox->setFrameShape(QFrame::NoFrame);
    fScrollBox->setWidgetResizable(true);
    fScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fScrollBox->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    // The scroll box's padding: 10 on the left, top and right.
    holderLayout->setContentsMargins(10, 10, 10, 0);
    fGrid = new QWidget(holder);
    fGrid->setObjectName(QStringLiteral("Grid"));
    fGridLayout = new QGridLayout(fGrid);
    fGridLayout->setContentsMargins(0, 0, 0, 0);
    fGridLayout->setVerticalSpacing(0);
    // Names take 30 % of the width, values 70 %.
    fGridLayout->setColumnStretch(0, 3);
    fGridLayout->setColumnStretch(1, 7);
    holderLayout->addWidget(fGrid);
    holderLayout->addStretch(1);
    fScrollBox->setWidget(holder);
    fScrollBox->hide();
    fSplitter->setStretchFactor(0, 7);
    fSplitter->setStretchFactor(1, 3);
}

// ---- the object -----------------------------------------------------------------------------

void TDetailsPane::SetCurrentObject(const TDetailsObject& pObject)
{
    KIV_ASSERT_UI_THREAD();
    if (pObject == fCurrentObject)
        return;
    fCurrentObject = pObject;
    if (!ReadyToLoad() || fReloadPosted)
        return;
    // Reloaded once the reports of this turn are in: a burst of them (the link passing on a
    // run of selections) builds the pane once, for the last.
    fReloadPosted = true;
    pf::Ui().Post(
        [this] {
            fReloadPosted = false;
            if (ReadyToLoad())
                Reload(TRefreshLevel::rfFull);
        },
        this);
}

void TDetailsPane::SetPath(const QString& pPath)
{
    KIV_ASSERT_UI_THREAD();
    if (!fCurrentObject.IsEmpty() && TKivItemIdList::SamePath(pPath, fCurrentPath, true))
        return;
    fPathParse.Cancel();
    fCurrentPath = pPath;
    if (pPath.isEmpty()) {
        SetCurrentObject({});
        return;
    }
    // Parsed on a worker: a path on a mount that does not answer never holds the window. A path
    // naming nothing gives an invalid list, shown as nothing.
    const ICancellationIndicatorPtr cancel = fPathParse.Token();
    auto parsed = std::make_shared<IItemIdListPtr>();
    TAsyncProcedure::CreateAndQueue(
        [pPath, parsed] {
            try {
                IItemIdListPtr list = TKivItemIdList::Parse(pPath);
                if (list && !list->IsInvalid() && !list->Path().isEmpty())
                    *parsed = std::move(list);
            } catch (const std::exception&) {
                // Nothing to show.
            }
        },
        cancel,
        [this, parsed] {
            SetCurrentObject(*parsed ? TDetailsObject::Of(*parsed) : TDetailsObject{});
        });
}

const std::vector<TShellColumnId>& TDetailsPane::MetaData()
{
    if (fMetaData.empty()) {
        fMetaData = TDetailsFacts::DefaultMetaData();
        for (const TShellColumnId& column : TDetailsFacts::HostMetaData())
            fMetaData.push_back(column);
    }
    return fMetaData;
}

void TDetailsPane::SetShowPreview(TShowPreview pValue)
{
    KIV_ASSERT_UI_THREAD();
    if (pValue == fShowPreview)
        return;
    fShowPreview = pValue;
    fPreviewPanel->setVisible(pValue != TShowPreview::None);
    if (ReadyToLoad())
        Reload(TRefreshLevel::rfFull);
}

bool TDetailsPane::ReadyToLoad() const
{
    return isEnabled() && isVisible();
}

// ---- reloading ------------------------------------------------------------------------------

void TDetailsPane::Reload(TRefreshLevel pRefreshLevel)
{
    if (!pf::Ui().IsUiThread()) {
        pf::Ui().Post([this, pRefreshLevel] { Reload(pRefreshLevel); }, this);
        return;
    }
    if (!isVisible())
        return;
    const bool full = pRefreshLevel == TRefreshLevel::rfFull;
    setUpdatesEnabled(false);
    if (full)
        fSnippet->hide();
    fScrollBox->setVisible(!fCurrentObject.IsEmpty());
    if (fCurrentObject.IsEmpty()) {
        ClearTable();
        fGatherToken.Cancel();
        fReloadTimer.stop();
        fShellChangeNotifier->SetEnabled(false);
        fWatchedFolder.reset();
        ClearPreview();
        setUpdatesEnabled(true);
        return;
    }
    // The header stays and shows the new item; the rows of the old one go. An object that is
    // no item gets its header from the worker.
    if (full && fCurrentObject.ItemIdList)
        ClearRows();
    else if (full)
        ClearTable();
    bool wantPreviewText = false;
    if (fPreviewPanel->isVisible()) {
        ReloadPreview(full);
        wantPreviewText = !fCurrentPreviewItemIdList && fCurrentObject.Formatter &&
                          (full || fPreview->Path().isEmpty());
    } else {
        fPreview->ShowAsLoading(false);
    }
    // The header at once from what the list knows; the rows follow from the worker.
    if (full && fCurrentObject.ItemIdList)
        ShowHeader(fCurrentObject.ItemIdList, QString());
    setUpdatesEnabled(true);
    if (full)
        WatchItem();
    Gather(pRefreshLevel, wantPreviewText);
}

void TDetailsPane::ReloadPreview(bool pFull)
{
    if (pFull) {
        fCurrentPath.clear();
        fTemporaryFile.reset();
        fCurrentPreviewItemIdList.reset();
        if (fCurrentObject.ItemIdList) {
            fCurrentPreviewItemIdList = fCurrentObject.ItemIdList;
            fCurrentPath = fCurrentObject.ItemIdList->Path();
        } else if (fCurrentObject.TemporaryFile) {
            fTemporaryFile = fCurrentObject.TemporaryFile;
            fCurrentPath = fTemporaryFile->GetFilePath();
        }
    }
    // A temporary file's path is parsed by the preview itself, on its worker.
    // The preview follows its own file's changes: a rebuild of the rows alone does not load
    // the same item again.
    if (fCurrentPreviewItemIdList) {
        if (pFull || fPreview->AbsoluteItemIdList() != fCurrentPreviewItemIdList)
            fPreview->SetAbsoluteItemIdList(fCurrentPreviewItemIdList);
    }
    else if (fTemporaryFile && !fSupportsSharepointPreview && !fCurrentPath.isEmpty())
        fPreview->SetPath(fCurrentPath);
    else
        fPreview->SetAbsoluteItemIdList(nullptr);
    const bool previewPending = fCurrentPreviewItemIdList ||
                                (fTemporaryFile && !fSupportsSharepointPreview);
    fPreview->ShowAsLoading(pFull && !previewPending && fSupportsSharepointPreview);
}

void TDetailsPane::ClearPreview()
{
    fTemporaryFile.reset();
    fCurrentPreviewItemIdList.reset();
    fPreview->ShowAsLoading(false);
    fPreview->SetAbsoluteItemIdList(nullptr);
}

void TDetailsPane::ClearTable()
{
    // Removed at once: a label may hold work of its own (a path's icon).
    delete fHeader;
    fHeader = nullptr;
    ClearRows();
    for (const TShownRow& row : fSpareRows) {
        delete row.Name;
        delete row.Value;
    }
    fSpareRows.clear();
}

void TDetailsPane::ClearRows()
{
    // Put aside for the next object's rows.
    for (const TShownRow& row : fRows) {
        row.Name->hide();
        row.Value->hide();
        fGridLayout->removeWidget(row.Name);
        fGridLayout->removeWidget(row.Value);
        fSpareRows.push_back(row);
    }
    fRows.clear();
    FitGrid();
}

void TDetailsPane::Gather(TRefreshLevel pRefreshLevel, bool pWantPreviewText)
{
    fGatherToken.Cancel();
    fLastGather = std::chrono::steady_clock::now();
    TDetailsFacts::TRequest request;
    request.Object = fCurrentObject;
    request.MetaData = MetaData();
    request.HeaderMetaData = fHeaderMetaData;
    request.WantPreviewText = pWantPreviewText;
    request.SupportsSharepointPreview = fSupportsSharepointPreview;
    request.Fresh = pRefreshLevel != TRefreshLevel::rfFull;
    const ICancellationIndicatorPtr cancel = fGatherToken.Token();
    auto facts = std::make_shared<TDetailsFacts>();
    TAsyncProcedure::CreateAndQueue(
        [request = std::move(request), cancel, facts, gathers = fGathers] {
            gathers->fetch_add(1);
            try {
                *facts = TDetailsFacts::Gather(
                    request, [&cancel] { return cancel->IsCancellationRequested(); });
            } catch (const std::exception&) {
                // An object that cannot say anything shows no rows.
                *facts = TDetailsFacts{};
            }
        },
        cancel, [this, facts] { FactsArrived(*facts); });
}

void TDetailsPane::FactsArrived(const TDetailsFacts& pFacts)
{
    KIV_ASSERT_UI_THREAD();
    if (!isVisible() || fCurrentObject.IsEmpty())
        return;
    if (!pFacts.PreviewText.isEmpty() && !fCurrentPreviewItemIdList &&
        fPreviewPanel->isVisible()) {
        fPreview->ShowAsLoading(false);
        fPreview->SetPath(pFacts.PreviewText);
    }
    if (!fCurrentObject.Formatter)
        return;
    setUpdatesEnabled(false);
    ClearRows();
    ++fBuilds;
    // The header shown at once stays when it shows this object already.
    if (!fHeader || !fCurrentObject.ItemIdList ||
        fHeader->ItemIdList() != fCurrentObject.ItemIdList)
        ShowHeader(fCurrentObject.ItemIdList, pFacts.HeaderPath);
    for (const TDetailsRow& row : pFacts.Rows)
        AddRow(row);
    FitGrid();
    setUpdatesEnabled(true);
}

// ---- the table ------------------------------------------------------------------------------

void TDetailsPane::ShowHeader(const IItemIdListPtr& pList, const QString& pPath)
{
    if (!fHeader) {
        fHeader = new TKivPathLabel(fGrid);
        fHeader->setObjectName(QStringLiteral("Header"));
        fHeader->SetShowIcon(true);
        fHeader->SetTransparent(true);
        fHeader->setFixedHeight(Scaled(32));
        QFont large = fGrid->font();
        large.setPointSizeF(std::round(large.pointSizeF() * 1.4));
        fHeader->setFont(large);
        fGridLayout->addWidget(fHeader, 0, 0, 1, 2);
        fHeader->installEventFilter(this);
    }
    // Without a file-system path the label cannot open its item: a double click runs the
    // preview item's default command instead.
    const QString path = pList ? pList->Path() : pPath;
    fHeader->SetExecuteOnDblClick(!path.isEmpty());
    if (pList)
        fHeader->SetItemIdList(pList);
    else
        fHeader->SetDisplayPath(pPath);
}

int TDetailsPane::RowHeight() const
{
    return int(std::lround(std::abs(fGrid->fontMetrics().height()) * 1.7));
}

TDetailsPane::TShownRow TDetailsPane::TakeRow(bool pPathValue)
{
    // A row put aside by the last object, when one has the same kind of value: the labels of a
    // run of selections are made once.
    const auto spare = std::find_if(fSpareRows.begin(), fSpareRows.end(), [&](const TShownRow& pRow) {
        return (dynamic_cast<TKivPathLabel*>(pRow.Value) != nullptr) == pPathValue;
    });
    if (spare != fSpareRows.end()) {
        const TShownRow row = *spare;
        fSpareRows.erase(spare);
        return row;
    }
    // The names in the palette's disabled text colour, in the light and the dark look.
    auto* name = new TElidedLabel(QString(), Qt::AlignLeft, true, fGrid);
    name->setContentsMargins(0, 2, 2, 0);
    QWidget* value = nullptr;
    if (pPathValue) {
        auto* pathLabel = new TKivPathLabel(fGrid);
        pathLabel->SetAlignment(Qt::AlignRight);
        pathLabel->SetTransparent(true);
        pathLabel->SetExecuteOnDblClick(true);
        value = pathLabel;
    } else {
        auto* label = new TElidedLabel(QString(), Qt::AlignRight, false, fGrid);
        label->setContentsMargins(0, 2, 2, 0);
        value = label;
    }
    name->setFixedHeight(RowHeight());
    value->setFixedHeight(RowHeight());
    return TShownRow{name, value};
}

void TDetailsPane::AddRow(const TDetailsRow& pRow)
{
    const int line = int(fRows.size()) + 1;
    QString name = pRow.Name;
    if (OnMetaDataDisplayName)
        OnMetaDataDisplayName(pRow.Column, name);
    const TShownRow row = TakeRow(pRow.IsPath);
    auto* nameLabel = static_cast<QLabel*>(row.Name);
    nameLabel->setText(name);
    nameLabel->setToolTip(name);
    if (pRow.IsPath) {
        static_cast<TKivPathLabel*>(row.Value)->SetPath(pRow.Text);
    } else {
        auto* label = static_cast<QLabel*>(row.Value);
        label->setText(pRow.Text);
        label->setToolTip(pRow.Text);
    }
    fGridLayout->addWidget(row.Name, line, 0);
    fGridLayout->addWidget(row.Value, line, 1);
    row.Name->show();
    row.Value->show();
    fRows.push_back(row);
}

void TDetailsPane::FitGrid()
{
    const int header = fHeader ? fHeader->height() : 0;
    fGrid->setFixedHeight(header + int(fRows.size()) * RowHeight());
}

// ---- the preview ----------------------------------------------------------------------------

void TDetailsPane::PreviewLoading(TKivFilePreview& pSender,
                                  TKivFilePreviewLoadPreviewEventArgs& pArgs)
{
    // The thumbnail only: the pane decides, the application is not asked.
    if (fShowPreview == TShowPreview::Thumbnail) {
        pArgs.SetLoadThumbnail(true);
        return;
    }
    if (OnLoadPreview)
        OnLoadPreview(pSender, pArgs);
}

void TDetailsPane::AddSnippet(const QString& pSnippet, const QString& pSearchExpression,
                              const TSelectionOptions& pOptions)
{
    KIV_ASSERT_UI_THREAD();
    if (pSnippet.isEmpty()) {
        fSnippet->hide();
        return;
    }
    fSnippet->SetPlainText(pSnippet);
    const int lines = int(pSnippet.count(u'\n')) + 1;
    const int fontHeight = std::abs(fSnippet->fontMetrics().height());
    fSnippet->setFixedHeight(std::max(Scaled(40), (lines + 1) * fontHeight));
    fSnippet->show();
    if (pSearchExpression.isEmpty())
        return;
    const auto ranges =
        FindTextHitRanges(fSnippet->Text(), pSearchExpression, pOptions.SearchOptions());
    if (!ranges)
        return;
    for (const TTextRange& range : *ranges)
        fSnippet->SelectPos(range.Start, range.Length, pOptions.BackColor, pOptions.FontColor);
}

bool TDetailsPane::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == fHeader && pEvent->type() == QEvent::MouseButtonDblClick &&
        !fHeader->ExecuteOnDblClick()) {
        HeaderDoubleClicked();
        return true;
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void TDetailsPane::HeaderDoubleClicked()
{
    const IItemIdListPtr item = fCurrentPreviewItemIdList;
    if (!item)
        return;
    // The command may ask a slow place: on the pool, as the label runs its own.
    TAsyncProcedure::CreateAndQueue([item] {
        try {
            item->InvokeCommand(TShellCommand(TShellAction::saDefault));
        } catch (const std::exception&) {
            // Nothing to open.
        }
    });
}

// ---- following the shown file ----------------------------------------------------------------

void TDetailsPane::WatchItem()
{
    const IItemIdListPtr& item = fCurrentObject.ItemIdList;
    // The file's folder is watched: the platform watches folders, and their changes name files.
    // Another file of the same folder keeps the watch.
    const IItemIdListPtr folder = item && item->Depth() > 0 && !item->Path().isEmpty()
                                      ? item->GetParent()
                                      : IItemIdListPtr();
    const bool same = folder && fWatchedFolder &&
                      folder->Equals(fWatchedFolder, TItemIdListComparison::ilcDisplay);
    if (!same) {
        fShellChangeNotifier->Clear();
        fWatchedFolder = folder;
        if (folder)
            fShellChangeNotifier->AddItemIdList(
                folder, false, TNotificationEvents{TNotificationEvent::neFileChange});
    }
    fShellChangeNotifier->SetEnabled(folder != nullptr);
}

void TDetailsPane::FileChanged()
{
    KIV_ASSERT_UI_THREAD();
    if (!ReadyToLoad())
        return;
    // A change right after a rebuild is not lost: it is shown once the spacing has passed.
    const auto since = std::chrono::steady_clock::now() - fLastGather;
    if (since >= kReloadSpacing) {
        Reload(TRefreshLevel::rfSmart);
        return;
    }
    if (!fReloadTimer.isActive())
        fReloadTimer.start(
            int(std::chrono::duration_cast<std::chrono::milliseconds>(kReloadSpacing - since)
                    .count()) +
            1);
}

// ---- the link -------------------------------------------------------------------------------

void TDetailsPane::SetShellLink(TKivShellLink* pLink)
{
    RelinkShellControl(*this, fShellLink, pLink);
}

void TDetailsPane::ChangeFolder(const IItemIdListPtr&)
{
    KIV_ASSERT_UI_THREAD();
    SetCurrentObject({});
}

void TDetailsPane::SelectFile(const IItemIdListPtr& pFolderList, const IItemIdListPtr& pFileList)
{
    KIV_ASSERT_UI_THREAD();
    const IItemIdListPtr item =
        pFolderList && pFileList ? pFolderList->Concat(pFileList) : IItemIdListPtr();
    SetCurrentObject(item ? TDetailsObject::Of(item) : TDetailsObject{});
}

void TDetailsPane::Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr&)
{
    Reload(pRefreshLevel);
}

// ---- widget ---------------------------------------------------------------------------------

void TDetailsPane::showEvent(QShowEvent* pEvent)
{
    QWidget::showEvent(pEvent);
    if (isEnabled())
        Reload(TRefreshLevel::rfFull);
}

void TDetailsPane::hideEvent(QHideEvent* pEvent)
{
    QWidget::hideEvent(pEvent);
    // Hidden, it gathers nothing; becoming visible gathers anew.
    fGatherToken.Cancel();
    fReloadTimer.stop();
}

void TDetailsPane::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    // The table takes 30 % of the height the first time the pane has one.
    if (fSplitterPlaced || height() <= 0)
        return;
    fSplitterPlaced = true;
    const int table = height() * 30 / 100;
    fSplitter->setSizes({height() - table, table});
}

void TDetailsPane::changeEvent(QEvent* pEvent)
{
    QWidget::changeEvent(pEvent);
    if (pEvent->type() != QEvent::EnabledChange)
        return;
    if (isEnabled()) {
        if (isVisible())
            Reload(TRefreshLevel::rfFull);
    } else {
        fGatherToken.Cancel();
    }
}

} // namespace kiv
