/*
 * Drives the drop target through the Linux platform with a drag that mixes an entry inside a ZIP
 * archive and an ordinary file. Each test runs in a fresh test folder that serves as HOME, with
 * TMPDIR pointed at its tmp subfolder, so any temporary folder the component makes can be found
 * and checked. The test builds the archive with the zip tool and drops both items. It checks that
 * the entry comes back as a private copy and the file as its own path. It then destroys the
 * component and checks that its temporary folder went with it while the sources stayed.
 */
#include "ui/controls/KivDropFiles.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/idlist/ItemsDataObject.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IPlatform.h"
#include "core/platform/ShellConstants.h"
#include "platform/linux/LinuxDragDrop.h"
#include "platform/linux/LinuxPlatform.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace kiv {

// The drop target over the Linux platform: entries of a ZIP archive arrive as copies in a folder
// of the component's own, the user's files as they are.
class KivDropFilesLinuxTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDir> fDir;
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;

private slots:
    void init()
    {
        fDir = std::make_unique<test::TestDir>();
        fEnv = std::make_unique<test::TScopedEnvironment>();
        // The environment is redirected before the platform is created below, so anything the
        // platform reads when it is made already sees the test folders.
        fEnv->Set("HOME", fDir->Path().toUtf8());
        fEnv->Set("TMPDIR", fDir->CreateFolder(QStringLiteral("tmp")).toUtf8());
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        pf::lnx::SetDragDrop(pf::Platform(), pf::lnx::CreateWidgetDragDrop());
    }
    void cleanup()
    {
        // Torn down in the reverse order of init: the platform goes while the environment is still
        // redirected, and the test folder is removed last.
        fPlatform.reset();
        fEnv.reset();
        fDir.reset();
    }

    void AMixedDropCopiesOnlyTheEntry()
    {
        const QByteArray content("entry \x01\x02 content\n", 18);
        fDir->CreateFile(QStringLiteral("src/entry.bin"), content);
        QProcess zip;
        zip.setWorkingDirectory(fDir->Join(QStringLiteral("src")));
        zip.start(QStringLiteral("zip"), {"-q", "../archive.zip", "entry.bin"});
        // A missing zip tool, a run longer than ten seconds or a non-zero exit skips the test
        // rather than failing it.
        if (!zip.waitForFinished(10000) || zip.exitCode() != 0)
            QSKIP("zip is not installed");
        const QString own = fDir->CreateFile(QStringLiteral("own.txt"), "mine");
        const IItemIdListPtr entry =
            TKivItemIdList::Create(fDir->Join(QStringLiteral("archive.zip/entry.bin")));
        QVERIFY(entry && !entry->IsInvalid());
        // The entry lies inside the archive and not on the file system, so the drop has to produce
        // a copy for it.
        QVERIFY(!entry->HasAttributes(pf::sfgao::FILESYSTEM));
        const pf::IDataObjectPtr data =
            CreateItemsDataObject({entry, TKivItemIdList::Create(own)}, pf::DROPEFFECT_COPY);

        QString base;
        {
            QWidget control;
            TKivDropFiles drop;
            drop.SetControl(&control);
            // Each call writes its answer into effect, so it is reset to all effects before every
            // call.
            std::uint32_t effect = pf::DROPEFFECT_ALL;
            QCOMPARE(drop.DragEnter(data, pf::mk::LBUTTON, {}, effect), pf::S_OK);
            effect = pf::DROPEFFECT_ALL;
            QCOMPARE(drop.Drop(data, 0, {}, effect), pf::S_OK);
            const QStringList dropped = drop.DroppedFiles();
            QCOMPARE(dropped.size(), 2);
            // The user's file as it is, in the drag's order; the entry as a copy of its own.
            QCOMPARE(dropped[1], own);
            QVERIFY(dropped[0].startsWith(drop.TemporaryBase() + u'/'));
            QCOMPARE(QFileInfo(dropped[0]).fileName(), QStringLiteral("entry.bin"));
            QFile copy(dropped[0]);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), content);
            base = drop.TemporaryBase();
            QVERIFY(base.startsWith(fDir->Join(QStringLiteral("tmp"))));
            // Only the user may enter it.
            QCOMPARE(QFileInfo(base).permissions() &
                         (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                     QFileDevice::Permissions());
            // A link planted inside leads out: the clean-up must not follow it.
            QVERIFY(QFile::link(fDir->Join(QStringLiteral("src")), base + QStringLiteral("/link")));
        }
        // Leaving the block destroys the component, which must remove its temporary folder; the
        // target of the planted link and the user's file must both survive that.
        QVERIFY(!QFileInfo::exists(base));
        QVERIFY(QFileInfo::exists(fDir->Join(QStringLiteral("src/entry.bin"))));
        QVERIFY(QFileInfo::exists(own));
    }
};

} // namespace kiv

QTEST_MAIN(kiv::KivDropFilesLinuxTest)
#include "KivDropFilesLinuxTest.moc"
