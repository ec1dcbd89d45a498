#pragma once

// TKivComboItem: what one row of a folder combo stands for. It names a place (an item identifier
// list) or only carries a caption (a file type of the filter combo), knows how far it is indented
// and which icon it shows, and owns the cancellation of the icon work started for it, so that a
// row that goes takes its pending icon with it.
//
// Ownership: the combo's model owns its rows (std::unique_ptr); the icon work holds only the
// row's token. Threads: the user-interface thread only.

#include "core/base/KivShellTypes.h"
#include "core/threading/KivThreading.h"

#include <QString>

namespace kiv {

class TKivComboItem
{
public:
    // No image at all (a row of text only).
    static constexpr int kNoImage = -2;

    // pCaption empty: the list's path, or its display name when it has none or is the desktop.
    TKivComboItem(IItemIdListPtr pItemIdList, QString pCaption, int pIndent, int pImageIndex);
    // Cancels the icon work still pending for the row.
    ~TKivComboItem();
    TKivComboItem(const TKivComboItem&) = delete;
    TKivComboItem& operator=(const TKivComboItem&) = delete;

    const IItemIdListPtr& ItemIdList() const { return fPidl; }
    // The display path of the list, or the caption without a list.
    const QString& Path() const { return fPath; }
    const QString& Caption() const { return fCaption; }
    int Indent() const { return fIndent; }
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int pIndex) { fImageIndex = pIndex; }
    // Persistent rows sort before all others.
    bool Persistent() const { return fPersistent; }
    void SetPersistent(bool pValue) { fPersistent = pValue; }
    // "/" or a mount shown under This PC: these sort before other rows.
    bool IsDriveRoot() const { return fDriveRoot; }
    bool IsDesktop() const { return fDesktop; }
    // False once the row was removed (its icon work is cancelled by then).
    bool StillValid() const { return fStillValid; }

    // The token of the row's icon work.
    ICancellationIndicatorPtr CancellationToken() { return fCancellationToken.Token(); }
    // Cancels the row's icon work and marks it no longer valid.
    void Invalidate() noexcept;

    // Persistent rows first, then drive roots, then the paths without regard to letter case.
    int CompareTo(const TKivComboItem& pOther) const;

    // Whether a path is "/" or a mount listed under This PC.
    static bool IsDriveRootPath(const QString& pPath);

private:
    IItemIdListPtr fPidl;
    bool fPersistent = false;
    QString fCaption;
    QString fPath;
    int fIndent;
    int fImageIndex;
    bool fDriveRoot = false;
    bool fDesktop = false;
    kiv::CancellationToken fCancellationToken;
    bool fStillValid = true;
};

} // namespace kiv
