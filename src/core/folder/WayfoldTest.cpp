/*
 * Tests TWayfold against two namespaces. WayfoldMemoryTest builds an in-memory platform node by
 * node, with files, hidden and virtual items, a slow network host and a remote mount.
 * WayfoldLinuxTest runs the real Linux platform over a private home and work folder. Each fixture
 * installs its platform and resets TSpecialFolders when it is built and again when it is torn
 * down, so special-folder state from one test's platform never reaches the next. Parameterised
 * suites feed tables of filters, failures and background-listing decisions through the same steps.
 * Most tests walk a folder with Next and read the current object's properties after each step.
 */
#include "core/folder/Wayfold.h"

#include "ScopedEnvironment.h"
#include "TestDir.h"
#include "core/base/KivExceptions.h"
#include "core/columns/ShellColumns.h"
#include "core/folder/EnumerateAsync.h"
#include "core/idlist/KivItemIdList.h"
#include "core/idlist/KivItemIdList_p.h"
#include "core/platform/IContextMenu.h"
#include "core/platform/IPlatform.h"
#include "core/platform/KnownFolderIds.h"
#include "core/platform/ShellConstants.h"
#include "core/threading/ThreadPool.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/memory/MemoryPlatform.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace kiv {
namespace {

using F = TKivShellFolder;
using O = TKivShellShowOption;
using pf::mem::TMemoryNode;
using namespace std::chrono_literals;

// Calls Next until it returns false and collects each object's display name in listing order, so
// the folder ends past its last object. Tests compare the result with an ordered list, so the
// memory platform's insertion order matters.
QStringList ListAll(TWayfold& pFolder)
{
    QStringList names;
    while (pFolder.Next())
        names << pFolder.GetShellObjectName(true);
    return names;
}

// The in-memory namespace: /docs with files of several kinds, a hidden file, an archive and a
// sub-folder; a virtual file at the top; a Network folder with a host whose shares a test can
// make slow; a network mount at /share.
class WayfoldMemoryTest : public ::testing::Test
{
protected:
    // fMemory is declared before fPlatform, so it is set first and then handed to the unique_ptr.
    // The fixture keeps the raw pointer to build nodes, while fPlatform owns the object.
    WayfoldMemoryTest()
        : fMemory(new pf::mem::TMemoryPlatform())
        , fPlatform(std::unique_ptr<pf::IPlatform>(fMemory))
    {
        // Drops special-folder state left by an earlier test's platform before any node of this
        // one is registered.
        TSpecialFolders::Reset();
        fDocs = &fMemory->Root().AddFolder(QStringLiteral("docs"));
        // Each file gets size 10. The object and column tests read this back as GetFileSize 10 and
        // as the "Size: 1 KB" tip.
        for (const char* name : {"a.txt", "b.doc", "Makefile", "Photos.ZIP"})
            fDocs->AddFile(QString::fromLatin1(name), 10);
        // The HIDDEN attribute is what HiddenObjectsAreShownOnlyWithTheOption checks. kAllDocs
        // still lists .secret, so a plain listing does not leave hidden objects out.
        fDocs->AddFile(QStringLiteral(".secret")).ExtraAttributes = pf::sfgao::HIDDEN;
        fDocs->AddFolder(QStringLiteral("sub"));
        // A virtual object at the top, which FileSystemOnlySkipsVirtualObjects expects to vanish
        // once the file-system-only option is set.
        fMemory->Root().AddFile(QStringLiteral("virtual.item")).Virtual = true;
        fNetwork = &fMemory->Root().AddFolder(QStringLiteral("Network"));
        fNetwork->Virtual = true;
        // Registers Network under both its csidl and its folder id.
        // FileSystemOnlySkipsVirtualObjects expects this virtual folder to stay listed when
        // file-system-only is on.
        fMemory->SetKnownFolder({pf::csidl::NETWORK, pf::folderid::NetworkFolder}, fNetwork);
        // The host's children and per-item delay are set by WayfoldDecisionTest to make it slow.
        fHost = &fNetwork->AddFolder(QStringLiteral("host"));
        fHost->Virtual = true;
        fShare = &fMemory->Root().AddFolder(QStringLiteral("share"));
        fShare->AddFile(QStringLiteral("remote.txt"));
        // Marks /share as a network mount. ShouldEnumerateAsync is expected to answer true for it
        // without enumerating it.
        fMemory->SetRemoteMount(QStringLiteral("/share"));
    }
    // The wait runs before TSpecialFolders::Reset and before the members, and so fPlatform, are
    // destroyed. A probe abandoned by ShouldEnumerateAsync may still be listing the slow host.
    // There is no time limit, so a work item that never finishes makes the test hang here.
    ~WayfoldMemoryTest() override
    {
        // Probes that were given up on end before the platform they ask goes.
        while (TWorkerThreadPool::Instance()->WorkItemsCount() > 0)
            std::this_thread::sleep_for(5ms);
        TSpecialFolders::Reset();
    }

    // Turns a memory node into the component's id list, the form every setter of TWayfold takes.
    IItemIdListPtr ListOf(const TMemoryNode& pNode)
    {
        return TKivItemIdList::Create(fMemory->ListOf(pNode));
    }

    // Makes /docs the current folder with no object selected.
    void InDocs(TWayfold& pFolder) { pFolder.SetFolderIdList(ListOf(*fDocs)); }

