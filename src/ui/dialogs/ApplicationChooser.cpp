/*
 * Shows a dialog that lists applications to open a subject with: a filter field, a list grouped
 * under bold headers, and Open and Cancel buttons. Rows that carry an id under kIdRole are
 * applications; rows without one are headers, which cannot be selected or chosen. The filter hides
 * rows whose name does not match and hides a header whose whole group is hidden. ShownIds and
 * Select act only on visible rows, and accept hands the chosen id to OnChosen after the dialog
 * itself has accepted.
 */
#include "ApplicationChooser.h"

#include "core/platform/UiDispatcher.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

namespace kiv {

namespace {

// Item data: the application's id; headers have none and cannot be chosen.
constexpr int kIdRole = Qt::UserRole;

// An empty Icon= value falls back to the theme's generic executable icon.
QIcon IconOf(const QString& pIcon)
{
    if (pIcon.isEmpty())
        return QIcon::fromTheme(QStringLiteral("application-x-executable"));
    // An absolute Icon= value is a file; anything else a name in the icon theme.
    if (pIcon.startsWith(u'/'))
        return QFileInfo(pIcon).isFile() ? QIcon(pIcon) : QIcon();
    // For a path, a file that does not exist gives a null icon, which shows no picture.
    return QIcon::fromTheme(pIcon);
}

} // namespace

// The recommended group is filled before the others, so that order decides which group gets an
// application listed in both.
TApplicationChooser::TApplicationChooser(const QString& pSubject,
                                         std::vector<TApplicationChoice> pRecommended,
                                         std::vector<TApplicationChoice> pOthers, QWidget* pParent)
    : QDialog(pParent)
{
    KIV_ASSERT_UI_THREAD();
    setWindowTitle(QStringLiteral("Choose Another Application"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("Open %1 with:").arg(pSubject), this);
    // Plain text keeps a subject that contains markup characters from being read as rich text.
    prompt->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt);
    fFilter = new QLineEdit(this);
    fFilter->setPlaceholderText(QStringLiteral("Filter"));
    fFilter->setClearButtonEnabled(true);
    layout->addWidget(fFilter);
    fList = new QListWidget(this);
    fList->setMinimumSize(360, 300);
    layout->addWidget(fList);

    // Ids already listed, across both groups. An application whose id was seen before is skipped,
    // so the first occurrence wins.
    std::set<QString> listed;
    // Captures by reference: listed and fList are shared across both calls.
    auto addGroup = [&](const QString& pHeader, const std::vector<TApplicationChoice>& pApps) {
        std::vector<const TApplicationChoice*> apps;
        for (const TApplicationChoice& app : pApps)
            if (listed.insert(app.Id).second)
                apps.push_back(&app);
        // A group whose applications were all listed already, or which is empty, gets no header at
        // all.
        if (apps.empty())
            return;
        auto* header = new QListWidgetItem(pHeader, fList);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        // No flags: a header can be neither selected nor made current by the user.
        header->setFlags(Qt::NoItemFlags);
        for (const TApplicationChoice* app : apps) {
            auto* item = new QListWidgetItem(IconOf(app->Icon), app->Name, fList);
            // The id is what tells an application row from a header everywhere else in the dialog.
            item->setData(kIdRole, app->Id);
        }
    };
    addGroup(QStringLiteral("Recommended Applications"), pRecommended);
    addGroup(QStringLiteral("Other Applications"), pOthers);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    // Open starts disabled and is enabled only while the current row is an application.
    open->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A null item, which happens when the filter clears the current row, disables Open too.
    connect(fList, &QListWidget::currentItemChanged, this, [open](QListWidgetItem* pItem) {
        open->setEnabled(pItem && !pItem->data(kIdRole).toString().isEmpty());
    });
    // Activating a header does nothing; activating an application row accepts right away.
    connect(fList, &QListWidget::itemActivated, this, [this](QListWidgetItem* pItem) {
        if (!pItem->data(kIdRole).toString().isEmpty())
            accept();
    });
    // Re-filters on every edit, including when the clear button empties the field.
    connect(fFilter, &QLineEdit::textChanged, this, &TApplicationChooser::ApplyFilter);
}

// Rows are walked in order, and each header opens a group that lasts until the next header.
void TApplicationChooser::ApplyFilter(const QString& pText)
{
    KIV_ASSERT_UI_THREAD();
    // Surrounding spaces are ignored, so a filter of only spaces shows everything.
    const QString text = pText.trimmed();
    QListWidgetItem* header = nullptr;
    bool headerNeeded = false;
    // Hides the pending header when none of its rows matched; it is called at each header and once
    // more after the last row.
    auto closeGroup = [&] {
        if (header)
            header->setHidden(!headerNeeded);
    };
    for (int row = 0; row < fList->count(); ++row) {
        QListWidgetItem* item = fList->item(row);
        // A row without an id is a header.
        if (item->data(kIdRole).toString().isEmpty()) {
            closeGroup();
            header = item;
            headerNeeded = false;
            continue;
        }
        // The match is a case-insensitive substring of the display name: "text" shows "Text
        // Editor".
        const bool shown = text.isEmpty() || item->text().contains(text, Qt::CaseInsensitive);
        item->setHidden(!shown);
        headerNeeded = headerNeeded || shown;
    }
    closeGroup();
    // A current row that has just been hidden is dropped, which also disables Open through
    // currentItemChanged.
    if (fList->currentItem() && fList->currentItem()->isHidden())
        fList->setCurrentItem(nullptr);
}

// Returns the ids of the visible application rows, in list order, without headers.
QStringList TApplicationChooser::ShownIds() const
{
    KIV_ASSERT_UI_THREAD();
    QStringList ids;
    for (int row = 0; row < fList->count(); ++row) {
        const QListWidgetItem* item = fList->item(row);
        const QString id = item->data(kIdRole).toString();
        if (!id.isEmpty() && !item->isHidden())
            ids.push_back(id);
    }
    return ids;
}

// Returns false when no visible row has pId, including when the filter hides it.
bool TApplicationChooser::Select(const QString& pId)
{
    KIV_ASSERT_UI_THREAD();
    for (int row = 0; row < fList->count(); ++row) {
        QListWidgetItem* item = fList->item(row);
        // Headers cannot match unless pId is empty, because their kIdRole is empty.
        if (!item->isHidden() && item->data(kIdRole).toString() == pId) {
            fList->setCurrentItem(item);
            return true;
        }
    }
    return false;
}

// This override also catches Open and Enter: with no current application the dialog simply stays
// open.
void TApplicationChooser::accept()
{
    KIV_ASSERT_UI_THREAD();
    const QListWidgetItem* item = fList->currentItem();
    // A header that is current yields an empty id here and is refused.
    const QString id = item ? item->data(kIdRole).toString() : QString();
    if (id.isEmpty())
        return;
    // The dialog accepts first, then OnChosen receives the id.
    QDialog::accept();
    if (OnChosen)
        OnChosen(*this, id);
}

} // namespace kiv
