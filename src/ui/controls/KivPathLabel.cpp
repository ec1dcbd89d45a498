#include "KivPathLabel.h"

#include "PathShortening.h"
#include "ShellContextMenu.h"
#include "ShellControlLook.h"
#include "core/base/DebugLog.h"
#include "core/base/KivExceptions.h"
#include "core/base/KivVersion.h"
#include "core/folder/Wayfold.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/KivSystemImageList.h"
#include "core/link/KivShellControlsTypes.h"
#include "core/paths/PathUtils.h"
#include "core/platform/FileNames.h"
#include "core/platform/UiDispatcher.h"
#include "core/workitems/KivWorkItems.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <cmath>

namespace kiv {
namespace {

// The size a new label has before its owner lays it out: one line of the default font.
constexpr int kInitialWidth = 100;
constexpr int kInitialHeight = 18;
// Beyond this the icon comes from the jumbo list rather than a scaled one.
constexpr int kLargestScaledIcon = 48;
// Room around the text that AutoSize leaves: a tenth of the line height, and two pixels of
// width so that the last glyph is not clipped.
constexpr double kHeightMargin = 1.1;
constexpr int kTextMargin = 2;
// The check box and the icon take a twentieth more than their width, so the text never touches
// them.
constexpr double kPartMargin = 1.05;
// An automatic width follows a shorter text only when it shrinks by more than this: a path
// walked through folders of similar names does not make the label jitter.
constexpr int kShrinkTolerance = 10;

const QChar kDelimiter = QLatin1Char('/');

// The last element of a path, a trailing delimiter ignored.
QString LastElement(QString pPath)
{
    while (pPath.size() > 1 && pPath.endsWith(kDelimiter))
        pPath.chop(1);
    return pPath.mid(pPath.lastIndexOf(kDelimiter) + 1);
}

// Runs a handler's body; no exception leaves it into the event loop. A shell error (an item
// gone, a menu the platform refuses) is nothing the user has to be told about here.
template <typename F> void Guarded(const char* pWhere, F&& pBody)
{
    try {
        pBody();
    } catch (const EWayfoldError&) {
    } catch (const std::exception& e) {
        TDebugLog::LogException(QString::fromLatin1(pWhere), e);
    }
}

} // namespace

class TKivPathLabel::TReceiver final
    : public IIconViewer
    , public IItemIDListViewer
{
public:
    explicit TReceiver(TKivPathLabel& pLabel)
        : fLabel(pLabel)
    {
    }
    void SetIconIndex(int pIconIndex, TIconKind pKind, std::intptr_t pTag) override
    {
        if (pKind == TIconKind::ikNormal)
            fLabel.IconArrived(pIconIndex, pTag);
    }
    void SetItemIdList(const std::shared_ptr<TKivItemIdListWorkItem>& pItem) override
    {
        fLabel.ItemResolved(pItem->ItemIdList(), pItem->GetTag());
    }

private:
    TKivPathLabel& fLabel;
};

TKivPathLabel::TKivPathLabel(QWidget* pParent)
    : QWidget(pParent)
    , fReceiver(std::make_shared<TReceiver>(*this))
{
    // The parent's colour, unless Transparent leaves the parent's painting itself.
    setAutoFillBackground(true);
    resize(kInitialWidth, kInitialHeight);
    SetShowIcon(true);
}

TKivPathLabel::~TKivPathLabel()
{
    if (fShellLink)
        fShellLink->UnregisterShellControl(this);
    fCancellationToken.Cancel();
    // Work still out finds no viewer.
    fReceiver.reset();
}

QString TKivPathLabel::Version() const
{
    return ComponentVersion(ClassName());
}

void TKivPathLabel::SetItemIdList(const IItemIdListPtr& pList)
{
    KIV_ASSERT_UI_THREAD();
    fItemIdList = pList;
    fCustomCaption = false;
    fKeepTrailingDelimiter = false;
    if (!pList)
        fPath.clear();
    UpdateTexts();
    FullRefresh();
}

void TKivPathLabel::SetPath(const QString& pPath)
{
    KIV_ASSERT_UI_THREAD();
    if (pPath == fPath)
        return;
    // The list is made from the path on a worker (the icon work hands it back).
    fItemIdList.reset();
    fCustomCaption = false;
    fPath = pPath;
    fKeepTrailingDelimiter = pPath.size() > 1 && pPath.endsWith(u'/');
    UpdateTexts();
    FullRefresh();
}

void TKivPathLabel::SetDisplayPath(const QString& pText)
{
    fDisplayPath = pText;
    LayoutCaption();
}

void TKivPathLabel::SetDisplayType(TKivPathDisplayType pType)
{
    if (pType == fDisplayType)
        return;
    fDisplayType = pType;
    UpdateTexts();
    LayoutCaption();
}

void TKivPathLabel::SetShowIcon(bool pValue)
{
    if (pValue == ShowIcon())
        return;
    if (!pValue) {
        delete fImage;
        fImage = nullptr;
        LayoutParts();
        return;
    }
    fImage = new TKivImageFromImageList(this);
    // Its double clicks are the label's.
    fImage->installEventFilter(this);
    fImage->show();
    LayoutParts();
    if (fItemIdList || !fPath.isEmpty())
        FullRefresh();
}

void TKivPathLabel::SetShowCheckbox(bool pValue)
{
    if (pValue == ShowCheckbox())
        return;
    if (!pValue) {
        delete fCheckbox;
        fCheckbox = nullptr;
    } else {
        fCheckbox = new QCheckBox(this);
        // The label takes the focus; its space key toggles the box.
        fCheckbox->setFocusPolicy(Qt::NoFocus);
        connect(fCheckbox, &QCheckBox::clicked, this, [this] { CheckboxClicked(); });
        fCheckbox->show();
    }
    LayoutParts();
}

bool TKivPathLabel::Checked() const
{
    return fCheckbox && fCheckbox->isChecked();
}

void TKivPathLabel::SetChecked(bool pValue)
{
    if (fCheckbox)
        fCheckbox->setChecked(pValue);
}

void TKivPathLabel::SetAutoSize(bool pValue)
{
    if (pValue == fAutoSize)
        return;
    fAutoSize = pValue;
    LayoutParts();
}

void TKivPathLabel::SetTransparent(bool pValue)
{
    fTransparent = pValue;
    setAutoFillBackground(!pValue);
    update();
}

void TKivPathLabel::SetUseSystemFont(bool pValue)
{
    if (pValue == fUseSystemFont)
        return;
    fUseSystemFont = pValue;
    if (pValue)
        TShellControlLook::ApplyExplorerFont(this);
    else
        setFont(QFont());
}

void TKivPathLabel::SetUsePathAsHint(bool pValue)
{
    fUsePathAsHint = pValue;
    UpdateTexts();
}

QMenu* TKivPathLabel::PopupMenu() const
{
    return fPopupMenu;
}

void TKivPathLabel::SetPopupMenu(QMenu* pMenu)
{
    fPopupMenu = pMenu;
}

void TKivPathLabel::SetAlignment(Qt::Alignment pAlignment)
{
    fAlignment = pAlignment & Qt::AlignHorizontal_Mask;
    LayoutCaption();
}

void TKivPathLabel::EndUpdate()
{
    if (fUpdateCount > 0 && --fUpdateCount == 0)
        LayoutCaption();
}

QString TKivPathLabel::Caption() const
{
    return fShownText.isEmpty() ? QString()
                                : QString(fCaptionBlanks, QLatin1Char(' ')) + fShownText;
}

// ---- texts
// ---------------------------------------------------------------------------------------

void TKivPathLabel::UpdateTexts()
{
    QString text;
    QString hint;
    if (!fItemIdList) {
        // A path alone until its list arrives: it is shown as given.
        hint = fPath;
        text = fDisplayType == TKivPathDisplayType::pdtNameOnly ? LastElement(fPath) : fPath;
    } else if (fItemIdList->IsInvalid()) {
        fPath = fItemIdList->Path();
        hint = fPath;
        text = fDisplayType == TKivPathDisplayType::pdtNameOnly ? LastElement(fPath) : fPath;
    } else {
        const QString displayPath = fItemIdList->DisplayName(TItemIdListDisplayNameFormat::dnfPath);
        // The file-system path keeps the name's real bytes; virtual items have only the shown
        // form.
        const QString fileSystemPath = fItemIdList->Path();
        fPath = fileSystemPath.isEmpty() ? displayPath : fileSystemPath;
        hint = displayPath;
        if (TPathUtils::IsURL(displayPath))
            text = LastElement(displayPath);
        else
            text = fItemIdList->DisplayName(fDisplayType == TKivPathDisplayType::pdtNameOnly
                                                ? TItemIdListDisplayNameFormat::dnfInFolder
                                                : TItemIdListDisplayNameFormat::dnfPath);
    }
    // A folder path given with its trailing "/" keeps it once the list is known.
    if (fItemIdList && fKeepTrailingDelimiter && !text.endsWith(u'/'))
        text += u'/';
    if (!fCustomCaption)
        fDisplayPath = pf::FileNameForDisplay(text);
    SetHint(fUsePathAsHint ? pf::FileNameForDisplay(hint) : QString());
}

void TKivPathLabel::SetHint(const QString& pText)
{
    fHint = pText;
    setToolTip(pText);
}

// ---- refresh and icons
// ---------------------------------------------------------------------------

void TKivPathLabel::FullRefresh()
{
    KIV_ASSERT_UI_THREAD();
    // Whatever was asked for the previous item is not wanted any more.
    fCancellationToken.Cancel();
    ++fRequest;
    if (!fItemIdList && fPath.isEmpty()) {
        if (fImage)
            fImage->SetImageIndex(-1);
        fDisplayPath.clear();
        fShownText.clear();
        update();
        return;
    }
    AskCustomization();
    ShowExtensionIcon();
    LayoutCaption();
    RequestIcon();
}

void TKivPathLabel::AskCustomization()
{
    fCustomImageList = nullptr;
    fCustomImageIndex = -1;
    if (!TGlobalCustomIconHandler::HasCustomization(this, fPath))
        return;
    const TCustomizeIconEventArgs custom = TGlobalCustomIconHandler::GetCustomization();
    if (!custom.fCaption.isEmpty()) {
        fDisplayPath = custom.fCaption;
        fCustomCaption = true;
    }
    // The hook's lists are the family's image lists.
    fCustomImageList =
        const_cast<TKivImageList*>(static_cast<const TKivImageList*>(custom.fImageList));
    fCustomImageIndex = custom.fImageIndex;
}

void TKivPathLabel::ShowExtensionIcon()
{
    if (!fImage)
        return;
    if (fCustomImageList) {
        fImage->SetImageList(fCustomImageList);
        fImage->SetImageIndex(fCustomImageIndex);
        return;
    }
    fImage->SetImageList(IconListFor(fImage->height()));
    // From the text alone: the disk is the icon work's business.
    fImage->SetImageIndex(fCustomImageIndex >= 0 ? fCustomImageIndex
                                                 : TKivSystemImageList::GetIndexFromPathByExt(
                                                       fPath, TKivImageListSize::si_Small, false));
}

void TKivPathLabel::RequestIcon()
{
    std::shared_ptr<TIconWorkItem> work;
    if (!fItemIdList)
        // Also resolves the list, which comes back first.
        work = TIconWorkItem::Create(fPath, {TIconType::itNormal}, fRequest, fReceiver,
                                     fCancellationToken.Token(), fReceiver);
    else if (!fCustomImageList)
        work = TIconWorkItem::Create(fItemIdList, {TIconType::itNormal}, fRequest, fReceiver,
                                     fCancellationToken.Token());
    if (work)
        TWorkerPool::GlobalInstance()->AddWorkItem(work, TPriority::Normal);
}

void TKivPathLabel::IconArrived(int pIconIndex, std::intptr_t pTag)
{
    KIV_ASSERT_UI_THREAD();
    if (pTag != fRequest || fPath.isEmpty() || !fImage || pIconIndex < 0 || fCustomImageList)
        return;
    fImage->SetImageIndex(pIconIndex);
}

void TKivPathLabel::ItemResolved(const IItemIdListPtr& pList, std::intptr_t pTag)
{
    KIV_ASSERT_UI_THREAD();
    if (pTag != fRequest || fItemIdList || !pList)
        return;
    Guarded("TKivPathLabel: resolved item", [&] {
        fItemIdList = pList;
        UpdateTexts();
        LayoutCaption();
    });
}

// ---- layout
// --------------------------------------------------------------------------------------

int TKivPathLabel::LimitWidth(int pWidth) const
{
    if (maximumWidth() < QWIDGETSIZE_MAX)
        return std::min(pWidth, maximumWidth());
    return std::max(pWidth, minimumWidth());
}

TKivImageList* TKivPathLabel::IconListFor(int pSide) const
{
    if (fCustomImageList)
        return fCustomImageList;
    return pSide <= kLargestScaledIcon
               ? TKivSystemImageList::GetInstance(pSide)
               : TKivSystemImageList::GetInstance(TKivImageListSize::si_Jumbo);
}

void TKivPathLabel::LayoutParts()
{
    const QScopedValueRollback layingOut(fLayingOut, true);
    const int textHeight =
        QFontMetrics(font()).size(Qt::TextSingleLine, QStringLiteral("Äy")).height();
    const int side = fAutoSize ? textHeight : height();
    if (fAutoSize) {
        // Without an icon there is no list to measure: the text alone decides.
        const int listHeight = fImage ? IconListFor(side)->Height() : 0;
        int wanted = int(std::lround(kHeightMargin * std::max(listHeight, side)));
        if (maximumHeight() < QWIDGETSIZE_MAX)
            wanted = std::min(wanted, maximumHeight());
        else
            wanted = std::max(wanted, minimumHeight());
        if (wanted != height())
            resize(width(), wanted);
    }
    const int top = std::max(0, (height() - side) / 2);
    int left = 0;
    if (fCheckbox) {
        fCheckbox->setGeometry(left, top, side, side);
        left += side;
    }
    if (fImage) {
        fImage->setGeometry(left, top, side, side);
        // The list of the new size; the index (the item's own icon, once known) holds at every
        // size.
        fImage->SetImageList(IconListFor(side));
    }
    LayoutCaption();
}

void TKivPathLabel::LayoutCaption()
{
    if (fUpdateCount > 0)
        return;
    const QScopedValueRollback layingOut(fLayingOut, true);
    if (fDisplayPath.isEmpty()) {
        fShownText.clear();
        update();
        return;
    }
    const QFontMetrics metrics(font());
    const int blank = std::max(1, metrics.horizontalAdvance(QLatin1Char(' ')));
    int reserve = 0;
    if (fImage)
        reserve += int(std::lround(kPartMargin * fImage->width()));
    if (fCheckbox)
        reserve += int(std::lround(kPartMargin * fCheckbox->width()));
    fCaptionBlanks = (reserve + blank - 1) / blank;
    reserve = fCaptionBlanks * blank;
    const int textWidth = metrics.horizontalAdvance(fDisplayPath) + kTextMargin;
    fShownText = fDisplayPath;
    int partsLeft = 0;
    if (fAutoSize)
        resize(LimitWidth(textWidth + reserve), height());
    if (width() < textWidth + reserve) {
        if (fFullPathAsHint && fUsePathAsHint)
            SetHint(pf::FileNameForDisplay(fPath));
        fShownText = ShortenPathToWidth(fDisplayPath, width() - reserve, font());
        if (fAutoSize) {
            const int wanted =
                LimitWidth(metrics.horizontalAdvance(fShownText) + reserve + kTextMargin);
            if (wanted - width() > 1 || width() - wanted > kShrinkTolerance)
                resize(wanted, height());
        }
    } else if (fAlignment & Qt::AlignRight) {
        partsLeft = width() - textWidth - reserve;
    } else if (fAlignment & Qt::AlignHCenter) {
        partsLeft = width() / 2 - (textWidth + reserve) / 2;
    }
    // The check box and the icon sit on the caption's first blanks.
    int left = partsLeft;
    for (QWidget* part : {static_cast<QWidget*>(fCheckbox), static_cast<QWidget*>(fImage)}) {
        if (!part)
            continue;
        part->move(left, part->y());
        left += part->width();
    }
    update();
}

// ---- opening and the context menu
// ----------------------------------------------------------------

void TKivPathLabel::OpenItem()
{
    if (!fItemIdList && fPath.isEmpty())
        return;
    // The item's own list (a bare path is parsed there first): the text shown is never parsed,
    // and nothing of it touches the disk here. Not cancelled with the label: what the user asked
    // for is done even when the label goes meanwhile.
    TAnonymousFuture<bool>::CreateAndQueue(
        [list = fItemIdList, path = fPath] {
            Guarded("TKivPathLabel: open", [&] {
                const IItemIdListPtr item = list ? list : TKivItemIdList::Parse(path);
                item->InvokeCommand(TShellCommand(TShellAction::saDefault));
            });
            return true;
        },
        nullptr, TItemIdListHelperThreadPool::Instance().get());
}

void TKivPathLabel::WithItemIdList(std::function<void(const IItemIdListPtr&)> pThen)
{
    if (fItemIdList) {
        pThen(fItemIdList);
        return;
    }
    if (fPath.isEmpty())
        return;
    TAnonymousFuture<bool>::CreateAndQueue(
        [path = fPath, tag = fRequest, label = QPointer<TKivPathLabel>(this),
         then = std::move(pThen)] {
            IItemIdListPtr list;
            Guarded("TKivPathLabel: parse", [&] { list = TKivItemIdList::Parse(path); });
            pf::Ui().Post([label, tag, list, then] {
                if (label && label->fRequest == tag && list)
                    then(list);
            });
            return true;
        },
        fCancellationToken.Token(), TItemIdListHelperThreadPool::Instance().get());
}

void TKivPathLabel::ShowContextMenu(const QPoint& pScreenPoint)
{
    if (!fShellContextMenu)
        return;
    WithItemIdList([this, pScreenPoint](const IItemIdListPtr& pList) {
        ShowContextMenuFor(pList, pScreenPoint);
    });
}

void TKivPathLabel::ShowContextMenuFor(const IItemIdListPtr& pList, const QPoint& pScreenPoint)
{
    const QPointer<TKivPathLabel> self(this);
    Guarded("TKivPathLabel: context menu", [&] {
        // A folder component of its own for the item: the label has none to lend.
        const std::unique_ptr<TWayfold> folder = TWayfold::CreateForList(pList);
        TShellContextMenu menu(*folder, this);
        menu.Exec(pScreenPoint, fPopupMenu.data(), nullptr);
    });
    // The menu's loop may have seen the label go.
    if (self)
        update();
}

void TKivPathLabel::CheckboxClicked()
{
    if (OnCheckStateChanged)
        Guarded("TKivPathLabel: check state", [&] { OnCheckStateChanged(*this); });
}

// ---- link
// ----------------------------------------------------------------------------------------

void TKivPathLabel::SetShellLink(TKivShellLink* pLink)
{
    RelinkShellControl(*this, fShellLink, pLink);
}

void TKivPathLabel::ChangeFolder(const IItemIdListPtr& pFolderList)
{
    SelectFile(pFolderList, nullptr);
}

void TKivPathLabel::SelectFile(const IItemIdListPtr& pFolderList, const IItemIdListPtr& pFileList)
{
    if (pFolderList && pFileList)
        SetItemIdList(pFolderList->Concat(pFileList));
    else
        SetItemIdList(pFolderList);
}

void TKivPathLabel::Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr&)
{
    // The check boxes of the link are the selection list's, not this one's.
    if (pRefreshLevel != TRefreshLevel::rfCheckboxes)
        FullRefresh();
}

