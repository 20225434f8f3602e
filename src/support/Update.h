#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>

// The daily look for a newer version: a small JSON list on the maker's web site, read by
// a worker thread at most once a day, its last answer kept in a cache file so a newer
// version found yesterday shows at once. The result belongs to the process: every full
// editor reads it through latest().
class Update
{
public:
    struct Info
    {
        juce::String version;   // empty: no newer version known
        juce::String url;       // an https page on one of the build's hosts whenever version is set
        juce::String notes;
    };

    // Applies the cached answer and, when the last fetch is more than a day old and no
    // worker runs, starts one. Message thread; returns at once.
    static void start (const juce::String& key, const juce::String& currentVersion);

    // A copy of the found update.
    static Info latest();

    // Applies one entry of the list to the found update: kept when it is newer than the
    // running version and its link is one the browser may open, else cleared.
    static void use (const juce::var& entry, const juce::String& currentVersion);

    // Whether a version text is newer, piece by dotted piece.
    static bool isNewer (const juce::String& candidate, const juce::String& current);
    // A piece's value: its leading decimal integer (blanks and one sign allowed), 0 without
    // digits, held at the int64 limits instead of overflowing.
    static juce::int64 pieceValue (const juce::String& piece);

    static juce::File cacheFile();
    // The list's address; empty when the build names no web site.
    static juce::String listAddress();

    static constexpr const char* product = "QUILLMOX";
    static constexpr const char* currentVersion = "1.0.0";
    static constexpr juce::int64 intervalMs = 86400000;
    static constexpr int connectionTimeoutMs = 8000;
    static constexpr const char* cacheName = "update-check.json";
    static constexpr const char* listPath = "/updates/plugins.json";

    // Tests: the list's address (a file address is read from disk), the cache folder
    // itself, the clock in milliseconds since 1970; and a clean start (no worker running).
    static inline juce::String urlForTests;
    static inline juce::File folderForTests;
    static inline std::function<juce::int64()> clockForTests;
    static void resetForTests();

private:
    static void work (const juce::String& address, const juce::String& key, const juce::String& version, const juce::File& cache);

    static inline Info found;
    static inline std::mutex lock;
    static inline std::atomic<bool> fetching { false };
};
