#pragma once

// A file preview on a shell link of its own, shown at a pane's size, as the window wires it: the
// benchmarks select files through the link as the file list does, and watch the outcomes.
// User-interface thread only; the platform must outlive it (and the threads its loads started
// should be served a little after it goes, so that they can unload).

#include "core/idlist/KivItemIdList.h"
#include "core/link/KivShellLink.h"
#include "ui/preview/family/KivFilePreview.h"

#include <QSize>
#include <QString>

#include <memory>

namespace kiv::bench {

class TLinkedPreview
{
public:
    // The preview pane's size in a maximised window on a full HD screen.
    static constexpr QSize kPaneSize{560, 860};

    TLinkedPreview()
        : fPreview(std::make_unique<TKivFilePreview>())
    {
        fPreview->resize(kPaneSize);
        fPreview->OnLoadedPreview = [this](TKivFilePreview&,
                                           const TKivFilePreviewLoadedEventArgs& pArgs) {
            fLastOutcome = pArgs;
            ++fOutcomes;
        };
        fPreview->SetShellLink(&fLink);
        fPreview->show();
    }
    ~TLinkedPreview() { Destroy(); }
    TLinkedPreview(const TLinkedPreview&) = delete;
    TLinkedPreview& operator=(const TLinkedPreview&) = delete;

    // The file list's report of a new selection: the folder and the file's own part.
    void Select(const QString& pPath)
    {
        const IItemIdListPtr file = TKivItemIdList::Create(pPath);
        fLink.FileChanged(nullptr, file->GetParent(), file->GetLastPart());
    }
    // Whether pPath was shown by the latest outcome.
    bool Shown(const QString& pPath) const
    {
        return fOutcomes > 0 && fLastOutcome.Success && fLastOutcome.Path == pPath;
    }
    // Whether any outcome came for pPath, shown or not.
    bool Decided(const QString& pPath) const { return fOutcomes > 0 && fLastOutcome.Path == pPath; }
    TKivFilePreview* Preview() const { return fPreview.get(); }
    // The control goes (as when its window closes); the link stays.
    void Destroy() { fPreview.reset(); }

private:
    TKivShellLink fLink;
    std::unique_ptr<TKivFilePreview> fPreview;
    TKivFilePreviewLoadedEventArgs fLastOutcome;
    int fOutcomes = 0;
};

} // namespace kiv::bench
