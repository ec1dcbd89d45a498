/*
 * Lets the user pick a folder or item from a shell tree rooted at the given id list, with flags
 * choosing what the tree shows and what OK accepts. Every selection change refreshes the edit box
 * and the OK state, and it reaches the caller's callback as id bytes. The first showEvent selects
 * the root and reports the dialog as initialized. accept resolves edited text either relative to
 * the selection or as a whole path, within a short lookup, and then stores Chosen or, under
 * BIF_VALIDATE, closes with ValidationFailed. After Detach no callback is called.
 */
#include "FolderBrowserDialog.h"

#include "core/base/KivExceptions.h"
#include "core/idlist/ItemIdListHelper.h"
#include "core/platform/UiDispatcher.h"
#include "ui/views/KivShellTree.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kiv {

namespace {

using namespace pf::bif;

// 100 ms: how long the window waits for a typed place to answer, the same bound as the tree's
// own look-up of a path; a place that answers later counts as not found.
constexpr int kTypedLookupBudget = 100;

// Empty root bytes mean the desktop.
IItemIdListPtr RootList(const pf::IdListBytes& pRoot)
{
    if (pRoot.empty())
        return TKivItemIdList::CreateForSpecialFolder(TKivShellFolder::SF_DESKTOP);
    return TKivItemIdList::Create(pRoot);
}

} // namespace

TFolderBrowserDialog::TFolderBrowserDialog(const pf::TBrowseArgs& pArgs,
                                           const pf::TBrowseCallbacks& pCallbacks, QWidget* pParent)
    : QDialog(pParent)
    , fFlags(pArgs.Flags)
    , fCallbacks(pCallbacks)
    , fTitle(new QLabel(pArgs.Title, this))
    , fTree(new TKivShellTree(this))
    , fStatus(new QLabel(this))
    , fButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    KIV_ASSERT_UI_THREAD();
    setWindowTitle(QStringLiteral("Browse For Folder"));
    fTitle->setWordWrap(true);
    fTitle->setTextFormat(Qt::PlainText);
    fTitle->setVisible(!pArgs.Title.isEmpty());
    fStatus->setWordWrap(true);
    fStatus->setTextFormat(Qt::PlainText);

    fTree->SetMultipleRoots(TMultipleRoots::mrMultipleRoots);
    // A dialog lists nothing when its selection moves: the report need not wait for the keys.
    fTree->SetChangeDelay(0);
    // Each classic flag maps to one tree option.
    fTree->SetShowFiles(Has(BIF_BROWSEINCLUDEFILES));
    fTree->SetFileSystemOnly(Has(BIF_RETURNONLYFSDIRS));
    fTree->SetShowNethood(Has(BIF_BROWSEFORCOMPUTER));
    fTree->OnSelectionChanged = [this](TKivShellTree&, const IItemIdListPtr& pList) {
        SelectionChanged(pList);
    };
    fTree->AddRoot(RootList(pArgs.Root), true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fTitle);
    layout->addWidget(fTree, 1);
    if (Has(BIF_EDITBOX)) {
        fEdit = new QLineEdit(this);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Folder:"), this));
        row->addWidget(fEdit, 1);
        layout->addLayout(row);
    }
    layout->addWidget(fStatus);
    // ActionRole keeps the new-folder button from closing the dialog.
    if (Has(BIF_NEWDIALOGSTYLE)) {
        fNewFolder =
            fButtons->addButton(QStringLiteral("Make New Folder"), QDialogButtonBox::ActionRole);
        QObject::connect(fNewFolder, &QPushButton::clicked, this, [this] { MakeNewFolder(); });
    }
    layout->addWidget(fButtons);
    QObject::connect(fButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(fButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // OK stays disabled until a selection passes Acceptable.
    OkButton()->setEnabled(false);
    resize(360, 420);
}

TFolderBrowserDialog::~TFolderBrowserDialog()
{
    KIV_ASSERT_UI_THREAD();
    // The tree is a child widget, deleted after this body runs, so its callback must no longer
    // reach this dialog.
    fTree->OnSelectionChanged = nullptr;
}

QPushButton* TFolderBrowserDialog::OkButton() const
{
    return fButtons->button(QDialogButtonBox::Ok);
}

void TFolderBrowserDialog::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    // showEvent fires on every show; the root selection and OnInitialized happen only on the
    // first.
    if (fInitialized)
        return;
    fInitialized = true;
    if (TKivShellTreeNode* root =
            fTree->Model().Top().Children().empty() ? nullptr : fTree->Model().Top().Child(0))
        fTree->Select(root);
    if (!fDetached && fCallbacks.OnInitialized)
        fCallbacks.OnInitialized(*this);
}

bool TFolderBrowserDialog::Acceptable(const IItemIdListPtr& pList) const
{
    if (!pList || pList->IsInvalid())
        return false;
    // With BIF_RETURNONLYFSDIRS, items that have no file-system path are refused.
    if (Has(BIF_RETURNONLYFSDIRS) && pList->Path().isEmpty())
        return false;
    // Computers are the places directly inside the Network folder.
    if (Has(BIF_BROWSEFORCOMPUTER)) {
        // A depth-0 item has no parent and is refused when browsing for computers.
        const IItemIdListPtr parent = pList->Depth() > 0 ? pList->GetParent() : nullptr;
        return parent && parent->IsSpecialFolder(TKivShellFolder::SF_NETWORK);
    }
    return true;
}

