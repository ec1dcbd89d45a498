/*
 * Shows the name, type, location, dates, permissions and total size of a set of shell items. The
 * constructor builds the widgets and starts a detached thread that runs the static Gather. Gather
 * resolves each item to a path, delivers the first facts and totals, then sums each folder tree
 * and delivers running totals at most every 250 ms, followed by the final ones. Each delivery is
 * posted to the user-interface thread and applied only if no stop was requested and the dialog
 * still exists. Stop, called from done and from the destructor, requests that stop through the
 * TWalk that both sides share. Value labels are found by object name.
 */
#include "PropertiesDialog.h"

#include "core/platform/INamespace.h"
#include "core/platform/IPlatform.h"
#include "core/platform/IShellItem.h"
#include "core/platform/PropertySystem.h"
#include "core/platform/ShellConstants.h"
#include "core/platform/UiDispatcher.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

namespace kiv {

namespace {

// Incremented in the constructor before the thread starts and decremented by Gather's TCount on
// every return. It therefore counts detached walks still alive, including walks whose dialog is
// gone.
std::atomic<int> gRunningWalks{0};

// 250 ms between updates of the totals while a tree is walked: the figures visibly move, and the
// user-interface thread gets a handful of deliveries a second however fast the walk goes.
constexpr auto kUpdateInterval = std::chrono::milliseconds(250);

// Object names of the eight value labels, in form order; they must match the labels array in
// BuildWidgets and the names passed to findChild.
const char* const kFields[] = {"name",     "type",    "location", "size",
                               "contains", "created", "modified", "accessed"};

// For example, "/a/b" gives "/a". "/a" (slash at index 0) gives "/", and a name with no slash
// (index -1) also gives "/".
QString ParentOf(const QString& pPath)
{
    const qsizetype slash = pPath.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : pPath.left(slash);
}

QString DateText(pf::FileTime pTime)
{
    // A zero tick count means the time is unknown, not a real date.
    return pTime.Ticks == 0 ? QStringLiteral("Unknown") : pf::FormatDateTime(pTime);
}

void Add(pf::TreeTotals& pTo, const pf::TreeTotals& pPart)
{
    pTo.Size += pPart.Size;
    pTo.Files += pPart.Files;
    pTo.Folders += pPart.Folders;
}

} // namespace

// What the first look at the items tells (everything but the walk of folders).
struct TPropertiesDialog::TFacts
{
    // The number of items passed in; 1 switches Gather and ApplyFacts to single-item mode.
    int Count = 0;
    // One item: its display name.
    QString Name;
    // The folder all items are in; empty when they are in several (or have no path).
    QString Location;
    // The names of the items that are not folders (their types come from the names).
    QStringList FileNames;
    // Items that are directories but not reparse points.
    int Folders = 0;
    // Items with no path, or whose find data could not be read; they are neither files nor
    // folders.
    int Others = 0;
    // One item with a path: what the disk says of it.
    bool HaveData = false;
    pf::FindData Data;
    bool HaveAccess = false;
    pf::FileAccess Access;
};

// Shared by the dialog and its worker: how the dialog tells the worker to stop.
struct TPropertiesDialog::TWalk
{
    // Held through a shared_ptr; the worker gets only a token from it, so it never touches this
    // object.
    std::stop_source Stop;
};

TPropertiesDialog::TPropertiesDialog(std::vector<pf::IdListBytes> pItems, QWidget* pParent,
                                     TTreeSum pTreeSum)
    : QDialog(pParent)
    , fWalk(std::make_shared<TWalk>())
    , fItemCount(static_cast<int>(pItems.size()))
{
    KIV_ASSERT_UI_THREAD();
    BuildWidgets();
    // With no summing function given, the platform file system's SumTree is used with default walk
    // options.
    if (!pTreeSum) {
        pTreeSum = [](const QString& pFolder, const std::function<bool()>& pStopped,
                      pf::TreeTotals& pTotals) {
            return pf::Platform().FileSystem().SumTree(pFolder, pf::TreeWalkOptions{}, pStopped,
                                                       pTotals);
        };
    }
    // The worker is detached: a walk stuck on a dead mount must not hold up the dialog, nor the
    // application when it quits (the thread ends with the process). It touches the dialog only
    // through deliveries that check the stop token and the dialog's pointer on this thread.
    ++gRunningWalks;
    // Gather is static and takes everything by value, so the thread needs nothing from the dialog
    // except the QPointer that deliveries check.
    std::thread(&TPropertiesDialog::Gather, std::move(pItems), std::move(pTreeSum),
                fWalk->Stop.get_token(), QPointer<TPropertiesDialog>(this))
        .detach();
}

TPropertiesDialog::~TPropertiesDialog()
{
    KIV_ASSERT_UI_THREAD();
    // Also done here, for a dialog that is deleted without going through done.
    Stop();
}

void TPropertiesDialog::done(int pResult)
{
    KIV_ASSERT_UI_THREAD();
    // Stops the walk as soon as the dialog closes, even if the dialog object itself lives on.
    Stop();
    QDialog::done(pResult);
}

void TPropertiesDialog::Stop() noexcept
{
    KIV_ASSERT_UI_THREAD();
    fWalk->Stop.request_stop();
}

int TPropertiesDialog::RunningWalks()
{
    KIV_ASSERT_UI_THREAD();
    return gRunningWalks.load();
}

void TPropertiesDialog::Gather(std::vector<pf::IdListBytes> pItems, TTreeSum pTreeSum,
                               std::stop_token pStop, QPointer<TPropertiesDialog> pDialog)
{
    // Decrements gRunningWalks on every exit path, the early returns included.
    struct TCount
    {
        ~TCount() { --gRunningWalks; }
    } count;
    // pStop and pDialog are copied into each posted lambda and checked on the user-interface
    // thread, so nothing is applied after Stop or after the dialog is destroyed.
    auto deliver = [&](std::function<void(TPropertiesDialog&)> pApply) {
        pf::Ui().Post([pApply = std::move(pApply), pStop, pDialog] {
            if (!pStop.stop_requested() && pDialog)
                pApply(*pDialog);
        });
    };

    // Nothing may escape a thread: without a platform (it went at exit) there is nothing to ask.
    if (!pf::HasPlatform())
        return;
    pf::IPlatform& platform = pf::Platform();
    pf::IFileSystem& fs = platform.FileSystem();
    TFacts facts;
    facts.Count = static_cast<int>(pItems.size());
    pf::TreeTotals totals;
    QStringList folders;
    bool sameLocation = true;
    for (const pf::IdListBytes& item : pItems) {
        if (pStop.stop_requested())
            return;
        QString path;
        const bool hasPath = platform.Namespace().GetPathFromIdList(pf::IdSpan(item), path);
        // Only a single item asks the namespace for a display name; several items are shown as a
        // count.
        if (facts.Count == 1) {
            pf::IShellItemPtr shellItem;
            if (pf::Succeeded(platform.Namespace().CreateShellItem(pf::IdSpan(item), shellItem)))
                shellItem->GetDisplayName(pf::sigdn::NORMALDISPLAY, facts.Name);
        }
        const QString location = hasPath ? ParentOf(path) : QString();
        // The first item sets the location, and any item with a different one clears it after the
        // loop. For example, /a/x and /b/y give "/a", then "/b" differs, so ApplyFacts shows
        // "Various folders".
        if (&item == &pItems.front())
            facts.Location = location;
        else if (location != facts.Location)
            sameLocation = false;
        pf::FindData data;
        if (!hasPath || pf::Failed(fs.GetFindData(path, data))) {
            ++facts.Others;
            continue;
        }
        // A link is counted as itself, never followed: its target is elsewhere (or a loop).
        const bool folder = (data.Attributes & pf::fileattr::DIRECTORY) &&
                            !(data.Attributes & pf::fileattr::REPARSE_POINT);
        if (folder) {
            ++facts.Folders;
            folders.push_back(path);
            // A single selected folder is not counted in its own Contains figure; with several
            // items, each selected folder counts. Two selected folders therefore start at Folders
            // = 2 before their contents are added.
            if (facts.Count > 1)
                ++totals.Folders;
        } else {
            // Only the part after the last slash is kept; ApplyFacts uses it to guess the type by
            // extension.
            facts.FileNames.push_back(path.mid(path.lastIndexOf(u'/') + 1));
            ++totals.Files;
            totals.Size += data.Size;
        }
        if (facts.Count == 1) {
            facts.HaveData = true;
            facts.Data = data;
            facts.HaveAccess = pf::Succeeded(fs.GetAccess(path, facts.Access));
        }
    }
    if (!sameLocation)
        facts.Location.clear();
    // With no folders to walk, these first totals are final, and pDone is true.
    deliver([facts, totals, more = !folders.isEmpty()](TPropertiesDialog& pTarget) {
        pTarget.ApplyFacts(facts);
        pTarget.ApplyTotals(totals, !more);
    });

    for (const QString& folder : folders) {
        pf::TreeTotals part;
        auto last = std::chrono::steady_clock::now();
        // Called by the tree summer. It reports cancellation and, at most once per
        // kUpdateInterval, delivers the completed folders plus this folder's partial total. last
        // is captured by reference, so the timer carries across calls.
        const std::function<bool()> stopped = [&] {
            if (pStop.stop_requested())
                return true;
            const auto now = std::chrono::steady_clock::now();
            if (now - last >= kUpdateInterval) {
                last = now;
                pf::TreeTotals sofar = totals;
                Add(sofar, part);
                deliver([sofar](TPropertiesDialog& pTarget) { pTarget.ApplyTotals(sofar, false); });
            }
            return false;
        };
        // A folder that cannot be read counts as empty; the others still count.
        pTreeSum(folder, stopped, part);
        // After a stop, the partial total is discarded and nothing more is delivered.
        if (pStop.stop_requested())
            return;
        Add(totals, part);
    }
    // The final delivery, with pDone true; without folders, the first delivery already carried it.
    if (!folders.isEmpty())
        deliver([totals](TPropertiesDialog& pTarget) { pTarget.ApplyTotals(totals, true); });
}

void TPropertiesDialog::BuildWidgets()
{
    KIV_ASSERT_UI_THREAD();
    setWindowTitle(QStringLiteral("Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* form = fForm = new QFormLayout;
    const QString labels[] = {QStringLiteral("Name:"),     QStringLiteral("Type:"),
                              QStringLiteral("Location:"), QStringLiteral("Size:"),
                              QStringLiteral("Contains:"), QStringLiteral("Created:"),
                              QStringLiteral("Modified:"), QStringLiteral("Accessed:")};
    for (int i = 0; i < 8; ++i) {
        // Each value label starts as a placeholder and takes its object name from kFields, which
        // is how ApplyFacts, ApplyTotals and FieldText find it.
        auto* value = new QLabel(QStringLiteral("…"), this);
        value->setObjectName(QLatin1String(kFields[i]));
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(labels[i], value);
    }
    fSizeStatus = new QLabel(QStringLiteral("Calculating…"), this);
    form->addRow(QString(), fSizeStatus);
    layout->addLayout(form);

    auto* permissions = new QGroupBox(QStringLiteral("Permissions"), this);
    permissions->setObjectName(QStringLiteral("permissionsBox"));
    auto* grid = new QGridLayout(permissions);
    const QString columns[] = {QStringLiteral("Read"), QStringLiteral("Write"),
                               QStringLiteral("Execute")};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(columns[c], permissions), 0, c + 1);
    const char* const rows[] = {"owner", "group", "others"};
    for (int r = 0; r < 3; ++r) {
        auto* who = new QLabel(permissions);
        who->setObjectName(QLatin1String(rows[r]));
        who->setTextFormat(Qt::PlainText);
        grid->addWidget(who, r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            // fBits is row-major: index r*3+c, with rows owner, group, others and columns read,
            // write, execute. This is the same order ApplyFacts uses for the mode bits.
            fBits[r * 3 + c] = new QCheckBox(permissions);
            // Shown, not changed here.
            fBits[r * 3 + c]->setEnabled(false);
            grid->addWidget(fBits[r * 3 + c], r + 1, c + 1);
        }
    }
    // Stays hidden unless ApplyFacts receives access data for a single item.
    permissions->hide();
    layout->addWidget(permissions);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TPropertiesDialog::ApplyFacts(const TFacts& pFacts)
{
    KIV_ASSERT_UI_THREAD();
    const QLocale locale;
    auto field = [this](const char* pName) { return findChild<QLabel*>(QLatin1String(pName)); };
    const bool single = pFacts.Count == 1;
    field("name")->setText(single ? pFacts.Name
                                  : QStringLiteral("%1 items").arg(locale.toString(pFacts.Count)));
    QString type;
    // Only folders give "Folder". Only files give their shared MIME comment, or "Multiple types"
    // at the first difference: a.txt and b.txt share one comment, while a.txt and c.png differ.
    // Any mix, or any item in Others, leaves a single item's type blank and shows "Multiple types"
    // for several.
    if (pFacts.Others == 0 && pFacts.FileNames.isEmpty() && pFacts.Folders > 0) {
        type = QStringLiteral("Folder");
    } else if (pFacts.Others == 0 && pFacts.Folders == 0) {
        // The same type for all, named from the file names (no file is read for it).
        const QMimeDatabase database;
        for (const QString& name : pFacts.FileNames) {
            const QMimeType mime = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
            const QString comment = mime.isValid() ? mime.comment() : QStringLiteral("File");
            if (!type.isEmpty() && type != comment) {
                type = QStringLiteral("Multiple types");
                break;
            }
            type = comment;
        }
    } else {
        type = single ? QString() : QStringLiteral("Multiple types");
    }
    field("type")->setText(type);
    // "Various folders" appears only for several items in different places; a single item with no
    // path shows an empty location.
    field("location")
        ->setText(pFacts.Location.isEmpty() && !single ? QStringLiteral("Various folders")
                                                       : pFacts.Location);
    // Date rows appear only for a single item with find data; the Contains row appears only if
    // some item is a folder.
    const bool dates = single && pFacts.HaveData;
    for (const char* name : {"created", "modified", "accessed"})
        fForm->setRowVisible(field(name), dates);
    fForm->setRowVisible(field("contains"), pFacts.Folders > 0);
    if (dates) {
        field("created")->setText(DateText(pFacts.Data.CreationTime));
        field("modified")->setText(DateText(pFacts.Data.LastWriteTime));
        field("accessed")->setText(DateText(pFacts.Data.LastAccessTime));
    }
    if (single && pFacts.HaveAccess) {
        const std::uint32_t mode = pFacts.Access.Mode;
        // Bit 0 tests 0400 (owner read) and bit 8 tests 0001 (others execute). For example, mode
        // 0754 checks owner rwx, group r-x and others r--.
        for (int bit = 0; bit < 9; ++bit)
            fBits[bit]->setChecked(mode & (0400u >> bit));
        field("owner")->setText(QStringLiteral("Owner (%1)").arg(pFacts.Access.Owner));
        field("group")->setText(QStringLiteral("Group (%1)").arg(pFacts.Access.Group));
        field("others")->setText(QStringLiteral("Others"));
        findChild<QGroupBox*>(QStringLiteral("permissionsBox"))->show();
    }
}

void TPropertiesDialog::ApplyTotals(const pf::TreeTotals& pTotals, bool pDone)
{
    KIV_ASSERT_UI_THREAD();
    // Running totals and the final totals both pass through here; only pDone ends the calculation.
    fTotals = pTotals;
    const QLocale locale;
    findChild<QLabel*>(QStringLiteral("size"))
        ->setText(QStringLiteral("%1 (%2 bytes)")
                      .arg(pf::FormatByteSize(pTotals.Size),
                           locale.toString(static_cast<qulonglong>(pTotals.Size))));
    findChild<QLabel*>(QStringLiteral("contains"))
        ->setText(QStringLiteral("%1 files, %2 folders")
                      .arg(locale.toString(static_cast<qulonglong>(pTotals.Files)),
                           locale.toString(static_cast<qulonglong>(pTotals.Folders))));
    if (!pDone)
        return;
    fCalculating = false;
    fSizeStatus->hide();
    // Emitted once per final delivery; the earlier running updates return before this point.
    emit TotalsDone();
}

QString TPropertiesDialog::FieldText(const QString& pField) const
{
    KIV_ASSERT_UI_THREAD();
    // The pseudo-field "permissions" is built from the nine checkboxes, so mode 0754 gives
    // "rwxr-xr--". Any other name returns that label's text, or an empty string if no label has
    // that name.
    if (pField == QLatin1String("permissions")) {
        QString text;
        for (int bit = 0; bit < 9; ++bit)
            text += fBits[bit]->isChecked() ? QLatin1Char("rwx"[bit % 3]) : QLatin1Char('-');
        return text;
    }
    const auto* label = findChild<QLabel*>(pField);
    return label ? label->text() : QString();
}

} // namespace kiv
