// Text typed into the breadcrumb bar, over the in-memory platform (scripted shares, dialogs and
// program starts) and, for names that are no UTF-8 and for completion, the Linux one in a
// private folder.
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/base/KivExceptions.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IPlatform.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/navbar/BreadCrumbComboBox.h"
#include "ui/navbar/BreadCrumbCompletion.h"
#include "ui/navbar/BreadCrumbEditor.h"
#include "ui/navbar/BreadCrumbTestSettle.h"
#include "ui/navbar/KivShellBreadCrumbBar.h"

#include <QCompleter>
#include <QLineEdit>
#include <QTime>
#include <QtTest>

#include <atomic>
#include <latch>
#include <memory>
#include <sys/stat.h>

using namespace kiv;

namespace {

using test::PathOf;
using test::Settle;

// How a row of the tables below prepares the network.
enum class TShares
{
    None,
    // Mounting succeeds: the share appears at /mnt/<last part>.
    MountSucceeds,
    // Mounting fails with the message of the mounting program.
    MountFails,
    // The desktop mounted sftp://h before: served at its folder below the GVfs root.
    GvfsMounted,
    // /net is a network mount whose share /net/share does not answer.
    DeadMount,
};

// The failure text the mounting program gives; the failing-mount refusal expects it after the
// system text for code 53.
const QString kGioMessage = QStringLiteral("Failed to mount Windows share: Connection refused");
const QString kGvfsFolder = QStringLiteral("/run/gvfs/sftp:host=h");

} // namespace

// Registers TShares so QTest data tables can carry it as a column.
Q_DECLARE_METATYPE(TShares)

class ShellBreadCrumbTypedTextTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TestDir> fDir;
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<TKivShellBreadCrumbBar> fBar;
    // Points at the platform fPlatform owns, so it is valid only while fPlatform lives.
    pf::mem::TMemoryPlatform* fMemory = nullptr;

    void ShowBar()
    {
        fBar = std::make_unique<TKivShellBreadCrumbBar>();
        // Refused text then shows the dialog that the refusal tests count.
        fBar->SetShowErrorMessages(true);
        fBar->resize(1200, fBar->sizeHint().height());
        fBar->show();
        QVERIFY(QTest::qWaitForWindowExposed(fBar.get()));
    }
    // The in-memory namespace: /home/u (current) with a file, /srv with a few folders, a share's
    // mount point, a GVfs folder; the network as pShares says.
    void UseMemoryPlatform(TShares pShares)
    {
        auto owned = std::make_unique<pf::mem::TMemoryPlatform>();
        // Taken before owned is moved into the scoped platform.
        fMemory = owned.get();
        pf::mem::TMemoryNode& root = owned->Root();
        pf::mem::TMemoryNode& home = root.AddFolder(QStringLiteral("home")).AddFolder("u");
        home.AddFile(QStringLiteral("f.txt"));
        // The folder the never-answering test blocks on, through a name containing "dead".
        home.AddFolder(QStringLiteral("dead"));
        pf::mem::TMemoryNode& srv = root.AddFolder(QStringLiteral("srv"));
        // "t" receives the time-named folders of the placeholder test.
        for (const char* name : {"a", "b", "c", "t"})
            srv.AddFolder(QString::fromLatin1(name));
        root.AddFolder(QStringLiteral("mnt")).AddFolder(QStringLiteral("share"));
        root.AddFolder(QStringLiteral("run"))
            .AddFolder(QStringLiteral("gvfs"))
            .AddFolder(QStringLiteral("sftp:host=h"))
            .AddFolder(QStringLiteral("docs"));
        root.AddFolder(QStringLiteral("net")).AddFolder(QStringLiteral("share"));
        // Makes %PLACE%/b expand to /srv/b.
        owned->SetEnvironment(QStringLiteral("PLACE"), QStringLiteral("/srv"));
        pf::mem::TMemoryNetwork& network = owned->MemoryNetwork();
        switch (pShares) {
        case TShares::MountFails:
            network.SetMountResult(53, kGioMessage);
            break;
        case TShares::GvfsMounted:
            network.SetMounts({{kGvfsFolder, QStringLiteral("sftp://h"), QStringLiteral("gvfs")}});
            break;
        case TShares::DeadMount:
            owned->SetRemoteMount(QStringLiteral("/net"));
            network.SetReachable(QStringLiteral("/net/share"), 53);
            break;
        // None and MountSucceeds leave the network as created.
        default:
            break;
        }
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::move(owned));
        TSpecialFolders::Reset();
        ShowBar();
        // Every test over this platform starts at /home/u, and the refusal and elsewhere tests
        // expect it to stay there.
        fBar->Select(TKivItemIdList::Create(QStringLiteral("/home/u")));
    }
    // The Linux platform over a private home with w/a, w/b.txt and x, and a bar.
    void UseLinuxPlatform()
    {
        fDir = std::make_unique<test::TestDir>();
        QVERIFY(fDir->IsValid());
        fEnv = std::make_unique<test::TScopedEnvironment>();
        test::UseTestDesktopHome(*fEnv, *fDir);
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        TSpecialFolders::Reset();
        fDir->CreateFolder(QStringLiteral("w/a"));
        fDir->CreateFile(QStringLiteral("w/b.txt"));
        fDir->CreateFolder(QStringLiteral("x"));
        ShowBar();
    }
    // Types pText into the editor and presses Enter; waits until the bar is done with it.
    void TypeAndEnter(const QString& pText)
    {
        fBar->BeginEdit();
        QVERIFY(fBar->EditMode());
        fBar->Editor()->SetText(pText);
        // Return applies the text, possibly on a worker; the loop below waits until nothing is
        // pending.
        QTest::keyClick(fBar->Editor()->Control(), Qt::Key_Return);
        QTRY_VERIFY(!fBar->ApplyPending());
        Settle();
    }
    QString CurrentPath() const { return PathOf(fBar->AbsoluteItemIdList()); }
    std::vector<QString> MountedRemotes() const
    {
        std::vector<QString> remotes;
        // The remote of each mount call, in call order.
        for (const auto& call : fMemory->MemoryNetwork().MountCalls())
            remotes.push_back(call.Remote);
        return remotes;
    }