void TFolderBrowserDialog::SelectionChanged(const IItemIdListPtr& pList)
{
    KIV_ASSERT_UI_THREAD();
    fSelected = pList;
    fStatus->clear();
    OkButton()->setEnabled(Acceptable(pList));
    if (fEdit)
        fEdit->setText(pList ? pList->Name() : QString());
    // The caller hears only of non-null lists that yield id bytes.
    if (fDetached || !fCallbacks.OnSelectionChanged || !pList)
        return;
    const TIdListBuffer bytes = pList->WindowsPointer();
    if (bytes)
        fCallbacks.OnSelectionChanged(*this, pf::IdSpan(*bytes));
}

IItemIdListPtr TFolderBrowserDialog::TypedItem(const QString& pTyped) const
{
    QString path = pTyped.trimmed();
    if (path.isEmpty())
        return nullptr;
    // A relative name joins the selected folder: "docs" under "/home/a" or "/home/a/" gives
    // "/home/a/docs"; a selection without a path gives null.
    if (!path.startsWith(u'/')) {
        const QString folder = fSelected ? fSelected->Path() : QString();
        if (folder.isEmpty())
            return nullptr;
        path = folder.endsWith(u'/') ? folder + path : folder + u'/' + path;
    }
    const IItemIdListPtr list = TKivItemIdList::Create(path);
    // Resolving touches the place, which may sit on a dead mount: asked on the pool, briefly.
    if (TItemIdListHelper::TryIsInvalid(list, kTypedLookupBudget))
        return nullptr;
    return list;
}

void TFolderBrowserDialog::accept()
{
    KIV_ASSERT_UI_THREAD();
    // Enter with OK disabled is ignored unless the user edited the box.
    if (!OkButton()->isEnabled() && !(fEdit && fEdit->isModified()))
        return;
    IItemIdListPtr chosen = fSelected;
    // Text that equals the selected name only mirrors the selection, so nothing is looked up.
    if (fEdit && fEdit->isModified() &&
        fEdit->text() != (fSelected ? fSelected->Name() : QString())) {
        const QString typed = fEdit->text();
        IItemIdListPtr named = TypedItem(typed);
        if (!named && Has(BIF_VALIDATE)) {
            fValidationFailed = true;
            if (!fDetached && fCallbacks.OnValidateFailed)
                fCallbacks.OnValidateFailed(*this, typed);
            // The callbacks answer "close": the caller has the typed text.
            fChosen = nullptr;
            QDialog::accept();
            return;
        }
        // Without BIF_VALIDATE, text that names nothing falls back to the selection.
        if (named)
            chosen = named;
    }
    // With nothing chosen the dialog stays open.
    if (!chosen)
        return;
    fChosen = chosen;
    QDialog::accept();
}

void TFolderBrowserDialog::MakeNewFolder()
{
    KIV_ASSERT_UI_THREAD();
    TKivShellTreeNode* node = fTree->Selected();
    if (!node || !node->AbsoluteItemIdList())
        return;
    try {
        const IItemIdListPtr made = node->AbsoluteItemIdList()->CreateNewFolder(QString());
        if (!made || made->IsInvalid()) {
            fStatus->setText(QStringLiteral("The folder could not be made here."));
            return;
        }
        // The parent is refreshed before selecting, so the tree holds the new folder's node.
        fTree->RefreshNode(*node, false, false);
        fTree->SetSelectedItemIdList(made);
    } catch (const std::exception& error) {
        fStatus->setText(QString::fromUtf8(error.what()));
    }
}

void TFolderBrowserDialog::EnableOk(bool pEnabled)
{
    KIV_ASSERT_UI_THREAD();
    OkButton()->setEnabled(pEnabled);
}

bool TFolderBrowserDialog::OkEnabled() const
{
    return OkButton()->isEnabled();
}

QPoint TFolderBrowserDialog::Position() const
{
    return frameGeometry().topLeft();
}

void TFolderBrowserDialog::Move(QPoint pTopLeft)
{
    move(pTopLeft);
}

void TFolderBrowserDialog::CenterOnScreen()
{
    const QScreen* where = screen();
    if (!where)
        return;
    QRect frame = frameGeometry();
    // Centres the whole frame, title bar included, on the screen's free area.
    frame.moveCenter(where->availableGeometry().center());
    move(frame.topLeft());
}

void TFolderBrowserDialog::SetWindowTitle(const QString& pTitle)
{
    setWindowTitle(pTitle);
}

void TFolderBrowserDialog::SetOkText(const QString& pText)
{
    OkButton()->setText(pText);
}

void TFolderBrowserDialog::Select(pf::IdSpan pList)
{
    KIV_ASSERT_UI_THREAD();
    fTree->GotoFolderIdList(TKivItemIdList::Create(pList), TLocateMode::lmSelect);
}

} // namespace kiv
