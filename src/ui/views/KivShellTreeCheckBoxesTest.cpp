/*
 * Tests the folder tree's check boxes on the Linux platform over real temporary folders. Before
 * each test, init points HOME and the XDG folders into the temporary folder, shows a tree rooted
 * at top with the boxes on, and waits until every drawn node has a state and the pools are idle.
 * Each test changes states through SetChecked, key clicks or by hand. It then compares node
 * states, the link's selection list paths, the model's SelectionStateRole and, through
 * TBoxRecorder, the indicators the style drew. cleanup takes the tree down first and waits for the
 * pools before the link goes, so no worker still reads the link's selection list.
 */
#include "PoolsIdle.h"
#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/link/KivShellLink.h"
#include "core/selection/KivSelectionList.h"
#include "core/threading/ThreadPool.h"
#include "core/views/KivShellListModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "ui/views/KivShellTree.h"

#include <QProxyStyle>
#include <QtTest>

namespace kiv {

using S = TKivSelectionState;

// Records where the check boxes are drawn and in which state.
class TBoxRecorder : public QProxyStyle
{
public:
    // Filled while the tree paints: one rectangle and style state for each check indicator drawn,
    // in drawing order.
    mutable std::vector<std::pair<QRect, QStyle::State>> Boxes;
    void drawPrimitive(PrimitiveElement pElement, const QStyleOption* pOption, QPainter* pPainter,
                       const QWidget* pWidget) const override
    {
        // Only item-view check indicators are kept; every other primitive is passed straight to
        // the base style.
        if (pElement == PE_IndicatorItemViewItemCheck)
            Boxes.emplace_back(pOption->rect, pOption->state);
        QProxyStyle::drawPrimitive(pElement, pOption, pPainter, pWidget);
    }
};

// The folder tree's check boxes over real temporary folders, offscreen: top/{a/{x,y},b}, the
// tree rooted at top with a and the root expanded, linked, boxes on.
class KivShellTreeCheckBoxesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestDir> fDir;
    std::unique_ptr<test::TScopedEnvironment> fEnv;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
    std::unique_ptr<TKivShellLink> fLink;
    std::unique_ptr<TKivShellTree> fTree;

    // Looks only among the direct children of pNode and returns the first whose text matches, or
    // null.
    static TKivShellTreeNode* Child(const TKivShellTreeNode& pNode, const QString& pText)
    {
        for (const auto& child : pNode.Children())
            if (child->Text() == pText)
                return child.get();
        return nullptr;
    }
    // Top is the model's holder node; its first child is the one root, the folder top.
    TKivShellTreeNode& Root() const { return *fTree->Model().Top().Child(0); }
    // Walks the path one name at a time from the root, so "" is the root itself and "a/x" goes
    // through a. A missing name ends the test run with qFatal rather than returning a dangling
    // reference.
    TKivShellTreeNode& Node(const QString& pPath) const
    {
        TKivShellTreeNode* node = &Root();
        for (const QString& name : pPath.split(u'/', Qt::SkipEmptyParts))
            node = node ? Child(*node, name) : nullptr;
        if (!node)
            qFatal("no node %s", qPrintable(pPath));
        return *node;
    }
    // Every node drawn has its own state.
    bool StatesKnown() const
    {
        // The five nodes that init's expansions make visible; any still ssUnused means its answer
        // has not arrived.
        for (const char* path : {"", "a", "a/x", "a/y", "b"})
            if (Node(QString::fromUtf8(path)).CheckState() == S::ssUnused)
                return false;
        return true;
    }
    QString Path(const QString& pRelative) const { return fDir->Join("top/" + pRelative); }

private slots:
    void init()
    {
        fDir = std::make_unique<test::TestDir>();
        fEnv = std::make_unique<test::TScopedEnvironment>();
        fDir->CreateFolder(QStringLiteral("home"));
        fDir->CreateFolder(QStringLiteral("top/a/x"));
        fDir->CreateFolder(QStringLiteral("top/a/y"));
        fDir->CreateFolder(QStringLiteral("top/b"));
        fEnv->Set("HOME", fDir->Join(QStringLiteral("home")).toUtf8());
        fEnv->Set("XDG_CONFIG_HOME", fDir->Join(QStringLiteral("config")).toUtf8());
        fEnv->Set("XDG_DATA_HOME", fDir->Join(QStringLiteral("data")).toUtf8());
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        fLink = std::make_unique<TKivShellLink>();
        fTree = std::make_unique<TKivShellTree>();
        fTree->SetListingBudget(TWayfold::kNoListingBudget);
        // With a rooted folder set, IsCheckRoot is false for every node, so even the root reads
        // its state as an ordinary item.
        fTree->SetRootedAtFileSystemFolder(fDir->Join(QStringLiteral("top")));
        fTree->SetShellLink(fLink.get());
        fTree->resize(300, 400);
        fTree->show();
        fTree->Expand(Root());
        fTree->Expand(Node("a"));
        // Boxes are switched on last, once the link is set; SetCheckboxes stays off without a
        // link.
        fTree->SetCheckboxes(true);
        QVERIFY(fTree->Checkboxes());
        // Answers come back from workers once per frame, so init polls the event loop for up to 10
        // s before any test starts.
        QTRY_VERIFY_WITH_TIMEOUT(StatesKnown() && test::PoolsIdle(), 10000);
    }
    void cleanup()
    {
        // The tree goes first so its queue stops asking; the pools must be idle before the link
        // and its selection list are destroyed.
        fTree.reset();
        QTRY_VERIFY_WITH_TIMEOUT(test::PoolsIdle(), 10000);
        fLink.reset();
        fPlatform.reset();
        fEnv.reset();
        fDir.reset();
    }

