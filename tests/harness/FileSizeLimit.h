#pragma once

#include <csignal>
#include <sys/resource.h>

// Lowers the file size limit for a scope, so writes past it fail like a full disk.
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previous = std::signal (SIGXFSZ, SIG_IGN);
        rlimit lower { bytes, saved.rlim_max };
        active = setrlimit (RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previous);
    }
    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    rlimit saved {};
    void (*previous) (int) = nullptr;
    bool active = false;
};
