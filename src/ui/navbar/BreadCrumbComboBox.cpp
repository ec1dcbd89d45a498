#include "BreadCrumbComboBox.h"

#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/platform/IRegistry.h"
#include "core/threading/ThreadPool.h"
#include "ui/navbar/CustomBreadCrumbControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <utility>
#include <variant>

namespace kiv {

TBreadCrumbComboBox::TBreadCrumbComboBox(QWidget* pParent)
    : TKivCustomFolderCombo(pParent)
{
    setEditable(true);
    setMaxVisibleItems(kEditorDropDownCount);
    hide();
}

TBreadCrumbComboBox::~TBreadCrumbComboBox()
{
    fReadWork.Cancel();
}

void TBreadCrumbComboBox::Attach(TCustomBreadCrumbControl& pHost)
{
    fHost = &pHost;
    if (parentWidget() != &pHost)
        setParent(&pHost);
    setFont(pHost.font());
    setGeometry(pHost.ClientArea());
}

void TBreadCrumbComboBox::Show()
{
    if (count() == 0)
        ReadTypedPaths();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    if (lineEdit())
        lineEdit()->selectAll();
}

void TBreadCrumbComboBox::DropDown()
{
    if (fReading)
        fDropDownWhenRead = true;
    else
        showPopup();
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
        // The own list took the focus (without saying so while it opens).
        const QWidget* focus = QApplication::focusWidget();
        if (view()->isVisible() || (focus && view()->window()->isAncestorOf(focus)) ||
            focus == view())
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

namespace kiv {

void TBreadCrumbComboBox::ReadTypedPaths()
{
    if (fReading)
        return;
    fReading = true;
    auto paths = std::make_shared<QStringList>();
    // The settings may sit on a slow disk: never read on the user-interface thread.
    TItemIdListHelperThreadPool::Instance()->AddWorkItem(
        TAsyncProcedure::Create(
            [paths] {
                pf::IRegistry& registry = pf::Platform().Registry();
                const auto root = pf::RegistryRoot::CurrentUser;
                const QString key = QString::fromLatin1(kTypedPathsKey);
                for (const QString& name : registry.ValueNames(root, key)) {
                    const pf::RegValue value = registry.GetValue(root, key, name);
                    if (const auto* text = std::get_if<QString>(&value); text && !text->isEmpty())
                        paths->append(*text);
                }
            },
            fReadWork.Token(),
            [this, paths] {
                fReading = false;
                Guarded("typed paths", [&] {
                    const bool dropDown = std::exchange(fDropDownWhenRead, false);
                    if (count() == 0)
                        for (const QString& path : *paths)
                            Add(TKivItemIdList::Create(path));
                    if (dropDown && isVisible())
                        showPopup();
                });
            }),
        TPriority::Normal);
}

} // namespace kiv