    // Not owning: the platform held by fPlatform owns it. It stays valid for the life of the
    // fixture.
    pf::mem::TMemoryPlatform* fMemory;
    pf::TScopedPlatform fPlatform;
    // These node pointers point into the memory platform's tree and are owned by it.
    TMemoryNode* fDocs = nullptr;
    TMemoryNode* fNetwork = nullptr;
    TMemoryNode* fHost = nullptr;
    TMemoryNode* fShare = nullptr;
};

// One filter case: the text given to SetFilter, the text Filter() must return, and the names of
// /docs expected from a full listing.
struct TFilterCase
{
    const char* Value;
    const char* ReadBack;
    QStringList Listed; // of docs, in order
};

class WayfoldFilterTest
    : public WayfoldMemoryTest
    , public ::testing::WithParamInterface<TFilterCase>
{
};

// Every case expects "sub" to be listed, so the filter is applied only to files. Folders always
// pass.
TEST_P(WayfoldFilterTest, ReadsBackAndListsWhatMatchesAndEveryFolder)
{
    TWayfold folder;
    InDocs(folder);
    folder.SetFilter(QString::fromLatin1(GetParam().Value));
    EXPECT_EQ(folder.Filter(), QString::fromLatin1(GetParam().ReadBack));
    EXPECT_EQ(ListAll(folder), GetParam().Listed);
}

// Insertion order of the fixture: the four files from the loop, then .secret, then the folder.
// APlatformFaultGetsOneMoreTry also compares against it.
const QStringList kAllDocs = {QStringLiteral("a.txt"),    QStringLiteral("b.doc"),
                              QStringLiteral("Makefile"), QStringLiteral("Photos.ZIP"),
                              QStringLiteral(".secret"),  QStringLiteral("sub")};

// Traced: "" reads back "*". "*.txt;" drops its empty last pattern. "*.txt;*.DOC" matches b.doc,
// so case does not matter, but not Photos.ZIP. "*." matches only Makefile, which has no dot.
// "*.png;;?.txt" keeps its empty middle in the read-back, and "?" matches the single letter of
// a.txt.
INSTANTIATE_TEST_SUITE_P(
    Filters, WayfoldFilterTest,
    ::testing::Values(
        TFilterCase{"", "*", kAllDocs}, TFilterCase{"*", "*", kAllDocs},
        TFilterCase{"*.*", "*.*", kAllDocs},
        TFilterCase{"*.txt;*.DOC",
                    "*.txt;*.DOC",
                    {QStringLiteral("a.txt"), QStringLiteral("b.doc"), QStringLiteral("sub")}},
        TFilterCase{"*.txt;", "*.txt", {QStringLiteral("a.txt"), QStringLiteral("sub")}},
        TFilterCase{"*.", "*.", {QStringLiteral("Makefile"), QStringLiteral("sub")}},
        TFilterCase{
            "*.png;;?.txt", "*.png;;?.txt", {QStringLiteral("a.txt"), QStringLiteral("sub")}}));

// Two kinds of bad input: nil raises EInvalidArgument with the message below, while an invalid id
// list raises EWayfoldError.
TEST_F(WayfoldMemoryTest, AbsoluteListRejectsNilAndTheDesktopIsASpecialFolder)
{
    TWayfold folder;
    try {
        folder.SetAbsoluteItemIdList(nullptr);
        FAIL() << "nil accepted";
    } catch (const EInvalidArgument& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("\"nil\" is not a valid value that can be "
                                                  "assigned to TWayfold.AbsoluteItemIdList"));
    }
    EXPECT_THROW(folder.SetAbsoluteItemIdList(InvalidItemIdList()), EWayfoldError);
    // An empty absolute list is the desktop root. It becomes the SF_DESKTOP special folder with no
    // object, and CheckIfValid(false) still holds.
    folder.SetAbsoluteItemIdList(TKivItemIdList::Create(pf::idl::Empty()));
    EXPECT_EQ(folder.SpecialFolder(), F::SF_DESKTOP);
    EXPECT_TRUE(folder.ItemIdList()->IsInvalid());
    EXPECT_TRUE(folder.CheckIfValid(false));

    // A file: its folder becomes current, the file the object.
    const IItemIdListPtr file = ListOf(*fDocs->Child(QStringLiteral("b.doc")));
    folder.SetAbsoluteItemIdList(file);
    // Folder() keeps a trailing slash, while FullPath() has none. The tests rely on both forms.
    EXPECT_EQ(folder.Folder(), QStringLiteral("/docs/"));
    EXPECT_EQ(folder.ObjectName(), QStringLiteral("b.doc"));
    EXPECT_EQ(folder.FullPath(), QStringLiteral("/docs/b.doc"));
    EXPECT_EQ(folder.AbsoluteItemIdList(), file);
    EXPECT_EQ(folder.GetFileSize(), 10);
    // After SelectParent the former folder becomes the object, so FullPath loses the slash and
    // ObjectName is the folder's own name.
    folder.SelectParent();
    EXPECT_EQ(folder.FullPath(), QStringLiteral("/docs"));
    EXPECT_EQ(folder.ObjectName(), QStringLiteral("docs"));
}

