/*
 * Keeps one process-wide answer to whether a newer version is out. start() applies the answer
 * stored in the cache file, then hands work() to a worker thread if that answer is old enough;
 * work() gets the list, applies the entry for the product's key through use() and rewrites the
 * cache. `found` is read and written under `lock`, and `fetching` lets one worker run at a time. A
 * failed fetch leaves both the found update and the cache as they were, so a later start() tries
 * again.
 */
#include "support/Update.h"

#include "platform/Browser.h"
#include "platform/Folders.h"
#include "processor/Log.h"
#include "support/Links.h"
#include "support/WebRequest.h"
#include "support/Workers.h"

#include <limits>

namespace
{
    juce::int64 now() { return Update::clockForTests ? Update::clockForTests() : juce::Time::currentTimeMillis(); }

    // Text from the list goes on screen and into the log: no control characters.
    juce::String withoutControls (const juce::String& text)
    {
        juce::String out;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p >= 0x20 && *p != 0x7f && ! (*p >= 0x80 && *p < 0xa0))
                out += juce::String::charToString (*p);
        return out;
    }

    juce::String member (const juce::var& entry, const char* name)
    {
        if (auto* o = entry.getDynamicObject())
            if (o->hasProperty (name))
                return o->getProperty (name).toString();
        return {};
    }

    // An array passes as well; entryOf() then finds no entry in it, and use() clears the found
    // update.
    bool isObject (const juce::var& v) { return v.isObject() || v.isArray(); }

    juce::var entryOf (const juce::var& list, const juce::String& key)
    {
        if (auto* o = list.getDynamicObject())
            if (o->hasProperty (key))
                return o->getProperty (key);
        return {};
    }

    WebRequest::Reply readFile (const juce::File& file)
    {
        // A missing, oversized or empty file comes back as 404 with no text, so work() treats it
        // like a failed web request.
        juce::MemoryBlock data;
        if (file.existsAsFile() && file.getSize() <= WebRequest::maxBodyBytes)
            file.loadFileAsData (data);
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
        return { text.isNotEmpty() ? 200 : 404, text };
    }
}

juce::int64 Update::pieceValue (const juce::String& piece)
{
    auto p = piece.getCharPointer();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = p.getAndAdvance() == '-';

    constexpr auto top = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const int digit = (int) (*p - '0');
        // Tests before multiplying, as signed overflow is undefined. With 922337203685477580 so
        // far, a 7 still fits and gives the int64 maximum, while an 8 is held there; once held,
        // further digits change nothing. Negating the maximum cannot overflow either.
        value = value > (top - digit) / 10 ? top : value * 10 + digit;
    }
    return negative ? -value : value;
}

bool Update::isNewer (const juce::String& candidate, const juce::String& current)
{
    const auto a = candidate.trim(), b = current.trim();
    if (a.isEmpty() || b.isEmpty())
        return false;

    const auto pa = juce::StringArray::fromTokens (a, ".", ""), pb = juce::StringArray::fromTokens (b, ".", "");
    for (int i = 0; i < juce::jmax (pa.size(), pb.size()); ++i)
    {
        // Pieces compare as numbers and a missing one counts as 0: "1.10" is newer than "1.9",
        // "1.2" equals "1.2.0", and "1.0.0-beta" equals "1.0.0" because the digits end at the
        // dash.
        const auto va = i < pa.size() ? pieceValue (pa[i]) : 0, vb = i < pb.size() ? pieceValue (pb[i]) : 0;
        if (va != vb)
            return va > vb;
    }
    return false;
}

void Update::use (const juce::var& entry, const juce::String& version)
{
    const auto v = member (entry, "version"), url = member (entry, "url"), notes = member (entry, "notes");
    // Held until the end, so latest() sees a version, link and notes that belong together. The
    // mutex is not recursive: calling latest() from here would deadlock.
    const std::lock_guard<std::mutex> hold (lock);
    // The else branch matters after an upgrade: a cached entry for 1.1.0 read by a running 1.1.0
    // is no longer newer and clears the notice.
    if (isNewer (v, version) && url.startsWith ("https://") && Browser::isOpenable (url))
        found = { withoutControls (v), url, withoutControls (notes) };
    else
        found = {};
}

Update::Info Update::latest()
{
    const std::lock_guard<std::mutex> hold (lock);
    return found;
}

juce::File Update::cacheFile()
{
    // The test folder is used as it is, without the product's subfolder.
    const auto folder = folderForTests != juce::File() ? folderForTests : Folders::makerCache().getChildFile (product);
    return folder.getChildFile (cacheName);
}

juce::String Update::listAddress()
{
    if (urlForTests.isNotEmpty())
        return urlForTests;
    return Links::onSite (listPath);
}

void Update::start (const juce::String& key, const juce::String& version)
{
    const auto cache = cacheFile();
    const auto text = cache.getSize() <= WebRequest::maxBodyBytes ? cache.loadFileAsString() : juce::String();
    const auto cached = WebRequest::parseJson (text);
    // Stays 0 when the cache is missing or unreadable, which makes the check due at once.
    juce::int64 checked = 0;
    if (isObject (cached))
    {
        use (entryOf (cached, "entry"), version);
        if (auto* o = cached.getDynamicObject(); o != nullptr && o->hasProperty ("checked"))
            checked = (juce::int64) o->getProperty ("checked");
    }

    // Without a web site there is nothing to ask.
    const auto address = listAddress();
    if (address.isEmpty() || now() - checked <= intervalMs)
        return;
    // Tests and claims the flag in one atomic step, so two calls cannot both start a worker. From
    // here on it must be released, by work() or below if the launch fails, or no later check would
    // run.
    if (fetching.exchange (true))
        return;
    // Captured by value, since the worker runs on after start() has returned.
    if (! Workers::launch ([address, key, version, cache] { work (address, key, version, cache); }))
        fetching = false;
}

void Update::work (const juce::String& address, const juce::String& key, const juce::String& version, const juce::File& cache)
{
    WebRequest::Reply reply;
    if (address.startsWithIgnoreCase ("file:"))
    {
        reply = readFile (juce::URL (address).getLocalFile());
    }
    else
    {
        WebRequest::Request request;
        request.address = address;
        request.timeoutMs = connectionTimeoutMs;
        reply = WebRequest::fetch (request);
    }

    const auto list = WebRequest::parseJson (reply.body);
    if (reply.status == 200 && isObject (list))
    {
        // A list without this key gives a void entry. It still counts as an answer: the found
        // update is cleared and the time recorded, so the next fetch waits out the interval.
        const auto entry = entryOf (list, key);
        use (entry, version);

        juce::DynamicObject::Ptr record = new juce::DynamicObject();
        record->setProperty ("checked", now());
        record->setProperty ("entry", entry);
        cache.getParentDirectory().createDirectory();
        cache.replaceWithText (juce::JSON::toString (juce::var (record.get()), false), false, false, "\r\n");

        // Read back through latest() after use() has released the lock; this text has lost its
        // control characters, so it cannot break the log line.
        const auto v = latest().version;
        const auto line = v.isNotEmpty() ? "Update check: " + v + " is out" : juce::String ("Update check: up to date");
        juce::MessageManager::callAsync ([line] { Log::write (line); });
    }
    // Reached on success and failure alike; a return added above would have to release the flag
    // too.
    fetching = false;
}

void Update::resetForTests()
{
    const std::lock_guard<std::mutex> hold (lock);
    found = {};
    fetching = false;
}
