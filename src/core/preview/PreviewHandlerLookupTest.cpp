/*
 * Tests TPreviewHandlerLookup against an in-memory registry that the fixture fills with one file
 * type per rule the lookup follows. The lookup is built over that registry and reads it at each
 * call, so the tests can add class id keys with Register and see later results change. The tests
 * cover the order of places FindPreviewHandlerClsid searches, the fallbacks
 * DefaultPreviewHandlerClsid chooses depending on what is registered, and the static mapping
 * helpers. They also cover thumbnail and installed-handler checks.
 */
#include "PreviewHandlerLookup.h"

#include "core/platform/IPreviewHandler.h"
#include "platform/memory/MemoryRegistry.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

namespace ids = pf::previewids;
using pf::Guid;
using pf::RegistryRoot;

// Five distinct class ids, one for each place a handler can be named, so a test's expected value
// shows which place the lookup took.
const Guid kProgIdHandler = pf::MakeGuid(0x11111111, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
const Guid kExtensionHandler = pf::MakeGuid(0x22222222, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2);
const Guid kAssociationHandler = pf::MakeGuid(0x33333333, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3);
const Guid kPerceivedHandler = pf::MakeGuid(0x44444444, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4);
const Guid kBackupHandler = pf::MakeGuid(0x55555555, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5);

// A classes root with one file type for each place a handler may be named, in the registry
// text the in-memory registry loads.
class PreviewHandlerLookupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A handler for an interface sits under a shellex subkey named by that interface id's
        // string, so preview and thumbnail handlers of one type never collide.
        const QString preview = ids::IID_IPreviewHandler.ToString();
        const QString thumbnail = ids::IID_IThumbnailProvider.ToString();
        // Writes pClsid as the unnamed default value of pOwner\shellex\{preview interface id}.
        const auto handler = [&](const QString& pOwner, const Guid& pClsid) {
            fRegistry.SetValue(RegistryRoot::ClassesRoot, pOwner + "\\shellex\\" + preview,
                               QString(), pClsid.ToString());
        };
        // Creates the extension key and, only for non-empty arguments, sets its default value to
        // the program id and its PerceivedType value.
        const auto type = [&](const QString& pExtension, const QString& pProgId,
                              const QString& pPerceived = QString()) {
            fRegistry.AddKey(RegistryRoot::ClassesRoot, pExtension);
            if (!pProgId.isEmpty())
                fRegistry.SetValue(RegistryRoot::ClassesRoot, pExtension, QString(), pProgId);
            if (!pPerceived.isEmpty())
                fRegistry.SetValue(RegistryRoot::ClassesRoot, pExtension,
                                   QStringLiteral("PerceivedType"), pPerceived);
        };
        // The program id wins over everything below it.
        type(".prog", "Prog.File", "text");
        // The program id and the extension both name a handler here; the ".prog" case expects
        // kProgIdHandler, so the program id is searched first.
        handler("Prog.File", kProgIdHandler);
        // This handler sits on the extension key itself; it only shows up for ".ext", whose
        // program id names none.
        handler(".prog", kExtensionHandler);
        // A program id without a handler: the extension's own.
        type(".ext", "Empty.File", "text");
        // The program id's key exists but has no shellex subkey, so the search must fall through
        // to the extension's own handler rather than stop.
        fRegistry.AddKey(RegistryRoot::ClassesRoot, "Empty.File");
        handler(".ext", kExtensionHandler);
        // Never reached for ".ext", since its extension handler comes first; for ".assoc" the same
        // place is what answers.
        handler("SystemFileAssociations\\.ext", kAssociationHandler);
        // An empty value counts as none.
        type(".assoc", "Blank.File", "text");
        // The default value exists but is an empty string; ".assoc" expects kAssociationHandler,
        // so this value is skipped.
        fRegistry.SetValue(RegistryRoot::ClassesRoot, "Blank.File\\shellex\\" + preview, QString(),
                           QString());
        handler("SystemFileAssociations\\.assoc", kAssociationHandler);
        // Both ".assoc" and ".perc" have perceived type "text", but only ".perc" gets this one, so
        // system associations by extension outrank those by perceived type.
        handler("SystemFileAssociations\\text", kPerceivedHandler);
        // The empty program id makes type() write no default value, so the search starts at the
        // extension.
        type(".perc", "", "text");
        // A media player's program id keeps the one it replaced, which has the handler.
        type(".vlc", "VLC.vlc");
        // The program id key itself has no handler; the expected kBackupHandler comes through the
        // program id named in this extra value.
        fRegistry.SetValue(RegistryRoot::ClassesRoot, ".vlc", "VLC.backup",
                           QStringLiteral("Old.File"));
        handler("Old.File", kBackupHandler);
        // Only a program id beginning with "VLC" in capitals has a backup.
        type(".vlclower", "vlc.file");
        fRegistry.SetValue(RegistryRoot::ClassesRoot, ".vlclower", "VLC.backup",
                           QStringLiteral("Old.File"));
        // A value that is no class id.
        type(".bad", "");
        // The test expects Guid() for ".bad": a value that does not parse as a class id yields
        // none and ends the search.
        fRegistry.SetValue(RegistryRoot::ClassesRoot, ".bad\\shellex\\" + preview, QString(),
                           QStringLiteral("not a guid"));
        // No handler anywhere, and no key at all for ".none".
        type(".svg", "");
        // No handler anywhere for these two types; DefaultPreviewHandlerClsid gives them one only
        // once a fallback class id is registered.
        type(".mkv", "");
        // Outdated and alias ids named by the registry.
        type(".oldsvg", "");
        // The registry names an outdated previewer id, which DefaultPreviewHandlerClsid keeps
        // until a replacement is registered.
        handler(".oldsvg", ids::CLSID_SvgPreviewerOld);
        type(".txt", "txtfile");
        // An alias id; ClsidToCreate later maps it to the id that is actually created.
        handler("txtfile", ids::CLSID_TextPreviewerAlias);
        // Thumbnails.
        fRegistry.SetValue(RegistryRoot::ClassesRoot, ".perc\\shellex\\" + thumbnail, QString(),
                           ids::CLSID_ThumbnailProvider.ToString());
    }

    // Adds CLSID\{pClsid} in the classes root, which the lookup treats as that class being
    // installed.
    void Register(const Guid& pClsid)
    {
        fRegistry.AddKey(RegistryRoot::ClassesRoot, "CLSID\\" + pClsid.ToString());
    }

    // Declared before fLookup, so it is constructed first and outlives the lookup built over it.
    pf::mem::TMemoryRegistry fRegistry;
    TPreviewHandlerLookup fLookup{fRegistry};
};