// A failed SetObjectName clears the previous object, as the checks after the empty-name case show.
TEST_F(WayfoldMemoryTest, ObjectNamesFindObjectsOrSayWhy)
{
    TWayfold folder;
    InDocs(folder);
    folder.SetObjectName(QStringLiteral("a.txt"));
    EXPECT_EQ(folder.FullPath(), QStringLiteral("/docs/a.txt"));
    try {
        folder.SetObjectName(QString());
        FAIL() << "empty name accepted";
    } catch (const EWayfoldError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Cannot find Object with empty name"));
    }
    EXPECT_TRUE(folder.ItemIdList()->IsInvalid());
    EXPECT_TRUE(folder.ObjectName().isEmpty());
    // With no object, GetShellObjectName raises EInvalidOperation instead of returning an empty
    // name.
    EXPECT_THROW(folder.GetShellObjectName(true), EInvalidOperation);
    try {
        folder.SetObjectName(QStringLiteral("missing"));
        FAIL() << "missing name accepted";
    } catch (const EWayfoldError& error) {
        // The message quotes the name and the folder path with its trailing slash.
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Error: Cannot find Object \"missing\" in Folder \"/docs/\""));
    }
    // A path goes to the absolute list.
    folder.SetObjectName(QStringLiteral("/docs/sub"));
    EXPECT_EQ(folder.FullPath(), QStringLiteral("/docs/sub"));
    EXPECT_TRUE(folder.IsFolder());
    // BrowseObject moves into the object folder, so Folder() becomes that folder with a slash
    // added.
    EXPECT_TRUE(folder.BrowseObject());
    EXPECT_EQ(folder.Folder(), QStringLiteral("/docs/sub/"));
}

TEST_F(WayfoldMemoryTest, ArchivesHaveSubFoldersOnlyOutsideTheFileSystemView)
{
    TWayfold folder;
    InDocs(folder);
    folder.SetObjectName(QStringLiteral("Photos.ZIP"));
    // Outside the file-system-only view an archive counts as having sub-folders.
    EXPECT_TRUE(folder.HasSubFolders());
    folder.SetFileSystemOnly(true);
    folder.SetObjectName(QStringLiteral("Photos.ZIP")); // a new object: the answer is asked again
    EXPECT_FALSE(folder.HasSubFolders());

    TWayfold none;
    // A component with no object raises instead of answering false.
    EXPECT_THROW(none.HasSubFolders(), EInvalidOperation);
}

TEST_F(WayfoldMemoryTest, FileSystemOnlySkipsVirtualObjects)
{
    TWayfold folder;
    // An empty list as folder means the top of the memory namespace, where virtual.item, docs and
    // Network live.
    folder.SetFolderIdList(TKivItemIdList::Create(pf::idl::Empty()));
    EXPECT_TRUE(ListAll(folder).contains(QStringLiteral("virtual.item")));
    folder.SetFileSystemOnly(true);
    const QStringList listed = ListAll(folder);
    EXPECT_FALSE(listed.contains(QStringLiteral("virtual.item")));
    EXPECT_TRUE(listed.contains(QStringLiteral("docs")));
    // The Network folder itself is kept although it is no file-system object.
    EXPECT_TRUE(listed.contains(QStringLiteral("Network")));
}

TEST_F(WayfoldMemoryTest, APlatformFaultGetsOneMoreTry)
{
    // The fault count set here still produces the full kAllDocs listing, so a fault is retried and
    // no object is lost.
    fDocs->FaultOnNext = 2;
    TWayfold folder;
    InDocs(folder);
    EXPECT_EQ(ListAll(folder), kAllDocs);

    // When the second try finds nothing either, the listing ends with no object.
    TMemoryNode& broken = fMemory->Root().AddFolder(QStringLiteral("broken"));
    // The folder stays empty, so the retry finds nothing.
    broken.FaultOnNext = 1;
    folder.SetFolderIdList(ListOf(broken));
    // Sets an object beforehand, taken from docs, so the test can see that the failing Next clears
    // it.
    folder.SetItemIdList(TKivItemIdList::Create(pf::idl::FromItem(
        pf::IdSpan(fMemory->ListOf(*fDocs->Child(QStringLiteral("a.txt")))).Last())));
    ASSERT_FALSE(folder.ItemIdList()->IsInvalid());
    EXPECT_FALSE(folder.Next());
    EXPECT_TRUE(folder.ItemIdList()->IsInvalid());
}

// One failure case. AtStart puts the failure into enumeration start (EnumFailure). Otherwise it
// comes from a later Next, after one object has been listed. RaisedCode is the code the
// EWayfoldError must carry.
struct TFailureCase
{
    bool AtStart;
    pf::HResult Failure;
    int RaisedCode; // 0: the listing just ends
};

class WayfoldFailureTest
    : public WayfoldMemoryTest
    , public ::testing::WithParamInterface<TFailureCase>
{
};

TEST_P(WayfoldFailureTest, SystemErrorsRaiseOthersEndTheListing)
{
    const TFailureCase& c = GetParam();
    if (c.AtStart) {
        fDocs->EnumFailure = c.Failure;
    } else {
        fDocs->FaultOnNext = 2;
        fDocs->NextFailure = c.Failure;
    }
    TWayfold folder;
    InDocs(folder);
    if (!c.AtStart) {
        // The first object comes through before the failure is reached.
        ASSERT_TRUE(folder.Next());
    }
    if (c.RaisedCode == 0) {
        EXPECT_FALSE(folder.Next());
        return;
    }
    try {
        folder.Next();
        FAIL() << "no error";
    } catch (const EWayfoldError& error) {
        EXPECT_EQ(error.ErrorCode(), c.RaisedCode);
        // The error text names the folder being listed.
        EXPECT_TRUE(error.Message().contains(QStringLiteral("/docs")));
    }
    // The listing starts again on the next call.
    fDocs->EnumFailure = pf::S_OK;
    fDocs->FaultOnNext = 0;
    EXPECT_TRUE(folder.Next());
}

