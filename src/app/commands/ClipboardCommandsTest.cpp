// The clipboard commands over the Linux platform, a real list and tree and real temporary
// folders, offscreen: what a paste copies and where, and what a copy puts on the clipboard.
#include "app/commands/ClipboardCommands.h"

#include "PoolsIdle.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/platform/ClipboardFiles.h"
#include "core/platform/IClipboard.h"
#include "core/platform/IFileOperation.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryDialogs.h"
#include "ui/views/KivShellList.h"
#include "ui/views/KivShellTree.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <QtTest>

#include <mutex>
#include <vector>

namespace pf = kiv::pf;

namespace {

// The engine's dialogs as the window installs them, answering nothing: records each run the
// engine is given.
class TRecordingUi final : public pf::IFileOperationUi
{
public:
    pf::TConflictAnswer AskConflict(const pf::TFileConflict&) override
    {
        return {pf::TConflictAction::caSkip, true};
    }
    pf::TErrorAction AskError(const pf::TFileOpError&) override { return pf::TErrorAction::eaSkip; }
    bool ConfirmDelete(int, bool) override { return false; }
    std::shared_ptr<pf::IFileOperationUi> ForRun(const pf::TFileOpRunInfo& pRun) override
    {
        const std::scoped_lock lock(fLock);
        fRuns.push_back(pRun);
        return nullptr;
    }
    std::vector<pf::TFileOpRunInfo> Runs() const
    {
        const std::scoped_lock lock(fLock);
        return fRuns;
    }

private:
    mutable std::mutex fLock;
    std::vector<pf::TFileOpRunInfo> fRuns; // guarded by fLock
};

// What another program puts on the clipboard: "uris" (a plain uri-list), "cut" (a desktop
// file manager's cut), "text" (only the paths as text).
void Offer(const QString& pKind, const QStringList& pPaths)
{
    auto* mime = new QMimeData();
    if (pKind == u"uris") {
        mime->setData(QStringLiteral("text/uri-list"), kiv::TClipboardFiles::BuildUriList(pPaths));
    } else if (pKind == u"cut") {
        mime->setData(QStringLiteral("x-special/gnome-copied-files"),
                      kiv::TClipboardFiles::BuildGnomeCopiedFiles({pPaths, true}));
    } else {
        mime->setText(pPaths.join(u'\n'));
    }
    QGuiApplication::clipboard()->setMimeData(mime);
}

} // namespace

class ClipboardCommandsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kiv::test::TestDir> fDir;
    std::unique_ptr<kiv::test::TScopedEnvironment> fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::shared_ptr<pf::mem::TMemoryDialogs> fDialogs;
    std::shared_ptr<TRecordingUi> fEngineUi;
    std::unique_ptr<QWidget> fWindow;
    kiv::TKivShellList* fList = nullptr;
    kiv::TKivShellTree* fTree = nullptr;
    std::unique_ptr<TClipboardCommands> fCommands;
    QString fRoot;

    // The files a folder holds, by name.
    static QStringList Names(const QString& pFolder)
    {
        return QDir(pFolder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    void OpenList(const QString& pFolder)
    {
        fList->Wayfold().SetListingBudget(kiv::TWayfold::kNoListingBudget);
        fList->SetPath(pFolder);
        QTRY_COMPARE(fList->Path(), pFolder);
    }

    void Select(QStringList pNames)
    {
        const int wanted = static_cast<int>(pNames.size());
        fList->SetSelectedFiles(pNames);
        QCOMPARE(static_cast<int>(pNames.size()), wanted);
    }

    QStringList Captions() const
    {
        QStringList captions;
        for (int row = 0; row < fList->Model().Count(); ++row)
            captions << fList->Model().CaptionOf(fList->Model().Item(row));
        return captions;
    }

    // A path of at least pLength characters, in folders nested to get there, whose first 259
    // characters name another file that exists: a reader that cut names would copy that one.
    QString LongPathWithDecoy(int pLength)
    {
        QString folder = fDir->Join(QStringLiteral("src"));
        while (folder.size() < 200)
            folder += QStringLiteral("/") + QString(40, u'd');
        const QString path = folder + u'/' + QString(pLength - folder.size() - 1, u'n');
        fDir->CreateFile(path.mid(fDir->Path().size() + 1), "the long one");
        fDir->CreateFile(path.left(259).mid(fDir->Path().size() + 1), "decoy");
        return path;
    }

private slots:
    void init()
    {
        fDir = std::make_unique<kiv::test::TestDir>();
        fEnv = std::make_unique<kiv::test::TScopedEnvironment>();
        kiv::test::UseTestDesktopHome(*fEnv, *fDir);
        // Extensions of known types hidden in the list, as the user may set it.
        fDir->CreateFile(QStringLiteral(".config/tovaline/registry.ini"),
                         "[ShellState]\nShowExtensions=0\n");
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        fDialogs = std::make_shared<pf::mem::TMemoryDialogs>();
        pf::Platform().SetDialogs(fDialogs);
        fEngineUi = std::make_shared<TRecordingUi>();
        pf::Platform().FileOps()->SetDefaultUi(fEngineUi);
        fRoot = fDir->CreateFolder(QStringLiteral("root"));
        fDir->CreateFile(QStringLiteral("src/a.txt"), "a");
        fDir->CreateFile(QStringLiteral("src/b.txt"), "b");
        fDir->CreateFolder(QStringLiteral("src/sub"));
        fWindow = std::make_unique<QWidget>();
        fList = new kiv::TKivShellList(fWindow.get());
        fTree = new kiv::TKivShellTree(fWindow.get());
        fTree->SetListingBudget(kiv::TWayfold::kNoListingBudget);
        fTree->SetRootedAtFileSystemFolder(fRoot);
        fTree->SetSelectedFolder(fRoot);
        fCommands = std::make_unique<TClipboardCommands>(*fList, *fTree, *fWindow);
        fWindow->show();
        QTRY_COMPARE(fTree->SelectedFolder(), fRoot);
        QGuiApplication::clipboard()->clear();
    }
    void cleanup()
    {
        QGuiApplication::clipboard()->clear();
        fCommands.reset();
        fWindow.reset();
        QTRY_VERIFY_WITH_TIMEOUT(kiv::test::PoolsIdle(), 20000);
        pf::Platform().FileOps()->SetDefaultUi(nullptr);
        fEngineUi.reset();
        fDialogs.reset();
        fPlatform.reset();
        fEnv.reset();
        fDir.reset();
    }

    // The parsing paths go, in the list's order, never the names shown; the parent folder's row
    // stands for nothing. Other programs read a copy, not a cut.
    void CopyingPutsTheFullPathsAsCopied()
    {
        fList->SetShowParentFolder(true);
        OpenList(fDir->Join(QStringLiteral("src")));
        QVERIFY(Captions().contains(QStringLiteral("a")));
        QVERIFY(!Captions().contains(QStringLiteral("a.txt")));
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        Select({QStringLiteral("b.txt"), QStringLiteral("a.txt")});
        fList->SelectRow(0, false);
        QVERIFY(fList->IsParentFolderRow(0));
        QVERIFY(fList->IsItemSelected(0));

        fCommands->CopySelected();

        const QStringList expected{fDir->Join(QStringLiteral("src/a.txt")),
                                   fDir->Join(QStringLiteral("src/b.txt"))};
        pf::IDataObjectPtr data;
        QCOMPARE(pf::Platform().Clipboard().GetDataObject(data), pf::S_OK);
        QCOMPARE(TClipboardCommands::PastedFiles(*data), expected);
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime);
        QCOMPARE(kiv::TClipboardFiles::ParseUriList(mime->data(QStringLiteral("text/uri-list"))),
                 expected);
        const kiv::TCopiedFiles copied = kiv::TClipboardFiles::ParseGnomeCopiedFiles(
            mime->data(QStringLiteral("x-special/gnome-copied-files")));
        QCOMPARE(copied.Paths, expected);
        QVERIFY(!copied.Cut);
        QCOMPARE(mime->data(QStringLiteral("application/x-kde-cutselection")), QByteArray("0"));
        QCOMPARE(mime->text(), expected.join(u'\n'));
        QVERIFY(fDialogs->Shown().empty());
    }

    // Nothing selected, or only entries of a ZIP archive (no file-system path): the clipboard
    // keeps what it had.
    void CopyingNothingWithAPathLeavesTheClipboard_data()
    {
        QTest::addColumn<bool>("zip");
        QTest::addRow("nothing selected") << false;
        QTest::addRow("ZIP entries") << true;
    }
    void CopyingNothingWithAPathLeavesTheClipboard()
    {
        QFETCH(bool, zip);
        if (zip) {
            QProcess packer;
            packer.setWorkingDirectory(fDir->Join(QStringLiteral("src")));
            packer.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("pack.zip"),
                                                 QStringLiteral("a.txt"), QStringLiteral("b.txt")});
            QVERIFY(packer.waitForFinished() && packer.exitCode() == 0);
            OpenList(fDir->Join(QStringLiteral("src/pack.zip")));
            QCOMPARE(fList->Model().Count(), 2);
            fList->SelectAll();
            QCOMPARE(fList->SelectedCount(), 2);
            QVERIFY(fList->ItemIdListOf(0));
        } else {
            OpenList(fDir->Join(QStringLiteral("src")));
            QCOMPARE(fList->SelectedCount(), 0);
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        fCommands->CopySelected();
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime);
        QCOMPARE(mime->formats(), QStringList{QStringLiteral("text/plain")});
        QCOMPARE(mime->text(), QStringLiteral("earlier"));
    }

    // What another program offers is copied into the tree's folder by the engine, with the
    // window as owner and undo allowed only: a cut is copied too, and a long path arrives whole.
    // Text alone, or a tree folder without a path, copies nothing.
    void PasteCopiesIntoTheTreesFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("longPath");
        QTest::addColumn<bool>("pathless");
        QTest::addColumn<bool>("copied");
        QTest::addRow("uri-list") << "uris" << false << false << true;
        QTest::addRow("cut elsewhere") << "cut" << false << false << true;
        QTest::addRow("a path of 300 characters") << "uris" << true << false << true;
        QTest::addRow("text alone") << "text" << false << false << false;
        QTest::addRow("a folder without a path") << "uris" << false << true << false;
    }
    void PasteCopiesIntoTheTreesFolder()
    {
        QFETCH(QString, kind);
        QFETCH(bool, longPath);
        QFETCH(bool, pathless);
        QFETCH(bool, copied);
        QStringList sources{fDir->Join(QStringLiteral("src/a.txt")),
                            fDir->Join(QStringLiteral("src/sub"))};
        if (longPath) {
            sources = {LongPathWithDecoy(300)};
            QCOMPARE(sources.front().size(), 300);
        }
        if (pathless) {
            // This PC has no path: the files would go to the system's root.
            fTree->SetRootedAt(kiv::TKivShellFolder::SF_DRIVES);
            fTree->SetSpecialFolder(kiv::TKivShellFolder::SF_DRIVES);
            QTRY_VERIFY(fTree->SelectedFolder().isEmpty());
        }
        Offer(kind, sources);

        fCommands->Paste();

        QStringList expected;
        if (copied)
            for (const QString& source : sources)
                expected << source.section(u'/', -1);
        expected.sort();
        QCOMPARE(Names(fRoot), expected);
        if (longPath)
            QCOMPARE(fDir->ReadFile(QStringLiteral("root/") + expected.front()),
                     QByteArray("the long one"));
        for (const QString& source : sources)
            QVERIFY(QFileInfo::exists(source));
        const std::vector<pf::TFileOpRunInfo> runs = fEngineUi->Runs();
        QCOMPARE(runs.size(), std::size_t(copied ? 1 : 0));
        if (copied) {
            QCOMPARE(runs.front().Kind, pf::TFileOpKind::fkCopy);
            QCOMPARE(runs.front().Owner, static_cast<const void*>(fWindow.get()));
            QCOMPARE(runs.front().Flags, pf::fof::FOF_ALLOWUNDO);
            QCOMPARE(runs.front().Destination, fRoot);
        }
        QVERIFY(fDialogs->Shown().empty());
    }
};

QTEST_MAIN(ClipboardCommandsTest)
#include "ClipboardCommandsTest.moc"