private slots:
    void cleanup()
    {
        // Skipped when a test failed before any bar was made.
        if (fBar)
            Settle();
        fBar.reset();
        TSpecialFolders::Reset();
        fPlatform.reset();
        // Its owner was reset just above.
        fMemory = nullptr;
        fEnv.reset();
        fDir.reset();
    }

    // ---- places ----

    void TypedTextReachesItsPlace_data()
    {
        QTest::addColumn<TShares>("shares");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("mounted"); // the remote mounted on the way; "" none
        QTest::newRow("environment variable") << TShares::None << "%PLACE%/b"
                                              << "/srv/b"
                                              << "";
        QTest::newRow("smb share mounted first") << TShares::MountSucceeds << "smb://host/share"
                                                 << "/mnt/share"
                                                 << "smb://host/share";
        QTest::newRow("backslash share mounted first")
            << TShares::MountSucceeds << "\\\\host\\share"
            << "/mnt/share"
            << "smb://host/share";
        QTest::newRow("slash share mounted first") << TShares::MountSucceeds << "//host/share"
                                                   << "/mnt/share"
                                                   << "smb://host/share";
        QTest::newRow("GVfs share at its folder") << TShares::GvfsMounted << "sftp://h/docs"
                                                  << kGvfsFolder + QStringLiteral("/docs") << "";
    }
    void TypedTextReachesItsPlace()
    {
        QFETCH(TShares, shares);
        QFETCH(QString, typed);
        QFETCH(QString, place);
        QFETCH(QString, mounted);
        UseMemoryPlatform(shares);
        TypeAndEnter(typed);
        QVERIFY(!fBar->EditMode());
        QCOMPARE(CurrentPath(), place);
        QCOMPARE(MountedRemotes(),
                 mounted.isEmpty() ? std::vector<QString>{} : std::vector<QString>{mounted});
        QVERIFY(fMemory->MemoryDialogs().Shown().empty());
    }

    void TimePlaceholderNamesTheFolder()
    {
        UseMemoryPlatform(TShares::None);
        // A folder for each of the next seconds: the text is expanded when Enter is handled.
        pf::mem::TMemoryNode& folders = *fMemory->Root().Child("srv")->Child("t");
        QStringList names;
        const QTime now = QTime::currentTime();
        // One folder per second over the next 30 seconds, so whatever second Enter is handled in,
        // its folder exists.
        for (int second = 0; second < 30; ++second)
            names << now.addSecs(second).toString(QStringLiteral("hh-mm-ss"));
        for (const QString& name : names)
            folders.AddFolder(name);
        TypeAndEnter(QStringLiteral("/srv/t/%TIME%"));
        QVERIFY(!fBar->EditMode());
        QVERIFY2(CurrentPath().startsWith(QStringLiteral("/srv/t/")), qPrintable(CurrentPath()));
        QVERIFY(names.contains(CurrentPath().section(u'/', -1)));
    }

    // ---- refusals: the dialog, edit mode and the text stay ----

    void TextThatCannotBeReachedKeepsEditing_data()
    {
        QTest::addColumn<TShares>("shares");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message"); // the mounting program's, after the system text
        // Drive letters are refused with code 3 and no extra message.
        QTest::newRow("drive letter") << TShares::None << "C:\\" << 3 << "";
        QTest::newRow("drive letter path") << TShares::None << "C:\\Windows" << 3 << "";
        QTest::newRow("share that does not mount")
            << TShares::MountFails << "smb://host/share" << 53 << kGioMessage;
        QTest::newRow("network mount that does not answer")
            << TShares::DeadMount << "/net/share" << 53 << "";
    }
    void TextThatCannotBeReachedKeepsEditing()
    {
        QFETCH(TShares, shares);
        QFETCH(QString, typed);
        QFETCH(int, code);
        QFETCH(QString, message);
        UseMemoryPlatform(shares);
        fBar->BeginEdit();
        fBar->Editor()->SetText(typed);
        auto* edit = static_cast<TBreadCrumbComboBox*>(fBar->Editor()->Control())->lineEdit();
        // The cursor set at 1 must survive the refusal.
        edit->setCursorPosition(1);
        QTest::keyClick(fBar->Editor()->Control(), Qt::Key_Return);
        QTRY_VERIFY(!fBar->ApplyPending());
        Settle();
        QVERIFY(fBar->EditMode());
        QCOMPARE(fBar->Editor()->Text(), typed);
        QCOMPARE(edit->cursorPosition(), 1);
        const auto shown = fMemory->MemoryDialogs().Shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].Title, QStringLiteral("Address bar"));
        // Dialog text: the error's message, ": ", then the typed text.
        QCOMPARE(shown[0].Text,
                 EWayfoldError(code, message).Message() + QStringLiteral(": ") + typed);
        QCOMPARE(CurrentPath(), QStringLiteral("/home/u"));
    }

    // ---- elsewhere ----

    void OtherSchemesOpenInTheirApplication_data()
    {
        QTest::addColumn<QString>("typed");
        // Schemes the bar does not browse go to xdg-open as its only argument, the path unchanged
        // and nothing mounted.
        QTest::newRow("web page") << "https://example.org/a?b=c";
        QTest::newRow("mail") << "mailto:someone@example.org";
    }
    void OtherSchemesOpenInTheirApplication()
    {
        QFETCH(QString, typed);
        UseMemoryPlatform(TShares::None);
        TypeAndEnter(typed);
        QVERIFY(!fBar->EditMode());
        const auto launches = fMemory->Launches();
        QCOMPARE(launches.size(), size_t(1));
        QCOMPARE(launches[0].Program, QStringLiteral("xdg-open"));
        QCOMPARE(launches[0].Arguments, QStringList{typed});
        QCOMPARE(CurrentPath(), QStringLiteral("/home/u"));
        QVERIFY(MountedRemotes().empty());
    }

    void AFileOpensOrIsSelectedInItsFolder_data()
    {
        QTest::addColumn<bool>("openExternally");
        QTest::newRow("opened") << true;
        QTest::newRow("selected") << false;
    }
    void AFileOpensOrIsSelectedInItsFolder()
    {
        QFETCH(bool, openExternally);
        UseMemoryPlatform(TShares::None);
        // Start elsewhere, so selecting the file shows as a move to its folder /home/u, while
        // opening it keeps /srv/a.
        fBar->Select(TKivItemIdList::Create(QStringLiteral("/srv/a")));
        fBar->SetOpenFilesExternally(openExternally);
        TypeAndEnter(QStringLiteral("/home/u/f.txt"));
        QVERIFY(!fBar->EditMode());
        const auto launches = fMemory->Launches();
        if (openExternally) {
            QCOMPARE(launches.size(), size_t(1));
            QCOMPARE(launches[0].Arguments, QStringList{QStringLiteral("/home/u/f.txt")});
            QCOMPARE(CurrentPath(), QStringLiteral("/srv/a"));
        } else {
            QVERIFY(launches.empty());
            QCOMPARE(CurrentPath(), QStringLiteral("/home/u"));
        }
    }

    // ---- waiting ----

    void ANeverAnsweringPlaceLeavesTheLoopRunningUntilEscape_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("folder") << "/home/u/dead";
        // Abandoned before its mount: the share is never mounted.
        QTest::newRow("share") << "smb://host/dead";
    }
    void ANeverAnsweringPlaceLeavesTheLoopRunningUntilEscape()
    {
        QFETCH(QString, typed);
        UseMemoryPlatform(TShares::MountSucceeds);
        // Parsing the place's name waits until the test lets it go, as a dead server does.
        auto answer = std::make_shared<std::latch>(1);
        auto asked = std::make_shared<std::atomic<bool>>(false);
        fMemory->OnParse = [answer, asked](const QString& pName) {
            if (!pName.contains(QLatin1String("dead")))
                return;
            *asked = true;
            answer->wait();
        };
        fBar->BeginEdit();
        fBar->Editor()->SetText(typed);
        QTest::keyClick(fBar->Editor()->Control(), Qt::Key_Return);
        // The bar is still applying the text while the worker waits.
        QTRY_VERIFY(fBar->ApplyPending());
        QTRY_VERIFY(*asked);
        // The loop turns: a timer of the user-interface thread fires while the worker waits.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(1);
        // At least 20 ticks of a 1 ms timer prove the user-interface loop keeps running.
        QTRY_VERIFY(ticks >= 20);
        QVERIFY(fBar->EditMode());
        QCOMPARE(fBar->Editor()->Text(), typed);
        // Escape leaves edit mode and abandons the pending place.
        QTest::keyClick(fBar->Editor()->Control(), Qt::Key_Escape);
        QTRY_VERIFY(!fBar->EditMode());
        QVERIFY(!fBar->ApplyPending());
        // The answer coming late goes nowhere.
        answer->count_down();
        Settle();
        QCOMPARE(CurrentPath(), QStringLiteral("/home/u"));
        QVERIFY(fMemory->MemoryDialogs().Shown().empty());
        QVERIFY(MountedRemotes().empty());
        // Cleared so later parses of this platform run no test callback.
        fMemory->OnParse = nullptr;
    }

    // ---- the editor's list ----

    void TypedPathsFollowTheirNumbersBelowThisRunsPlaces()
    {
        UseMemoryPlatform(TShares::None);
        const QString key = QString::fromLatin1(TBreadCrumbComboBox::kTypedPathsKey);
        const auto user = pf::RegistryRoot::CurrentUser;
        pf::mem::TMemoryRegistry& registry = fMemory->MemoryRegistry();
        // Numbered out of order with an empty url3, to check the numeric sort and the skipping of
        // empty values.
        registry.SetValue(user, key, "url10", QStringLiteral("/srv/c"));
        registry.SetValue(user, key, "url2", QStringLiteral("/srv/b"));
        registry.SetValue(user, key, "url1", QStringLiteral("/srv/a"));
        registry.SetValue(user, key, "url3", QString());
        fBar->BeginEdit();
        auto* editor = static_cast<TBreadCrumbComboBox*>(fBar->Editor()->Control());
        const auto rows = [editor] {
            QStringList texts;
            for (int i = 0; i < editor->count(); ++i)
                texts << editor->itemText(i);
            return texts;
        };
        // The typed paths are read asynchronously; wait until they are in.
        QTRY_VERIFY(!editor->IsReading());
        // Sorted by number, not text: url1, url2, url10; the empty url3 is left out.
        QCOMPARE(rows(), (QStringList{"/srv/a", "/srv/b", "/srv/c"}));
        fBar->EndEdit(false);
        // Places gone to by typing come first, the latest on top, each once.
        TypeAndEnter(QStringLiteral("/home/u"));
        TypeAndEnter(QStringLiteral("/srv/b"));
        // Places typed this run sit above the stored ones, the latest first, even when a stored
        // row holds the same path.
        QCOMPARE(rows(), (QStringList{"/srv/b", "/home/u", "/srv/a", "/srv/b", "/srv/c"}));
        TypeAndEnter(QStringLiteral("/home/u"));
        // Typing /home/u again moves it to the top rather than adding it twice.
        QCOMPARE(rows(), (QStringList{"/home/u", "/srv/b", "/srv/a", "/srv/b", "/srv/c"}));
        // The settings stay as they were.
        QCOMPARE(registry.ValueNames(user, key).size(), 4);
        QCOMPARE(std::get<QString>(registry.GetValue(user, key, "url1")), QStringLiteral("/srv/a"));
    }

    // ---- names that are no UTF-8, over the Linux platform ----

    void EnterOnAnUndecodableFolderStaysThere()
    {
        UseLinuxPlatform();
        const QByteArray bytes = QFile::encodeName(fDir->Path()) + "/bad\xffname";
        // The folder name holds a raw 0xff byte.
        QCOMPARE(::mkdir(bytes.constData(), 0700), 0);
        // A byte that is no UTF-8 stands in paths as the surrogate U+DC00 + byte.
        const QString path = fDir->Path() + QStringLiteral("/bad") + QChar(0xDCFF) + "name";
        fBar->Select(TKivItemIdList::Create(path));
        int changes = 0;
        // Counts path changes; Enter on the folder the bar is in yields exactly one.
        fBar->OnPathChanged = [&changes](TCustomBreadCrumbControl&) { ++changes; };
        fBar->BeginEdit();
        QCOMPARE(fBar->Editor()->Text(), path);
        QTest::keyClick(fBar->Editor()->Control(), Qt::Key_Return);
        QTRY_VERIFY(!fBar->EditMode());
        QVERIFY(!fBar->ApplyPending());
        QCOMPARE(changes, 1);
        QCOMPARE(CurrentPath(), path);
        Settle();
        fBar->OnPathChanged = nullptr;
    }

    // ---- completion, over the Linux platform ----

    void CompletionOffersWhatTheBarUnderstands_data()
    {
        QTest::addColumn<QString>("folderPart"); // "<dir>" stands for the private folder
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("offered");
        // The base is the bar's folder: with no folder part its names are offered, along with
        // "~/".
        QTest::newRow("names in the bar's folder") << ""
                                                   << "<dir>/w" << QStringList{"a", "b.txt", "~/"};
        QTest::newRow("relative folder") << "w/"
                                         << "<dir>" << QStringList{"w/a", "w/b.txt"};
        QTest::newRow("home") << "~/"
                              << "" << QStringList{"~/w", "~/x"};
        QTest::newRow("absolute folder") << "<dir>/w/"
                                         << "" << QStringList{"<dir>/w/a", "<dir>/w/b.txt"};
        // An empty base leaves a relative folder part with nothing to resolve against, so nothing
        // is offered.
        QTest::newRow("virtual folder: no relative names") << "w/"
                                                           << "" << QStringList{};
    }
    void CompletionOffersWhatTheBarUnderstands()
    {
        QFETCH(QString, folderPart);
        QFETCH(QString, base);
        QFETCH(QStringList, offered);
        UseLinuxPlatform();
        const auto here = [this](QString pText) {
            return pText.replace(QStringLiteral("<dir>"), fDir->Path());
        };
        const QStringList offers = TBreadCrumbCompletionModel::Offers(here(folderPart), here(base));
        for (const QString& offer : offered)
            QVERIFY2(offers.contains(here(offer)), qPrintable(offers.join(u'|')));
        if (offered.isEmpty())
            QVERIFY2(offers.isEmpty(), qPrintable(offers.join(u'|')));
        // Without a folder part, the special folders by the names the bar takes.
        const QString trash = TKivItemIdList::CreateForSpecialFolder(TKivShellFolder::SF_BITBUCKET)
                                  ->DisplayName(TItemIdListDisplayNameFormat::dnfInFolder);
        QCOMPARE(offers.contains(trash), folderPart.isEmpty());
    }

    void TypingInTheEditorCompletesRelativeNames()
    {
        UseLinuxPlatform();
        // The bar sits in <dir>/w, so "b." completes against w's entries.
        fBar->Select(TKivItemIdList::Create(fDir->Join(QStringLiteral("w"))));
        fBar->BeginEdit();
        auto* editor = static_cast<TBreadCrumbComboBox*>(fBar->Editor()->Control());
        QLineEdit* edit = editor->lineEdit();
        edit->clear();
        // Typed at once: the typed paths, read meanwhile, must not undo the completion.
        QTest::keyClicks(edit, QStringLiteral("b."));
        QCOMPARE(edit->completer()->model(), editor->Completion());
        // The names of the bar's folder, as typed relative to it.
        QTRY_COMPARE(edit->completer()->currentCompletion(), QStringLiteral("b.txt"));
        QVERIFY(!editor->IsReading());
        // Completion only offers a name; the typed text is unchanged.
        QCOMPARE(edit->text(), QStringLiteral("b."));
        fBar->EndEdit(false);
    }
};

QTEST_MAIN(ShellBreadCrumbTypedTextTest)
#include "KivShellBreadCrumbTypedTextTest.moc"
