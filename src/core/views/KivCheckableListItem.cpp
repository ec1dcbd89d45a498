/*
 * Keeps a list item's optional extras in one block allocated only when needed: a caption, sub-item
 * texts with their values, text colour and style, and a cancellation token for background work.
 * Getters answer null, zero or an empty count while the block is absent. Setters create it through
 * Details(), and the clearing calls release it through DropDetailsIfEmpty once nothing is left.
 */
#include "core/views/KivCheckableListItem.h"

#include "core/threading/KivThreading.h"

namespace kiv {

// Allocates the block on first need. Every setter goes through here, so each getter must allow
// fDetails to be null.
TKivCheckableListItem::TDetails& TKivCheckableListItem::Details()
{
    if (!fDetails)
        fDetails = std::make_unique<TDetails>();
    return *fDetails;
}

// Frees the block once Empty() reports nothing held, returning the item to a null pointer.
void TKivCheckableListItem::DropDetailsIfEmpty()
{
    if (fDetails && fDetails->Empty())
        fDetails.reset();
}

// Null means no caption at all; HasCaption tells that apart from a caption set to empty text.
const QString* TKivCheckableListItem::Caption() const
{
    return fDetails && fDetails->HasCaption ? &fDetails->Caption : nullptr;
}

void TKivCheckableListItem::SetCaption(QString pCaption)
{
    TDetails& details = Details();
    details.Caption = std::move(pCaption);
    details.HasCaption = true;
}

void TKivCheckableListItem::ClearCaption()
{
    if (!fDetails)
        return;
    fDetails->Caption.clear();
    fDetails->HasCaption = false;
    DropDetailsIfEmpty();
}

const QString* TKivCheckableListItem::SubItem(int pIndex) const
{
    // An index out of range, or no details at all, gives null instead of failing.
    if (!fDetails || pIndex < 0 || pIndex >= static_cast<int>(fDetails->SubItems.size()))
        return nullptr;
    return &fDetails->SubItems[static_cast<std::size_t>(pIndex)];
}

const pf::PropVariant* TKivCheckableListItem::SubItemValue(int pIndex) const
{
    if (!fDetails || pIndex < 0 || pIndex >= static_cast<int>(fDetails->Values.size()))
        return nullptr;
    return &fDetails->Values[static_cast<std::size_t>(pIndex)];
}

int TKivCheckableListItem::SubItemCount() const
{
    return fDetails ? static_cast<int>(fDetails->SubItems.size()) : 0;
}

void TKivCheckableListItem::SetSubItems(std::vector<QString> pTexts,
                                        std::vector<pf::PropVariant> pValues)
{
    TDetails& details = Details();
    // One value per text: extra values are dropped and missing ones are default-made, so both
    // vectors have the same length.
    pValues.resize(pTexts.size());
    details.SubItems = std::move(pTexts);
    details.Values = std::move(pValues);
    DropDetailsIfEmpty();
}

void TKivCheckableListItem::SetSubItem(int pIndex, QString pText, pf::PropVariant pValue)
{
    if (pIndex < 0)
        return;
    TDetails& details = Details();
    const auto index = static_cast<std::size_t>(pIndex);
    // Grows both vectors together to reach pIndex; any gap gets empty text and default values.
    if (details.SubItems.size() <= index) {
        details.SubItems.resize(index + 1);
        details.Values.resize(index + 1);
    }
    details.SubItems[index] = std::move(pText);
    details.Values[index] = std::move(pValue);
}

// Entry 0 of pSources is skipped, and entry i names the old sub item that becomes new sub item i −
// 1. A source out of range gives empty text and a default value. For example, {any, 2, 0} over old
// texts [a, b, c] gives [c, a].
void TKivCheckableListItem::RemapSubItems(const std::vector<int>& pSources)
{
    if (!fDetails || pSources.empty())
        return;
    // Built apart from the old vectors, because SubItem and SubItemValue still read those below.
    std::vector<QString> texts(pSources.size() - 1);
    std::vector<pf::PropVariant> values(pSources.size() - 1);
    for (std::size_t i = 1; i < pSources.size(); ++i) {
        const int source = pSources[i];
        if (const QString* text = SubItem(source))
            texts[i - 1] = *text;
        if (const pf::PropVariant* value = SubItemValue(source))
            values[i - 1] = *value;
    }
    fDetails->SubItems = std::move(texts);
    fDetails->Values = std::move(values);
}

void TKivCheckableListItem::ClearSubItems()
{
    if (!fDetails)
        return;
    fDetails->SubItems.clear();
    fDetails->Values.clear();
    DropDetailsIfEmpty();
}

std::uint32_t TKivCheckableListItem::TextColor() const
{
    return fDetails ? fDetails->TextColor : 0;
}

void TKivCheckableListItem::SetTextColor(std::uint32_t pColor)
{
    Details().TextColor = pColor;
    DropDetailsIfEmpty();
}

std::uint8_t TKivCheckableListItem::TextStyle() const
{
    return fDetails ? fDetails->TextStyle : 0;
}

void TKivCheckableListItem::SetTextStyle(std::uint8_t pStyle)
{
    Details().TextStyle = pStyle;
    DropDetailsIfEmpty();
}

// Made on first request and kept, so every caller until CancelWork shares one token.
ICancellationTokenPtr TKivCheckableListItem::WorkToken()
{
    TDetails& details = Details();
    if (!details.Work)
        details.Work = TCancellationToken::Create();
    return details.Work;
}

void TKivCheckableListItem::CancelWork()
{
    if (!fDetails || !fDetails->Work)
        return;
    // Cancelled and then dropped, so the next WorkToken makes a fresh token instead of answering
    // one already cancelled.
    fDetails->Work->Cancel();
    fDetails->Work.reset();
    DropDetailsIfEmpty();
}

} // namespace kiv
