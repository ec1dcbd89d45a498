/*
 * Gives the preview a folder for each process, named by a fixed prefix and the process id, made
 * with mode 0700 under the platform's temporary path (or Qt's), and makes empty files in it.
 * Folder caches the path under a mutex and, each time it makes the folder again, first removes the
 * folders of processes that have ended. CreateFile checks the extension before calling Folder.
 */
#include "PreviewTempFiles.h"

#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {

namespace {

const QString kPrefix = QStringLiteral("tovaline-preview-");

// A run that ended (its process is gone) without removing its folder.
void RemoveLeftovers(const QString& pTemp)
{
    const QDir temp(pTemp);
    for (const QString& name : temp.entryList({kPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.mid(kPrefix.size()).toLongLong(&number);
        if (!number || pid <= 0 || pid == ::getpid())
            continue;
        // kill with signal 0 only probes. Success, or any error other than ESRCH (such as EPERM
        // for another user's process), means the process may still live, so its folder stays.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        QDir(temp.filePath(name)).removeRecursively();
    }
}

} // namespace

bool TPreviewTempFiles::IsSafeExtension(const QString& pExtension)
{
    if (pExtension.size() < 2 || pExtension.front() != u'.')
        return false;
    for (qsizetype i = 1; i < pExtension.size(); ++i) {
        const QChar c = pExtension.at(i);
        // Example: ".tar.gz" fails at its second dot, while ".txt" passes.
        if (c == u'.' || c == u'/' || c == u'\\' || c.isNull() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString TPreviewTempFiles::Folder()
{
    static std::mutex lock;
    static QString folder;
    const std::scoped_lock guard(lock);
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    QString temp = pf::Platform().FileSystem().GetTempPath();
    if (temp.isEmpty())
        temp = QDir::tempPath();
    RemoveLeftovers(temp);
    const QString path = QDir(temp).filePath(kPrefix + QString::number(::getpid()));
    // EEXIST is accepted, so a folder left by an earlier process with the same id is reused.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    folder = path;
    return folder;
}

QString TPreviewTempFiles::CreateFile(const QString& pExtension)
{
    if (!IsSafeExtension(pExtension))
        return QString();
    const QString folder = Folder();
    if (folder.isEmpty())
        return QString();
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/tmpXXXXXX") + pExtension);
    // The suffix length is counted in encoded bytes (".txt" gives 4), so the six X's just before
    // the extension are the ones replaced.
    const int fd = ::mkstemps(name.data(), int(QFile::encodeName(pExtension).size()));
    if (fd < 0)
        return QString();
    ::close(fd);
    return QFile::decodeName(name);
}

} // namespace kiv
