/*
 * Reads the current user's most recently used open/save entries from the registry and turns each
 * binary value into an item identifier list. Read picks the sub-keys and walks each one's value
 * names, skipping the ordering value, and hands each value to ListOf. ListOf drops non-binary,
 * empty or invalid data and works out the display path ahead of time. A value whose read or parse
 * throws is logged and skipped, so one bad entry never stops the rest.
 */
#include "OpenSaveRecentFiles.h"

#include "core/base/DebugLog.h"
#include "core/idlist/KivItemIdList.h"
#include "core/platform/IRegistry.h"

#include <QByteArray>

namespace kiv {

namespace {

// The value that only orders the others.
constexpr QLatin1String kOrderValue("MRUListEx");

// Null for a value that is not a byte array (a string or number), for zero bytes, or when parsing
// fails or yields an invalid list.
IItemIdListPtr ListOf(const pf::RegValue& pValue)
{
    const auto* bytes = std::get_if<QByteArray>(&pValue);
    if (!bytes || bytes->isEmpty())
        return nullptr;
    IItemIdListPtr list = TKivItemIdList::CreateFromUntrusted(
        reinterpret_cast<const std::uint8_t*>(bytes->constData()),
        static_cast<std::size_t>(bytes->size()));
    if (!list || list->IsInvalid())
        return nullptr;
    // What a row asks of its list, answered now while on the worker.
    list->DisplayPath();
    return list;
}

} // namespace

const QString& TOpenSaveRecentFiles::Key()
{
    static const QString key = QStringLiteral(
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\OpenSavePidlMRU");
    return key;
}

std::vector<IItemIdListPtr> TOpenSaveRecentFiles::Read(pf::IRegistry& pRegistry, bool pAllFiles)
{
    const auto root = pf::RegistryRoot::CurrentUser;
    QStringList subKeys;
    if (pAllFiles) {
        subKeys.append(QStringLiteral("*"));
    } else {
        subKeys = pRegistry.SubKeys(root, Key());
        // Every sub-key but "*" is read, so with pAllFiles false only the per-extension sub-keys
        // contribute.
        subKeys.removeAll(QStringLiteral("*"));
    }
    std::vector<IItemIdListPtr> files;
    for (const QString& subKey : subKeys) {
        // For example, "...\OpenSavePidlMRU\txt".
        const QString key = Key() + u'\\' + subKey;
        for (const QString& name : pRegistry.ValueNames(root, key)) {
            // Compared without regard to case, so "mrulistex" is skipped too; that value holds an
            // order, not a list.
            if (name.compare(kOrderValue, Qt::CaseInsensitive) == 0)
                continue;
            // The try covers both GetValue and the parse: a throw from either is logged under the
            // full key and value name, and the loop goes on with the next value.
            try {
                if (IItemIdListPtr list = ListOf(pRegistry.GetValue(root, key, name)))
                    files.push_back(std::move(list));
            } catch (const std::exception& error) {
                TDebugLog::LogException(QStringLiteral("recent file ") + key + u'\\' + name, error);
            }
        }
    }
    // Grouped by sub-key, each group in the order ValueNames gives; the order value is not
    // applied.
    return files;
}

} // namespace kiv
