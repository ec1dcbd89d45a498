#pragma once

// TBreadCrumbComboBox: the editor of the breadcrumb bar's edit mode, a folder combo box that
// covers the strip. Enter applies the text, Escape abandons editing (and a pending apply), the
// focus going elsewhere abandons it after the current event. Requests reach the bar posted, so
// they run after the key handling.
//
// Its completion (TBreadCrumbCompletionModel) also offers "~/", names relative to the bar's
// folder and the special folders.
//
// Ownership: a child widget of the bar that made it (the bar keeps the one instance). It refers
// to its host through a QPointer. Threads: the user-interface thread only.

#include "core/threading/KivThreading.h"
#include "ui/controls/KivCustomFolderCombo.h"
#include "ui/navbar/BreadCrumbEditor.h"

#include <QPointer>

#include <vector>

namespace kiv {

class TBreadCrumbCompletionModel;

class TBreadCrumbComboBox final
    : public TKivCustomFolderCombo
    , public IBreadCrumbEditor
{
    Q_OBJECT

public:
    // 13 rows shown when dropped down.
    static constexpr int kEditorDropDownCount = 13;

    explicit TBreadCrumbComboBox(QWidget* pParent = nullptr);
    ~TBreadCrumbComboBox() override;

    // IBreadCrumbEditor
    void Attach(TCustomBreadCrumbControl& pHost) override;
    void Show() override;
    QString Text() const override { return EditText(); }
    void SetText(const QString& pText) override { SetEditText(pText); }
    void Hide() override;
    // While the typed paths are read, the list opens when they are there.
    void DropDown() override;
    QWidget* Control() override { return this; }

    // Paths typed before: the values url1, url2, ... in the order of their numbers, empty ones
    // skipped, read on a worker when the editor is first shown (and never written).
    static constexpr const char* kTypedPathsKey =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\TypedPaths";
    // The typed paths are being read.
    bool IsReading() const { return fReading; }
    // A place the bar went to by typed text: listed first, above the typed paths, for the rest
    // of the run (the settings keep only what was typed before).
    void AddAppliedPath(const IItemIdListPtr& pPlace);
    // Places the application lists (below the applied ones, above the typed paths); they stay
    // when the typed paths arrive. pClear: instead of the ones set before.
    void AddCustomPaths(const std::vector<IItemIdListPtr>& pPlaces, bool pClear);
    // The order of the typed paths' value names: by their numbers ("url2" before "url10").
    static bool TypedPathNameLess(const QString& pA, const QString& pB);
    // What the edit's completer offers (owned by the completer).
    TBreadCrumbCompletionModel* Completion() const { return fCompletion; }

protected:
    void SubmitText(const QString& pText) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;

private:
    void PostEndEdit(bool pApply);
    void UseBarCompletion();
    void ReadTypedPaths();
    // The rows: the applied places, newest first, the application's, then the typed paths.
    void FillList();

    QPointer<TCustomBreadCrumbControl> fHost;
    TBreadCrumbCompletionModel* fCompletion = nullptr;
    std::vector<IItemIdListPtr> fAppliedPaths;
    std::vector<IItemIdListPtr> fCustomPaths;
    std::vector<IItemIdListPtr> fTypedPaths;
    bool fTypedPathsRead = false;
    bool fReading = false;
    bool fDropDownWhenRead = false;
    CancellationToken fReadWork;
};

} // namespace kiv