// ---- events
// --------------------------------------------------------------------------------------

void TKivPathLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // Painted as text, not as a label's markup: "&" shows as it is.
    painter.drawText(rect(), int(fAlignment | Qt::AlignVCenter | Qt::TextSingleLine), Caption());
    if (hasFocus() && (focusPolicy() & Qt::TabFocus)) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TKivPathLabel::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    if (!fLayingOut)
        Guarded("TKivPathLabel: resize", [&] { LayoutParts(); });
}

void TKivPathLabel::showEvent(QShowEvent* pEvent)
{
    QWidget::showEvent(pEvent);
    // A tool tip of the application's own, given before the label first showed, stays: a
    // shortened path does not replace it with the whole one.
    if (!fShownOnce) {
        fShownOnce = true;
        fFullPathAsHint = toolTip().isEmpty() || toolTip() == fHint;
    }
}

void TKivPathLabel::changeEvent(QEvent* pEvent)
{
    QWidget::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange)
        Guarded("TKivPathLabel: font", [&] { LayoutParts(); });
}

void TKivPathLabel::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton || !fExecuteOnDblClick) {
        QWidget::mouseDoubleClickEvent(pEvent);
        return;
    }
    Guarded("TKivPathLabel: double click", [&] { OpenItem(); });
}

