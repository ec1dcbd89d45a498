#pragma once

// Search folders of the Linux namespace: a 0x55 item right below the desktop carries the query
// and the scope's list; listing it walks the scope and yields each match as found, as a 0x56
// item (the entry's absolute path and its snapshot), which the namespace treats as the entry
// itself (opening, menus, transfers, renaming reach the real file).
//
// The walk runs on the thread that lists (the folder component's worker): breadth first, so
// shallow matches come first; one statx per match and none per other entry (the directory's
// entry type decides what is a folder; only entries without one are asked). Links are never
// followed. Dot-names are passed over unless hidden items are listed (shcontf::INCLUDEHIDDEN).
// Folders that cannot be read are skipped. Below the scope only local disk mounts are entered:
// never network mounts, automount points, /proc, /sys or /dev. The stop token is polled at every
// entry. An archive as scope searches its entries; This PC searches its local places, each
// folder once.

#include "LinuxItems.h"
#include "core/platform/HResult.h"
#include "core/platform/IShellFolder.h"
#include "core/platform/IdList.h"

#include <QString>

#include <stop_token>
#include <string>

namespace kiv::pf::lnx {

// [search item] for pQuery (trimmed) over the absolute list pScope: E_INVALIDARG for an empty
// query or a scope that cannot be searched (one that does not resolve, a virtual place other
// than the desktop and This PC, a file).
HResult MakeSearchFolderList(const QString& pQuery, IdSpan pScope, IdListBytes& pList);
// "search-ms:query=<query>&crumb=location:<scope's parsing name>", both percent-encoded.
QString SearchParsingName(const TItem& pSearch);
// Parses such a text back into [search item]; E_INVALIDARG when it is none or its location
// does not parse.
HResult ParseSearchName(const QString& pName, IdListBytes& pList);
// [search result item] for the entry at the absolute pPath, read from the disk now (a renamed
// match, a match parsed by its path). Entries of archives are not parsed back.
HResult MakeSearchResult(const std::string& pPath, IdListBytes& pItem);
// The enumerator of the search pSearch (a decoded search item); its Next walks.
HResult OpenSearchEnum(const TItem& pSearch, std::uint32_t pFlags, std::stop_token pCancel,
                       IEnumIDListPtr& pEnum);

} // namespace kiv::pf::lnx
