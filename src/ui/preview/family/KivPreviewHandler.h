#pragma once

// The handlers behind the file preview. Each one shows one item inside its host, the file preview
// control: a platform preview handler hosted on a thread of its own, the built-in text view, the
// item's thumbnail, the PDF control, or a handler the application brings.
//
// Threads: handlers are made, loaded, resized and unloaded on the user-interface thread. A
// platform handler does its slow part on its own thread and reaches the host only through calls
// sent to the user-interface thread, each of which first asks whether the host is still there.

#include "core/base/KivShellTypes.h"
#include "core/platform/Guid.h"
#include "core/preview/TextHitRanges.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>

namespace kiv {

class TKivThread;
class TPreviewLoads;

// The steps of a platform handler's load, each reported once.
enum class TPreviewState
{
    psCreated,
    psLoaded,
    psPreview,
    psUnload,
};

class IKivPreviewHandler
{
public:
    virtual ~IKivPreviewHandler() = default;
    // True when the item is shown or will be (a platform handler tells the outcome later).
    virtual bool Load(const IItemIdListPtr& p_AbsolutePidl, const pf::Guid& p_PreviewHandlerGUID) = 0;
    // Removes everything the handler put into its host.
    virtual void Unload() = 0;
    // Follows the host's size.
    virtual void Resize() = 0;
    // The object behind the interface (for the highlighting a text preview offers).
    virtual void* GetObject() = 0;
    virtual IItemIdListPtr ItemIdList() const = 0;
};

using IKivPreviewHandlerPtr = std::shared_ptr<IKivPreviewHandler>;

// How a search term is looked for and shown.
struct TSelectionOptions
{
    QColor BackColor;
    QColor FontColor;
    bool IgnoreCase = false;
    bool WholeWord = false;
    bool RegEx = false;

    // The options of the text search these ask for.
    TTextSearchOptions SearchOptions() const;
};

// A preview whose text can show search hits ({16011EA3-5545-403F-94DE-599D43B9C4E2}).
class IPreviewHighlightable
{
public:
    virtual ~IPreviewHighlightable() = default;
    // Paints the hits of pTerm; the position of the first, or -1 without hits (or for a
    // pattern that does not compile).
    virtual int SelectString(const QString& pTerm, const TSelectionOptions& pOptions) = 0;
    virtual void UnselectAll() = 0;
    virtual void ScrollTo(int pPos) = 0;
};

// What handlers need of their host. User-interface thread only.
class IKivPreviewHost
{
public:
    virtual ~IKivPreviewHost() = default;
    virtual QWidget& HostWidget() = 0;
    // Whether the host still shows pItem (a load that finishes later is not shown).
    virtual bool IsCurrentItem(const IItemIdListPtr& pItem) const = 0;
    virtual bool Destroying() const = 0;
    // Where the host's platform handlers load, one at a time.
    virtual TPreviewLoads& Loads() = 0;
    // The host paints its own background again at the next paint (a handler went).
    virtual void ForceErase() = 0;
    // For the thumbnail: an icon when there is no thumbnail, and where it sits.
    virtual bool ShowIcons() const = 0;
    virtual bool CenterVertically() const = 0;
    // A handler that shows its item without a thread tells the outcome here.
    virtual void PreviewShown(bool pSuccess, const QString& pErrorMessage) = 0;
    // A handler's thread: when the host goes, it gives the thread a moment to end.
    virtual void AdoptThread(std::weak_ptr<TKivThread> pThread) = 0;
};

// The host as the handlers' threads may reach it: the pointer is cleared (on the user-interface
// thread) when the host goes, and read only on that thread, so a call sent there by a thread
// that outlived its host finds nobody and does nothing.
struct TPreviewHostLink
{
    IKivPreviewHost* Host = nullptr;
};

using TPreviewHostLinkPtr = std::shared_ptr<TPreviewHostLink>;

// What every handler keeps: its name, the item and class id it loaded, and its host.
class TBasePreviewHandler : public IKivPreviewHandler
{
public:
    bool Load(const IItemIdListPtr& p_AbsolutePidl, const pf::Guid& p_PreviewHandlerGUID) override;
    void* GetObject() override { return this; }
    IItemIdListPtr ItemIdList() const override { return fItemIdList; }

    // "PH" and a number running over the process, for the diagnostic lines.
    const QString& Id() const { return fId; }
    const pf::Guid& PreviewHandlerGUID() const { return fPreviewHandlerGUID; }
    // The item's display path; empty without item.
    QString Path() const;

protected:
    explicit TBasePreviewHandler(TPreviewHostLinkPtr pHost);
    // The host while it lives (user-interface thread only).
    IKivPreviewHost* Host() const { return fHostControl->Host; }
    // A new widget of type W filling the host, named pName; null once the host is gone.
    template <typename W> W* MakeFillingWidget(const QString& pName) const
    {
        IKivPreviewHost* host = Host();
        if (!host)
            return nullptr;
        auto* widget = new W(&host->HostWidget());
        widget->setObjectName(pName);
        widget->setGeometry(host->HostWidget().rect());
        return widget;
    }
    // Keeps pWidget filling the host (nothing without either).
    void FillHost(QWidget* pWidget) const;
    const TPreviewHostLinkPtr& HostLink() const { return fHostControl; }

private:
    static std::atomic<int> sRunningNumber;
    const QString fId;
    IItemIdListPtr fItemIdList;
    pf::Guid fPreviewHandlerGUID;
    const TPreviewHostLinkPtr fHostControl;
};

} // namespace kiv
