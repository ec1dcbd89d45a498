#include "ui/controls/KivPathLabel.h"

#include "PoolsIdle.h"
#include "core/idlist/KivItemIdList.h"
#include "core/images/KivSystemImageList.h"
#include "core/link/KivShellLink.h"
#include "core/platform/IPlatform.h"
#include "platform/memory/MemoryPlatform.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <future>
#include <memory>

namespace kiv {

// The in-memory namespace /docs with a.txt, a sub-folder and a file whose name holds a byte that
// is no UTF-8 (carried as the escape U+DCFF); labels offscreen in DejaVu Sans 9 so that widths
// are the same on every machine.
class KivPathLabelTest : public QObject
{
    Q_OBJECT

    pf::mem::TMemoryPlatform* fMemory = nullptr;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    pf::mem::TMemoryNode* fDocs = nullptr;
    // Icon look-ups by item so far: one per refresh that reached the platform.
    std::shared_ptr<std::atomic<int>> fIconQueries;

    static QString BadName()
    {
        return QStringLiteral("bad") + QChar(0xDCFF) + QStringLiteral(".txt");
    }
    static QFont FixedFont() { return QFont(QStringLiteral("DejaVu Sans"), 9); }

    IItemIdListPtr ListOf(const QString& pPath)
    {
        pf::mem::TMemoryNode* node = &fMemory->Root();
        for (const QString& name : pPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            node = node->Child(name);
        return TKivItemIdList::Create(fMemory->ListOf(*node));
    }

    // A label as a window shows it, without icon and check box unless asked.
    static std::unique_ptr<TKivPathLabel> MakeLabel(bool pIcon = false)
    {
        auto label = std::make_unique<TKivPathLabel>();
        label->setFont(FixedFont());
        label->SetShowIcon(pIcon);
        label->show();
        return label;
    }

    // Waits for the label's work and its deliveries.
    static void Settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(test::PoolsIdle(), 20000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        fMemory = new pf::mem::TMemoryPlatform();
        fPlatform = std::make_unique<pf::TScopedPlatform>(std::unique_ptr<pf::IPlatform>(fMemory));
        fDocs = &fMemory->Root().AddFolder(QStringLiteral("docs"));
        fDocs->AddFile(QStringLiteral("a.txt"), 10);
        fDocs->AddFolder(QStringLiteral("sub")).AddFile(QStringLiteral("b.txt"), 5);
        fDocs->AddFile(BadName(), 3);
        fIconQueries = std::make_shared<std::atomic<int>>(0);
        fMemory->OnIconQuery = [queries = fIconQueries](const QString&) { ++*queries; };
    }
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(test::PoolsIdle(), 20000);
        fPlatform.reset();
    }

