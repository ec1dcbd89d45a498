/*
 * Shows each file type as a row and passes the chosen mask, or a typed one, to the linked shell
 * controls. Any change to the types rebuilds the rows through OnChange, leaving no row current.
 * Choosing a row, SetItemIndex and Enter in the edit all end in TellFilter, which hands
 * CurrentFilter to the link when one is set.
 */
#include "KivFilterCombo.h"

#include "KivComboItem.h"
#include "KivComboModel.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace kiv {

TKivFilterCombo::TKivFilterCombo(QWidget* pParent)
    : TKivCustomEditComboBox(pParent)
{
    setEditable(false);
    fFileTypes.OnChange = [this](TKivFileTypeItems&) { BuildItems(); };
}

TKivFilterCombo::~TKivFilterCombo()
{
    // Unhooked first so no rebuild runs on a combo being destroyed, then unregistered from its
    // link.
    fFileTypes.OnChange = nullptr;
    SetShellLink(nullptr);
}

QString TKivFilterCombo::ItemText(const TKivFileTypeItem& pType)
{
    if (pType.FileMask.isEmpty())
        return pType.DisplayName;
    // Example: ("Text files", "*.txt;*.log") gives "Text files (*.txt;*.log)".
    return pType.DisplayName + QStringLiteral(" (") + pType.FileMask + u')';
}

void TKivFilterCombo::SetEditable(bool pValue)
{
    setEditable(pValue);
    PrepareEdit();
}

void TKivFilterCombo::BuildItems()
{
    Model().Clear();
    SetLastSelectedIndex(-1);
    for (int i = 0; i < fFileTypes.Count(); ++i)
        Model().Insert(i, std::make_unique<TKivComboItem>(nullptr, ItemText(fFileTypes[i]), 0,
                                                          TKivComboItem::kNoImage));
    // Rebuilding leaves no row current, and the popup is widened to fit the new rows.
    setCurrentIndex(-1);
    view()->setMinimumWidth(DropDownWidth());
}

void TKivFilterCombo::showPopup()
{
    // Rows out of step with the types are rebuilt before they are shown or selected.
    if (Model().Count() != fFileTypes.Count())
        BuildItems();
    TKivCustomEditComboBox::showPopup();
}

void TKivFilterCombo::SetItemIndex(int pIndex)
{
    if (Model().Count() != fFileTypes.Count())
        BuildItems();
    setCurrentIndex(pIndex);
    TellFilter();
}

const TKivFileTypeItem* TKivFilterCombo::CurrentFilterItem() const
{
    return fFileTypes.Item(currentIndex());
}

QString TKivFilterCombo::CurrentFilter() const
{
    const TKivFileTypeItem* type = CurrentFilterItem();
    return type ? type->FileMask : EditText();
}

void TKivFilterCombo::TellFilter()
{
    if (fShellLink)
        fShellLink->FilterChanged(this, CurrentFilter());
}

void TKivFilterCombo::Selected(int pIndex)
{
    TKivCustomEditComboBox::Selected(pIndex);
    TellFilter();
}

void TKivFilterCombo::keyPressEvent(QKeyEvent* pEvent)
{
    TKivCustomEditComboBox::keyPressEvent(pEvent);
    if (isEditable() && (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter))
        Guarded("filter combo enter", [this] {
            // Typed masks are no type: the text is the filter.
            const QString typed = EditText();
            // Text edited away from the current row's own text is a typed mask: the row is dropped
            // and the typed text put back into the edit, so CurrentFilter returns it.
            if (CurrentFilterItem() && typed != itemText(currentIndex())) {
                setCurrentIndex(-1);
                SetEditText(typed);
            }
            TellFilter();
        });
}

void TKivFilterCombo::SetShellLink(TKivShellLink* pLink)
{
    RelinkShellControl(*this, fShellLink, pLink);
}

} // namespace kiv
