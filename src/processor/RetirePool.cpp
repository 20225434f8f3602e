/*
 * Sweeps a list of shared pointers for those it alone still owns.
 */
#include "processor/RetirePool.h"

#include <algorithm>

void RetirePool::retire (std::shared_ptr<const void> object)
{
    // An empty pointer has a use count of 0, which the sweep never matches.
    if (object != nullptr)
        retired.push_back (std::move (object));
}

int RetirePool::freeUnused()
{
    const auto before = retired.size();
    // Two entries for one object would keep its count at 2.
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [] (const auto& p) { return p.use_count() == 1; }),
                   retired.end());
    return (int) (before - retired.size());
}

bool RetirePool::holds (const void* object) const
{
    return std::any_of (retired.begin(), retired.end(), [object] (const auto& p) { return p.get() == object; });
}
