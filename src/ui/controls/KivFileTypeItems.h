#pragma once

// TKivFileTypeItems: the file types a filter combo offers, each a name shown to the user and a
// mask list ("Text files", "*.txt;*.log"). It tells its owner of every change made outside a
// BeginUpdate/EndUpdate bracket, and once at the end of the bracket.
//
// Ownership: a value owned by its filter combo. Threads: the user-interface thread only.

#include <QString>

#include <functional>
#include <vector>

namespace kiv {

struct TKivFileTypeItem
{
    QString DisplayName;
    QString FileMask;
    friend bool operator==(const TKivFileTypeItem&, const TKivFileTypeItem&) = default;
};

class TKivFileTypeItems
{
public:
    std::function<void(TKivFileTypeItems& pSender)> OnChange;

    void Add(const QString& pDisplayName, const QString& pFilterMask);
    void Clear();
    int Count() const { return static_cast<int>(fItems.size()); }
    const TKivFileTypeItem& operator[](int pIndex) const
    {
        return fItems[static_cast<std::size_t>(pIndex)];
    }
    // Null when out of range.
    const TKivFileTypeItem* Item(int pIndex) const;

    void BeginUpdate() { ++fUpdating; }
    void EndUpdate();

    // Names and masks alternating, separated by "|": "Text|*.txt|All|*".
    QString FilterString() const;
    // Replaces the types by the pairs of pValue; a missing last mask is the name itself.
    void SetFilterString(const QString& pValue);

private:
    void Changed();

    std::vector<TKivFileTypeItem> fItems;
    int fUpdating = 0;
    bool fChangedWhileUpdating = false;
};

} // namespace kiv
