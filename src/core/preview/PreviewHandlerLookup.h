#pragma once

// Which preview handler class takes a file, read from the registry: the "shellex" keys of the
// file's extension, program id, system file associations and perceived type. Reads only; any
// thread, as far as the registry it reads allows (the platform's registries lock inside).

#include "core/platform/Guid.h"

#include <QString>

namespace kiv::pf {
class IRegistry;
}

namespace kiv {

class TPreviewHandlerLookup
{
public:
    // pRegistry must outlive the lookup (the platform's registry lives as long as the process).
    explicit TPreviewHandlerLookup(pf::IRegistry& pRegistry);

    // The class id under "shellex\{pInterfaceId}" for files with pExtension (".txt"), null when
    // none. Reads the extension's key (its default value is the program id, and a program id
    // beginning with "VLC" keeps the one it replaced in "VLC.backup"; "PerceivedType" names the
    // kind of content), then takes the first non-empty default value of "shellex\{iid}" under:
    // the program id; the extension; SystemFileAssociations\<extension>;
    // SystemFileAssociations\<perceived type>; the VLC backup. A value that is no class id is
    // null. Null too when the extension has no key.
    pf::Guid FindPreviewHandlerClsid(const QString& pExtension, const pf::Guid& pInterfaceId) const;

    // The preview handler class for the file pPath (its extension, any letter case), with the
    // replacements for handlers known to be missing or outdated: SVG files without a handler
    // take the document previewer, else the old SVG previewer, whichever is registered; MKV
    // files without one take the MKV previewer when registered; the old SVG previewer gives way
    // to the document previewer when that is registered. Null when no class takes the file.
    pf::Guid DefaultPreviewHandlerClsid(const QString& pPath) const;

    // True when files with pExtension have a thumbnail provider.
    bool HasThumbnailProvider(const QString& pExtension) const;

    // True when the class pClsid is registered ("CLSID\{guid}" exists).
    bool PreviewHandlerOnSystem(const pf::Guid& pClsid) const;

    // The class to create for a chosen class id: the alias of the system text previewer is made
    // as the text previewer itself; every other id stays.
    static pf::Guid ClsidToCreate(const pf::Guid& pClsid);

    // True for handlers that must be created and driven on the user-interface thread, not on
    // the preview's handler thread (they make windows while they load).
    static bool NeedsUiThread(const pf::Guid& pClsid);

private:
    pf::IRegistry& fRegistry;
};

} // namespace kiv
