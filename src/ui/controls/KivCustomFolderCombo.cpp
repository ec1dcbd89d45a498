/*
 * Builds a folder combo whose rows each hold an item-id list and are placed at a given row, at the
 * end, or in sort order. A row added without an icon number shows a folder icon while a worker
 * fetches the real one. The answer comes back through TIconReceiver, tagged with the row's
 * address, and is applied only if that row still exists. Escape with the list closed, and focus
 * changes outside the popup, call Resynchronize to match the current row to the edit text. Return
 * and Enter hand the text to SubmitText, which does nothing here.
 */
#include "KivCustomFolderCombo.h"

#include "KivComboItem.h"
#include "KivComboModel.h"
#include "ShellAutoCompleter.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/KivSystemImageList.h"
#include "core/platform/UiDispatcher.h"
#include "core/threading/KivThreading.h"
#include "core/workitems/KivWorkItems.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace kiv {

// Hands icons found by the workers to the combo; the work holds it weakly, and the combo lets go
// of it when destroyed, so answers after that find nobody.
class TKivCustomFolderCombo::TIconReceiver final : public IIconViewer
{
public:
    explicit TIconReceiver(TKivCustomFolderCombo& pCombo)
        : fCombo(pCombo)
    {
    }
    void SetIconIndex(int pIconIndex, TIconKind pKind, std::intptr_t pTag) override
    {
        if (pKind == TIconKind::ikNormal)
            fCombo.IconArrived(pTag, pIconIndex);
    }

private:
    TKivCustomFolderCombo& fCombo;
};

TKivCustomFolderCombo::TKivCustomFolderCombo(QWidget* pParent)
    : TKivCustomEditComboBox(pParent)
    , fIconReceiver(std::make_shared<TIconReceiver>(*this))
    , fThreadPool(TWorkerPool::GlobalInstance())
{
    Model().SetImageList(TKivSystemImageList::GetInstance(TKivImageListSize::si_Small));
    PrepareEdit();
}

TKivCustomFolderCombo::~TKivCustomFolderCombo()
{
    // The receiver goes first, so icon answers arriving while the rows are removed find no combo
    // to call.
    fIconReceiver.reset();
    // The rows cancel their icon work as they go.
    Model().Clear();
}

void TKivCustomFolderCombo::PrepareEdit()
{
    TKivCustomEditComboBox::PrepareEdit();
    if (isEditable())
        EnableAutoComplete(lineEdit(), {});
}

void TKivCustomFolderCombo::SetThreadPool(IWorkerThreadPoolPtr pPool)
{
    // A null pool falls back to the shared global one.
    fThreadPool = pPool ? std::move(pPool) : TWorkerPool::GlobalInstance();
}

int TKivCustomFolderCombo::Add(const IItemIdListPtr& pItemIdList)
{
    return InsertItem(-1, 0, QString(), -1, pItemIdList);
}

int TKivCustomFolderCombo::InsertItem(int pIndex, int pIndent, const QString& pCaption,
                                      int pIconNumber, const IItemIdListPtr& pItemIdList)
{
    KIV_ASSERT_UI_THREAD();
    // Only a row with an item-id list and icon number -1 gets its icon fetched; meanwhile it shows
    // the icon from GetFolderIconNumber.
    const bool fetchIcon = pIconNumber == -1 && pItemIdList;
    auto item = std::make_unique<TKivComboItem>(
        pItemIdList, pCaption, pIndent,
        fetchIcon ? TKivSystemImageList::GetFolderIconNumber(false) : pIconNumber);
    TKivComboItem& added = *item;
    int row = pIndex;
    if (row < 0) {
        row = Model().Count();
        if (fSorted) {
            for (int i = 0; i < Model().Count(); ++i) {
                // The new row goes before the first row that sorts after it, so it follows rows
                // that compare equal: adding B to rows A and C gives row 1.
                if (Model().Item(i)->CompareTo(added) > 0) {
                    row = i;
                    break;
                }
            }
        }
    }
    // Adding rows must not change what the user is typing, nor choose a row for them (the
    // combo box makes the first row of an empty list the current one).
    const QString text = EditText();
    const bool noneCurrent = currentIndex() < 0;
    row = Model().Insert(row, std::move(item));
    if (noneCurrent && currentIndex() >= 0)
        setCurrentIndex(-1);
    if (isEditable() && EditText() != text)
        SetEditText(text);
    if (fetchIcon)
        RequestIcon(added);
    return row;
}

void TKivCustomFolderCombo::RequestIcon(TKivComboItem& pItem)
{
    // The row's address is the tag IconArrived looks up, and the row's cancellation token lets it
    // stop the work.
    fThreadPool->AddWorkItem(TIconWorkItem::Create(pItem.ItemIdList(),
                                                   TIconTypes{TIconType::itNormal},
                                                   reinterpret_cast<std::intptr_t>(&pItem),
                                                   fIconReceiver, pItem.CancellationToken()),
                             TPriority::Normal);
}

