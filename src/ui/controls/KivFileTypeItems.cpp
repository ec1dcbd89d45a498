/*
 * Keeps the list of file types and tells OnChange of each change, holding the notices back while a
 * BeginUpdate bracket is open.
 */
#include "KivFileTypeItems.h"

#include <QStringList>

namespace kiv {

void TKivFileTypeItems::Add(const QString& pDisplayName, const QString& pFilterMask)
{
    fItems.push_back({pDisplayName, pFilterMask});
    Changed();
}

void TKivFileTypeItems::Clear()
{
    fItems.clear();
    Changed();
}

const TKivFileTypeItem* TKivFileTypeItems::Item(int pIndex) const
{
    return pIndex >= 0 && pIndex < Count() ? &fItems[static_cast<std::size_t>(pIndex)] : nullptr;
}

void TKivFileTypeItems::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate does nothing; only the outermost one notifies,
    // and only if something changed inside the bracket.
    if (fUpdating > 0 && --fUpdating == 0 && fChangedWhileUpdating) {
        fChangedWhileUpdating = false;
        Changed();
    }
}

void TKivFileTypeItems::Changed()
{
    if (fUpdating > 0) {
        fChangedWhileUpdating = true;
        return;
    }
    if (OnChange)
        OnChange(*this);
}

QString TKivFileTypeItems::FilterString() const
{
    QStringList parts;
    for (const TKivFileTypeItem& item : fItems)
        parts << item.DisplayName << item.FileMask;
    return parts.join(u'|');
}

void TKivFileTypeItems::SetFilterString(const QString& pValue)
{
    // The bracket turns the clear and every add into a single notice at the end.
    BeginUpdate();
    Clear();
    // An empty string would split into one empty part and add a nameless type, so it gives no
    // types instead. Example: "Text|*.txt|All" gives (Text, *.txt) and (All, All).
    const QStringList parts = pValue.isEmpty() ? QStringList() : pValue.split(u'|');
    for (qsizetype i = 0; i < parts.size(); i += 2)
        Add(parts[i], i + 1 < parts.size() ? parts[i + 1] : parts[i]);
    EndUpdate();
}

} // namespace kiv