    // The window sets the node's own box at once; the workers answer for the descendants, and
    // the window thread works out none of their states.
    void CheckingAFolderChecksItsLoadedDescendantsOnWorkers()
    {
        QCOMPARE(Node("a/x").CheckState(), S::ssUnChecked);
        QList<TKivShellTreeNode*> changed;
        fTree->OnTreeNodeCheckStateChanged = [&](TKivShellTree&, TKivShellTreeNode& pNode, S) {
            changed << &pNode;
        };
        // The queue's counter only grows, so the difference taken later counts just the asks
        // caused by this one check.
        const std::uint64_t asked = fTree->CheckStateQueue().WorkItemsQueued();

        fTree->SetChecked(Node("a"), true);
        QCOMPARE(Node("a").CheckState(), S::ssChecked);
        QCOMPARE(fLink->SelectionList().Paths(), QStringList{Path("a") + "/*"});
        // SetChecked sets only a's own box on the window thread; the children keep their old state
        // until the workers answer.
        QCOMPARE(Node("a/x").CheckState(), S::ssUnChecked);
        QCOMPARE(Node("a/y").CheckState(), S::ssUnChecked);

        QTRY_COMPARE(Node("a/x").CheckState(), S::ssChecked);
        QTRY_COMPARE(Node("a/y").CheckState(), S::ssChecked);
        // The root turns grayed because a is checked while its other child b is not.
        QTRY_COMPARE(Root().CheckState(), S::ssGrayed);
        // Every node drawn asked a worker once: the root, a, x, y and b.
        QTRY_VERIFY(test::PoolsIdle());
        QCOMPARE(fTree->CheckStateQueue().WorkItemsQueued() - asked, std::uint64_t{5});
        // Equal counts mean every queued ask has had its answer handed back to the tree.
        QCOMPARE(fTree->CheckStateQueue().AnswersHandedOver(),
                 fTree->CheckStateQueue().WorkItemsQueued());
        QCOMPARE(Node("b").CheckState(), S::ssUnChecked);
        QVERIFY(changed.contains(&Node("a/x")));
        // b's answer equals its old state, and SetCheckState only reports an actual change, so the
        // handler never hears of b.
        QVERIFY(!changed.contains(&Node("b")));
    }

