/*
 * Tests the history pane against a TMemoryLink whose in-memory namespace supplies named folders.
 * init builds a fresh link and a shown pane for each test and records the pane's three events in
 * fEvents in the order they fire. cleanup destroys the pane before the link it is registered with.
 * The tests cover sizing, glyph colours in a default and a dark look, custom images, which buttons
 * are enabled, hints, menu contents and order, reaching a distant entry with one navigation, and
 * moving up.
 */
#include "ui/navbar/KivShellHistoryPane.h"

#include "core/images/KivImageList.h"
#include "ui/navbar/KivGlyphButton.h"
#include "ui/navbar/NavBarTestLink.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

#include <memory>

using namespace kiv;

// A pane on a link over the in-memory namespace.
class ShellHistoryPaneTest : public QObject
{
    Q_OBJECT

private:
    // Owns the link, so it is reset after the pane in cleanup.
    std::unique_ptr<test::TMemoryLink> fSpace;
    std::unique_ptr<TKivShellHistoryPane> fPane;
    QStringList fEvents;

    TKivShellLink& Link() const { return fSpace->Link; }
    // Visits a new folder for each name, in order.
    void Visit(const QStringList& pNames)
    {
        for (const QString& name : pNames)
            Link().PathChanged(nullptr, fSpace->Folder(name));
        // After the visits, a later size check counts only the navigations the test itself makes.
        fSpace->Recorder.Folders.clear();
    }
    // Assumes the link has a current folder.
    QString CurrentName() const { return Link().CurrentFolderItemIdList()->Name(); }
    QMenu& OpenMenu()
    {
        fPane->ShowHistoryMenu();
        // ShowHistoryMenu builds the menu whenever a link is set, so the pointer is not null here.
        return *fPane->HistoryMenu();
    }

private slots:
    void init()
    {
        fSpace = std::make_unique<test::TMemoryLink>();
        fPane = std::make_unique<TKivShellHistoryPane>();
        fPane->SetShellLink(&Link());
        fEvents.clear();
        fPane->OnMoveBackward = [this](TKivShellHistoryPane&) { fEvents << "back"; };
        fPane->OnMoveForward = [this](TKivShellHistoryPane&) { fEvents << "forward"; };
        fPane->OnMoveUp = [this](TKivShellHistoryPane&) { fEvents << "up"; };
        fPane->show();
        // Waits until the pane is exposed so that mouse clicks reach the buttons.
        QVERIFY(QTest::qWaitForWindowExposed(fPane.get()));
    }
    void cleanup()
    {
        fPane.reset();
        fSpace.reset();
    }

    void TheHeightSetsTheWidth()
    {
        // The default height of 25 gives a width of 110.
        QCOMPARE(fPane->sizeHint(), QSize(4 * 25 + 10, 25));
        fPane->resize(300, 30);
        // Asking for 300 wide is overridden: a height of 30 forces 130 through resizeEvent, and
        // QTRY waits for that.
        QTRY_COMPARE(fPane->width(), 4 * 30 + 10);
        QCOMPARE(fPane->BackwardButton().geometry(), QRect(0, 0, 40, 30));
        // Back takes 0 to 40, forward 40 to 70, the drop-down 70 to 100, and up starts at 100.
        QCOMPARE(fPane->UpwardButton().geometry(), QRect(100, 0, 30, 30));
    }

    // A colour set for a state is the glyph's in that state on every button; the others keep
    // the palette's.
    void ASetColourPaintsItsState()
    {
        const QColor red(255, 0, 0);
        // Only the second state gets a colour, and the loop below checks that it lands in the hot
        // image and not the normal one.
        fPane->SetColors(TKivGlyphColors{QColor(), red, QColor(), QColor()});
        const auto hasRed = [&](const QImage& pImage) {
            for (int y = 0; y < pImage.height(); ++y)
                for (int x = 0; x < pImage.width(); ++x)
                    if (QColor(pImage.pixel(x, y)) == red && qAlpha(pImage.pixel(x, y)) == 255)
                        return true;
            return false;
        };
        for (TKivGlyphButton* button : {&fPane->BackwardButton(), &fPane->ForwardButton(),
                                        &fPane->DropDownButton(), &fPane->UpwardButton()}) {
            QVERIFY(hasRed(button->ImageList()->GetImage(button->HotImageIndex())));
            QVERIFY(!hasRed(button->ImageList()->GetImage(button->ImageIndex())));
        }
    }

