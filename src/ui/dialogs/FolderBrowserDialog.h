#pragma once

#include "core/idlist/KivItemIdList.h"
#include "core/platform/IDialogs.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class TKivShellTree;

// The classic folder browser: a text above a folder tree rooted at one place, an optional edit
// box for a name or path, an optional button for a new folder. What it shows follows the
// classic flags (files, file-system folders only, computers); the caller's callbacks see it
// open, see each selection and may steer it through IBrowseDialogControl.
//
// User-interface thread only. Opened with open(); the caller reads Chosen() or
// ValidationFailed() when it has finished. The callbacks belong to the caller and must not be
// called after it had its answer: Detach() before answering.
class TFolderBrowserDialog final
    : public QDialog
    , public pf::IBrowseDialogControl
{
public:
    TFolderBrowserDialog(const pf::TBrowseArgs& pArgs, const pf::TBrowseCallbacks& pCallbacks,
                         QWidget* pParent);
    ~TFolderBrowserDialog() override;

    // The list chosen with OK (null before).
    IItemIdListPtr Chosen() const { return fChosen; }
    // The typed text named nothing and the dialog closed for it (BIF_VALIDATE).
    bool ValidationFailed() const { return fValidationFailed; }
    void Detach() { fDetached = true; }

    TKivShellTree& Tree() const { return *fTree; }
    QLineEdit* EditBox() const { return fEdit; }
    // Null without BIF_NEWDIALOGSTYLE.
    QPushButton* NewFolderButton() const { return fNewFolder; }
    QPushButton* OkButton() const;

    // Makes a folder in the selected one and selects it (the new-folder button).
    void MakeNewFolder();

    // IBrowseDialogControl
    void EnableOk(bool pEnabled) override;
    bool OkEnabled() const override;
    QPoint Position() const override;
    void Move(QPoint pTopLeft) override;
    void CenterOnScreen() override;
    void SetWindowTitle(const QString& pTitle) override;
    void SetOkText(const QString& pText) override;
    void Select(pf::IdSpan pList) override;

    void accept() override;

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    void SelectionChanged(const IItemIdListPtr& pList);
    // Whether the flags let OK take this item.
    bool Acceptable(const IItemIdListPtr& pList) const;
    // The item the edit box names (relative to the selected folder, or a whole path); null when
    // it names nothing or does not answer in time.
    IItemIdListPtr TypedItem(const QString& pTyped) const;
    bool Has(std::uint32_t pFlag) const { return (fFlags & pFlag) != 0; }

    const std::uint32_t fFlags;
    const pf::TBrowseCallbacks& fCallbacks;
    QLabel* fTitle;
    TKivShellTree* fTree;
    QLineEdit* fEdit = nullptr;
    QPushButton* fNewFolder = nullptr;
    QLabel* fStatus;
    QDialogButtonBox* fButtons;
    IItemIdListPtr fSelected;
    IItemIdListPtr fChosen;
    bool fInitialized = false;
    bool fValidationFailed = false;
    bool fDetached = false;
};

} // namespace kiv
