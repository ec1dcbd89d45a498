#include "LinuxClipboard.h"

#include "core/platform/ClipboardFiles.h"
#include "core/platform/DataObject.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kiv::pf::lnx {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
const QString kKdeCutSelection = QStringLiteral("application/x-kde-cutselection");
const QString kShellIdListArray = QStringLiteral("application/x-tovaline-shell-idlist-array");
const QString kFileGroupDescriptor = QStringLiteral("application/x-tovaline-file-group-descriptor");
const QString kPlainText = QStringLiteral("text/plain");
const QString kPlainUtf8Text = QStringLiteral("text/plain;charset=utf-8");

// The clipboard, when this thread may use it; otherwise the reason why not.
HResult OpenClipboard(QClipboard*& pClipboard)
{
    pClipboard = nullptr;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return CLIPBRD_E_CANT_OPEN;
    if (QThread::currentThread() != app->thread())
        return RPC_E_WRONG_THREAD;
    pClipboard = QGuiApplication::clipboard();
    return pClipboard ? S_OK : CLIPBRD_E_CANT_OPEN;
}

// Transfer data kept as the bytes each format is read as, some made only when a reader first
// asks. Qt's own keeps a URI list as parsed URLs, and parsing those of a hundred thousand files
// is most of the time a cut takes; here a reader that wants URLs gets them parsed from the bytes
// when it asks. Lives on the user-interface thread, as the clipboard and drags use it.
class TPreparedMimeData final : public QMimeData
{
public:
    void setData(const QString& pFormat, const QByteArray& pBytes)
    {
        Offer(pFormat);
        fMakers.remove(pFormat);
        fBytes.insert(pFormat, pBytes);
    }
    void setText(const QString& pText) { setData(kPlainText, pText.toUtf8()); }
    // pFormat's bytes are made by pMake when first read.
    void SetDataOnRequest(const QString& pFormat, std::function<QByteArray()> pMake)
    {
        Offer(pFormat);
        fBytes.remove(pFormat);
        fMakers.insert(pFormat, std::move(pMake));
    }

    QStringList formats() const override { return fFormats; }
    bool hasFormat(const QString& pFormat) const override { return fFormats.contains(pFormat); }

protected:
    QVariant retrieveData(const QString& pFormat, QMetaType) const override
    {
        if (const auto maker = fMakers.constFind(pFormat); maker != fMakers.constEnd()) {
            fBytes.insert(pFormat, (*maker)());
            fMakers.erase(maker);
        }
        const auto found = fBytes.constFind(pFormat);
        return found == fBytes.constEnd() ? QVariant() : QVariant(*found);
    }

private:
    void Offer(const QString& pFormat)
    {
        if (!fFormats.contains(pFormat))
            fFormats.append(pFormat);
    }

    QStringList fFormats;
    // Made bytes, and the makers of the formats nobody has read yet.
    mutable QHash<QString, QByteArray> fBytes;
    mutable QHash<QString, std::function<QByteArray()>> fMakers;
};

// The formats of dropped files, made from the dropped-files block when first read: a copy of a
// hundred thousand files returns at once, and a program that pastes reads one or two of them.
class TDroppedFileFormats
{
public:
    TDroppedFileFormats(QByteArray pBlock, bool pCut)
        : fBlock(std::move(pBlock))
        , fCut(pCut)
    {
    }

    const QByteArray& UriList()
    {
        if (!fUris)
            fUris = TClipboardFiles::BuildUriList(TClipboardFiles::ParseDropFiles(fBlock));
        return *fUris;
    }
    // The same lines as the URI list after the operation.
    QByteArray GnomeCopiedFiles()
    {
        const QByteArray& uris = UriList();
        QByteArray copied = fCut ? "cut" : "copy";
        copied.reserve(copied.size() + uris.size());
        for (qsizetype start = 0; start < uris.size();) {
            const qsizetype end = uris.indexOf('\r', start);
            const qsizetype stop = end < 0 ? uris.size() : end;
            copied.append('\n');
            copied.append(uris.constData() + start, stop - start);
            start = stop + 2; // past "\r\n"
        }
        return copied;
    }
    // Text editors paste the paths.
    QByteArray Text() const { return TClipboardFiles::ParseDropFiles(fBlock).join(u'\n').toUtf8(); }

private:
    const QByteArray fBlock;
    const bool fCut;
    std::optional<QByteArray> fUris;
};

} // namespace

QMimeData* MimeDataFromDataObject(IDataObject& pData)
{
    auto mime = std::make_unique<TPreparedMimeData>();
    QByteArray bytes;
    if (Succeeded(pData.GetData(ClipFormat::HDrop, bytes))) {
        QByteArray effect;
        const bool cut = Succeeded(pData.GetData(ClipFormat::PreferredDropEffect, effect)) &&
                         (DropEffectFromBytes(effect) & DROPEFFECT_MOVE) != 0;
        const auto files = std::make_shared<TDroppedFileFormats>(bytes, cut);
        mime->SetDataOnRequest(kUriList, [files] { return files->UriList(); });
        mime->SetDataOnRequest(kGnomeCopiedFiles, [files] { return files->GnomeCopiedFiles(); });
        mime->setData(kKdeCutSelection, cut ? "1" : "0");
        mime->SetDataOnRequest(kPlainText, [files] { return files->Text(); });
    }
    if (Succeeded(pData.GetData(ClipFormat::ShellIdListArray, bytes)))
        mime->setData(kShellIdListArray, bytes);
    if (Succeeded(pData.GetData(ClipFormat::FileGroupDescriptorW, bytes)))
        mime->setData(kFileGroupDescriptor, bytes);
    if (Succeeded(pData.GetData(ClipFormat::UnicodeText, bytes)))
        mime->setText(TextFromBytes(bytes));
    return mime.release();
}