    void UncheckingOneChildGraysItsFolder()
    {
        fTree->SetChecked(Node("a"), true);
        QTRY_COMPARE(Node("a/y").CheckState(), S::ssChecked);
        QTRY_VERIFY(test::PoolsIdle());

        // Unchecking one child of a checked folder leaves the list holding the remaining child
        // alone, as the next checks show.
        fTree->SetChecked(Node("a/x"), false);
        QCOMPARE(Node("a/x").CheckState(), S::ssUnChecked);
        QTRY_COMPARE(Node("a").CheckState(), S::ssGrayed);
        QTRY_COMPARE(Node("a/y").CheckState(), S::ssChecked);
        QCOMPARE(Node("a/x").CheckState(), S::ssUnChecked);
        QCOMPARE(fLink->SelectionList().Paths(), QStringList{Path("a/y") + "/*"});

        // Drawn as the style's partly checked box; the checked child as checked.
        const auto boxOf = [this](const char* pNode) {
            // A fresh recorder for each call. The widget does not own a style passed to setStyle,
            // so the lambda deletes it after restoring the default style.
            TBoxRecorder* recorder = new TBoxRecorder;
            fTree->setStyle(recorder);
            // grab paints the viewport at once, so the recorder holds this paint's boxes before
            // the loop reads them.
            fTree->viewport()->grab();
            const QRect row = fTree->visualRect(fTree->IndexOf(&Node(pNode)));
            QStyle::State state = QStyle::State_None;
            // The last box whose centre lies inside the node's row is taken as that node's box.
            for (const auto& [rect, drawn] : recorder->Boxes)
                if (row.contains(rect.center()))
                    state = drawn;
            fTree->setStyle(nullptr);
            delete recorder;
            return state;
        };
        // Qt draws a partly checked indicator with State_NoChange, which is how the grayed state
        // reaches the style.
        QVERIFY(boxOf("a") & QStyle::State_NoChange);
        QVERIFY(boxOf("a") & QStyle::State_Enabled);
        QVERIFY(boxOf("a/y") & QStyle::State_On);
        QVERIFY(boxOf("a/x") & QStyle::State_Off);
    }

    // A node not drawn yet shows its parent's box until its own state comes.
    void ANodeWithoutAStateShowsItsParents()
    {
        fTree->SetChecked(Node("a"), true);
        QTRY_COMPARE(Node("a/x").CheckState(), S::ssChecked);
        // The state is cleared by hand to stand for a node whose own answer has not come yet.
        Node("a/x").SetCheckState(S::ssUnused);
        const QModelIndex x = fTree->IndexOf(&Node("a/x"));
        QCOMPARE(x.data(TKivShellListModel::SelectionStateRole).toInt(),
                 static_cast<int>(S::ssChecked));
        // Read when asked: a look-up in the list, kept.
        QCOMPARE(fTree->CheckState(Node("a/x")), S::ssChecked);
    }

    void SpaceTogglesOnlyWithALinkAndBoxes_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("boxes");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("link and boxes") << true << true << true;
        QTest::newRow("link, no boxes") << true << false << false;
        QTest::newRow("boxes, no link") << false << true << false;
    }
    void SpaceTogglesOnlyWithALinkAndBoxes()
    {
        QFETCH(bool, linked);
        QFETCH(bool, boxes);
        QFETCH(bool, toggles);
        // Boxes off first: SetCheckboxes returns early when the value does not change, so the call
        // below is always a real switch.
        fTree->SetCheckboxes(false);
        if (!linked)
            fTree->SetShellLink(nullptr);
        fTree->SetCheckboxes(boxes);
        // Boxes need a link: without one they stay off.
        QCOMPARE(fTree->Checkboxes(), boxes && linked);
        fTree->Select(&Node("b"));
        fTree->setFocus();
        // Space reaches HandleCheckBoxKey through the key chord. It toggles only with boxes and a
        // link; otherwise the list stays empty.
        QTest::keyClick(fTree.get(), Qt::Key_Space);
        QCOMPARE(fLink->SelectionList().Paths(),
                 toggles ? QStringList{Path("b") + "/*"} : QStringList{});
        if (!toggles)
            return;
        // The second press finds b checked, so it unchecks it and the list empties again.
        QTest::keyClick(fTree.get(), Qt::Key_Space);
        QVERIFY(fLink->SelectionList().Paths().isEmpty());
    }

    void UnlinkingSwitchesTheBoxesOff()
    {
        // With boxes on and no link, CheckBoxesRelinked switches the boxes off. That resets every
        // node to ssUnused, which is what a's role reads below.
        fTree->SetShellLink(nullptr);
        QVERIFY(!fTree->Checkboxes());
        const QModelIndex a = fTree->IndexOf(&Node("a"));
        QCOMPARE(a.data(TKivShellListModel::SelectionStateRole).toInt(),
                 static_cast<int>(S::ssUnused));
    }
};

} // namespace kiv

QTEST_MAIN(kiv::KivShellTreeCheckBoxesTest)
#include "KivShellTreeCheckBoxesTest.moc"
