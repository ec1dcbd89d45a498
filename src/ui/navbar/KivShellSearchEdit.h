#pragma once

// TKivShellSearchEdit binds the search box to a shell link. Its hint invites a search in the
// link's folder, named in it; a query becomes a search-results folder over that folder, to
// which every linked control goes; emptying the box ends the search by going back one step in
// the link's history, but only while the results are what the link shows (a search that never
// went out, or one the user already left, leaves the history alone).
//
// Ownership: a widget of Qt's parent tree; it registers with its link and unregisters when the
// link is cleared or it is destroyed. Threads: the user-interface thread only.

#include "core/base/KivShellTypes.h"
#include "core/link/KivShellLink.h"
#include "ui/navbar/KivSearchEdit.h"

#include <functional>

namespace kiv {

class TKivShellSearchEdit final
    : public TKivSearchEdit
    , public IKivShellControl
{
    Q_OBJECT

public:
    using TOnSearchEvent = std::function<void(TKivShellSearchEdit& pSender, const QString& pQuery,
                                              const QString& pFolderPath)>;
    using TNotifyEvent = std::function<void(TKivShellSearchEdit& pSender)>;

    // A search-results folder is shown now.
    TOnSearchEvent OnSearchFolderCreate;
    // The search ends.
    TNotifyEvent OnSearchFolderDestroy;

    explicit TKivShellSearchEdit(QWidget* pParent = nullptr);
    ~TKivShellSearchEdit() override;

    // The folder a query searches.
    const IItemIdListPtr& CurrentFolder() const { return fCurrentFolder; }
    // The results folder of the running search; null when none.
    const IItemIdListPtr& SearchFolder() const { return fSearchFolder; }
    // The hint's format: one "%s" for the folder's name.
    const QString& TextHintFormat() const { return fTextHint; }

    // Empties the box and ends the search.
    void Clear() override;
    // Shows the results of pQuery over the current folder in every linked control.
    void Search(const QString& pQuery);

    // ---- IKivShellControl ----
    void SetShellLink(TKivShellLink* pLink) override;
    TKivShellLink* GetShellLink() const override { return fShellLink; }
    void ChangeFolder(const IItemIdListPtr& pFolderList) override;
    void SelectFile(const IItemIdListPtr&, const IItemIdListPtr&) override {}
    void SelectAll() override {}
    void Refresh(TRefreshLevel, const IItemIdListPtr&) override {}
    // Empties the box and forgets the search; the link goes up itself.
    bool GoUp() override;

private:
    void QueryRequested(const QString& pQuery);
    void ResetRequested();
    void EndSearch();
    // The link shows the results of the running search.
    bool ShowsSearchFolder() const;
    void EmptyBox();
    void SetHint(const QString& pName);

    QString fTextHint;
    IItemIdListPtr fCurrentFolder;
    IItemIdListPtr fSearchScope;
    IItemIdListPtr fSearchFolder;
    TKivShellLink* fShellLink = nullptr;
};

// pFormat with its first "%s" replaced by pArgument, once: a "%" in the argument stays as it is.
QString FormatSearchHint(const QString& pFormat, const QString& pArgument);

} // namespace kiv
