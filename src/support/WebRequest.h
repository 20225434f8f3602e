#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// One HTTP request of the support services, made on a worker thread. Redirects are
// followed only to https on the same host and port, at most five; any other redirect is
// answered as it came (a 3xx is a failure to the caller), so the report's key and
// personal data never reach another host or plain http. TLS peers are verified. A reply
// body is read up to maxBodyBytes and no further.
class WebRequest
{
public:
    struct Request
    {
        juce::String address;
        bool post = false;
        juce::String body;          // sent as UTF-8 when post
        juce::StringArray headers;  // "Name: value" lines
        int timeoutMs = 8000;
    };

    struct Reply
    {
        int status = 0;             // 0: no connection was made
        juce::String body;
    };

    // Worker threads only: it waits for the network.
    static Reply fetch (const Request& request);

    // The address a redirect from `from` to `location` leads to when it may be followed
    // (https, the same host and port, no user name, no blanks or control characters),
    // else empty. A location starting with "/" stays on `from`'s scheme, host and port.
    static juce::String redirectTarget (const juce::String& from, const juce::String& location);

    // Parses a reply as JSON; a reply nested deeper than maxJsonDepth gives void, as the
    // parser would recurse once per level.
    static juce::var parseJson (const juce::String& text);

    static constexpr int maxRedirects = 5;
    static constexpr int maxJsonDepth = 64;
    static constexpr int maxBodyBytes = 256 * 1024;

    // Tests: when set, answers every request in place of the network (after the reply
    // the body is capped as a network one would be).
    static inline std::function<Reply (const Request&)> transportForTests;
};
