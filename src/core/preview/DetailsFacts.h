#pragma once

// What the details pane shows of one object, gathered where the disk may be slow: the header's
// path, whether the object is a drive, and one text per property row. TDetailsObject names the
// shown object through the interfaces the pane understands; TDetailsFacts::Gather asks them.
//
// Gather runs on a worker (it reads entries, headers and mount tables); everything else here is
// plain values that any thread may copy.

#include "core/base/KivShellTypes.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kiv {

namespace pf {
struct FileAccess;
}

// The object the pane shows, seen through each interface it offers (null where it offers none).
struct TDetailsObject
{
    IItemIdListPtr ItemIdList;
    std::shared_ptr<const IMetaDataFormatter> Formatter;
    std::shared_ptr<const ITemporaryFile> TemporaryFile;

    // The interfaces of one object (an item identifier list is also its formatter).
    static TDetailsObject Of(const IItemIdListPtr& pList);
    static TDetailsObject Of(const std::shared_ptr<const IMetaDataFormatter>& pFormatter);
    static TDetailsObject Of(const std::shared_ptr<const ITemporaryFile>& pFile);

    bool IsEmpty() const { return !ItemIdList && !Formatter && !TemporaryFile; }
    // The same object (the same references), not merely an equal one.
    friend bool operator==(const TDetailsObject&, const TDetailsObject&) = default;
};

// One property row: its column, its name for people and its value.
struct TDetailsRow
{
    TShellColumnId Column;
    QString Name;
    QString Text;
    // The value is an absolute path: shown as a path label that opens it.
    bool IsPath = false;
};

struct TDetailsFacts
{
    // The header line's path (the list's path, or the formatter's text for the header column).
    QString HeaderPath;
    // What the preview shows when the object is no item: a thumbnail address or the header's
    // text (asked only when wanted).
    QString PreviewText;
    bool IsDrive = false;
    std::vector<TDetailsRow> Rows;

    // The rows of a file, in order: parent folder, size, type of element, dates, author,
    // description, keywords, version.
    static std::vector<TShellColumnId> DefaultMetaData();
    // Then the rows this host adds: type, owner, permissions, picture dimensions.
    static std::vector<TShellColumnId> HostMetaData();
    // The rows of a drive: name, total size, free space, file system.
    static std::vector<TShellColumnId> DriveMetaData();

    // Whether the item is a drive: a mount under This PC, a share's root, the system root or a
    // mount point of the mount table. Reads the mount table, never the mount.
    static bool IsDriveItem(const IItemIdListPtr& pList);
    // The row text of a column's raw text: trimmed; a parent folder gets its trailing "/".
    static QString RowText(const TShellColumnId& pColumn, const QString& pText);
    // Whether a row's text is a path (absolute, "/…"); a date "2024/01/05" is none.
    static bool IsPathText(const QString& pText);
    // "rw-r--r-- staff": the permission bits of owner, group and others, then the group.
    static QString PermissionsText(const pf::FileAccess& pAccess);
    // The property's name for people (the property system's title), or its key as text.
    static QString DisplayName(const TShellColumnId& pColumn);

    struct TRequest
    {
        TDetailsObject Object;
        std::vector<TShellColumnId> MetaData;
        TShellColumnId HeaderMetaData;
        // Ask the header's column (or the thumbnail address) for the preview.
        bool WantPreviewText = false;
        bool SupportsSharepointPreview = false;
        // Read the item anew (it changed on disk) instead of the listing's snapshot.
        bool Fresh = false;
    };
    // Gathers the facts; pStopped is asked between rows (an empty result once it answers true).
    static TDetailsFacts Gather(const TRequest& pRequest, const std::function<bool()>& pStopped);
};

} // namespace kiv
