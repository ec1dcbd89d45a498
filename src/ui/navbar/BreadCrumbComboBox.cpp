#include "BreadCrumbComboBox.h"

#include "core/idlist/ItemIdListHelper.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/platform/IRegistry.h"
#include "core/threading/ThreadPool.h"
#include "ui/navbar/BreadCrumbCompletion.h"
#include "ui/navbar/CustomBreadCrumbControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <variant>

namespace kiv {

TBreadCrumbComboBox::TBreadCrumbComboBox(QWidget* pParent)
    : TKivCustomFolderCombo(pParent)
{
    setEditable(true);
    // The rows keep their order: the latest places first, the typed paths by number.
    SetSorted(false);
    setMaxVisibleItems(kEditorDropDownCount);
    UseBarCompletion();
    hide();
}

void TBreadCrumbComboBox::UseBarCompletion()
{
    // In place of the folder combo's own completer, which knows absolute paths only. The old
    // one may already be gone with its edit: watched.
    if (const QPointer<QCompleter> old = lineEdit()->completer()) {
        lineEdit()->setCompleter(nullptr);
        if (old)
            old->deleteLater();
    }
    auto* completer = new QCompleter(lineEdit());
    fCompletion = new TBreadCrumbCompletionModel(completer);
    completer->setModel(fCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    lineEdit()->setCompleter(completer);
    connect(lineEdit(), &QLineEdit::textEdited, fCompletion,
            [this](const QString& pText) { fCompletion->SetText(pText); });
    // Offers of another folder arrive after the typed text: shown as soon as they are in.
    fCompletion->OnFilled = [this, completer](TBreadCrumbCompletionModel&) {
        if (lineEdit()->hasFocus())
            completer->complete();
    };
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
    // The host put its folder's path in: relative names are completed there.
    const QString text = Text();
    fCompletion->SetBaseFolder(text.startsWith(u'/') ? text : QString());
    if (!fTypedPathsRead)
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

bool TBreadCrumbComboBox::TypedPathNameLess(const QString& pA, const QString& pB)
{
    // "url" and a number; a name of another form sorts after them, by its text.
    static const QRegularExpression numbered(QStringLiteral("^url(\\d+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch a = numbered.match(pA);
    const QRegularExpressionMatch b = numbered.match(pB);
    if (a.hasMatch() != b.hasMatch())
        return a.hasMatch();
    if (!a.hasMatch())
        return pA < pB;
    const qulonglong numberA = a.captured(1).toULongLong();
    const qulonglong numberB = b.captured(1).toULongLong();
    return numberA != numberB ? numberA < numberB : pA < pB;
}

void TBreadCrumbComboBox::AddAppliedPath(const IItemIdListPtr& pPlace)
{
    if (!pPlace)
        return;
    std::erase_if(fAppliedPaths, [&](const IItemIdListPtr& pOld) {
        return pOld->Equals(pPlace, TItemIdListComparison::ilcDisplay);
    });
    fAppliedPaths.insert(fAppliedPaths.begin(), pPlace);
    FillList();
}

void TBreadCrumbComboBox::AddCustomPaths(const std::vector<IItemIdListPtr>& pPlaces, bool pClear)
{
    if (pClear)
        fCustomPaths.clear();
    fCustomPaths.insert(fCustomPaths.end(), pPlaces.begin(), pPlaces.end());
    FillList();
}

void TBreadCrumbComboBox::FillList()
{
    // The rows may come while the user types: the text, the caret and what the completer
    // matches stay (emptying the rows empties the edit, and with it the completer's prefix).
    const QString text = EditText();
    const int caret = lineEdit()->cursorPosition();
    QCompleter* completer = lineEdit()->completer();
    const QString prefix = completer ? completer->completionPrefix() : QString();
    Clear();
    for (const IItemIdListPtr& place : fAppliedPaths)
        Add(place);
    for (const IItemIdListPtr& place : fCustomPaths)
        Add(place);
    for (const IItemIdListPtr& place : fTypedPaths)
        Add(place);
    setCurrentIndex(-1);
    if (EditText() != text)
        SetEditText(text);
    lineEdit()->setCursorPosition(caret);
    if (completer)
        completer->setCompletionPrefix(prefix);
}

void TBreadCrumbComboBox::ReadTypedPaths()
{
    if (fReading)
        return;
    fReading = true;
    auto paths = std::make_shared<std::vector<IItemIdListPtr>>();
    // The settings may sit on a slow disk: never read on the user-interface thread.
    TItemIdListHelperThreadPool::Instance()->AddWorkItem(
        TAsyncProcedure::Create(
            [paths] {
                pf::IRegistry& registry = pf::Platform().Registry();
                const auto root = pf::RegistryRoot::CurrentUser;
                const QString key = QString::fromLatin1(kTypedPathsKey);
                QStringList names = registry.ValueNames(root, key);
                std::sort(names.begin(), names.end(), &TypedPathNameLess);
                for (const QString& name : names) {
                    const pf::RegValue value = registry.GetValue(root, key, name);
                    if (const auto* text = std::get_if<QString>(&value); text && !text->isEmpty())
                        paths->push_back(TKivItemIdList::Create(*text));
                }
            },
            fReadWork.Token(),
            [this, paths] {
                fReading = false;
                fTypedPathsRead = true;
                Guarded("typed paths", [&] {
                    const bool dropDown = std::exchange(fDropDownWhenRead, false);
                    fTypedPaths = std::move(*paths);
                    FillList();
                    if (dropDown && isVisible())
                        showPopup();
                });
            }),
        TPriority::Normal);
}

} // namespace kiv
