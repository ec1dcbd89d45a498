/*
 * Finds which preview handler and thumbnail provider classes take a file type, reading only the
 * classes root of the registry it is given. FindPreviewHandlerClsid collects candidate keys from
 * the extension's own values and returns the first class id found under them.
 * DefaultPreviewHandlerClsid upper-cases a path's extension, asks for the preview handler
 * interface and then applies the SVG and MKV replacements, which depend on which class keys are
 * registered. The registry is held by reference and never owned.
 */
#include "PreviewHandlerLookup.h"

#include "core/platform/IPreviewHandler.h"
#include "core/platform/IRegistry.h"

namespace kiv {
namespace {

using pf::RegistryRoot;
namespace ids = pf::previewids;

QString TextValue(pf::IRegistry& pRegistry, const QString& pKey, const QString& pName)
{
    // A value of any type other than text reads as empty, the same as a missing one.
    const pf::RegValue value = pRegistry.GetValue(RegistryRoot::ClassesRoot, pKey, pName);
    const QString* text = std::get_if<QString>(&value);
    return text ? *text : QString();
}

// ".txt" of "/home/a/notes.txt" (either separator); empty when the name has no dot.
QString ExtensionOf(const QString& pPath)
{
    // lastIndexOf gives -1 when a separator is absent, so the name then starts at 0.
    const qsizetype nameStart = std::max(pPath.lastIndexOf(u'/'), pPath.lastIndexOf(u'\\')) + 1;
    const qsizetype dot = pPath.lastIndexOf(u'.');
    // The dot must lie in the name: "/a.b/notes" has its dot before the name and gives an empty
    // string. The result keeps the dot.
    return dot >= nameStart ? pPath.sliced(dot) : QString();
}

} // namespace

TPreviewHandlerLookup::TPreviewHandlerLookup(pf::IRegistry& pRegistry)
    : fRegistry(pRegistry)
{
}

pf::Guid TPreviewHandlerLookup::FindPreviewHandlerClsid(const QString& pExtension,
                                                        const pf::Guid& pInterfaceId) const
{
    // An empty extension, or one with no key, returns null before any other read.
    if (pExtension.isEmpty() || !fRegistry.KeyExists(RegistryRoot::ClassesRoot, pExtension))
        return {};
    // An empty name reads the key's default value.
    const QString programId = TextValue(fRegistry, pExtension, QString());
    // A media player that takes a type over keeps the program id it replaced here.
    const QString vlcBackup = programId.startsWith(QLatin1String("VLC"), Qt::CaseSensitive)
                                  ? TextValue(fRegistry, pExtension, QStringLiteral("VLC.backup"))
                                  : QString();
    const QString perceivedType = TextValue(fRegistry, pExtension, QStringLiteral("PerceivedType"));
    const QString associations = QStringLiteral("SystemFileAssociations\\");

    // The order of this list is the lookup order: the program id is asked first, so it overrides
    // the extension and the associations.
    QStringList owners;
    if (!programId.isEmpty())
        owners << programId;
    owners << pExtension << associations + pExtension;
    if (!perceivedType.isEmpty())
        owners << associations + perceivedType;
    if (!vlcBackup.isEmpty())
        owners << vlcBackup;

    const QString shellex = QStringLiteral("\\shellex\\") + pInterfaceId.ToString();
    for (const QString& owner : owners) {
        // The first non-empty value ends the search even when it is not a class id, so that case
        // gives null and later owners are not asked.
        const QString clsid = TextValue(fRegistry, owner + shellex, QString());
        if (!clsid.isEmpty())
            return pf::Guid::FromString(clsid).value_or(pf::Guid());
    }
    return {};
}

pf::Guid TPreviewHandlerLookup::DefaultPreviewHandlerClsid(const QString& pPath) const
{
    // Upper-casing makes ".svg" and ".Svg" both match the ".SVG" test below.
    const QString extension = ExtensionOf(pPath).toUpper();
    const pf::Guid found = FindPreviewHandlerClsid(extension, ids::IID_IPreviewHandler);
    if (found.IsNull()) {
        if (extension == u".SVG") {
            // The document previewer is tried before the old SVG previewer.
            for (const pf::Guid& svg : {ids::CLSID_DocumentPreviewer, ids::CLSID_SvgPreviewerOld}) {
                if (PreviewHandlerOnSystem(svg))
                    return svg;
            }
        } else if (extension == u".MKV" && PreviewHandlerOnSystem(ids::CLSID_MkvPreviewer)) {
            return ids::CLSID_MkvPreviewer;
        }
        return {};
    }
    // A found old SVG previewer is replaced only when the document previewer is registered;
    // otherwise it is kept.
    if (found == ids::CLSID_SvgPreviewerOld && PreviewHandlerOnSystem(ids::CLSID_DocumentPreviewer))
        return ids::CLSID_DocumentPreviewer;
    return found;
}

bool TPreviewHandlerLookup::HasThumbnailProvider(const QString& pExtension) const
{
    return !FindPreviewHandlerClsid(pExtension, ids::IID_IThumbnailProvider).IsNull();
}

bool TPreviewHandlerLookup::PreviewHandlerOnSystem(const pf::Guid& pClsid) const
{
    return fRegistry.KeyExists(RegistryRoot::ClassesRoot,
                               QStringLiteral("CLSID\\") + pClsid.ToString());
}

pf::Guid TPreviewHandlerLookup::ClsidToCreate(const pf::Guid& pClsid)
{
    return pClsid == ids::CLSID_TextPreviewerAlias ? ids::CLSID_TextPreviewer : pClsid;
}

bool TPreviewHandlerLookup::NeedsUiThread(const pf::Guid& pClsid)
{
    return pClsid == ids::CLSID_UiThreadPreviewer1 || pClsid == ids::CLSID_UiThreadPreviewer2 ||
           pClsid == ids::CLSID_UiThreadPreviewer3;
}

} // namespace kiv
