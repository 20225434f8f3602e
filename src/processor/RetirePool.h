#pragma once

#include <memory>
#include <vector>

// Loops and slice maps the message thread has replaced. The audio thread may still
// hold the old ones; keeping a reference here means that when it lets go, nothing is
// freed on the audio thread. The timer frees whatever only the pool still holds.
// Message thread only.
class RetirePool
{
public:
    void retire (std::shared_ptr<const void> object);

    // Frees the objects nobody else holds any more; returns how many were freed.
    int freeUnused();

    bool holds (const void* object) const;
    std::size_t size() const noexcept { return retired.size(); }

private:
    std::vector<std::shared_ptr<const void>> retired;
};
