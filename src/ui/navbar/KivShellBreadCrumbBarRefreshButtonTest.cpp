#include "ui/navbar/KivShellBreadCrumbBarRefreshButton.h"

#include "ui/navbar/KivGlyphButton.h"
#include "ui/navbar/NavBarTestLink.h"

#include <QtTest>

#include <memory>

using namespace kiv;

class ShellRefreshButtonTest : public QObject
{
    Q_OBJECT

private slots:
    void AClickRefreshesTheLinkUnlessTheApplicationHandlesIt_data()
    {
        QTest::addColumn<bool>("withHandler");
        QTest::addColumn<int>("linkRefreshes");
        QTest::addColumn<int>("handlerCalls");
        QTest::newRow("no handler") << false << 1 << 0;
        QTest::newRow("handler") << true << 0 << 1;
    }
    void AClickRefreshesTheLinkUnlessTheApplicationHandlesIt()
    {
        QFETCH(bool, withHandler);
        QFETCH(int, linkRefreshes);
        QFETCH(int, handlerCalls);
        test::TMemoryLink space;
        space.Link.PathChanged(nullptr, space.Folder(QStringLiteral("a")));
        TKivShellBreadCrumbBarRefreshButton button;
        button.SetShellLink(&space.Link);
        int calls = 0;
        if (withHandler)
            button.OnClick = [&](TKivShellBreadCrumbBarRefreshButton&) { ++calls; };
        button.resize(24, 24);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(button.width(), button.height());

        QTest::mouseClick(&button.Button(), Qt::LeftButton);
        QCOMPARE(calls, handlerCalls);
        QCOMPARE(int(space.Recorder.Refreshes.size()), linkRefreshes);
        if (linkRefreshes > 0)
            QCOMPARE(space.Recorder.Refreshes.front(), TRefreshLevel::rfFull);
    }

    void TheHintNamesTheLinksFolder()
    {
        test::TMemoryLink space;
        TKivShellBreadCrumbBarRefreshButton button;
        button.SetShellLink(&space.Link);
        space.Link.PathChanged(nullptr, space.Folder(QStringLiteral("a")));
        QCOMPARE(button.Button().toolTip(), QStringLiteral("Refresh a"));
    }
};

QTEST_MAIN(ShellRefreshButtonTest)
#include "KivShellBreadCrumbBarRefreshButtonTest.moc"
