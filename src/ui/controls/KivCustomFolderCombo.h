#pragma once

// TKivCustomFolderCombo: a combo box of shell places, sorted (persistent rows, then "/" and the
// mounts, then the paths without regard to letter case), each row with the generic folder icon
// at once and its own icon as soon as a worker found it. Its edit completes paths as they are
// typed; Enter submits the text (what that does is the deriving box's business), Escape goes
// back to the row chosen last, and leaving or entering the control selects the row the text
// names, if any.
//
// Ownership: a widget of Qt's parent tree. Icon work holds the combo only weakly (through a
// receiver the combo lets go of when it is destroyed) and each row's token, so nothing is
// delivered to a row or a combo that is gone.
// Threads: the user-interface thread only; icons are found on a worker pool.

#include "KivCustomEditComboBox.h"
#include "core/base/KivShellTypes.h"
#include "core/threading/ThreadingTypes.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace kiv {

class TKivComboItem;

class TKivCustomFolderCombo : public TKivCustomEditComboBox
{
    Q_OBJECT

public:
    // IsClosingUp stays true this long after the list closed: the click that closed it must
    // not count as a click on the control.
    static constexpr std::chrono::milliseconds kCloseUpGrace{100};

    explicit TKivCustomFolderCombo(QWidget* pParent = nullptr);
    ~TKivCustomFolderCombo() override;

    // InsertItem at no position, no indent, no caption, its icon found in the background.
    int Add(const IItemIdListPtr& pItemIdList);
    // pIndex < 0: sorted into place (or appended when not Sorted). pCaption empty: the list's
    // path (its display name when it has none or is the desktop). pIconNumber < 0: the generic
    // folder icon until a worker found the real one; TKivComboItem::kNoImage: none. Returns the
    // row.
    int InsertItem(int pIndex, int pIndent, const QString& pCaption, int pIconNumber,
                   const IItemIdListPtr& pItemIdList);
    // Removes every row (and the icon work still pending for them).
    void Clear();
    void Delete(int pIndex);
    // The first row whose path is pFullPath (not the desktop) or whose caption is; -1 if none.
    int IndexOfPath(const QString& pFullPath) const;
    // Within kCloseUpGrace after the list closed.
    bool IsClosingUp() const;
    // The path of the current row; empty without one.
    QString GetSelectedPath() const;
    // Null when out of range.
    TKivComboItem* GetKivComboItem(int pIndex) const;

    bool Sorted() const { return fSorted; }
    void SetSorted(bool pValue) { fSorted = pValue; }
    // The edit text was typed rather than chosen from the list.
    bool UseEditText() const { return fUseEditText; }
    // Where the icon work goes (default: the global pool).
    void SetThreadPool(IWorkerThreadPoolPtr pPool);

protected:
    // Acts on text the user submitted with Enter; nothing here.
    virtual void SubmitText(const QString& pText);
    // Selects the row the edit text (or, when empty, the current row's path) names, keeping
    // the text when none does.
    void Resynchronize();

    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void CloseUp() override;
    void Selected(int pIndex) override;
    void PrepareEdit() override;

private:
    class TIconReceiver;
    void RequestIcon(TKivComboItem& pItem);
    void IconArrived(std::intptr_t pTag, int pIconIndex);

    bool fSorted = true;
    bool fUseEditText = false;
    std::chrono::steady_clock::time_point fLastCloseUp;
    std::shared_ptr<TIconReceiver> fIconReceiver;
    IWorkerThreadPoolPtr fThreadPool;
};

} // namespace kiv
