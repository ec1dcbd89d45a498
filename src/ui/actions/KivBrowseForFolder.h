#pragma once

#include "core/base/KivSet.h"
#include "core/base/KivShellTypes.h"
#include "core/idlist/ItemIdListCollection.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/INetwork.h"
#include "ui/actions/KivBaseDialog.h"

#include <chrono>

namespace kiv {

namespace pf {
class IBrowseDialogControl;
struct TFileDialogArgs;
} // namespace pf

enum class TKivBrowseFlag
{
    bfNewDialogStyle,     // the modern dialog where it can be used; a new-folder button
    bfFileSystemOnly,     // only places with a file-system path can be chosen
    bfBrowseIncludeFiles, // files are shown and can be chosen (classic dialog)
    bfEditBox,            // a box to type a name or path into
    bfBrowseForComputer,  // computers of the network are chosen (classic dialog)
    bfReturnInvalidPath,  // a typed text that names nothing is handed back as Path
    bfForceHiddenFolders, // hidden items are shown
    bfAllowMultiSelect,   // several items can be chosen (modern dialog)
};
using TKivBrowseFlags = TSet<TKivBrowseFlag>;

// Lets the user choose a folder (or file, or computer): the modern dialog (the file-open dialog
// in folder mode) when the options allow it, else the classic one (a folder tree rooted at
// RootedAt or RootedAtFileSystemFolder). The chosen item is ItemIdList (ItemIdLists with
// several); a confirmed item is remembered process-wide and is where the next browse dialog of
// the process starts.
//
// User-interface thread only (TKivBaseDialog). The default folder of the modern dialog and the
// root folder of the classic one are checked on a worker first (a dead mount gives way to the
// home folder, or the special root), the event loop running meanwhile.
class TKivBaseBrowseDialog : public TKivBaseDialog
{
public:
    // The selection changed while the dialog is open.
    std::function<void(TKivBaseBrowseDialog& pSender)> OnChange;
    // OK was pressed (modern dialog); clearing pCanClose keeps the dialog open.
    std::function<void(TKivBaseBrowseDialog& pSender, bool& pCanClose)> OnOkButtonClicked;

    explicit TKivBaseBrowseDialog(QObject* pOwner = nullptr);
    ~TKivBaseBrowseDialog() override;

    // The text above the classic dialog's tree.
    QString Title() const { return fTitle; }
    void SetTitle(const QString& pTitle) { fTitle = pTitle; }
    TKivShellFolder RootedAt() const { return fRootedAt; }
    // Any folder but SF_FILESYSTEMFOLDER empties RootedAtFileSystemFolder.
    void SetRootedAt(TKivShellFolder pFolder);
    QString RootedAtFileSystemFolder() const { return fRootedAtFileSystemFolder; }
    // Also sets RootedAt to SF_FILESYSTEMFOLDER.
    void SetRootedAtFileSystemFolder(const QString& pPath);
    TKivBrowseFlags Options() const { return fOptions; }
    // bfNewDialogStyle without bfEditBox gains bfEditBox, unless the options had bfEditBox
    // before, in which case bfNewDialogStyle goes instead; bfBrowseForComputer then removes
    // bfNewDialogStyle.
    void SetOptions(TKivBrowseFlags pOptions);

    // The chosen item's path (empty without one); setting it makes a list for the path without
    // touching the disk.
    QString Path() const;
    void SetPath(const QString& pPath);
    // The chosen item's special folder (SF_INVALID without one); setting it chooses that folder.
    TKivShellFolder SpecialFolder() const;
    void SetSpecialFolder(TKivShellFolder pFolder);
    IItemIdListPtr ItemIdList() const { return fItemIdList; }
    void SetItemIdList(const IItemIdListPtr& pList);
    // All items chosen with bfAllowMultiSelect.
    IItemIdListCollectionPtr ItemIdLists() const { return fItemIdLists; }
    // The root the classic dialog used.
    IItemIdListPtr RootedAtItemIdList() const { return fRootedAtItemIdList; }
    // The user typed a text that named nothing (classic dialog, bfReturnInvalidPath).
    bool ReturnInvalidPathEnteredInDialog() const { return fReturnInvalidPathEnteredInDialog; }

    // Where the classic dialog opens (−1: centred); while it is open, its position.
    int DialogLeft() const;
    void SetDialogLeft(int pLeft);
    int DialogTop() const;
    void SetDialogTop(int pTop);
    // Whether OK may be pressed; while the classic dialog is open, its OK button.
    bool OKButtonEnabled() const;
    void SetOKButtonEnabled(bool pEnabled);
    // The caption of the dialog window and of its OK button (empty: the dialog's own); changed
    // at once while the classic dialog is open.
    QString WindowTitle() const { return fWindowTitle; }
    void SetWindowTitle(const QString& pTitle);
    QString DialogButtonCaption() const { return fDialogButtonCaption; }
    void SetDialogButtonCaption(const QString& pCaption);

    // Whether Execute uses the modern dialog: rooted at the desktop, neither files nor
    // computers, bfNewDialogStyle.
    bool UsesModernDialog() const;

    // How long a folder is given to answer before the dialog does without it.
    void SetReachTimeout(std::chrono::milliseconds pTimeout) { fReachTimeout = pTimeout; }

    // The item last confirmed with any browse dialog of the process (the invalid list before).
    static IItemIdListPtr LastChosenItem();
    // Forgets it (a test that replaces the platform starts afresh).
    static void ForgetLastChosenItem();

protected:
    QString ClassName() const override { return QStringLiteral("TKivBaseBrowseDialog"); }
    bool DoExecute(QWidget* pOwner) override;

private:
    // ---- modern dialog (KivBrowseModern.cpp) ----
    bool ExecuteModern(QWidget* pOwner);
    pf::TFileDialogArgs ModernArgs(QWidget* pOwner) const;
    void ModernSelectionChanged(const QString& pCurrent);
    // ---- classic dialog (KivBrowseClassic.cpp) ----
    bool ExecuteClassic(QWidget* pOwner);
    IItemIdListPtr ClassicRoot() const;
    std::uint32_t ClassicFlags() const;
    void ClassicInitialized(pf::IBrowseDialogControl& pDialog);
    void ClassicSelectionChanged(pf::IdSpan pSelected);
    // Enables OK as the classic dialog does with bfFileSystemOnly: only with a path.
    void FollowPath();

    static void Remember(const IItemIdListPtr& pList);

    QString fTitle;
    TKivShellFolder fRootedAt = TKivShellFolder::SF_DESKTOP;
    // Set while the classic dialog is open (between its initialisation and its end).
    pf::IBrowseDialogControl* fDialog = nullptr;
    int fDialogTop = -1;
    int fDialogLeft = -1;
    bool fOKButtonEnabled = false;
    QString fWindowTitle;
    QString fDialogButtonCaption;
    TKivBrowseFlags fOptions{TKivBrowseFlag::bfNewDialogStyle, TKivBrowseFlag::bfEditBox};
    QString fRootedAtFileSystemFolder;
    bool fReturnInvalidPathEnteredInDialog = false;
    IItemIdListPtr fItemIdList;
    IItemIdListCollectionPtr fItemIdLists;
    IItemIdListPtr fRootedAtItemIdList;
    std::chrono::milliseconds fReachTimeout = pf::INetwork::kReachTimeout;
};

// The browse dialog as the application places it.
class TKivBrowseForFolder : public TKivBaseBrowseDialog
{
public:
    explicit TKivBrowseForFolder(QObject* pOwner = nullptr);

protected:
    QString ClassName() const override { return QStringLiteral("TKivBrowseForFolder"); }
};

} // namespace kiv
