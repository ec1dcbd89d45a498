/*
 * Reads and writes the window placement and the tab set as small files, in either the program's
 * own folder or a per-user config folder. Every read goes through a size-capped loader that tells
 * a missing file apart from one that fails. Every write goes through an all-or-nothing save that
 * creates the folder first. The placement is updated by editing a parsed ini document and writing
 * it back whole, so other sections survive. The tab set is one path per line, decoded by a
 * byte-order mark, or else line by line from its raw bytes.
 */
#include "settei.h"

#include "core/base/IniDocument.h"
#include "core/platform/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <functional>
#include <optional>

namespace settei {
namespace {

// Settings files are a few hundred bytes; anything far bigger is not ours to load into memory.
constexpr qint64 kMaxSettingsFileSize = 16 * 1024 * 1024;

// Missing and Failed are kept apart so a writer can tell a first start from an existing file it
// must not overwrite.
enum class TReadResult
{
    Ok,
    Missing,
    Failed
};

TReadResult ReadSmallFile(const QString& pPath, QByteArray& pBytes)
{
    QFile file(pPath);
    // An open fails for both cases, so existence decides: a file that exists but cannot be opened
    // is Failed.
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() ? TReadResult::Failed : TReadResult::Missing;
    if (file.size() > kMaxSettingsFileSize)
        return TReadResult::Failed;
    // Reading one byte past the cap catches a file that grew beyond it after the size check.
    pBytes = file.read(kMaxSettingsFileSize + 1);
    return pBytes.size() > kMaxSettingsFileSize ? TReadResult::Failed : TReadResult::Ok;
}

// Replaces the file in one step, so a crash or full disk never leaves half a settings file.
bool ReplaceFile(const QString& pPath, const QByteArray& pBytes, QString* pError = nullptr)
{
    // The folder is created first because the save writes a temporary file beside the target; if
    // mkpath fails, the open fails too.
    QDir().mkpath(QFileInfo(pPath).absolutePath());
    QSaveFile file(pPath);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(pBytes);
        // A failed write makes the commit fail, and then the old file stays as it was.
        if (file.commit())
            return true;
    }
    if (pError)
        *pError = file.errorString();
    return false;
}

char16_t UnitAt(const QString& pText, qsizetype pIndex)
{
    return pText[pIndex].unicode();
}

// Widens each byte to a code unit, so SplitLines can find CR and LF in raw bytes as well as in
// decoded text.
char16_t UnitAt(const QByteArray& pText, qsizetype pIndex)
{
    return char16_t(static_cast<unsigned char>(pText[pIndex]));
}

// Splits at CR LF as written, and at LF or CR alone as well.
template <typename TText>
QStringList SplitLines(const TText& pText,
                       const std::function<QString(qsizetype pStart, qsizetype pLength)>& pLine)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < pText.size(); ++i) {
        const char16_t unit = UnitAt(pText, i);
        if (unit != u'\r' && unit != u'\n')
            continue;
        lines.append(pLine(start, i - start));
        // For example, "a\r\n\r\nb" gives "a", "", "b": the LF after a CR is skipped, so one break
        // yields one line.
        if (unit == u'\r' && i + 1 < pText.size() && UnitAt(pText, i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes the final line, while a trailing break adds no empty line.
    if (start < pText.size())
        lines.append(pLine(start, pText.size() - start));
    return lines;
}

bool IsWritableFolder(const QString& pFolder)
{
    const QFileInfo info(pFolder);
    return info.isDir() && info.isWritable();
}

} // namespace

TSettingsFolder::TSettingsFolder(QString pExecutableFolder, QString pConfigFolder,
                                 bool pExecutableFolderWritable)
    : fExecutableFolder(std::move(pExecutableFolder))
    , fConfigFolder(std::move(pConfigFolder))
    , fUseConfig(!pExecutableFolderWritable)
{
}

// Writability is tested once, here, and the choice stays fixed for the object's lifetime.
TSettingsFolder::TSettingsFolder(QString pExecutableFolder, QString pConfigFolder)
    : TSettingsFolder(pExecutableFolder, std::move(pConfigFolder),
                      IsWritableFolder(pExecutableFolder))
{
}

TSettingsFolder TSettingsFolder::ForThisProgram()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative or unset value is ignored in favour of the home folder's ".config".
    if (!QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return TSettingsFolder(QCoreApplication::applicationDirPath(),
                           configHome + QStringLiteral("/tovaline"));
}

QString TSettingsFolder::ReadPath(const QString& pFileName) const
{
    const QString besideProgram = fExecutableFolder + u'/' + pFileName;
    if (!fUseConfig)
        return besideProgram;
    const QString own = fConfigFolder + u'/' + pFileName;
    // With the config folder in use, the copy beside the program is read only while the user's own
    // copy is missing; once that exists, it wins.
    return !QFile::exists(own) && QFile::exists(besideProgram) ? besideProgram : own;
}

QString TSettingsFolder::WritePath(const QString& pFileName) const
{
    return (fUseConfig ? fConfigFolder : fExecutableFolder) + u'/' + pFileName;
}

TWindowPlacement ReadPlacement(const QString& pIniPath)
{
    TWindowPlacement placement;
    QByteArray bytes;
    // Any failure to read gives the defaults (top 50, left 50, 900 by 600), and each missing key
    // keeps its own default.
    if (ReadSmallFile(pIniPath, bytes) != TReadResult::Ok)
        return placement;
    const auto ini = kiv::TIniDocument::FromBytes(bytes);
    placement.Top = ini.ReadInteger(kMainFormSection, u"top", placement.Top);
    placement.Left = ini.ReadInteger(kMainFormSection, u"left", placement.Left);
    placement.Width = ini.ReadInteger(kMainFormSection, u"width", placement.Width);
    placement.Height = ini.ReadInteger(kMainFormSection, u"height", placement.Height);
    return placement;
}

bool WritePlacement(const QString& pIniPath, const TWindowPlacement& pPlacement)
{
    QByteArray bytes;
    // A file we cannot read is left alone rather than replaced by one holding only our keys.
    if (ReadSmallFile(pIniPath, bytes) == TReadResult::Failed)
        return false;
    auto ini = kiv::TIniDocument::FromBytes(bytes);
    ini.WriteInteger(kMainFormSection, u"top", pPlacement.Top);
    ini.WriteInteger(kMainFormSection, u"left", pPlacement.Left);
    ini.WriteInteger(kMainFormSection, u"width", pPlacement.Width);
    ini.WriteInteger(kMainFormSection, u"height", pPlacement.Height);
    return ReplaceFile(pIniPath, ini.ToBytes());
}

TWindowPlacement KeepOnScreen(TWindowPlacement pPlacement, const QList<QRect>& pMonitors)
{
    qint64 totalWidth = 0;
    // With no monitors, both limits are 0, so any Left or Top above -100 resets to 50.
    int smallestHeight = pMonitors.isEmpty() ? 0 : pMonitors.first().height();
    for (const QRect& monitor : pMonitors) {
        totalWidth += monitor.width();
        smallestHeight = std::min(smallestHeight, monitor.height());
    }
    // 64-bit sums: a stored edge near INT_MAX must not wrap round and pass the test.
    if (qint64(pPlacement.Left) + 100 > totalWidth)
        pPlacement.Left = 50;
    if (qint64(pPlacement.Top) + 100 > smallestHeight)
        pPlacement.Top = 50;
    return pPlacement;
}

QStringList ReadTabSet(const QString& pMemoPath)
{
    // Serves callers that do not need to know why the list is empty.
    TTabSetRead ignored = TTabSetRead::tsRead;
    return ReadTabSet(pMemoPath, ignored);
}

QStringList ReadTabSet(const QString& pMemoPath, TTabSetRead& pResult)
{
    QByteArray bytes;
    switch (ReadSmallFile(pMemoPath, bytes)) {
    case TReadResult::Ok:
        pResult = TTabSetRead::tsRead;
        break;
    case TReadResult::Missing:
        pResult = TTabSetRead::tsMissing;
        return {};
    case TReadResult::Failed:
        pResult = TTabSetRead::tsUnreadable;
        return {};
    }
    // An empty file counts as read and gives no tabs.
    if (bytes.isEmpty())
        return {};
    // Only a byte-order mark yields an encoding here; the whole text is then decoded once and
    // split.
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        const QString text = decoder(bytes);
        return SplitLines(
            text, [&](qsizetype pStart, qsizetype pLength) { return text.mid(pStart, pLength); });
    }
    // Without a mark, each line's bytes are decoded on their own, so one line's bytes never affect
    // another's.
    return SplitLines(bytes, [&](qsizetype pStart, qsizetype pLength) {
        return kiv::pf::DecodeFileName(
            std::string_view(bytes.constData() + pStart, std::size_t(pLength)));
    });
}

bool WriteTabSet(const QString& pMemoPath, const QStringList& pPaths, QString* pError)
{
    QByteArray bytes;
    for (const QString& path : pPaths) {
        const std::string name = kiv::pf::EncodeFileName(path);
        // Every path, the last one included, ends with CR LF; an empty list writes an empty file.
        bytes += QByteArray(name.data(), qsizetype(name.size())) + "\r\n";
    }
    return ReplaceFile(pMemoPath, bytes, pError);
}

bool KeepAsBackup(const QString& pPath, QString& pError)
{
    if (!QFileInfo::exists(pPath))
        return true;
    const QString backup = pPath + QStringLiteral(".bak");
    // An old backup is removed first because a rename does not overwrite an existing target; if
    // the removal fails, the rename fails and reports why.
    QFile::remove(backup);
    QFile file(pPath);
    if (file.rename(backup))
        return true;
    pError = file.errorString();
    return false;
}

QString TabCaption(const QString& pPath)
{
    // lastIndexOf gives -1 when there is no slash, so the whole path is kept: "name" gives "name",
    // "/a/b" gives "b", and "/a/" gives "".
    return pPath.mid(pPath.lastIndexOf(u'/') + 1);
}

} // namespace settei
