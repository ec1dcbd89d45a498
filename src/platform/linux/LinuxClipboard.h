#pragma once

#include "core/platform/ClipboardFiles.h"
#include "core/platform/IClipboard.h"

#include <functional>

class QMimeData;

namespace kiv::pf::lnx {

// The window system's clipboard through Qt. Transfer formats map to the MIME types other file
// managers on this desktop read: dropped files become "text/uri-list" plus
// "x-special/gnome-copied-files" and "application/x-kde-cutselection" (which say whether the
// files were cut), item lists and virtual files travel in private types that only we read.
// URIs of other schemes read from the clipboard become the local paths a mapper gives them, as
// drops do. Needs a QGuiApplication; without one every call answers CLIPBRD_E_CANT_OPEN.
class TLinuxClipboard final : public IClipboard
{
public:
    // Makes the mapper of one read. Each read gets a new one: a mapper may learn the places it
    // serves once (the GVfs mounts) and they come and go between pastes.
    using TMapperFactory = std::function<TUriToPath()>;

    // Without a factory, URIs of other schemes are skipped.
    explicit TLinuxClipboard(TMapperFactory pMappers = {});

    HResult SetText(const QString& pText) override;
    HResult GetText(QString& pText) override;
    HResult SetDataObject(const IDataObjectPtr& pData) override;
    HResult GetDataObject(IDataObjectPtr& pData) override;
    bool HasFormat(ClipFormat pFormat) override;
    HResult Empty() override;

private:
    const TMapperFactory fMappers;
};

// The MIME form of a data object's formats, and back (pure; exposed for tests and for drags).
// URIs of schemes other than "file:" become the paths pOther gives them, or are skipped.
QMimeData* MimeDataFromDataObject(IDataObject& pData);
IDataObjectPtr DataObjectFromMimeData(const QMimeData& pMime, const TUriToPath& pOther = {});

} // namespace kiv::pf::lnx
