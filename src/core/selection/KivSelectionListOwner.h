#pragma once

#include "core/base/KivShellTypes.h"

namespace kiv {

// The parent a selection list tells when its marks change, so that every control showing them
// refreshes its check boxes: the shell link. An interface, so that the list does not depend on
// the link above it.
class IKivSelectionListOwner
{
public:
    virtual ~IKivSelectionListOwner() = default;
    // pChanged: the one item whose mark changed; null when several may have.
    virtual void RefreshCheckBoxes(const IItemIdListPtr& pChanged) = 0;
};

} // namespace kiv