// Traced: Win32 code 5 at start raises 5. E_FAIL at start ends quietly. Win32 21 during the
// listing raises 21. Win32 2 during the listing ends it with Next false.
INSTANTIATE_TEST_SUITE_P(Failures, WayfoldFailureTest,
                         ::testing::Values(TFailureCase{true, pf::HResultFromWin32(5), 5},
                                           TFailureCase{true, pf::E_FAIL, 0},
                                           TFailureCase{false, pf::HResultFromWin32(21), 21},
                                           TFailureCase{false, pf::HResultFromWin32(2), 0}));

TEST_F(WayfoldMemoryTest, HiddenObjectsAreShownOnlyWithTheOption)
{
    TWayfold folder;
    InDocs(folder);
    folder.SetObjectName(QStringLiteral(".secret"));
    EXPECT_TRUE(folder.IsHidden());
    // soShowFiles alone hides a hidden file. soShowHidden must be added.
    EXPECT_FALSE(folder.ShowObjectAccordingShowOptions({O::soShowFiles}));
    EXPECT_TRUE(folder.ShowObjectAccordingShowOptions({O::soShowFiles, O::soShowHidden}));
    folder.SetObjectName(QStringLiteral("a.txt"));
    EXPECT_TRUE(folder.ShowObjectAccordingShowOptions({O::soShowFiles}));
    // A view of folders only (the tree) leaves files out.
    EXPECT_FALSE(folder.ShowObjectAccordingShowOptions({O::soFileSystemOnly}));
    folder.SetObjectName(QStringLiteral("sub"));
    EXPECT_TRUE(folder.ShowObjectAccordingShowOptions({O::soFileSystemOnly}));
}

TEST_F(WayfoldMemoryTest, CopiesKeepOptionsFolderAndEventsButNotTheObject)
{
    TWayfold folder;
    InDocs(folder);
    folder.SetFilter(QStringLiteral("*.txt"));
    folder.SetFileSystemOnly(true);
    folder.SetShowErrorMessages(false);
    int renamed = 0;
    folder.OnRename = [&](TWayfold&) { ++renamed; };
    folder.SetObjectName(QStringLiteral("a.txt"));
    // CreateCopy is expected to copy the options, the folder and the event handlers, but to leave
    // the copy without an object.
    const auto copy = TWayfold::CreateCopy(folder);
    EXPECT_EQ(copy->Filter(), QStringLiteral("*.txt"));
    EXPECT_TRUE(copy->FileSystemOnly());
    EXPECT_FALSE(copy->ShowErrorMessages());
    EXPECT_EQ(copy->Folder(), QStringLiteral("/docs/"));
    EXPECT_TRUE(copy->ItemIdList()->IsInvalid());
    // Calling the copy's handler reaches the original lambda and counts once, which shows the
    // handler itself was copied.
    copy->OnRename(*copy);
    EXPECT_EQ(renamed, 1);
}

TEST_F(WayfoldMemoryTest, BeforeInvokeCommandAsksBothEvents)
{
    TWayfold folder;
    QString seen;
    // pCount is the number of items in the event args, 2 for the open case below.
    folder.OnBeforeShellCommand = [&](void* pSender, const QString& pVerb, bool& pExecute,
                                      int pCount) {
        EXPECT_EQ(pSender, &folder);
        seen = pVerb + QString::number(pCount);
        pExecute = pVerb != QLatin1String("delete");
    };
    int commands = 0;
    folder.OnBeforeCommand = [&](void*, TBeforeCommandEventArgs&) { ++commands; };
    TBeforeCommandEventArgs open;
    open.Command = TShellCommand(QStringLiteral("open"));
    open.Items = TItemIdListCollection::Create();
    open.Items->AddStrings({QStringLiteral("/docs/a.txt"), QStringLiteral("/docs/b.doc")});
    // Both events are asked. The result follows pExecute from OnBeforeShellCommand.
    EXPECT_TRUE(folder.BeforeInvokeCommand(open));
    EXPECT_EQ(seen, QStringLiteral("open2"));
    TBeforeCommandEventArgs remove;
    remove.Command = TShellCommand(QStringLiteral("delete"));
    EXPECT_FALSE(folder.BeforeInvokeCommand(remove));
    // OnBeforeCommand runs for the refused delete too, so it is called before or regardless of the
    // refusal.
    EXPECT_EQ(commands, 2);
}

// The verbs of a context menu and the verb of its default entry.
std::pair<QStringList, QString> VerbsOf(pf::IContextMenu& pMenu)
{
    pf::MenuModel model;
    EXPECT_TRUE(pf::Succeeded(pMenu.QueryContextMenu(model, 0, 1, 0x7FFF, pf::cmf::EXPLORE)));
    QStringList verbs;
    for (const pf::MenuItem& item : model.Items)
        verbs << item.Verb;
    const pf::MenuItem* byDefault = model.FindDefault();
    return {verbs, byDefault ? byDefault->Verb : QString()};
}

