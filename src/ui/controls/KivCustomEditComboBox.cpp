/*
 * Implements the editable combo box the path and file-type boxes share. It installs its own model
 * and delegate, and never inserts typed text as a row. Activating a row records it for Undo.
 * fCancelled is set when the list opens or Escape is pressed, and cleared by a selection or a text
 * edit. Event handlers and the activation slot run their work through Guarded, so exceptions go to
 * the debug log.
 */
#include "KivCustomEditComboBox.h"

#include "KivComboItemDelegate.h"
#include "KivComboModel.h"
#include "ShellControlLook.h"
#include "core/base/DebugLog.h"
#include "core/controls/ShellControlHelper.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace kiv {

namespace {

// Room the list keeps beside the text: its frame and margins (28 pixels at 100 %).
constexpr int kListChrome = 28;

} // namespace

TKivCustomEditComboBox::TKivCustomEditComboBox(QWidget* pParent)
    : QComboBox(pParent)
    , fModel(new TKivComboModel(this))
{
    setModel(fModel);
    setItemDelegate(new TKivComboItemDelegate(this));
    setMaxVisibleItems(kDropDownCount);
    setEditable(true);
    // Virtual calls in a constructor reach only this class's version, so a subclass overriding
    // PrepareEdit must call it again from its own constructor.
    PrepareEdit();
    SetUseSystemFont(true);
    connect(this, &QComboBox::activated, this,
            [this](int pIndex) { Guarded("combo selection", [&] { Selected(pIndex); }); });
    connect(this, &QComboBox::editTextChanged, this, [this] { fCancelled = false; });
}

TKivCustomEditComboBox::~TKivCustomEditComboBox() = default;

void TKivCustomEditComboBox::Guarded(const char* pWhere, const std::function<void()>& pHandler)
{
    try {
        pHandler();
    } catch (const std::exception& error) {
        TDebugLog::LogException(QString::fromLatin1(pWhere), error);
    } catch (...) {
        TDebugLog::LogMessage(QString::fromLatin1(pWhere) + QStringLiteral(": unknown failure"));
    }
}

void TKivCustomEditComboBox::PrepareEdit()
{
    setInsertPolicy(QComboBox::NoInsert);
}

void TKivCustomEditComboBox::SetUseSystemFont(bool pValue)
{
    fUseSystemFont = pValue;
    if (!pValue)
        return;
    // The flag keeps changeEvent from treating the FontChange raised while applying the explorer
    // font as a font of the program's own; passing false only clears the flag and keeps the
    // current font.
    fApplyingFont = true;
    TShellControlLook::ApplyExplorerFont(this);
    fApplyingFont = false;
}

void TKivCustomEditComboBox::changeEvent(QEvent* pEvent)
{
    // A font of the program's own choosing ends following the desktop's.
    if (pEvent->type() == QEvent::FontChange && !fApplyingFont)
        fUseSystemFont = false;
    QComboBox::changeEvent(pEvent);
}

QString TKivCustomEditComboBox::EditText() const
{
    return isEditable() ? lineEdit()->text() : currentText();
}

void TKivCustomEditComboBox::SetEditText(const QString& pText)
{
    if (isEditable())
        setEditText(pText);
}

void TKivCustomEditComboBox::SelectAll()
{
    if (isEditable())
        lineEdit()->setSelection(0, static_cast<int>(lineEdit()->text().size()));
}

void TKivCustomEditComboBox::Undo()
{
    // With no remembered row, or one that no longer exists, the edit field's own undo runs
    // instead.
    if (fLastSelectedIndex < 0 || fLastSelectedIndex >= count()) {
        if (isEditable())
            lineEdit()->undo();
        return;
    }
    setCurrentIndex(fLastSelectedIndex);
    SetEditText(itemText(fLastSelectedIndex));
}

void TKivCustomEditComboBox::Selected(int pIndex)
{
    fLastSelectedIndex = pIndex;
    fCancelled = false;
}

int TKivCustomEditComboBox::DropDownWidth() const
{
    const int chrome = TShellControlHelper::ScaledPixels(kListChrome) +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The chrome is removed and then added back, so the result is never below the control's width:
    // at 100 % with a 16-pixel scroll bar, chrome is 44, and a 200-pixel control with a widest
    // text of 180 gets max(156, 180) + 44 = 224.
    int width = this->width() - chrome;
    const QFontMetrics metrics(font());
    for (int i = 0; i < count(); ++i)
        width = std::max(width, metrics.horizontalAdvance(itemText(i)));
    return width + chrome;
}

void TKivCustomEditComboBox::showPopup()
{
    Guarded("combo drop-down", [this] {
        fCancelled = true;
        // The popup focus reason lets subclasses tell this focus change apart from the user
        // leaving or entering.
        setFocus(Qt::PopupFocusReason);
        view()->setMinimumWidth(DropDownWidth());
        QComboBox::showPopup();
    });
}

void TKivCustomEditComboBox::hidePopup()
{
    QComboBox::hidePopup();
    Guarded("combo close-up", [this] {
        CloseUp();
        if (OnCloseUp)
            OnCloseUp(*this);
    });
}

bool TKivCustomEditComboBox::PasteFileName()
{
    const QStringList files = TShellControlHelper::GetFilenamesFromClipboard();
    if (files.isEmpty() || !isEditable())
        return false;
    lineEdit()->setText(files.first());
    return true;
}

void TKivCustomEditComboBox::keyPressEvent(QKeyEvent* pEvent)
{
    Guarded("combo key", [&] {
        const int key = pEvent->key();
        // With scrolling off, Up and Down are swallowed only while the list is closed; in the open
        // list they still move.
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && !fCloseupScrollable &&
            !view()->isVisible()) {
            pEvent->accept();
            return;
        }
        fCancelled = key == Qt::Key_Escape;
        // The file paste takes over only when the clipboard holds files; otherwise the ordinary
        // text paste runs.
        if (pEvent->matches(QKeySequence::Paste) && PasteFileName()) {
            pEvent->accept();
            return;
        }
        QComboBox::keyPressEvent(pEvent);
    });
}

} // namespace kiv