IDataObjectPtr DataObjectFromMimeData(const QMimeData& pMime, const TUriToPath& pOther)
{
    auto data = std::make_shared<TDataObject>();
    std::optional<bool> cut;
    QStringList paths;
    if (pMime.hasFormat(kGnomeCopiedFiles)) {
        const TCopiedFiles copied =
            TClipboardFiles::ParseGnomeCopiedFiles(pMime.data(kGnomeCopiedFiles), pOther);
        paths = copied.Paths;
        cut = copied.Cut;
    } else if (pMime.hasFormat(kUriList)) {
        paths = TClipboardFiles::ParseUriList(pMime.data(kUriList), pOther);
    }
    if (pMime.hasFormat(kKdeCutSelection))
        cut = cut.value_or(false) || pMime.data(kKdeCutSelection).startsWith('1');
    if (!paths.isEmpty()) {
        data->SetData(ClipFormat::HDrop, TClipboardFiles::BuildDropFiles(paths));
        if (cut)
            data->SetData(ClipFormat::PreferredDropEffect,
                          DropEffectToBytes(*cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY));
    }
    if (pMime.hasFormat(kShellIdListArray))
        data->SetData(ClipFormat::ShellIdListArray, pMime.data(kShellIdListArray));
    if (pMime.hasFormat(kFileGroupDescriptor))
        data->SetData(ClipFormat::FileGroupDescriptorW, pMime.data(kFileGroupDescriptor));
    // Text only when text is offered: Qt would make some of a URI list by parsing every URI.
    if (pMime.hasFormat(kPlainText) || pMime.hasFormat(kPlainUtf8Text))
        data->SetData(ClipFormat::UnicodeText, TextToBytes(pMime.text()));
    return data;
}

TLinuxClipboard::TLinuxClipboard(TMapperFactory pMappers)
    : fMappers(std::move(pMappers))
{
}

HResult TLinuxClipboard::SetText(const QString& pText)
{
    QClipboard* clipboard = nullptr;
    if (const HResult hr = OpenClipboard(clipboard); Failed(hr))
        return hr;
    clipboard->setText(pText);
    return S_OK;
}

HResult TLinuxClipboard::GetText(QString& pText)
{
    QClipboard* clipboard = nullptr;
    if (const HResult hr = OpenClipboard(clipboard); Failed(hr))
        return hr;
    const QMimeData* mime = clipboard->mimeData();
    if (!mime || !mime->hasText())
        return DV_E_FORMATETC;
    pText = mime->text();
    return S_OK;
}

HResult TLinuxClipboard::SetDataObject(const IDataObjectPtr& pData)
{
    if (!pData)
        return E_INVALIDARG;
    QClipboard* clipboard = nullptr;
    if (const HResult hr = OpenClipboard(clipboard); Failed(hr))
        return hr;
    clipboard->setMimeData(MimeDataFromDataObject(*pData));
    return S_OK;
}

HResult TLinuxClipboard::GetDataObject(IDataObjectPtr& pData)
{
    pData.reset();
    QClipboard* clipboard = nullptr;
    if (const HResult hr = OpenClipboard(clipboard); Failed(hr))
        return hr;
    const QMimeData* mime = clipboard->mimeData();
    pData = mime ? DataObjectFromMimeData(*mime, fMappers ? fMappers() : TUriToPath())
                 : std::make_shared<TDataObject>();
    return S_OK;
}

bool TLinuxClipboard::HasFormat(ClipFormat pFormat)
{
    // Answered from the list of formats alone: reading the data of another program's clipboard
    // is a round trip to that program, which may not answer at all.
    QClipboard* clipboard = nullptr;
    if (Failed(OpenClipboard(clipboard)))
        return false;
    const QMimeData* mime = clipboard->mimeData();
    if (!mime)
        return false;
    const QStringList formats = mime->formats();
    const auto offers = [&formats](const QString& pName) { return formats.contains(pName); };
    switch (pFormat) {
    case ClipFormat::HDrop:
        return offers(kGnomeCopiedFiles) || offers(kUriList);
    case ClipFormat::PreferredDropEffect:
        return (offers(kGnomeCopiedFiles) || offers(kUriList)) &&
               (offers(kGnomeCopiedFiles) || offers(kKdeCutSelection));
    case ClipFormat::ShellIdListArray:
        return offers(kShellIdListArray);
    case ClipFormat::FileGroupDescriptorW:
        return offers(kFileGroupDescriptor);
    case ClipFormat::UnicodeText:
        return offers(kPlainText) || offers(kPlainUtf8Text);
    default:
        break;
    }
    IDataObjectPtr data;
    return Succeeded(GetDataObject(data)) && data && Succeeded(data->QueryGetData(pFormat));
}

HResult TLinuxClipboard::Empty()
{
    QClipboard* clipboard = nullptr;
    if (const HResult hr = OpenClipboard(clipboard); Failed(hr))
        return hr;
    clipboard->clear();
    return S_OK;
}

} // namespace kiv::pf::lnx