TEST_F(WayfoldMemoryTest, ContextMenuOfTheObjectElseOfTheSelection)
{
    pf::MenuItem frob;
    frob.Caption = QStringLiteral("&Frob");
    frob.Verb = QStringLiteral("frob");
    pf::MenuItem open;
    open.Caption = QStringLiteral("&Open");
    open.Verb = QStringLiteral("open");
    open.IsDefault = true;
    // The memory platform offers these entries to every context menu, with open as default.
    fMemory->SetMenuEntries({open, frob});
    TWayfold folder;
    InDocs(folder);
    // With no object and no selection there is nothing to build a menu for.
    EXPECT_THROW(folder.GetUIObject(TUIObjectKind::uoContextMenu), EInvalidOperation);

    folder.SetObjectName(QStringLiteral("a.txt"));
    auto menu = std::static_pointer_cast<pf::IContextMenu>(
        folder.GetUIObject(TUIObjectKind::uoContextMenu));
    ASSERT_TRUE(menu);
    EXPECT_EQ(VerbsOf(*menu), std::pair(QStringList{QStringLiteral("open"), QStringLiteral("frob")},
                                        QStringLiteral("open")));
    pf::InvokeInfo frobIt;
    frobIt.Verb = QStringLiteral("frob");
    EXPECT_EQ(menu->InvokeCommand(frobIt), pf::S_OK);

    // Selected objects: one menu for all of them.
    folder.MultiObjects().Add(ListOf(*fDocs->Child(QStringLiteral("b.doc"))));
    ASSERT_EQ(folder.MultiObjects().Count(), 1);
    menu = std::static_pointer_cast<pf::IContextMenu>(
        folder.GetUIObject(TUIObjectKind::uoContextMenu));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->InvokeCommand(frobIt), pf::S_OK);

    // The memory platform records each invoked command with its verb, the paths and the kind of
    // menu.
    const auto calls = fMemory->MenuCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Verb, QStringLiteral("frob"));
    EXPECT_EQ(calls[0].Paths, QStringList{QStringLiteral("/docs/a.txt")});
    EXPECT_EQ(calls[0].Kind, QStringLiteral("item"));
    EXPECT_EQ(calls[1].Paths, QStringList{QStringLiteral("/docs/b.doc")});

    // A folder that refuses its menu raises with its answer.
    folder.MultiObjects().Clear();
    // The platform now refuses menus, and GetUIObject turns the refusal into EWayfoldError.
    fMemory->SetMenuFailure(pf::HResultFromWin32(5));
    EXPECT_THROW(folder.GetUIObject(TUIObjectKind::uoContextMenu), EWayfoldError);
}

TEST_F(WayfoldMemoryTest, InvokeCommandRunsOnlyWhatTheEventsAllow)
{
    TWayfold folder;
    InDocs(folder);
    folder.SetObjectName(QStringLiteral("a.txt"));
    QStringList asked;
    // OnContextMenuSelect is asked first. When it refuses, OnBeforeShellCommand is not asked at
    // all, as the missing "before delete" shows.
    folder.OnContextMenuSelect = [&](TWayfold&, const QString& pVerb, bool& pExecute) {
        asked << QStringLiteral("select ") + pVerb;
        pExecute = pVerb != QLatin1String("delete");
    };
    folder.OnBeforeShellCommand = [&](void*, const QString& pVerb, bool& pExecute, int pCount) {
        asked << QStringLiteral("before %1 %2").arg(pVerb).arg(pCount);
        pExecute = pVerb != QLatin1String("cut");
    };
    // Traced: delete stops at the select event. cut passes select but is refused by the before
    // event. frob passes both and is the only command that reaches the platform.
    EXPECT_FALSE(folder.InvokeCommand(TShellCommand(QStringLiteral("delete"))));
    EXPECT_FALSE(folder.InvokeCommand(TShellCommand(QStringLiteral("cut"))));
    EXPECT_TRUE(folder.InvokeCommand(TShellCommand(QStringLiteral("frob"))));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("select delete"), QStringLiteral("select cut"),
                                  QStringLiteral("before cut 1"), QStringLiteral("select frob"),
                                  QStringLiteral("before frob 1")}));

    // Selected objects receive the command together.
    for (const char* name : {"a.txt", "b.doc"})
        folder.MultiObjects().Add(ListOf(*fDocs->Child(QString::fromLatin1(name))));
    EXPECT_TRUE(folder.InvokeCommand(TShellCommand(QStringLiteral("frob"))));
    // With a selection the count passed to the before event is the number of selected objects,
    // here 2.
    EXPECT_EQ(asked.last(), QStringLiteral("before frob 2"));

    // Exactly two invocations reach the platform: frob on the object, then frob on both selected
    // files.
    const auto calls = fMemory->MenuCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Paths, QStringList{QStringLiteral("/docs/a.txt")});
    EXPECT_EQ(calls[1].Paths,
              (QStringList{QStringLiteral("/docs/a.txt"), QStringLiteral("/docs/b.doc")}));
}

