#pragma once

// TBreadCrumbCompletionModel: what the address bar's editor offers while a path is typed. Like
// every path edit it offers the entries of a typed absolute folder; beyond that it completes
// what only the bar understands: "~/" and the names below the home folder, names relative to the
// folder the bar shows, and, while the text has no folder part yet, the special folders by name
// ("Trash", "Documents"). Listing a folder may block (a network mount), so it happens on a
// worker; a folder is listed once while the typing stays in it. The completer filters the rows
// by the typed prefix.
//
// Ownership: a child of the completer that uses it. Threads: the model lives on the
// user-interface thread; Offers runs on any thread.

#include <QStringListModel>

#include <functional>
#include <memory>

namespace kiv {

class CancellationToken;

class TBreadCrumbCompletionModel final : public QStringListModel
{
public:
    explicit TBreadCrumbCompletionModel(QObject* pParent = nullptr);
    ~TBreadCrumbCompletionModel() override;

    // The folder relative names are completed in (the path the bar showed when editing began);
    // empty: none (a virtual folder).
    void SetBaseFolder(const QString& pPath);
    // The text typed so far.
    void SetText(const QString& pText);

    // Called on the user-interface thread once the offers for a new folder part are in.
    std::function<void(TBreadCrumbCompletionModel& pSender)> OnFilled;

    // The offers for pFolderPart (the typed text up to its last "/": "", "~/", "a/b/", "/x/")
    // in pBaseFolder: the entries of the folder it names, written the way it was typed, and
    // for "" also "~/" and the special folders' names. Blocks while the folder is listed.
    static QStringList Offers(const QString& pFolderPart, const QString& pBaseFolder);

private:
    QString fBaseFolder;
    // The folder part listed last; null before the first text.
    QString fFolderPart;
    std::unique_ptr<CancellationToken> fCancel;
};

} // namespace kiv
