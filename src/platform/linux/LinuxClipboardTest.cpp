#include "LinuxClipboard.h"

#include "LinuxPlatform.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/DataObject.h"
#include "core/platform/IPlatform.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

namespace kiv::pf::lnx {
namespace {

const QStringList kPaths = {QStringLiteral("/home/u/a b.txt"), QStringLiteral("/home/u/\u00e9")};

std::shared_ptr<TDataObject> Files(std::optional<std::uint32_t> pEffect)
{
    auto data = std::make_shared<TDataObject>();
    data->SetData(ClipFormat::HDrop, TClipboardFiles::BuildDropFiles(kPaths));
    if (pEffect)
        data->SetData(ClipFormat::PreferredDropEffect, DropEffectToBytes(*pEffect));
    return data;
}

QStringList DroppedFiles(IDataObject& pData)
{
    QByteArray bytes;
    return Succeeded(pData.GetData(ClipFormat::HDrop, bytes))
               ? TClipboardFiles::ParseDropFiles(bytes)
               : QStringList();
}

std::optional<std::uint32_t> Effect(IDataObject& pData)
{
    QByteArray bytes;
    if (Failed(pData.GetData(ClipFormat::PreferredDropEffect, bytes)))
        return std::nullopt;
    return DropEffectFromBytes(bytes);
}

// Cut files must reach other file managers as cut, and come back from them as cut.
TEST(LinuxClipboardTest, FilesMapToTheDesktopTypesAndBack)
{
    std::unique_ptr<QMimeData> cut(MimeDataFromDataObject(*Files(DROPEFFECT_MOVE)));
    EXPECT_TRUE(cut->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("cut\n"));
    EXPECT_EQ(cut->data(QStringLiteral("application/x-kde-cutselection")), QByteArray("1"));
    EXPECT_EQ(TClipboardFiles::ParseUriList(cut->data(QStringLiteral("text/uri-list"))), kPaths);
    // Readers that ask Qt for URLs and text get them from the same bytes.
    ASSERT_EQ(cut->urls().size(), kPaths.size());
    EXPECT_EQ(cut->urls().front().toLocalFile(), kPaths.front());
    EXPECT_EQ(cut->text(), kPaths.join(u'\n'));
    EXPECT_TRUE(cut->hasUrls());
    const IDataObjectPtr back = DataObjectFromMimeData(*cut);
    EXPECT_EQ(DroppedFiles(*back), kPaths);
    EXPECT_EQ(Effect(*back), DROPEFFECT_MOVE);

    std::unique_ptr<QMimeData> copied(MimeDataFromDataObject(*Files(std::nullopt)));
    EXPECT_EQ(Effect(*DataObjectFromMimeData(*copied)), DROPEFFECT_COPY);

    // A browser's plain link list: files without a cut-or-copy mark; other schemes are skipped.
    QMimeData links;
    links.setData(QStringLiteral("text/uri-list"),
                  "https://example.org/x\r\nfile:///home/u/a%20b.txt\r\n");
    const IDataObjectPtr linked = DataObjectFromMimeData(links);
    EXPECT_EQ(DroppedFiles(*linked), QStringList{kPaths[0]});
    EXPECT_FALSE(Effect(*linked));
    // Only text offered is text: Qt's text of a link list would parse every URI.
    EXPECT_EQ(linked->QueryGetData(ClipFormat::UnicodeText), DV_E_FORMATETC);

    // Text alone is text, not files.
    QMimeData text;
    text.setText(QStringLiteral("/home/u/a b.txt"));
    const IDataObjectPtr textOnly = DataObjectFromMimeData(text);
    EXPECT_EQ(textOnly->QueryGetData(ClipFormat::HDrop), DV_E_FORMATETC);
    EXPECT_EQ(textOnly->QueryGetData(ClipFormat::UnicodeText), S_OK);
}

// The window system's clipboard (offscreen here), and its owner thread.
TEST(LinuxClipboardTest, RoundTripOnTheApplicationThreadOnly)
{
    TLinuxClipboard clipboard;
    ASSERT_EQ(clipboard.SetDataObject(Files(DROPEFFECT_MOVE)), S_OK);
    EXPECT_TRUE(clipboard.HasFormat(ClipFormat::HDrop));
    IDataObjectPtr data;
    ASSERT_EQ(clipboard.GetDataObject(data), S_OK);
    EXPECT_EQ(DroppedFiles(*data), kPaths);
    EXPECT_EQ(Effect(*data), DROPEFFECT_MOVE);

    ASSERT_EQ(clipboard.SetText(QStringLiteral("one\r\ntwo")), S_OK);
    QString text;
    ASSERT_EQ(clipboard.GetText(text), S_OK);
    EXPECT_EQ(text, QStringLiteral("one\r\ntwo"));
    EXPECT_FALSE(clipboard.HasFormat(ClipFormat::HDrop));

    HResult fromWorker = S_OK;
    std::thread([&] { fromWorker = clipboard.SetText(QStringLiteral("x")); }).join();
    EXPECT_EQ(fromWorker, RPC_E_WRONG_THREAD);
    ASSERT_EQ(clipboard.GetText(text), S_OK);
    EXPECT_EQ(text, QStringLiteral("one\r\ntwo"));

    ASSERT_EQ(clipboard.Empty(), S_OK);
    EXPECT_EQ(clipboard.GetText(text), DV_E_FORMATETC);
}

// Whether the clipboard offers files is read from its list of formats, whoever wrote them: a
// foreign clipboard's data is never fetched for it.
TEST(LinuxClipboardTest, OffersAreReadFromTheFormatsAlone)
{
    struct TCase
    {
        const char* Format;
        bool Files;
        bool Effect;
    };
    const TCase cases[] = {
        {"x-special/gnome-copied-files", true, true},
        {"text/uri-list", true, false},
        {"application/x-kde-cutselection", false, false},
        {"text/plain", false, false},
    };
    TLinuxClipboard clipboard;
    QClipboard* qt = QGuiApplication::clipboard();
    for (const TCase& c : cases) {
        auto* mime = new QMimeData();
        // Data no reader could parse: only the format's presence may count.
        mime->setData(QString::fromUtf8(c.Format), "unreadable");
        qt->setMimeData(mime);
        EXPECT_EQ(clipboard.HasFormat(ClipFormat::HDrop), c.Files) << c.Format;
        EXPECT_EQ(clipboard.HasFormat(ClipFormat::PreferredDropEffect), c.Effect) << c.Format;
    }
    auto* both = new QMimeData();
    both->setData(QStringLiteral("text/uri-list"), "file:///a");
    both->setData(QStringLiteral("application/x-kde-cutselection"), "1");
    qt->setMimeData(both);
    EXPECT_TRUE(clipboard.HasFormat(ClipFormat::PreferredDropEffect));
    ASSERT_EQ(clipboard.Empty(), S_OK);
}

// Another program's copy of remote files: the platform's clipboard reads them at the paths the
// desktop's GVfs bridge gives them, as a drop does, and finds a place mounted since its last read.
TEST(LinuxClipboardTest, RemoteFilesArePastedFromTheirGvfsPaths)
{
    test::TestDir runtime;
    test::TScopedEnvironment env;
    env.Set("XDG_RUNTIME_DIR", runtime.Path().toUtf8());
    const std::unique_ptr<IPlatform> platform = CreateLinuxPlatform();
    IClipboard& clipboard = platform->Clipboard();
    const auto offer = [] {
        auto* mime = new QMimeData();
        mime->setData(QStringLiteral("x-special/gnome-copied-files"),
                      "copy\nsftp://example.com/home/bob/a%20b.txt\nfile:///tmp/local.txt");
        QGuiApplication::clipboard()->setMimeData(mime);
    };
    const QString mount = QStringLiteral("/gvfs/sftp:host=example.com");

    offer();
    IDataObjectPtr data;
    ASSERT_EQ(clipboard.GetDataObject(data), S_OK);
    EXPECT_EQ(DroppedFiles(*data), QStringList{QStringLiteral("/tmp/local.txt")});

    runtime.CreateFolder(mount.mid(1));
    offer();
    ASSERT_EQ(clipboard.GetDataObject(data), S_OK);
    EXPECT_EQ(DroppedFiles(*data),
              (QStringList{runtime.Path() + mount + QStringLiteral("/home/bob/a b.txt"),
                           QStringLiteral("/tmp/local.txt")}));
    ASSERT_EQ(clipboard.Empty(), S_OK);
}

} // namespace
} // namespace kiv::pf::lnx