// Every row is looked up with the preview interface; Guid() marks "no handler", including for the
// empty extension and ".none", which has no key.
TEST_F(PreviewHandlerLookupTest, TakesTheFirstPlaceThatNamesAHandler)
{
    const struct
    {
        const char* Extension;
        Guid Expected;
    } cases[] = {
        {".prog", kProgIdHandler},
        {".PROG", kProgIdHandler}, // keys compare without regard to case
        {".ext", kExtensionHandler},
        {".assoc", kAssociationHandler},
        {".perc", kPerceivedHandler},
        {".vlc", kBackupHandler},
        {".vlclower", Guid()},
        {".bad", Guid()},
        {".none", Guid()},
        {"", Guid()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fLookup.FindPreviewHandlerClsid(c.Extension, ids::IID_IPreviewHandler),
                  c.Expected)
            << c.Extension;
    }
}

// Passes whole paths, so the lookup takes the extension from the file name only:
// "/d.prog/noextension" finds nothing even though a directory has ".prog".
TEST_F(PreviewHandlerLookupTest, DefaultsReplaceMissingAndOutdatedHandlers)
{
    // Nothing registered: no fallbacks, and the outdated id stays.
    EXPECT_EQ(fLookup.DefaultPreviewHandlerClsid("/d/a.svg"), Guid());
    EXPECT_EQ(fLookup.DefaultPreviewHandlerClsid("/d/a.mkv"), Guid());
    EXPECT_EQ(fLookup.DefaultPreviewHandlerClsid("/d/a.oldsvg"), ids::CLSID_SvgPreviewerOld);
    EXPECT_EQ(fLookup.DefaultPreviewHandlerClsid("/d/a.prog"), kProgIdHandler);
    EXPECT_EQ(fLookup.DefaultPreviewHandlerClsid("/d.prog/noextension"), Guid());

    // Registering the outdated previewer makes it a fallback for ".svg", and registering the media
    // previewer does the same for ".mkv"; the upper-case ".SVG" and the backslash path show that
    // case and separators do not matter.
    Register(ids::CLSID_SvgPreviewerOld);
    Register(ids::CLSID_MkvPreviewer);
    EXPECT_EQ(fLookup.DefaultPreviewHandlerClsid("/d/A.SVG"), ids::CLSID_SvgPreviewerOld);
    EXPECT_EQ(fLookup.DefaultPreviewHandlerClsid("C:\\d\\a.Mkv"), ids::CLSID_MkvPreviewer);

    // Once the document previewer is installed, it fills the missing ".svg" handler and replaces
    // the outdated ".oldsvg" one.
    Register(ids::CLSID_DocumentPreviewer);
    EXPECT_EQ(fLookup.DefaultPreviewHandlerClsid("/d/a.svg"), ids::CLSID_DocumentPreviewer);
    EXPECT_EQ(fLookup.DefaultPreviewHandlerClsid("/d/a.oldsvg"), ids::CLSID_DocumentPreviewer);
    // Other types get no fallback.
    EXPECT_EQ(fLookup.DefaultPreviewHandlerClsid("/d/a.none"), Guid());
}

