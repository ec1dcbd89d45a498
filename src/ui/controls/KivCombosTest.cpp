/*
 * Exercises the folder, open/save and filter combos on the Linux platform, wrapped so that its
 * registry reads can be counted, with a fresh test folder, environment and special folders for
 * each test. Combos that start icon work are given a THeldPool, which queues the work until RunAll
 * runs it. Settle waits for every pool to go idle and then delivers what was posted. A recording
 * control linked through a shell link writes down the folder, file and filter messages a combo
 * sends. The tests compare that journal, the rows' paths and the edit text with what each case
 * expects.
 */
#include "HeldPool.h"
#include "PoolsIdle.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/images/KivSystemImageList.h"
#include "core/link/KivShellLink.h"
#include "core/platform/IFileSystem.h"
#include "core/platform/IPlatform.h"
#include "core/platform/IRegistry.h"
#include "core/workitems/KivWorkItems.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryPlatform.h"
#include "ui/controls/KivComboItem.h"
#include "ui/controls/KivComboModel.h"
#include "ui/controls/KivCustomFolderCombo.h"
#include "ui/controls/KivFilterCombo.h"
#include "ui/controls/KivOpenSaveComboBox.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>

namespace kiv {
namespace {

// The host's registry, counting how often the open/save lists are read: the list of all files
// (the values of its "*" key) and the lists of types (the sub-keys of the open/save key).
class TCountingRegistry final : public pf::IRegistry
{
public:
    // Every call is passed on to the inner registry unchanged; two of the calls also bump a
    // counter first.
    explicit TCountingRegistry(pf::IRegistry& pInner)
        : fInner(pInner)
    {
    }
    bool KeyExists(pf::RegistryRoot pRoot, const QString& pKey) override
    {
        return fInner.KeyExists(pRoot, pKey);
    }
    pf::RegValue GetValue(pf::RegistryRoot pRoot, const QString& pKey,
                          const QString& pName) override
    {
        return fInner.GetValue(pRoot, pKey, pName);
    }
    QStringList ValueNames(pf::RegistryRoot pRoot, const QString& pKey) override
    {
        // The list of all files is read with ValueNames on the key that ends in the star sub-key;
        // each such read is counted once.
        if (pKey.endsWith(QLatin1String("OpenSavePidlMRU\\*")))
            ++AllFilesReads;
        return fInner.ValueNames(pRoot, pKey);
    }
    QStringList SubKeys(pf::RegistryRoot pRoot, const QString& pKey) override
    {
        // The per-type lists are reached by listing the sub-keys of the open/save key, and each
        // listing counts as one read of the types.
        if (pKey.endsWith(QLatin1String("OpenSavePidlMRU")))
            ++TypeReads;
        return fInner.SubKeys(pRoot, pKey);
    }
    pf::ShellStateFlags ShellState() override { return fInner.ShellState(); }

    // The counters are atomic, so a count bumped off the test's thread is read without a data
    // race.
    std::atomic<int> AllFilesReads{0};
    std::atomic<int> TypeReads{0};

private:
    pf::IRegistry& fInner;
};

// The Linux platform with its registry counted.
class TCountingPlatform final : public pf::IPlatform
{
public:
    // fRegistry wraps a reference into fInner's registry, so fInner must be declared, and
    // therefore built, before it; the declaration order below keeps this, and it also makes
    // fRegistry go before fInner.
    explicit TCountingPlatform(std::unique_ptr<pf::IPlatform> pInner)
        : fInner(std::move(pInner))
        , fRegistry(fInner->Registry())
    {
    }
    pf::HResult Startup() override { return fInner->Startup(); }
    pf::IInfo& Info() override { return fInner->Info(); }
    pf::INamespace& Namespace() override { return fInner->Namespace(); }
    pf::IKnownFolders& KnownFolders() override { return fInner->KnownFolders(); }
    pf::IFileSystem& FileSystem() override { return fInner->FileSystem(); }
    pf::IDebug& Debug() override { return fInner->Debug(); }
    pf::IExec* Exec() override { return fInner->Exec(); }
    pf::IIcons& Icons() override { return fInner->Icons(); }
    pf::IClipboard& Clipboard() override { return fInner->Clipboard(); }
    // Only the registry is swapped; every other service is the inner platform's own.
    pf::IRegistry& Registry() override { return fRegistry; }
    pf::IViewState& ViewState() override { return fInner->ViewState(); }
    pf::IImageFactory* ImageFactory() override { return fInner->ImageFactory(); }
    pf::IChangeNotify* ChangeNotify() override { return fInner->ChangeNotify(); }
    pf::IFileOps* FileOps() override { return fInner->FileOps(); }
    pf::IArchives* Archives() override { return fInner->Archives(); }
    pf::IDragDrop* DragDrop() override { return fInner->DragDrop(); }
    pf::IPreviewHandlerFactory* Previews() override { return fInner->Previews(); }
    pf::IBrowserFactory* Browsers() override { return fInner->Browsers(); }
    pf::IDialogs* Dialogs() override { return fInner->Dialogs(); }
    void SetDialogs(std::shared_ptr<pf::IDialogs> pDialogs) override
    {
        fInner->SetDialogs(std::move(pDialogs));
    }
    pf::INetwork* Network() override { return fInner->Network(); }