TEST_F(WayfoldMemoryTest, InfoTipOfAFolderWithoutTipsComesFromItsDefaultColumns)
{
    TWayfold folder;
    InDocs(folder);
    // With no object the tip is empty.
    EXPECT_EQ(folder.GetInfoTip(false), QString());
    folder.SetObjectName(QStringLiteral("a.txt"));
    // Size and date are shown by default (the date of a memory file is empty, so it has no
    // line); the attributes are not.
    EXPECT_EQ(folder.GetInfoTip(false), QStringLiteral("Size: 1 KB"));
}

TEST_F(WayfoldMemoryTest, PathVariablesExpand)
{
    fMemory->SetEnvironment(QStringLiteral("PROJECT"), QStringLiteral("/work"));
    EXPECT_EQ(TWayfold::ExpandPathVariables(QStringLiteral("%PROJECT%/x")),
              QStringLiteral("/work/x"));
    // An unknown variable is left as written, not removed.
    EXPECT_EQ(TWayfold::ExpandPathVariables(QStringLiteral("%UNKNOWN%")),
              QStringLiteral("%UNKNOWN%"));
    // The date and time markers match regardless of case. The expected shape is yyyy-MM-dd
    // followed by hh-mm-ss, joined by a hyphen.
    const QString dated = TWayfold::ExpandPathVariables(QStringLiteral("a-%date%-%TIME%"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^a-\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d$"))
                    .match(dated)
                    .hasMatch())
        << dated.toStdString();
    // %MYDOCUMENTS% resolves through the PERSONAL special folder, here /docs.
    fMemory->SetKnownFolder({pf::csidl::PERSONAL, pf::folderid::Documents}, fDocs);
    EXPECT_EQ(TWayfold::ExpandPathVariables(QStringLiteral("%MYDOCUMENTS%/a")),
              QStringLiteral("/docs/a"));
    // Program folders of 32-bit programs fall back to the plain ones.
    fMemory->SetKnownFolder({pf::csidl::PROGRAM_FILES, {}}, fShare);
    EXPECT_EQ(TWayfold::GetSpecialFolderPath(F::SF_PROGRAM_FILESX86), QStringLiteral("/share"));
}

// ---- the decision to list in the background ----------------------------------------------

struct TDecisionCase
{
    // What labels the case in failure output. AtMost bounds the wall time that
    // ShouldEnumerateAsync itself may take.
    const char* What;
    int Shares;                      // objects of the slow host
    std::chrono::milliseconds Delay; // per object
    bool Async;
    std::chrono::milliseconds AtMost; // the decision's own time
};

class WayfoldDecisionTest
    : public WayfoldMemoryTest
    , public ::testing::WithParamInterface<TDecisionCase>
{
};

TEST_P(WayfoldDecisionTest, SlowFoldersAreProbedWithinTheWait)
{
    const TDecisionCase& c = GetParam();
    // The host gets Shares virtual children, each costing Delay to list.
    for (int i = 0; i < c.Shares; ++i)
        fHost->AddFolder(QStringLiteral("share%1").arg(i)).Virtual = true;
    fHost->DelayPerItem = c.Delay;
    const auto start = std::chrono::steady_clock::now();
    // Traced: no objects or three instant ones list at once. Three at 25 ms, 75 ms in all, are
    // slow enough for the background. Five at 700 ms would take 3.5 s, yet the answer must come
    // within 2 s, so the probe is given up and waited for in the fixture's destructor.
    EXPECT_EQ(ShouldEnumerateAsync(ListOf(*fHost), nullptr), c.Async) << c.What;
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.AtMost) << c.What;
}

INSTANTIATE_TEST_SUITE_P(Probe, WayfoldDecisionTest,
                         ::testing::Values(TDecisionCase{"empty", 0, 0ms, false, 900ms},
                                           TDecisionCase{"fast", 3, 0ms, false, 900ms},
                                           TDecisionCase{"slow objects", 3, 25ms, true, 900ms},
                                           TDecisionCase{"no answer in time", 5, 700ms, true,
                                                         2000ms}));

