#pragma once

// TKivFilterCombo: the file-type chooser of an open or save window. Each row is a file type,
// "Name (mask)"; choosing one (or Enter in its edit, when Editable) tells the linked controls to
// show only files of its masks.
//
// Ownership: a widget of Qt's parent tree; it owns its file types, registers with its link
// while one is set and unregisters when destroyed.
// Threads: the user-interface thread only.

#include "KivCustomEditComboBox.h"
#include "KivFileTypeItems.h"
#include "core/link/KivShellLink.h"

namespace kiv {

class TKivFilterCombo final
    : public TKivCustomEditComboBox
    , public IKivShellControl
{
    Q_OBJECT

public:
    explicit TKivFilterCombo(QWidget* pParent = nullptr);
    ~TKivFilterCombo() override;

    // Changing the types rebuilds the rows (no row is current then).
    TKivFileTypeItems& FileTypeItems() { return fFileTypes; }
    const TKivFileTypeItems& FileTypeItems() const { return fFileTypes; }
    TKivShellLink* ShellLink() const { return fShellLink; }
    // An edit field to type masks in (default: a list only).
    bool Editable() const { return isEditable(); }
    void SetEditable(bool pValue);
    int ItemIndex() const { return currentIndex(); }
    // Selects a type and tells the link its filter.
    void SetItemIndex(int pIndex);
    // The type of the current row; null without one.
    const TKivFileTypeItem* CurrentFilterItem() const;
    // Its mask, or the edit text when no type is current.
    QString CurrentFilter() const;
    QString FilterString() const { return fFileTypes.FilterString(); }
    void SetFilterString(const QString& pValue) { fFileTypes.SetFilterString(pValue); }
    // Nothing to read again.
    void FullRefresh() {}
    // "Name (mask)", or the name alone without a mask.
    static QString ItemText(const TKivFileTypeItem& pType);

    // IKivShellControl
    void SetShellLink(TKivShellLink* pLink) override;
    TKivShellLink* GetShellLink() const override { return fShellLink; }
    void ChangeFolder(const IItemIdListPtr&) override {}
    void SelectFile(const IItemIdListPtr&, const IItemIdListPtr&) override {}
    void SelectAll() override { TKivCustomEditComboBox::SelectAll(); }
    void Refresh(TRefreshLevel, const IItemIdListPtr&) override {}
    bool GoUp() override { return false; }

    void showPopup() override;

protected:
    void Selected(int pIndex) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    void BuildItems();
    void TellFilter();

    TKivFileTypeItems fFileTypes;
    TKivShellLink* fShellLink = nullptr;
};

} // namespace kiv