    // A dark look as the window sets it: its palette on the window, a style sheet on what is in
    // it (which gives every state the text colour). A disabled arrow stays visible, and dimmer
    // than a live one.
    void DisabledArrowsAreDimInADarkLook()
    {
        const QColor text(0xf0, 0xf0, 0xf0);
        const QColor background(0x2b, 0x2b, 0x2b);
        QWidget window;
        QPalette dark;
        dark.setColor(QPalette::Window, background);
        dark.setColor(QPalette::ButtonText, text);
        dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
        window.setPalette(dark);
        auto* inside = new QWidget(&window);
        // The style sheet is on an inner widget, not on the window, to match how the window
        // applies its look.
        inside->setStyleSheet(QStringLiteral("QWidget { background-color: %1; color: %2; }")
                                  .arg(background.name(), text.name()));
        auto* pane = new TKivShellHistoryPane(inside);
        pane->SetShellLink(&Link());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No history has been visited, so back is disabled and shows its disabled image.
        QVERIFY(!pane->BackwardButton().isEnabled());
        // The lightest pixel of a picture: the glyph's colour over the dark background.
        const auto lightest = [](const QImage& pImage) {
            int value = 0;
            for (int y = 0; y < pImage.height(); ++y)
                for (int x = 0; x < pImage.width(); ++x)
                    if (qAlpha(pImage.pixel(x, y)) == 255)
                        value = std::max(value, QColor(pImage.pixel(x, y)).value());
            return value;
        };
        const TKivGlyphButton& back = pane->BackwardButton();
        const int normal = lightest(back.ImageList()->GetImage(back.ImageIndex()));
        const int disabled = lightest(back.ImageList()->GetImage(back.DisabledImageIndex()));
        QCOMPARE(normal, text.value());
        // Normal must equal 240 (0xf0). The background's value is 43, so disabled must lie
        // strictly between 83 and 180.
        QVERIFY2(disabled < normal - 60 && disabled > background.value() + 40,
                 qPrintable(QStringLiteral("disabled %1, normal %2").arg(disabled).arg(normal)));
    }

