#include "BreadCrumbComboBox.h"

#include "ui/navbar/CustomBreadCrumbControl.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace kiv {

TBreadCrumbComboBox::TBreadCrumbComboBox(QWidget* pParent)
    : TKivCustomFolderCombo(pParent)
{
    setEditable(true);
    setMaxVisibleItems(kEditorDropDownCount);
    hide();
}

void TBreadCrumbComboBox::Attach(TCustomBreadCrumbControl& pHost)
{
    fHost = &pHost;
    if (parentWidget() != &pHost)
        setParent(&pHost);
    setFont(pHost.font());
    setGeometry(pHost.rect());
}

void TBreadCrumbComboBox::Show()
{
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    if (lineEdit())
        lineEdit()->selectAll();
}

void TBreadCrumbComboBox::Hide()
{
    const bool hadFocus = hasFocus();
    hide();
    if (hadFocus && fHost)
        fHost->setFocus(Qt::OtherFocusReason);
}

void TBreadCrumbComboBox::SubmitText(const QString&)
{
    PostEndEdit(true);
}

void TBreadCrumbComboBox::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Escape && !view()->isVisible()) {
        pEvent->accept();
        PostEndEdit(false);
        return;
    }
    TKivCustomFolderCombo::keyPressEvent(pEvent);
}

void TBreadCrumbComboBox::focusOutEvent(QFocusEvent* pEvent)
{
    TKivCustomFolderCombo::focusOutEvent(pEvent);
    // The own list, a message box about the text or another window taking the focus for a
    // while is no leaving.
    const Qt::FocusReason reason = pEvent->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
        return;
    QTimer::singleShot(0, this, [this] {
        if (!fHost || !fHost->EditMode() || fHost->ApplyPending() || hasFocus())
            return;
        Guarded("address bar leave", [this] { fHost->EndEdit(false); });
    });
}

void TBreadCrumbComboBox::PostEndEdit(bool pApply)
{
    QTimer::singleShot(0, this, [this, pApply] {
        if (fHost)
            Guarded("address bar edit", [this, pApply] { fHost->EndEdit(pApply); });
    });
}

} // namespace kiv