void TKivPathLabel::contextMenuEvent(QContextMenuEvent* pEvent)
{
    if (!fShellContextMenu) {
        QWidget::contextMenuEvent(pEvent);
        return;
    }
    // From the keyboard the menu opens at the bottom-left corner, under the text.
    const QPoint at = pEvent->reason() == QContextMenuEvent::Keyboard
                          ? mapToGlobal(QPoint(0, height()))
                          : pEvent->globalPos();
    Guarded("TKivPathLabel: context menu", [&] { ShowContextMenu(at); });
}

void TKivPathLabel::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Space && fCheckbox) {
        fCheckbox->click();
        return;
    }
    if (pEvent->key() == Qt::Key_F10 && pEvent->modifiers() == Qt::ShiftModifier &&
        fShellContextMenu) {
        Guarded("TKivPathLabel: context menu",
                [&] { ShowContextMenu(mapToGlobal(QPoint(0, height()))); });
        return;
    }
    QWidget::keyPressEvent(pEvent);
}

void TKivPathLabel::focusInEvent(QFocusEvent* pEvent)
{
    QWidget::focusInEvent(pEvent);
    update();
}

void TKivPathLabel::focusOutEvent(QFocusEvent* pEvent)
{
    QWidget::focusOutEvent(pEvent);
    update();
}

bool TKivPathLabel::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == fImage && pEvent->type() == QEvent::MouseButtonDblClick) {
        mouseDoubleClickEvent(static_cast<QMouseEvent*>(pEvent));
        return true;
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

} // namespace kiv