    // The width given is that of the text expected plus one pixel: the longest result that fits.
    void ShortensToTheWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("leading elements, ../, the last element")
            << QStringLiteral("/home/user/documents/projects/report.txt")
            << QStringLiteral("/home/user/../report.txt");
        QTest::newRow("only the root fits before the last element")
            << QStringLiteral("/documents/projects/report.txt") << QStringLiteral("/../report.txt");
        QTest::newRow("no delimiter: cut, with dots")
            << QStringLiteral("averyveryverylongfilename.txt") << QStringLiteral("averyvery...");
        QTest::newRow("not even the root and the last element fit: cut, with dots")
            << QStringLiteral("/home/averyveryverylongfilename.txt")
            << QStringLiteral("/../averyvery...");
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, a surrogate pair
        QTest::newRow("emoji kept whole") << face.repeated(8) << face.repeated(3) + "...";
        const QString accented = QStringLiteral(u"e\u0301");
        QTest::newRow("combining mark kept with its letter")
            << accented.repeated(8) << accented.repeated(3) + "...";
        QTest::newRow("ampersand as it is") << QStringLiteral("a&b") << QStringLiteral("a&b");
    }
    void ShortensToTheWidth()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        auto label = MakeLabel();
        label->resize(QFontMetrics(FixedFont()).horizontalAdvance(expected) + 1, 18);
        label->SetPath(text);
        Settle();
        QCOMPARE(label->ShownText(), expected);
        QCOMPARE(label->Caption(), expected);
    }

    // Painted as text: an "&" alone would vanish as a mnemonic marker.
    void AnAmpersandIsPainted()
    {
        auto label = MakeLabel();
        label->SetPath(QStringLiteral("&"));
        Settle();
        QImage shown(label->size(), QImage::Format_ARGB32_Premultiplied);
        label->render(&shown);
        const QRgb background = shown.pixel(0, 0);
        int inked = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                inked += shown.pixel(x, y) != background;
        QVERIFY(inked > 10);
    }

    // Shown with U+FFFD, kept with its byte: a double click opens the item itself, whether the
    // label was given its list or a path only, and even before that path's list has come back
    // (it is parsed on a worker first).
    void AnUndecodableNameShowsAndOpens_data()
    {
        QTest::addColumn<bool>("byList");
        QTest::addColumn<bool>("settled");
        QTest::newRow("list") << true << true;
        QTest::newRow("path") << false << true;
        QTest::newRow("path, clicked at once") << false << false;
    }
    void AnUndecodableNameShowsAndOpens()
    {
        QFETCH(bool, byList);
        QFETCH(bool, settled);
        const QString path = QStringLiteral("/docs/") + BadName();
        auto label = MakeLabel(true);
        label->resize(400, 18);
        if (byList)
            label->SetItemIdList(ListOf(path));
        else
            label->SetPath(path);
        if (settled)
            Settle();
        QCOMPARE(bool(label->ItemIdList()), settled);
        QCOMPARE(label->Path(), path);
        QCOMPARE(label->ShownText(), QStringLiteral(u"/docs/bad\uFFFD.txt"));
        QCOMPARE(label->toolTip(), QStringLiteral(u"/docs/bad\uFFFD.txt"));

        QTest::mouseDClick(label.get(), Qt::LeftButton, {}, QPoint(200, 9));
        QTRY_VERIFY_WITH_TIMEOUT(!fMemory->MenuCalls().empty(), 20000);
        const auto calls = fMemory->MenuCalls();
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(calls[0].Verb, QStringLiteral("open"));
        QCOMPARE(calls[0].Paths, QStringList{path});
    }

    // The item's own shell menu, from a right click at the pointer or from Shift+F10 at the
    // label's bottom-left corner.
    void ShowsTheItemsContextMenu_data()
    {
        QTest::addColumn<bool>("fromKeyboard");
        QTest::newRow("right click") << false;
        QTest::newRow("Shift+F10") << true;
    }
    void ShowsTheItemsContextMenu()
    {
        QFETCH(bool, fromKeyboard);
        pf::MenuItem frob;
        frob.Caption = QStringLiteral("&Frob");
        frob.Verb = QStringLiteral("frob");
        fMemory->SetMenuEntries({frob});
        auto label = MakeLabel();
        label->setGeometry(40, 40, 300, 18);
        label->SetItemIdList(ListOf(QStringLiteral("/docs/a.txt")));
        Settle();
        QPoint shownAt;
        QTimer::singleShot(0, this, [&shownAt] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            shownAt = menu->pos();
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("&Frob"))
                    action->trigger();
            menu->close();
        });
        const QPoint click(20, 9);
        if (fromKeyboard) {
            QTest::keyClick(label.get(), Qt::Key_F10, Qt::ShiftModifier);
        } else {
            QContextMenuEvent event(QContextMenuEvent::Mouse, click, label->mapToGlobal(click));
            QApplication::sendEvent(label.get(), &event);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!fMemory->MenuCalls().empty(), 20000);
        QCOMPARE(fMemory->MenuCalls()[0].Verb, QStringLiteral("frob"));
        QCOMPARE(fMemory->MenuCalls()[0].Paths, QStringList{QStringLiteral("/docs/a.txt")});
        QCOMPARE(shownAt, label->mapToGlobal(fromKeyboard ? QPoint(0, label->height()) : click));
    }

    void FollowsTheLink_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("shown");
        QTest::newRow("folder and file") << "/docs"
                                         << "a.txt"
                                         << "/docs/a.txt";
        QTest::newRow("folder alone") << "/docs/sub"
                                      << ""
                                      << "/docs/sub";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "";
    }
    void FollowsTheLink()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QString, shown);
        TKivShellLink link;
        auto label = MakeLabel();
        label->resize(400, 18);
        label->SetShellLink(&link);
        label->SetItemIdList(ListOf(QStringLiteral("/docs/sub/b.txt")));
        const IItemIdListPtr folderList = folder.isEmpty() ? nullptr : ListOf(folder);
        const IItemIdListPtr fileList =
            file.isEmpty() ? nullptr : ListOf(folder + "/" + file)->GetLastPart();
        // What the link passes on from another control.
        for (IKivShellControl* control : link.ShellControls())
            control->SelectFile(folderList, fileList);
        QCOMPARE(label->Path(), shown);
        QCOMPARE(label->ShownText(), shown);
        QCOMPARE(bool(label->ItemIdList()), !shown.isEmpty());
    }

    // A link's refresh reaches the platform again, one for the check boxes does not; a path set
    // twice is looked up once; a label that goes leaves its link.
    void RefreshesOnlyWhenSomethingMayHaveChanged()
    {
        TKivShellLink link;
        {
            auto label = MakeLabel(true);
            label->SetShellLink(&link);
            label->SetPath(QStringLiteral("/docs/a.txt"));
            label->SetPath(QStringLiteral("/docs/a.txt"));
            Settle();
            QCOMPARE(fIconQueries->load(), 1);
            link.Refresh(TRefreshLevel::rfCheckboxes);
            Settle();
            QCOMPARE(fIconQueries->load(), 1);
            link.Refresh(TRefreshLevel::rfFull);
            Settle();
            QCOMPARE(fIconQueries->load(), 2);
        }
        QVERIFY(link.ShellControls().empty());
    }

    // At once the icon the path's form tells, then the item's own (a folder's), which a resize
    // keeps.
    void TheItemsOwnIconReplacesTheGuess()
    {
        auto label = MakeLabel(true);
        const QString path = QStringLiteral("/docs/sub");
        label->SetItemIdList(ListOf(path));
        const int guessed = label->Image()->ImageIndex();
        QCOMPARE(guessed, TKivSystemImageList::GetIndexFromPathByExt(
                              path, TKivImageListSize::si_Small, false));
        const int folder = TKivSystemImageList::GetFolderIconNumber(false);
        QVERIFY(guessed != folder);
        Settle();
        QCOMPARE(label->Image()->ImageIndex(), folder);
        label->resize(300, 32);
        QCOMPARE(label->Image()->ImageIndex(), folder);
    }

    // Without an icon there is no list to measure: the height comes from the text alone.
    void AutoSizeWithoutIconUsesTheTextHeight()
    {
        auto label = MakeLabel(false);
        label->SetAutoSize(true);
        const QString path = QStringLiteral("/docs/sub/b.txt");
        label->SetPath(path);
        Settle();
        const QFontMetrics metrics(FixedFont());
        QCOMPARE(label->height(), int(std::lround(1.1 * metrics.height())));
        QVERIFY(label->width() >= metrics.horizontalAdvance(path));
        QCOMPARE(label->ShownText(), path);
    }

    void TheSpaceKeyTogglesTheCheckbox()
    {
        auto label = MakeLabel();
        label->SetShowCheckbox(true);
        label->setFocusPolicy(Qt::StrongFocus);
        int fired = 0;
        label->OnCheckStateChanged = [&](TKivPathLabel&) { ++fired; };
        QTest::keyClick(label.get(), Qt::Key_Space);
        QVERIFY(label->Checked());
        QCOMPARE(fired, 1);
        label->SetChecked(false);
        QCOMPARE(fired, 1);
    }

    // The icon look-up is held on the worker while the label goes: its result must find nothing
    // (AddressSanitizer watches for the label's memory).
    void ALabelThatGoesGetsNoIcon()
    {
        auto release = std::make_shared<std::promise<void>>();
        auto started = std::make_shared<std::atomic<bool>>(false);
        fMemory->OnIconQuery = [release, started,
                                gate = release->get_future().share()](const QString&) {
            started->store(true);
            gate.wait();
        };
        auto label = MakeLabel(true);
        label->SetPath(QStringLiteral("/docs/a.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(started->load(), 20000);
        label.reset();
        release->set_value();
        Settle();
    }
};

} // namespace kiv

QTEST_MAIN(kiv::KivPathLabelTest)
#include "KivPathLabelTest.moc"