TEST_F(WayfoldMemoryTest, LocalFoldersAreListedAtOnceAndNetworkMountsInTheBackground)
{
    EXPECT_FALSE(ShouldEnumerateAsync(ListOf(*fDocs), nullptr));
    // Invalid and null lists never go to the background.
    EXPECT_FALSE(ShouldEnumerateAsync(InvalidItemIdList(), nullptr));
    EXPECT_FALSE(ShouldEnumerateAsync(nullptr, nullptr));
    // A mount that would hang: the mount table answers, the mount is never asked.
    fShare->DelayPerItem = 60s;
    fShare->EnumFailure = pf::E_UNEXPECTED;
    const auto start = std::chrono::steady_clock::now();
    // The 60 s delay and the enumeration failure would show only if the mount were listed, so the
    // quick true shows the decision came from the mount table.
    EXPECT_TRUE(ShouldEnumerateAsync(ListOf(*fShare), nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

// ---- the Linux namespace -------------------------------------------------------------------

// The Linux platform over a private home (its settings decide how names show) and a private
// work folder.
class WayfoldLinuxTest : public ::testing::Test
{
protected:
    // The platform is created only after the environment has been changed, so it starts as null.
    // The members are declared so that the directory outlives the environment, and the environment
    // outlives the platform.
    WayfoldLinuxTest()
        : fPlatform(nullptr)
    {
        const QString home = fDir.CreateFolder(QStringLiteral("home"));
        // HOME and the XDG folders all point into the private home, so the platform reads no
        // settings of the user running the tests.
        for (const auto& [name, value] :
             {std::pair{"HOME", home}, std::pair{"XDG_CONFIG_HOME", home + "/.config"},
              std::pair{"XDG_DATA_HOME", home + "/.local/share"},
              std::pair{"XDG_CACHE_HOME", home + "/.cache"}})
            fEnvironment.Set(name, QFile::encodeName(value));
        fPlatform = std::make_unique<pf::TScopedPlatform>(pf::lnx::CreateLinuxPlatform());
        TSpecialFolders::Reset();
    }
    ~WayfoldLinuxTest() override
    {
        // The platform goes first, while the environment and directory it was built on still
        // exist. Members are then destroyed in reverse order, restoring the environment before the
        // directory is removed.
        fPlatform.reset();
        TSpecialFolders::Reset();
    }

    test::TestDir fDir;
    test::TScopedEnvironment fEnvironment;
    std::unique_ptr<pf::TScopedPlatform> fPlatform;
};

TEST_F(WayfoldLinuxTest, ListsRealFilesWithTheirSnapshot)
{
    fDir.CreateFile(QStringLiteral("w/data.bin"), QByteArray(1234, 'x'));
    fDir.CreateFile(QStringLiteral("w/.dotfile"));
    fDir.CreateFolder(QStringLiteral("w/Sub"));
    fDir.CreateFolder(QStringLiteral("w/sub"));
    TWayfold folder;
    folder.SetFolder(fDir.Join(QStringLiteral("w")));
    EXPECT_EQ(folder.Folder(), fDir.Join(QStringLiteral("w/")));
    QStringList names;
    while (folder.Next()) {
        names << folder.ObjectName();
        if (folder.ObjectName() == QLatin1String("data.bin")) {
            EXPECT_EQ(folder.GetFileSize(), 1234);
            // The modification date must lie within 600 seconds of now in either direction.
            EXPECT_LT(std::abs(folder.GetLastChangeDate().secsTo(QDateTime::currentDateTime())),
                      600);
            EXPECT_FALSE(folder.IsFolder());
            EXPECT_TRUE(folder.ShowObjectAccordingShowOptions({O::soShowFiles}));
            const QString tip = folder.GetInfoTip(false);
            EXPECT_TRUE(tip.contains(QStringLiteral("Size: ")) &&
                        tip.contains(QStringLiteral("Date modified: ")))
                << tip.toStdString();
        }
        // On this platform a leading dot makes a name hidden, with no attribute set.
        if (folder.ObjectName() == QLatin1String(".dotfile")) {
            EXPECT_FALSE(folder.ShowObjectAccordingShowOptions({O::soShowFiles}));
            EXPECT_TRUE(folder.ShowObjectAccordingShowOptions({O::soShowFiles, O::soShowHidden}));
        }
    }
    // Listing order on disk is not fixed, so the names are sorted. The sort is case-sensitive,
    // which puts "Sub" before "data.bin" and "sub".
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral(".dotfile"), QStringLiteral("Sub"),
                                  QStringLiteral("data.bin"), QStringLiteral("sub")}));

    // Folders differing in letter case are different folders here.
    folder.SetFolder(fDir.Join(QStringLiteral("w/Sub")));
    // Setting "sub" right after "Sub" must switch folders, not be taken as the same path.
    folder.SetFolder(fDir.Join(QStringLiteral("w/sub")));
    EXPECT_EQ(folder.Folder(), fDir.Join(QStringLiteral("w/sub/")));
}

TEST_F(WayfoldLinuxTest, RenamesTheObject)
{
    fDir.CreateFile(QStringLiteral("old.txt"));
    TWayfold folder;
    folder.SetFolder(fDir.Path());
    folder.SetObjectName(QStringLiteral("old.txt"));
    int renamed = 0;
    folder.OnRename = [&](TWayfold&) { ++renamed; };
    QString name = QStringLiteral("new.txt");
    // RenameObject takes the name by reference. Here it comes back unchanged, and the object, the
    // file on disk and the event all follow the new name.
    EXPECT_TRUE(pf::Succeeded(folder.RenameObject(name)));
    EXPECT_EQ(name, QStringLiteral("new.txt"));
    EXPECT_EQ(folder.FullPath(), fDir.Join(QStringLiteral("new.txt")));
    EXPECT_TRUE(QFile::exists(fDir.Join(QStringLiteral("new.txt"))));
    EXPECT_EQ(renamed, 1);
    // A name that is taken fails and leaves the object as it was.
    fDir.CreateFile(QStringLiteral("taken.txt"));
    name = QStringLiteral("taken.txt");
    // The rename fails and FullPath still names new.txt.
    EXPECT_TRUE(pf::Failed(folder.RenameObject(name)));
    EXPECT_EQ(folder.FullPath(), fDir.Join(QStringLiteral("new.txt")));
}

