/*
 * A Qt test checking that a folder-only completer offers the matching subfolder of the typed path.
 * It points HOME at a temporary folder under the Linux platform and creates a file and a folder
 * under "p". It then types "p/m" into a line edit and waits until the model lists only "p/music";
 * the folder-only option leaves out the file.
 */
#include "ui/controls/ShellAutoCompleter.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/controls/ShellAutoComplete.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IPlatform.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxPlatform.h"

#include <QCompleter>
#include <QLineEdit>
#include <QtTest>

namespace kiv {

class ShellAutoCompleterTest : public QObject
{
    Q_OBJECT

private slots:
    void TypedFolderIsOffered()
    {
        test::TestDir dir;
        QVERIFY(dir.IsValid());
        test::TScopedEnvironment env;
        env.Set("HOME", dir.Path().toUtf8());
        pf::TScopedPlatform platform(pf::lnx::CreateLinuxPlatform());
        TSpecialFolders::Reset();
        dir.CreateFile(QStringLiteral("p/notes.txt"));
        dir.CreateFolder(QStringLiteral("p/music"));

        QLineEdit edit;
        // A null edit is refused with false.
        QVERIFY(!EnableAutoComplete(nullptr, {}));
        QVERIFY(EnableAutoComplete(&edit, {TKivShellAutoCompleteOption::acoFolderOnly}));
        TShellAutoCompleteModel* model = AutoCompleteModelOf(&edit);
        QVERIFY(model);
        QTest::keyClicks(&edit, dir.Join(QStringLiteral("p/m")));
        // Polled, since the listing arrives from a worker some time after the keystrokes.
        QTRY_COMPARE(model->stringList(), QStringList{dir.Join(QStringLiteral("p/music"))});
        // The completer's model is the same object AutoCompleteModelOf returned.
        QCOMPARE(edit.completer()->model(), model);
        // The listings of earlier keystrokes end before the platform they ask goes.
        QTRY_COMPARE(TWorkerThreadPool::Instance()->WorkItemsCount(), 0);
        // Called again while the temporary HOME and the scoped platform are still in place.
        TSpecialFolders::Reset();
    }
};

} // namespace kiv

QTEST_MAIN(kiv::ShellAutoCompleterTest)
#include "ShellAutoCompleterTest.moc"
