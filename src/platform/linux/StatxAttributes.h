#pragma once

#include "core/platform/ShellConstants.h"

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>

namespace kiv::pf::lnx {

// The fileattr:: bits the file system keeps for an entry (compressed, encrypted), from any statx
// result: statx fills stx_attributes whatever the request mask. A bit counts only where the file
// system says it knows the attribute (stx_attributes_mask); elsewhere 0 means "unknown", not "no".
inline std::uint32_t FileAttributesOfStatx(const struct statx& pStat)
{
    const std::uint64_t known = pStat.stx_attributes & pStat.stx_attributes_mask;
    std::uint32_t attributes = 0;
    if (known & STATX_ATTR_COMPRESSED)
        attributes |= fileattr::COMPRESSED;
    if (known & STATX_ATTR_ENCRYPTED)
        attributes |= fileattr::ENCRYPTED;
    return attributes;
}

} // namespace kiv::pf::lnx
