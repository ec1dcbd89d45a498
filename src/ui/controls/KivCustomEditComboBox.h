#pragma once

// TKivCustomEditComboBox: the combo box the family's path and file-type boxes are built on. Its
// rows (TKivComboItem in one TKivComboModel) have an icon and an indent; it takes the explorer
// font, widens its drop-down list to the widest row, keeps Up and Down from changing the row
// while the list is closed unless asked to, remembers whether the last key was Escape, and lets
// Ctrl+V paste the first of the files on the clipboard as text. Typed text is never inserted as
// a row.
//
// Ownership: a widget of Qt's parent tree; it owns its model and delegate.
// Threads: the user-interface thread only.

#include <QComboBox>

#include <functional>

namespace kiv {

class TKivComboModel;

class TKivCustomEditComboBox : public QComboBox
{
    Q_OBJECT

public:
    // 24 rows shown when dropped down.
    static constexpr int kDropDownCount = 24;

    explicit TKivCustomEditComboBox(QWidget* pParent = nullptr);
    ~TKivCustomEditComboBox() override;

    // The list was closed.
    std::function<void(TKivCustomEditComboBox& pSender)> OnCloseUp;

    TKivComboModel& Model() const { return *fModel; }

    // Whether Up and Down change the row while the list is closed (default true).
    bool CloseupScrollable() const { return fCloseupScrollable; }
    void SetCloseupScrollable(bool pValue) { fCloseupScrollable = pValue; }
    // The last key was Escape, or the list is open (initially true).
    bool Cancelled() const { return fCancelled; }
    // Whether the control follows the explorer font (default true); setting a font of its own
    // switches it off.
    bool UseSystemFont() const { return fUseSystemFont; }
    void SetUseSystemFont(bool pValue);
    // The text of the edit field (the current row's caption for a list without edit).
    QString EditText() const;
    void SetEditText(const QString& pText);
    // The whole edit text selected.
    void SelectAll();
    // Back to the row selected last, or an undo in the edit when none was selected.
    void Undo();
    // The row picked last by the user, -1 for none.
    int LastSelectedIndex() const { return fLastSelectedIndex; }
    // The width the drop-down list gets: the control's width, raised so that the widest row's
    // text fits.
    int DropDownWidth() const;

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    // The list was closed; OnCloseUp fires after it.
    virtual void CloseUp() {}
    // The user picked row pIndex.
    virtual void Selected(int pIndex);
    // Runs pHandler, stopping any exception there: the event loop must never see one.
    static void Guarded(const char* pWhere, const std::function<void()>& pHandler);
    void SetLastSelectedIndex(int pIndex) { fLastSelectedIndex = pIndex; }
    void SetCancelled(bool pValue) { fCancelled = pValue; }
    // Makes the edit field (again, after the combo became editable): no inserting, completion.
    virtual void PrepareEdit();
    // Pastes the first file of the clipboard into the edit; false when it holds no files.
    bool PasteFileName();

private:
    TKivComboModel* fModel;
    bool fCancelled = true;
    bool fUseSystemFont = true;
    bool fCloseupScrollable = true;
    int fLastSelectedIndex = -1;
    bool fApplyingFont = false;
};

} // namespace kiv
