// Feeds arbitrary texts to the desktop-entry reader and to the Exec splitter and expander (any
// package, or the user, may put a desktop file in the search path). Beyond "no crash, no
// undefined behaviour", it checks that list values hold no empty or padded items, that any words
// the splitter gives are given again when each is written quoted, and that expanding a command
// gives whole argument vectors, at most one per file.
#include "FuzzCheck.h"
#include "platform/linux/DesktopEntry.h"

#include <cstdint>
#include <string_view>

using kiv::fuzz::Check;
namespace lnx = kiv::pf::lnx;

namespace {

QString Quoted(const QStringList& pWords)
{
    QStringList quoted;
    for (const QString& word : pWords) {
        QString out = QStringLiteral("\"");
        for (const QChar c : word) {
            if (QStringView(u"\"`$\\").contains(c))
                out += u'\\';
            out += c;
        }
        quoted += out + u'"';
    }
    return quoted.join(u' ');
}

void CheckSplit(const QString& pExec)
{
    QStringList words;
    if (!lnx::SplitExec(pExec, words))
        return;
    QStringList again;
    Check(lnx::SplitExec(Quoted(words), again) && again == words, "quoted words split differently");
}

void CheckList(const QStringList& pItems)
{
    for (const QString& item : pItems)
        Check(!item.isEmpty() && item == item.trimmed(), "an empty or padded list item");
}

void CheckExpand(const lnx::TDesktopEntry& pEntry)
{
    static const QStringList kFiles[] = {
        {}, {QStringLiteral("/one")}, {QStringLiteral("/a b"), QStringLiteral("/-c%f")}};
    for (const QStringList& files : kFiles) {
        const std::vector<QStringList> commands = lnx::ExpandExec(pEntry, files);
        Check(commands.size() <= std::max<std::size_t>(1, files.size()), "more starts than files");
        for (const QStringList& argv : commands)
            Check(!argv.isEmpty(), "an empty command");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t pSize)
{
    const std::string_view text(reinterpret_cast<const char*>(pData), pSize);
    lnx::TDesktopEntry entry;
    entry.FilePath = QStringLiteral("/usr/share/applications/fuzz.desktop");
    if (lnx::ParseDesktopEntry(text, entry)) {
        CheckList(entry.MimeTypes);
        CheckList(entry.Categories);
        CheckSplit(entry.Exec);
        CheckExpand(entry);
    }
    CheckSplit(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return 0;
}