void TKivCustomFolderCombo::IconArrived(std::intptr_t pTag, int pIconIndex)
{
    // The tag is the row's address; a row that went cancelled its work, and the address is
    // only compared until it is found among the rows.
    const int row = Model().RowOf(pTag);
    // A row that is not found, or a negative icon index, leaves the placeholder icon in place.
    if (row < 0 || pIconIndex < 0)
        return;
    Model().Item(row)->SetImageIndex(pIconIndex);
    Model().ImageChanged(row);
}

void TKivCustomFolderCombo::Clear()
{
    // The edit text survives the clearing, and the remembered row is forgotten because no rows are
    // left.
    const QString text = EditText();
    Model().Clear();
    SetLastSelectedIndex(-1);
    SetEditText(text);
}

void TKivCustomFolderCombo::Delete(int pIndex)
{
    // The remembered row follows the shift. With row 3 remembered, deleting row 1 makes it 2,
    // deleting row 3 forgets it, and deleting row 5 leaves it.
    if (pIndex == LastSelectedIndex())
        SetLastSelectedIndex(-1);
    else if (pIndex < LastSelectedIndex())
        SetLastSelectedIndex(LastSelectedIndex() - 1);
    Model().Remove(pIndex);
}

int TKivCustomFolderCombo::IndexOfPath(const QString& pFullPath) const
{
    for (int i = 0; i < Model().Count(); ++i) {
        const TKivComboItem& item = *Model().Item(i);
        // The first row whose path or caption matches wins; the desktop row can match only by its
        // caption.
        if (!item.IsDesktop() && TKivItemIdList::SamePath(item.Path(), pFullPath, true))
            return i;
        if (item.Caption() == pFullPath)
            return i;
    }
    return -1;
}

bool TKivCustomFolderCombo::IsClosingUp() const
{
    // True within kCloseUpGrace after the list was last closed.
    return std::chrono::steady_clock::now() - fLastCloseUp < kCloseUpGrace;
}

QString TKivCustomFolderCombo::GetSelectedPath() const
{
    const TKivComboItem* item = Model().Item(currentIndex());
    return item ? item->Path() : QString();
}

TKivComboItem* TKivCustomFolderCombo::GetKivComboItem(int pIndex) const
{
    return Model().Item(pIndex);
}

void TKivCustomFolderCombo::SubmitText(const QString&) {}

void TKivCustomFolderCombo::Resynchronize()
{
    QString text = EditText();
    if (text.isEmpty())
        text = GetSelectedPath();
    const int row = IndexOfPath(text);
    if (row >= 0) {
        setCurrentIndex(row);
        fUseEditText = false;
        return;
    }
    const QString typed = EditText();
    // Clearing the current row of an editable combo box can replace its text, so the typed text is
    // put back.
    setCurrentIndex(-1);
    SetEditText(typed);
}

void TKivCustomFolderCombo::Selected(int pIndex)
{
    TKivCustomEditComboBox::Selected(pIndex);
    fUseEditText = false;
}

void TKivCustomFolderCombo::CloseUp()
{
    fLastCloseUp = std::chrono::steady_clock::now();
}

void TKivCustomFolderCombo::keyPressEvent(QKeyEvent* pEvent)
{
    const int key = pEvent->key();
    // Escape with the list closed restores the last picked row and is not passed on to the base
    // class. With the list open, Escape closes the list as usual.
    if (key == Qt::Key_Escape && !view()->isVisible()) {
        Guarded("folder combo escape", [this] {
            Undo();
            Resynchronize();
            SetCancelled(true);
        });
        pEvent->accept();
        return;
    }
    TKivCustomEditComboBox::keyPressEvent(pEvent);
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        // Keys that produce text mark the edit text as the user's own rather than a row's.
        if (!pEvent->text().isEmpty())
            fUseEditText = true;
        return;
    }
    Guarded("folder combo submit", [this] { SubmitText(EditText()); });
    // Once more when the text turned out to name a row (the submission may have changed the
    // rows or the text).
    QTimer::singleShot(0, this, [this] {
        Guarded("folder combo submit", [this] {
            const QString text = EditText();
            if (!text.isEmpty() && IndexOfPath(text) >= 0)
                SubmitText(text);
        });
    });
}

void TKivCustomFolderCombo::focusInEvent(QFocusEvent* pEvent)
{
    TKivCustomEditComboBox::focusInEvent(pEvent);
    // The own drop-down list taking and giving back the focus is no leaving.
    if (pEvent->reason() != Qt::PopupFocusReason)
        Guarded("folder combo focus", [this] { Resynchronize(); });
}

void TKivCustomFolderCombo::focusOutEvent(QFocusEvent* pEvent)
{
    TKivCustomEditComboBox::focusOutEvent(pEvent);
    // Leaving the control matches its row to the text again, just as entering does.
    if (pEvent->reason() != Qt::PopupFocusReason)
        Guarded("folder combo focus", [this] { Resynchronize(); });
}

} // namespace kiv
