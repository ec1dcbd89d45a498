#pragma once

// TKivOpenSaveComboBox: the path box of an open or save window. It lists the files last opened
// or saved (those of the current file types), and turns typed text into an action of the linked
// controls: a folder is gone to, a file is selected (OnPathSelected fires), a mask that names
// nothing filters, a plain name is a file of the current folder (OnPathSelected fires, and
// SelectedPath tells the full path).
//
// Typed paths may lie on network places: they are parsed on the helper pool and acted on when
// the answer comes back, never waited for. The recently used files are read on a worker as well.
//
// Ownership: a widget of Qt's parent tree; it registers with its link while one is set and
// unregisters when destroyed. Work it started is cancelled when it goes.
// Threads: the user-interface thread only.

#include "KivCustomFolderCombo.h"
#include "core/controls/ShellControlHelper.h"
#include "core/link/KivShellLink.h"
#include "core/threading/KivThreading.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace kiv {

class TKivOpenSaveComboBox final
    : public TKivCustomFolderCombo
    , public IKivShellControl
    , public IKivSupportsFilter
{
    Q_OBJECT

public:
    // 14 rows shown when dropped down.
    static constexpr int kOpenSaveDropDownCount = 14;

    explicit TKivOpenSaveComboBox(QWidget* pParent = nullptr);
    ~TKivOpenSaveComboBox() override;

    // A file was chosen: typed as a full path, or as a name (then SelectedPath resolves it).
    std::function<void(TKivOpenSaveComboBox& pSender)> OnPathSelected;

    // The masks joined with ";" ("*": all files).
    QString Filter() const;
    // "" and "*.*" mean all files; "|" separates masks like ";". Lists the files again.
    void SetFilter(const QString& pFilter) override;
    QStringList FilterMasks() const { return fFilter; }
    TKivShellLink* ShellLink() const { return fShellLink; }
    bool DisplayImages() const { return fDisplayImages; }
    void SetDisplayImages(bool pValue);
    TKivFileNameFormat FileNameFormat() const { return fFileNameFormat; }
    void SetFileNameFormat(TKivFileNameFormat pValue) { fFileNameFormat = pValue; }
    // The edit text; a name (not a path) is joined to the link's current folder with "/" (as
    // typed in a folder without a path).
    QString SelectedPath() const;
    // Lists the recently used files of the filter again (read anew when the filter switched
    // between all files and some types). Only once the control was shown.
    void FullRefresh();
    // Recently used files are being read.
    bool IsReading() const { return fReading; }

    // IKivShellControl
    void SetShellLink(TKivShellLink* pLink) override;
    TKivShellLink* GetShellLink() const override { return fShellLink; }
    void ChangeFolder(const IItemIdListPtr& pFolderList) override;
    // Shows the name of the file the linked controls selected.
    void SelectFile(const IItemIdListPtr& pFolderList, const IItemIdListPtr& pFileList) override;
    void SelectAll() override { TKivCustomEditComboBox::SelectAll(); }
    void Refresh(TRefreshLevel pRefreshLevel, const IItemIdListPtr& pList) override;
    bool GoUp() override { return false; }

protected:
    void SubmitText(const QString& pText) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    struct TParsedText;
    void ReadRecentFiles(bool pAllFiles);
    void ShowFiles();
    void Submitted(const QString& pText, bool pIsPath, const TParsedText& pParsed);
    void PathSelected();

    QStringList fFilter;
    bool fFilterChanged = true;
    std::vector<IItemIdListPtr> fFiles;
    TKivShellLink* fShellLink = nullptr;
    bool fDisplayImages = true;
    TKivFileNameFormat fFileNameFormat = TKivFileNameFormat::IncludeExtensions;
    bool fReading = false;
    bool fRefreshed = false;
    CancellationToken fRecentWork;
    CancellationToken fSubmitWork;
};

} // namespace kiv