TEST_F(PreviewHandlerLookupTest, ChoiceMappingThreadsThumbnailsAndRegistration)
{
    // The alias the registry names is what the lookup returns; only ClsidToCreate turns it into
    // the text previewer's id, and other ids pass through it unchanged.
    const Guid alias = fLookup.DefaultPreviewHandlerClsid("/d/readme.txt");
    EXPECT_EQ(alias, ids::CLSID_TextPreviewerAlias);
    EXPECT_EQ(TPreviewHandlerLookup::ClsidToCreate(alias), ids::CLSID_TextPreviewer);
    EXPECT_EQ(TPreviewHandlerLookup::ClsidToCreate(kProgIdHandler), kProgIdHandler);

    // Each of the three ids must report that it needs the user-interface thread; the text
    // previewer does not.
    for (const Guid& ui : {ids::CLSID_UiThreadPreviewer1, ids::CLSID_UiThreadPreviewer2,
                           ids::CLSID_UiThreadPreviewer3})
        EXPECT_TRUE(TPreviewHandlerLookup::NeedsUiThread(ui)) << ui.ToString().toStdString();
    EXPECT_FALSE(TPreviewHandlerLookup::NeedsUiThread(ids::CLSID_TextPreviewer));

    // ".prog" has a preview handler but no thumbnail subkey, so only ".perc" reports a provider.
    EXPECT_TRUE(fLookup.HasThumbnailProvider(".perc"));
    EXPECT_FALSE(fLookup.HasThumbnailProvider(".prog"));

    // Not installed until its CLSID key exists; Register alone changes the answer.
    EXPECT_FALSE(fLookup.PreviewHandlerOnSystem(ids::CLSID_DocumentPreviewer));
    Register(ids::CLSID_DocumentPreviewer);
    EXPECT_TRUE(fLookup.PreviewHandlerOnSystem(ids::CLSID_DocumentPreviewer));
}

} // namespace
} // namespace kiv
