// Feeds arbitrary bytes to the view-state store's reader (the text of viewstate.json), and uses
// them as folder keys, names and values written to a store. Beyond "no crash, no undefined
// behaviour", it checks that a loaded store saves to a text that loads and saves the same, and
// that whatever is written (folder keys are parsing names, so any UTF-16, lone surrogates
// included) reads back the same after a save and a load.
#include "FuzzCheck.h"
#include "core/platform/ViewStateStore.h"

#include <cstdint>
#include <memory>

using kiv::fuzz::Check;
using kiv::pf::BagValue;
using kiv::pf::TViewStateStore;

namespace {

// The bytes as UTF-16 code units, two bytes each, low byte first.
QString Units(const std::uint8_t* pData, std::size_t pSize)
{
    QString text;
    for (std::size_t i = 0; i + 1 < pSize; i += 2)
        text += QChar(char16_t(pData[i] | pData[i + 1] << 8));
    return text;
}

void CheckLoaded(const QByteArray& pText)
{
    auto store = std::make_shared<TViewStateStore>();
    store->Load(pText);
    const QByteArray saved = store->Save();
    auto again = std::make_shared<TViewStateStore>();
    again->Load(saved);
    Check(again->Save() == saved, "a saved store loads as another one");
}

void CheckWritten(const std::uint8_t* pData, std::size_t pSize)
{
    const std::size_t half = pSize / 2;
    const QString key = Units(pData, half);
    const QString text = Units(pData + half, pSize - half);
    // The store never gets a request that names no folder (ViewStateFolderKey answers empty).
    if (key.isEmpty())
        return;
    const QByteArray bytes(reinterpret_cast<const char*>(pData), static_cast<qsizetype>(pSize));
    const std::int32_t number = pSize >= 4
                                    ? std::int32_t(pData[0] | pData[1] << 8 | pData[2] << 16 |
                                                   std::uint32_t(pData[3]) << 24)
                                    : -1;
    const BagValue values[] = {BagValue(text), BagValue(bytes), BagValue(number),
                               BagValue(pSize % 2 == 0)};
    const QString names[] = {text, QStringLiteral("bytes"), QStringLiteral("number"),
                             QStringLiteral("flag")};

    auto store = std::make_shared<TViewStateStore>();
    for (int i = 0; i < 4; ++i)
        store->Write(key, text, names[i], values[i]);
    auto loaded = std::make_shared<TViewStateStore>();
    loaded->Load(store->Save());
    for (int i = 0; i < 4; ++i) {
        BagValue read;
        Check(kiv::pf::Succeeded(loaded->Read(key, text, names[i], read)),
              "a written value is missing after a save and a load");
        // The text is written first under its own name: a later name may be the same one.
        if (i == 0 && names[0] != names[1] && names[0] != names[2] && names[0] != names[3])
            Check(read == values[0], "a written text reads back differently");
        else if (i > 0)
            Check(read == values[i], "a written value reads back differently");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize)
{
    CheckLoaded(QByteArray(reinterpret_cast<const char*>(pData), static_cast<qsizetype>(pSize)));
    CheckWritten(pData, pSize);
    return 0;
}