    TCountingRegistry& CountingRegistry() { return fRegistry; }

private:
    std::unique_ptr<pf::IPlatform> fInner;
    TCountingRegistry fRegistry;
};

// A linked control that writes down what the link tells it: "folder:<path>",
// "file:<path>", "filter:<text>".
class TRecordingControl final
    : public IKivShellControl
    , public IKivSupportsFilter
{
public:
    // Detaches from the link before the control goes.
    ~TRecordingControl() override { SetShellLink(nullptr); }
    void SetShellLink(TKivShellLink* pLink) override { RelinkShellControl(*this, fLink, pLink); }
    TKivShellLink* GetShellLink() const override { return fLink; }
    void ChangeFolder(const IItemIdListPtr& pFolder) override
    {
        // Paths are written with Path(), the same form that the expected journals take once At has
        // replaced "@".
        Journal << QStringLiteral("folder:") + pFolder->Path();
    }
    void SelectFile(const IItemIdListPtr& pFolder, const IItemIdListPtr& pFile) override
    {
        Journal << QStringLiteral("file:") + pFolder->Concat(pFile)->Path();
    }
    void SelectAll() override {}
    void Refresh(TRefreshLevel, const IItemIdListPtr&) override {}
    bool GoUp() override { return false; }
    void SetFilter(const QString& pFilter) override
    {
        Journal << QStringLiteral("filter:") + pFilter;
    }

    QStringList Journal;

private:
    TKivShellLink* fLink = nullptr;
};

// Writes a list's bytes in the registry file's "hex:" form, two hex digits per byte separated by
// commas, so a list can be stored as a value by WriteRecentFiles.
QString Hex(const IItemIdListPtr& pList)
{
    const TIdListBuffer bytes = pList->WindowsPointer();
    return QStringLiteral("hex:") +
           QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                          static_cast<qsizetype>(bytes->size()))
                                   .toHex(','));
}

// The Path() of each row in order, which is what the tests compare sorting and filtering against.
QStringList RowPaths(const TKivCustomFolderCombo& pCombo)
{
    QStringList paths;
    for (int i = 0; i < pCombo.count(); ++i)
        paths << pCombo.GetKivComboItem(i)->Path();
    return paths;
}

} // namespace

class KivCombosTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDir> fDir;
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    TCountingPlatform* fPlatform = nullptr;
    std::unique_ptr<pf::TScopedPlatform> fScopedPlatform;

    // "@" stands for the test's folder.
    QString At(const QString& pText) const
    {
        QString text = pText;
        // Every "@" is replaced, so "@/w/a.txt" becomes the test folder's path followed by
        // "/w/a.txt".
        return text.replace(u'@', fDir->Path());
    }
    QStringList At(const QStringList& pTexts) const
    {
        QStringList texts;
        for (const QString& text : pTexts)
            texts << At(text);
        return texts;
    }
    // The recently used files of registry.ini: the list of all files, then one per type.
    void WriteRecentFiles(const QString& pAllFiles, const QString& pText)
    {
        // pAllFiles becomes the lines under the star key and pText the lines under the txt key,
        // each line a name=value pair.
        fDir->CreateFile(
            QStringLiteral(".config/tovaline/registry.ini"),
            (QStringLiteral("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                            "CurrentVersion\\Explorer\\ComDlg32\\OpenSavePidlMRU\\*]\n") +
             pAllFiles +
             QStringLiteral("\n[HKEY_CURRENT_USER\\Software\\Microsoft\\"
                            "Windows\\CurrentVersion\\Explorer\\ComDlg32\\"
                            "OpenSavePidlMRU\\txt]\n") +
             pText)
                .toUtf8());
    }
    // Everything the combo asked of the workers was answered and delivered.
    static void Settle()
    {
        // Waits up to 20 seconds for the pools to go idle, then processes events twice, so that an
        // event posted while the first round is handled runs as well.
        QTRY_VERIFY_WITH_TIMEOUT(test::PoolsIdle(), 20000);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        fDir = std::make_unique<test::TestDir>();
        QVERIFY(fDir->IsValid());
        fEnv = std::make_unique<test::TScopedEnvironment>();
        test::UseTestDesktopHome(*fEnv, *fDir);
        // A raw pointer to the counting platform is kept before ownership passes to the scoped
        // platform, so the tests can still reach its counting registry.
        auto platform = std::make_unique<TCountingPlatform>(pf::lnx::CreateLinuxPlatform());
        fPlatform = platform.get();
        fScopedPlatform = std::make_unique<pf::TScopedPlatform>(std::move(platform));
        // Special folders are reset once the new platform is in place, so that none is carried
        // over from an earlier test.
        TSpecialFolders::Reset();
        // The tree: w holds two .txt files (one with "?" in its name), a .log and a docs folder;
        // other holds one .txt.
        fDir->CreateFile(QStringLiteral("w/a.txt"));
        fDir->CreateFile(QStringLiteral("w/what?.txt"));
        fDir->CreateFile(QStringLiteral("w/b.log"));
        fDir->CreateFolder(QStringLiteral("w/docs"));
        fDir->CreateFile(QStringLiteral("other/b.txt"));
    }
    void cleanup()
    {
        // Pending work is settled before the platform, the environment and the folder go, so that
        // nothing runs against them afterwards.
        Settle();
        TSpecialFolders::Reset();
        fScopedPlatform.reset();
        fEnv.reset();
        fDir.reset();
    }

    // On the in-memory platform, which can have a mount listed under This PC.
    void RootAndMountsSortFirst()
    {
        // The memory platform is owned by the scoped platform built below, which takes it over.
        auto* memory = new pf::mem::TMemoryPlatform();
        memory->Root().AddFolder(QStringLiteral("media"));
        memory->Root().AddFolder(QStringLiteral("home")).AddFolder(QStringLiteral("u"));
        memory->Root().AddFolder(QStringLiteral("ab"));
        pf::MountInfo mount;
        mount.MountPath = QStringLiteral("/media");
        mount.Visible = true;
        memory->SetMounts({mount});
        const pf::TScopedPlatform platform{std::unique_ptr<pf::IPlatform>(memory)};
        TSpecialFolders::Reset();
        {
            // The combo lives in its own block, so it is destroyed before the special folders are
            // reset and before the scoped platform goes.
            TKivCustomFolderCombo combo;
            combo.SetThreadPool(std::make_shared<test::THeldPool>());
            // A three-character path is no drive root for all that.
            for (const char* path : {"/home/u", "/ab", "/media"})
                combo.Add(TKivItemIdList::Create(QString::fromLatin1(path)));
            // "/" is inserted as a caption-only row with no image, so its path is the caption.
            combo.InsertItem(-1, 0, QStringLiteral("/"), TKivComboItem::kNoImage, nullptr);
            // Per CompareTo, "/" and the visible mount "/media" are drive roots and come first,
            // "/" before "/media" by path; "/ab" and "/home/u" follow by path.
            QCOMPARE(RowPaths(combo), (QStringList{"/", "/media", "/ab", "/home/u"}));
            // A trailing separator still finds the row, while letter case does count here, unlike
            // in the sort.
            QCOMPARE(combo.IndexOfPath(QStringLiteral("/media/")), 1);
            QCOMPARE(combo.IndexOfPath(QStringLiteral("/MEDIA")), -1);
        }
        TSpecialFolders::Reset();
    }

    void FilterValueGivesMasks_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("filter");
        // The cases: "|" separates masks and becomes ";"; a star among the masks, or "*.*", stands
        // for all; an empty value also gives all.
        QTest::newRow("two masks") << "*.txt|*.log"
                                   << "*.txt;*.log";
        QTest::newRow("a star among them") << "*.txt;*"
                                           << "*";
        QTest::newRow("star dot star") << "*.*"
                                       << "*";
        QTest::newRow("empty") << ""
                               << "*";
    }
    void FilterValueGivesMasks()
    {
        QFETCH(QString, value);
        QFETCH(QString, filter);
        TKivOpenSaveComboBox combo;
        combo.SetFilter(value);
        QCOMPARE(combo.Filter(), filter);
    }

    void RecentFilesFollowTheFilterAndAreReadOncePerSwitch()
    {
        const QString a = At(QStringLiteral("@/w/a.txt"));
        const QString b = At(QStringLiteral("@/w/b.log"));
        // The lists are built from the real files, so their bytes are what the platform makes for
        // those paths.
        const IItemIdListPtr aList = TKivItemIdList::Create(a);
        const IItemIdListPtr bList = TKivItemIdList::Create(b);
        // A value that is not a list and one that is not bytes are passed over.
        WriteRecentFiles(QStringLiteral("0=") + Hex(bList) +
                             QStringLiteral("\n1=hex:01,02\n"
                                            "2=text\n3=") +
                             Hex(aList),
                         QStringLiteral("MRUListEx=hex:00,00,00,00\n0=") + Hex(aList));
        TCountingRegistry& registry = fPlatform->CountingRegistry();
        TKivOpenSaveComboBox combo;
        // Showing the combo starts its read of the recent files; the test waits until that read is
        // done.
        combo.show();
        QTRY_VERIFY(!combo.IsReading());
        // Only the two entries that are lists become rows, a before b.
        QCOMPARE(RowPaths(combo), (QStringList{a, b}));
        // One read of the list of all files so far.
        QCOMPARE(registry.AllFilesReads.load(), 1);
        // Listed, not chosen.
        QCOMPARE(combo.currentIndex(), -1);
        QCOMPARE(combo.EditText(), QString());

        // "*.*" stands for all files, so the same two rows remain.
        combo.SetFilter(QStringLiteral("*.*"));
        QCOMPARE(RowPaths(combo), (QStringList{a, b}));
        combo.SetFilter(QStringLiteral("*.txt"));
        QTRY_VERIFY(!combo.IsReading());
        QCOMPARE(RowPaths(combo), QStringList{a});
        combo.SetFilter(QStringLiteral("*.log"));
        // No wait is needed: with *.log no read is in progress right after the switch, and no row
        // matches.
        QVERIFY(!combo.IsReading());
        QCOMPARE(RowPaths(combo), QStringList());
        combo.SetFilter(QString());
        QTRY_VERIFY(!combo.IsReading());
        QCOMPARE(RowPaths(combo), (QStringList{a, b}));
        // Across the five filter changes, the list of all files was read only twice in total and
        // the types only once, so not every switch rereads them.
        QCOMPARE(registry.AllFilesReads.load(), 2);
        QCOMPARE(registry.TypeReads.load(), 1);
    }

    void SubmittedTextActsThroughTheLink_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("journal");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selectedPath");
        // Each case gives the typed text, the journal the linked control should get, how often
        // OnPathSelected fires, the edit text afterwards, and SelectedPath; "@" becomes the test
        // folder.
        QTest::newRow("mask") << "*.doc" << QStringList{"filter:*.doc"} << 0 << "*.doc"
                              << "@/w/*.doc";
        // A folder that exists is gone to: the control is told, and the edit text is cleared.
        QTest::newRow("folder") << "@/w/docs" << QStringList{"folder:@/w/docs"} << 0 << ""
                                << "";
        QTest::newRow("folder under home")
            << "~/w/docs" << QStringList{"folder:@/w/docs"} << 0 << ""
            << "";
        QTest::newRow("folder as uri")
            << "file://@/w/docs" << QStringList{"folder:@/w/docs"} << 0 << ""
            << "";
        // A file in another folder first moves the link to that folder and then selects the file;
        // the edit text keeps only the file's name.
        QTest::newRow("file") << "@/other/b.txt"
                              << QStringList{"folder:@/other", "file:@/other/b.txt"} << 1 << "b.txt"
                              << "@/other/b.txt";
        // A name with "?" that exists is taken as a file, not as a mask.
        QTest::newRow("file named like a mask")
            << "@/w/what?.txt" << QStringList{"file:@/w/what?.txt"} << 1 << "what?.txt"
            << "@/w/what?.txt";
        // A bare name is joined to the link's folder without anything being sent to the control.
        QTest::newRow("name") << "new.txt" << QStringList() << 1 << "new.txt"
                              << "@/w/new.txt";
        // A path under a folder that does not exist is kept as typed, and nothing is sent.
        QTest::newRow("missing path") << "@/gone/x.txt" << QStringList() << 0 << "@/gone/x.txt"
                                      << "@/gone/x.txt";
    }
    void SubmittedTextActsThroughTheLink()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, journal);
        QFETCH(int, selected);
        QFETCH(QString, text);
        QFETCH(QString, selectedPath);
        TKivShellLink link;
        TRecordingControl view;
        view.SetShellLink(&link);
        // The link starts in @/w; the journal is then cleared, so only what the combo sends is
        // compared.
        link.PathChanged(nullptr, TKivItemIdList::Create(At(QStringLiteral("@/w"))));
        view.Journal.clear();
        TKivOpenSaveComboBox combo;
        combo.SetShellLink(&link);
        int fired = 0;
        combo.OnPathSelected = [&](TKivOpenSaveComboBox&) { ++fired; };
        combo.show();
        // Waits until the combo is shown on screen before typing into it.
        QVERIFY(QTest::qWaitForWindowExposed(&combo));

        combo.SetEditText(At(typed));
        // Return submits the edit text; Settle then lets any work it started finish and deliver.
        QTest::keyClick(&combo, Qt::Key_Return);
        Settle();
        QCOMPARE(view.Journal, At(journal));
        QCOMPARE(fired, selected);
        QCOMPARE(combo.EditText(), At(text));
        // The link's folder, once the file's folder was gone to.
        QCOMPARE(combo.SelectedPath(), At(selectedPath));
        combo.SetShellLink(nullptr);
    }

    void UpAndDownMoveInAClosedListOnlyWhenAllowed_data()
    {
        QTest::addColumn<bool>("scrollable");
        QTest::addColumn<int>("row");
        // With the list closed, Down moves to row 1 only when closeup scrolling is allowed;
        // otherwise the index stays at 0.
        QTest::newRow("scrollable") << true << 1;
        QTest::newRow("not scrollable") << false << 0;
    }
    void UpAndDownMoveInAClosedListOnlyWhenAllowed()
    {
        QFETCH(bool, scrollable);
        QFETCH(int, row);
        TKivFilterCombo combo;
        combo.SetFilterString(QStringLiteral("Text|*.txt|Logs|*.log"));
        combo.SetItemIndex(0);
        combo.SetCloseupScrollable(scrollable);
        QTest::keyClick(&combo, Qt::Key_Down);
        QCOMPARE(combo.ItemIndex(), row);
    }

    void ANameInAFolderWithoutPathIsTheTextAsTyped()
    {
        TKivShellLink link;
        // The link's folder is the special drives folder, which has no path to join a name to.
        link.PathChanged(nullptr,
                         TKivItemIdList::CreateForSpecialFolder(TKivShellFolder::SF_DRIVES));
        TKivOpenSaveComboBox combo;
        combo.SetShellLink(&link);
        int fired = 0;
        combo.OnPathSelected = [&](TKivOpenSaveComboBox&) { ++fired; };
        combo.SetEditText(QStringLiteral("new.txt"));
        QTest::keyClick(&combo, Qt::Key_Return);
        // The name still counts as selected, once, and SelectedPath is the name exactly as typed.
        QCOMPARE(fired, 1);
        QCOMPARE(combo.SelectedPath(), QStringLiteral("new.txt"));
        combo.SetShellLink(nullptr);
    }

    void LeavingSelectsTheRowTheTextNames()
    {
        QWidget window;
        // The combo shares a window with a line edit, so that focus can leave it.
        auto* layout = new QVBoxLayout(&window);
        auto* combo = new TKivCustomFolderCombo(&window);
        auto* elsewhere = new QLineEdit(&window);
        layout->addWidget(combo);
        layout->addWidget(elsewhere);
        combo->SetThreadPool(std::make_shared<test::THeldPool>());
        combo->Add(TKivItemIdList::Create(At(QStringLiteral("@/w"))));
        combo->Add(TKivItemIdList::Create(At(QStringLiteral("@/other"))));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        combo->setFocus();
        QTRY_VERIFY(combo->hasFocus());
        combo->SetEditText(At(QStringLiteral("@/w")));
        elsewhere->setFocus();
        // Leaving the combo selects the row whose path the text names; with the rows sorted by
        // path, @/other is row 0 and @/w is row 1.
        QTRY_COMPARE(combo->currentIndex(), 1);

        combo->setFocus();
        QTRY_VERIFY(combo->hasFocus());
        combo->SetEditText(At(QStringLiteral("@/nowhere")));
        elsewhere->setFocus();
        // Text that names no row leaves no row selected and keeps the typed text.
        QTRY_COMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->EditText(), At(QStringLiteral("@/nowhere")));
    }

    void EscapeGoesBackToTheChosenRow()
    {
        TKivCustomFolderCombo combo;
        combo.SetThreadPool(std::make_shared<test::THeldPool>());
        combo.Add(TKivItemIdList::Create(At(QStringLiteral("@/w"))));
        combo.Add(TKivItemIdList::Create(At(QStringLiteral("@/other"))));
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        combo.setCurrentIndex(1);
        // setCurrentIndex alone does not emit activated, so the test emits it to make row 1 the
        // chosen row.
        emit combo.activated(1);
        QTest::keyClicks(&combo, QStringLiteral("zz"));
        // Typed characters are appended to the row's text, so the edit text now differs from the
        // row.
        QCOMPARE(combo.EditText(), At(QStringLiteral("@/wzz")));
        QVERIFY(combo.UseEditText());

        // Escape cancels the edit and restores the chosen row and its text.
        QTest::keyClick(&combo, Qt::Key_Escape);
        QVERIFY(combo.Cancelled());
        QCOMPARE(combo.currentIndex(), 1);
        QCOMPARE(combo.EditText(), At(QStringLiteral("@/w")));
        QVERIFY(!combo.UseEditText());
    }

    void PastingCopiedFilesTypesTheFirstPath()
    {
        TKivCustomFolderCombo combo;
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        // The clipboard takes ownership of the mime data.
        auto* files = new QMimeData();
        files->setUrls({QUrl::fromLocalFile(At(QStringLiteral("@/w/a.txt"))),
                        QUrl::fromLocalFile(At(QStringLiteral("@/w/b.log")))});
        QGuiApplication::clipboard()->setMimeData(files);
        QTest::keyClick(&combo, Qt::Key_V, Qt::ControlModifier);
        // Of the two copied files, only the first is pasted, as a local path.
        QCOMPARE(combo.EditText(), At(QStringLiteral("@/w/a.txt")));

        // Plain text is pasted as it is.
        combo.SetEditText(QString());
        QGuiApplication::clipboard()->setText(QStringLiteral("typed"));
        QTest::keyClick(&combo, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(combo.EditText(), QStringLiteral("typed"));
    }

    void TheListWidensToTheWidestRow()
    {
        TKivFilterCombo combo;
        // The width is set before any row exists, so the drop-down starts at the combo's own width
        // of 300.
        combo.resize(300, combo.sizeHint().height());
        combo.SetFilterString(QStringLiteral("Text|*.txt"));
        QCOMPARE(combo.DropDownWidth(), 300);
        const QString longName(80, u'W');
        // The drop-down width grows past the new row's text with " (*.w)" appended.
        combo.FileTypeItems().Add(longName, QStringLiteral("*.w"));
        QVERIFY(combo.DropDownWidth() >
                combo.fontMetrics().horizontalAdvance(longName + QStringLiteral(" (*.w)")));
        combo.showPopup();
        // The open list is at least as wide as DropDownWidth says.
        QVERIFY(combo.view()->width() >= combo.DropDownWidth());
        combo.hidePopup();
    }

    void IconsArriveOnlyWhileTheRowIsThere_data()
    {
        QTest::addColumn<int>("gone");
        // The cases: 0 keeps everything, 1 deletes the row, and 2 destroys the whole combo before
        // the icon work runs.
        QTest::newRow("row and combo there") << 0;
        QTest::newRow("row deleted") << 1;
        QTest::newRow("combo destroyed") << 2;
    }
    void IconsArriveOnlyWhileTheRowIsThere()
    {
        QFETCH(int, gone);
        const auto pool = std::make_shared<test::THeldPool>();
        auto combo = std::make_unique<TKivCustomFolderCombo>();
        combo->SetThreadPool(pool);
        const IItemIdListPtr file = TKivItemIdList::Create(At(QStringLiteral("@/w/a.txt")));
        combo->Add(file);
        // Until its work runs, the row shows the image list's folder icon, and exactly one piece
        // of icon work is queued.
        QCOMPARE(combo->GetKivComboItem(0)->ImageIndex(),
                 TKivSystemImageList::GetFolderIconNumber(false));
        QCOMPARE(pool->Items.size(), std::size_t{1});
        if (gone == 1)
            combo->Delete(0);
        if (gone == 2)
            combo.reset();

        // Delivered after the row or the combo went: nothing is reached (the sanitizer watches).
        pool->RunAll();
        if (gone != 0)
            return;
        // With the row still there, its image index becomes the system image list's small icon for
        // the file, and the model now gives a decoration for the row.
        const int icon =
            TKivSystemImageList::GetIndexFromItemIdList(file, TKivImageListSize::si_Small, false);
        QVERIFY(icon >= 0);
        QCOMPARE(combo->GetKivComboItem(0)->ImageIndex(), icon);
        QVERIFY(!combo->Model().data(combo->Model().index(0), Qt::DecorationRole).isNull());
    }

    void FilterComboTellsTheChosenTypesMasks()
    {
        TKivShellLink link;
        TRecordingControl view;
        view.SetShellLink(&link);
        TKivFilterCombo combo;
        combo.SetShellLink(&link);
        // A name at the end with no mask after it takes itself as the mask, so "All" becomes
        // "All|All".
        combo.SetFilterString(QStringLiteral("Text|*.txt|All"));
        QCOMPARE(combo.FileTypeItems().Count(), 2);
        QCOMPARE(combo.FileTypeItems()[1], (TKivFileTypeItem{"All", "All"}));
        QCOMPARE(combo.FilterString(), QStringLiteral("Text|*.txt|All|All"));
        // The shown text is the name followed by its mask in parentheses.
        QCOMPARE(combo.itemText(0), QStringLiteral("Text (*.txt)"));

        combo.SetItemIndex(0);
        QCOMPARE(combo.CurrentFilter(), QStringLiteral("*.txt"));
        combo.setCurrentIndex(1);
        // Emitted by hand, because setCurrentIndex does not emit activated.
        emit combo.activated(1);
        // The journal holds the first row's mask and then "All", in that order.
        QCOMPARE(view.Journal, (QStringList{"filter:*.txt", "filter:All"}));
        QVERIFY(!combo.Editable());

        // Typed masks are the filter themselves.
        combo.SetEditable(true);
        combo.SetEditText(QStringLiteral("*.md"));
        QTest::keyClick(&combo, Qt::Key_Return);
        // A typed mask selects no row and adds none, so the count stays at 2 while the control is
        // still told the mask.
        QVERIFY(!combo.CurrentFilterItem());
        QCOMPARE(view.Journal.last(), QStringLiteral("filter:*.md"));
        QCOMPARE(combo.count(), 2);
        // Unlinked before the link and the control go.
        combo.SetShellLink(nullptr);
    }
};

} // namespace kiv

QTEST_MAIN(kiv::KivCombosTest)
#include "KivCombosTest.moc"