// A navigation component (the folder tree) takes an archive for a file: no folder, nothing to
// expand, shown only where files are; other components browse into it as before.
TEST_F(WayfoldLinuxTest, ArchivesAreFilesForNavigation)
{
    fDir.CreateFolder(QStringLiteral("w/sub"));
    fDir.CreateFile(QStringLiteral("w/f.txt"), "text");
    // An empty ZIP archive: its end-of-directory record alone.
    fDir.CreateFile(QStringLiteral("w/a.zip"), QByteArray("PK\x05\x06") + QByteArray(18, '\0'));
    // One view of the folder: whether it serves navigation, the show options, and the sorted names
    // expected to be shown, to count as folders, and to have sub-folders.
    struct TCase
    {
        const char* Name;
        bool ForNavigation;
        TKivShellShowOptions Options;
        QStringList Shown;
        QStringList Folders;
        QStringList WithSubFolders;
    };
    const QString zip = QStringLiteral("a.zip");
    const QString sub = QStringLiteral("sub");
    const QStringList all = {zip, QStringLiteral("f.txt"), sub};
    // Traced: for navigation a.zip is neither folder nor expandable, so without soShowFiles only
    // "sub" is shown. For a file list a.zip is a folder with sub-folders and is shown without
    // files. f.txt appears only with soShowFiles.
    const TCase cases[] = {
        {"navigation, folders only", true, {}, {sub}, {sub}, {}},
        {"navigation with files", true, {O::soShowFiles}, all, {sub}, {}},
        {"file list, folders only", false, {}, {zip, sub}, {zip, sub}, {zip}},
        {"file list with files", false, {O::soShowFiles}, all, {zip, sub}, {zip}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh component per case, so no answer kept for an object leaks between cases.
        TWayfold folder;
        folder.SetForNavigation(c.ForNavigation);
        folder.SetFolder(fDir.Join(QStringLiteral("w")));
        QStringList shown;
        QStringList folders;
        QStringList withSubFolders;
        while (folder.Next()) {
            const QString name = folder.ObjectName();
            if (folder.ShowObjectAccordingShowOptions(c.Options))
                shown << name;
            if (folder.IsFolder())
                folders << name;
            if (folder.HasSubFolders())
                withSubFolders << name;
        }
        shown.sort();
        folders.sort();
        withSubFolders.sort();
        EXPECT_EQ(shown, c.Shown);
        EXPECT_EQ(folders, c.Folders);
        EXPECT_EQ(withSubFolders, c.WithSubFolders);
    }
}

// The component answers its object's columns as the folder's column answers do.
class WayfoldColumnsTest
    : public WayfoldLinuxTest
    , public ::testing::WithParamInterface<const char*>
{
};

TEST_P(WayfoldColumnsTest, TextsAndValuesAreTheFolderColumns)
{
    fDir.CreateFile(QStringLiteral("w/data.bin"), QByteArray(1234, 'x'));
    fDir.CreateFolder(QStringLiteral("w/Sub"));
    TWayfold folder;
    folder.SetFolder(fDir.Join(QStringLiteral("w")));
    // Without object only the headers answer.
    EXPECT_EQ(folder.GetColumnText(1, false), QString());
    EXPECT_FALSE(folder.GetColumnValue(TShellColumns::Size()).isValid());
    folder.SetObjectName(QString::fromLatin1(GetParam()));
    // The folder's own columns are the reference each answer of the component is compared with.
    const TFolderColumns columns(folder.FolderIdList());
    ASSERT_TRUE(columns.IsValid());
    ASSERT_GT(columns.ColumnCount(), 3);
    const IItemIdListPtr object = folder.AbsoluteItemIdList();
    // Starting at -1 also compares the answers for a column number below the valid range.
    for (int column = -1; column < columns.ColumnCount(); ++column) {
        for (const bool header : {false, true})
            EXPECT_EQ(folder.GetColumnText(column, header),
                      columns.GetColumnText(column, header, object))
                << column << header;
        EXPECT_EQ(folder.GetShColumnIdFromColumnNumber(column),
                  columns.GetShColumnIdFromColumnNumber(column));
        EXPECT_EQ(folder.GetDefaultColumnState(column), columns.GetDefaultColumnState(column));
    }
    // Column 0 is the name of the object.
    EXPECT_EQ(folder.GetColumnText(0, false), QString::fromLatin1(GetParam()));
    for (const TShellColumnId& id :
         {TShellColumns::Size(), TShellColumns::WriteTime(), TShellColumns::ElementType()}) {
        EXPECT_EQ(folder.GetColumnText(id, false), columns.GetColumnText(id, false, object));
        EXPECT_EQ(folder.GetColumnValue(id), columns.GetColumnValue(id, object));
        EXPECT_EQ(folder.GetIndexOfShColumnId(id), columns.GetIndexOfShColumnId(id));
    }
    EXPECT_EQ(folder.GetColumnInfo(1).fTitle, columns.GetColumnInfo(1).fTitle);

    // Another folder: its own columns, not the first folder's.
    fDir.CreateFile(QStringLiteral("w/Sub/inner.txt"), QByteArray(7, 'y'));
    folder.SetFolder(fDir.Join(QStringLiteral("w/Sub")));
    folder.SetObjectName(QStringLiteral("inner.txt"));
    EXPECT_EQ(folder.GetColumnText(0, false), QStringLiteral("inner.txt"));
    EXPECT_EQ(folder.GetColumnValue(TShellColumns::Size()).toLongLong(), 7);
}

// Runs the column comparison once for a file and once for a folder.
INSTANTIATE_TEST_SUITE_P(FileAndFolder, WayfoldColumnsTest, ::testing::Values("data.bin", "Sub"));

} // namespace
} // namespace kiv
