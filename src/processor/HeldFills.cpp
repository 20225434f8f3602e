#include "processor/HeldFills.h"

#include <algorithm>

void HeldFills::write (const std::vector<SavedFill>& fills, int rollCount)
{
    count.store (0);
    version.fetch_add (1); // odd: a reader that sees it, or sees it change, skips the set
    const int n = std::min ((int) fills.size(), capacity);
    for (int i = 0; i < n; ++i)
    {
        chaos[i].store (fills[(size_t) i].chaos);
        transpose[i].store (fills[(size_t) i].transpose);
        seed[i].store (fills[(size_t) i].seed);
    }
    version.fetch_add (1);
    roll.store (rollCount);
    armed.store (true);
    count.store (n);
}

std::optional<SavedFill> HeldFills::next (int rollCount)
{
    if (armed.exchange (false))
        turn = 0;

    // The version is read before the count and the roll too, so an entry is never taken
    // from one set with the count of another.
    const auto before = version.load();
    const int n = std::min (count.load(), capacity);
    if ((before & 1u) != 0 || n <= 0 || rollCount != roll.load())
        return std::nullopt;

    const int i = turn % n;
    ++turn;
    const SavedFill f { chaos[i].load(), transpose[i].load(), seed[i].load() };
    if (version.load() != before)
        return std::nullopt;
    return f;
}