    // The application's pictures stay through a resize; none brings the glyphs back.
    void CustomImagesReplaceTheGlyphs()
    {
        TKivImageList images;
        QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::green);
        images.Add(picture);
        fPane->SetImageList(&images);
        fPane->BackwardButton().SetImageIndex(0);
        // Both indexes point at the one green picture, so the current index is 0 whether or not
        // back is enabled.
        fPane->BackwardButton().SetDisabledImageIndex(0);
        // A resize must not replace the application's list.
        fPane->resize(fPane->width(), 40);
        QCOMPARE(fPane->BackwardButton().ImageList(), &images);
        QCOMPARE(fPane->BackwardButton().CurrentImageIndex(), 0);
        fPane->SetImageList(nullptr);
        QVERIFY(fPane->BackwardButton().ImageList() != &images);
        // A null list returns the button to a list of its own, holding four images.
        QCOMPARE(fPane->BackwardButton().ImageList()->Count(), 4);
    }

    void WithoutHistoryOnlyUpIsEnabled()
    {
        QVERIFY(!fPane->BackwardButton().isEnabled());
        // One folder gives no history on either side, but "a" has a parent, so up is enabled.
        Visit({QStringLiteral("a")});
        QVERIFY(!fPane->BackwardButton().isEnabled());
        QVERIFY(!fPane->ForwardButton().isEnabled());
        QVERIFY(!fPane->DropDownButton().isEnabled());
        QVERIFY(fPane->UpwardButton().isEnabled());
        // Without a link every button is disabled, up included.
        fPane->SetShellLink(nullptr);
        QVERIFY(!fPane->UpwardButton().isEnabled());
    }

    // A, B, C visited, B current.
    void HintsAndMenuNameTheNeighbours()
    {
        Visit({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // After the visits c is current at position 2, and back moves to b.
        QTest::mouseClick(&fPane->BackwardButton(), Qt::LeftButton);
        QCOMPARE(CurrentName(), QStringLiteral("b"));
        QCOMPARE(fEvents, QStringList{"back"});

        QCOMPARE(fPane->BackwardButton().toolTip(), QStringLiteral("Back to a"));
        QCOMPARE(fPane->ForwardButton().toolTip(), QStringLiteral("Forward to c"));
        QCOMPARE(fPane->DropDownButton().toolTip(), QStringLiteral("Recent locations"));
        // The parent's name depends on the namespace, so only the prefix is checked.
        QVERIFY(fPane->UpwardButton().toolTip().startsWith(QStringLiteral("Up to ")));

        QMenu& menu = OpenMenu();
        QStringList texts;
        QStringList bold;
        for (QAction* action : menu.actions()) {
            texts << action->text();
            if (action->font().bold())
                bold << action->text();
        }
        QCOMPARE(texts, (QStringList{"c", "b", "a"}));
        QCOMPARE(bold, QStringList{"b"});
        QCOMPARE(menu.defaultAction()->text(), QStringLiteral("b"));

        fEvents.clear();
        fSpace->Recorder.Folders.clear();
        // The third action is "a", history position 0, so this move goes back by two.
        menu.actions().at(2)->trigger();
        QCOMPARE(CurrentName(), QStringLiteral("a"));
        QCOMPARE(Link().GetPosition(), 0);
        QCOMPARE(fEvents, QStringList{"back"});
        // The jump is one navigation, not two single steps.
        QCOMPARE(fSpace->Recorder.Folders.size(), std::size_t(1));
        QVERIFY(!fPane->BackwardButton().isEnabled());
        // Back is now disabled at position 0, and the forward hint names b.
        QCOMPARE(fPane->ForwardButton().toolTip(), QStringLiteral("Forward to b"));

        QTest::mouseClick(&fPane->ForwardButton(), Qt::LeftButton);
        QCOMPARE(CurrentName(), QStringLiteral("b"));
    }

    // The menu's oldest entry lies further back than an 8-bit step count reaches: it is reached
    // exactly, and with one navigation.
    void TheOldestOfManyEntriesIsReachedInOneNavigation()
    {
        QStringList names;
        // With 300 visits the current position is 299.
        for (int i = 0; i < 300; ++i)
            names << QStringLiteral("h%1").arg(i);
        Visit(names);
        QMenu& menu = OpenMenu();
        QCOMPARE(menu.actions().size(), 300);
        // The last action is the oldest entry, position 0.
        menu.actions().last()->trigger();
        QCOMPARE(CurrentName(), QStringLiteral("h0"));
        QCOMPARE(Link().GetPosition(), 0);
        QCOMPARE(fSpace->Recorder.Folders.size(), std::size_t(1));
        // Index 0 is below position 299, so the back event fires, and it fires once.
        QCOMPARE(fEvents, QStringList{"back"});

        fEvents.clear();
        // The first action is the newest entry, so this goes forward.
        OpenMenu().actions().first()->trigger();
        QCOMPARE(CurrentName(), QStringLiteral("h299"));
        QCOMPARE(fEvents, QStringList{"forward"});
    }

    void UpGoesToTheParent()
    {
        // Builds a folder two levels deep, so its parent is "outer".
        const IItemIdListPtr inner = TKivItemIdList::Create(
            fSpace->Memory().ListOf(fSpace->Memory()
                                        .Root()
                                        .AddFolder(QStringLiteral("outer"))
                                        .AddFolder(QStringLiteral("inner"))));
        Link().PathChanged(nullptr, inner);
        QCOMPARE(fPane->UpwardButton().toolTip(), QStringLiteral("Up to outer"));
        QTest::mouseClick(&fPane->UpwardButton(), Qt::LeftButton);
        QCOMPARE(CurrentName(), QStringLiteral("outer"));
        // Only the up event fires for the up button.
        QCOMPARE(fEvents, QStringList{"up"});
    }
};

QTEST_MAIN(ShellHistoryPaneTest)
#include "KivShellHistoryPaneTest.moc"
