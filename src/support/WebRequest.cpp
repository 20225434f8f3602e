/*
 * Fetches an address over HTTP and parses JSON replies. fetch() runs a loop in which once() makes
 * a single exchange and redirectTarget() decides whether the address it was sent on to may be
 * asked next. The library's own redirect following is off, so each hop passes that check. Bodies
 * are held to maxBodyBytes, and parseJson() refuses deep nesting before the parser sees the text.
 */
#include "support/WebRequest.h"

namespace
{
    bool hasBlankOrControl (const juce::String& s)
    {
        for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p <= 0x20 || *p == 0x7f || (*p >= 0x80 && *p < 0xa0) || juce::CharacterFunctions::isWhitespace (*p))
                return true;
        return false;
    }

    // Scheme, host (lower case) and port of an absolute address; empty host when it is none.
    struct Origin
    {
        juce::String scheme, host;
        int port = 0;
        bool hasUser = false;
    };

    Origin originOf (const juce::String& address)
    {
        Origin o;
        const int schemeEnd = address.indexOf ("://");
        if (schemeEnd <= 0)
            return o;
        o.scheme = address.substring (0, schemeEnd).toLowerCase();
        // The authority ends at whichever of the three comes first; an address may have a query or
        // fragment without any slash before it.
        auto authority = address.substring (schemeEnd + 3).upToFirstOccurrenceOf ("/", false, false)
                                                         .upToFirstOccurrenceOf ("?", false, false)
                                                         .upToFirstOccurrenceOf ("#", false, false);
        o.hasUser = authority.containsChar ('@');
        auto hostPart = authority;
        juce::String portText;
        // An authority ending in "]" is a bracketed IPv6 host without a port, whose colons belong
        // to the host.
        if (const int colon = authority.lastIndexOfChar (':'); colon >= 0 && ! authority.endsWithChar (']'))
        {
            hostPart = authority.substring (0, colon);
            portText = authority.substring (colon + 1);
            // A port that is empty, not all digits or too long voids the whole origin. Five digits
            // at most also keep getIntValue() within an int.
            if (portText.isEmpty() || ! portText.containsOnly ("0123456789") || portText.length() > 5)
                return {};
        }
        o.host = hostPart.toLowerCase();
        // Filling in the default makes an address that spells out port 443 equal to an https one
        // that leaves it out.
        o.port = portText.isNotEmpty() ? portText.getIntValue() : (o.scheme == "https" ? 443 : o.scheme == "http" ? 80 : 0);
        return o;
    }

    // Holds a test transport's reply to the limit that once() keeps while reading.
    WebRequest::Reply capped (WebRequest::Reply reply)
    {
        if (reply.body.getNumBytesAsUTF8() > (size_t) WebRequest::maxBodyBytes)
            reply.body = juce::String::fromUTF8 (reply.body.toRawUTF8(), WebRequest::maxBodyBytes);
        return reply;
    }

    struct Step
    {
        WebRequest::Reply reply;
        juce::String location;
    };

    Step once (const WebRequest::Request& request, const juce::String& address)
    {
        Step step;
        juce::URL url (address);
        if (request.post)
        {
            juce::MemoryBlock data (request.body.toRawUTF8(), request.body.getNumBytesAsUTF8());
            url = url.withPOSTData (data);
        }

        juce::WebInputStream stream (url, request.post);
        // With no redirects followed here, a 3xx comes back as a reply, and fetch() can judge its
        // target before anything is sent there.
        stream.withExtraHeaders (request.headers.joinIntoString ("\r\n"))
              .withConnectionTimeout (request.timeoutMs)
              .withNumRedirectsToFollow (0);
        const bool connected = stream.connect (nullptr);
        step.reply.status = stream.getStatusCode();
        // Status 0 stands for no answer at all, whatever code the stream may hold.
        if (! connected || step.reply.status == 0)
        {
            step.reply.status = 0;
            return step;
        }

        if (step.reply.status >= 300 && step.reply.status < 400)
        {
            step.location = stream.getResponseHeaders().getValue ("Location", {}).trim();
            return step;
        }

        juce::MemoryBlock body;
        juce::HeapBlock<char> buffer (8192);
        while (! stream.isExhausted() && (int) body.getSize() < WebRequest::maxBodyBytes)
        {
            // The last read asks just for the room left, so the body stops exactly at the limit.
            const int wanted = juce::jmin (8192, WebRequest::maxBodyBytes - (int) body.getSize());
            const int got = stream.read (buffer.get(), wanted);
            if (got <= 0)
                break;
            body.append (buffer.get(), (size_t) got);
        }
        step.reply.body = juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getSize());
        return step;
    }
}

juce::var WebRequest::parseJson (const juce::String& text)
{
    // Counts open brackets ahead of the real parse, because the parser recurses into nested values
    // and deep input could exhaust the stack. Brackets inside strings do not count, and a quote
    // after a backslash does not end the string.
    int depth = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonDepth)
                return {};
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return juce::JSON::parse (text);
}

// Gives the address to ask next, or an empty string when the redirect must not be followed: the
// target has to be https on the same host and port as the address that sent it.
juce::String WebRequest::redirectTarget (const juce::String& from, const juce::String& location)
{
    if (location.isEmpty() || hasBlankOrControl (location) || location.containsChar ('\\'))
        return {};

    const auto source = originOf (from);
    if (source.host.isEmpty())
        return {};

    juce::String next = location;
    // A path such as "/b" takes over the scheme and authority of `from`. Forms like "//host/b" or
    // "b" are not completed; they yield no https scheme below and are refused.
    if (location.startsWithChar ('/') && ! location.startsWith ("//"))
        next = from.substring (0, from.indexOf ("://") + 3)
             + from.substring (from.indexOf ("://") + 3).upToFirstOccurrenceOf ("/", false, false)
             + location;

    const auto target = originOf (next);
    // Comparing ports also stops a plain http address on its default port from moving to https, as
    // 80 is not 443. The literal prefix test refuses a scheme in capitals, which originOf() would
    // have lowered.
    if (target.scheme != "https" || ! next.startsWith ("https://") || target.hasUser || target.host.isEmpty()
        || target.host != source.host || target.port != source.port)
        return {};
    return next;
}

WebRequest::Reply WebRequest::fetch (const Request& request)
{
    if (transportForTests)
        return capped (transportForTests (request));

    auto address = request.address;
    for (int redirects = 0;; ++redirects)
    {
        auto step = once (request, address);
        if (step.location.isEmpty() && (step.reply.status < 300 || step.reply.status >= 400))
            return step.reply;

        // At most maxRedirects hops are followed, so up to maxRedirects + 1 requests go out. Each
        // one repeats the same headers and body, which is why a hop may not leave the host.
        const auto next = redirects < maxRedirects ? redirectTarget (address, step.location) : juce::String();
        // A refused, missing or surplus redirect returns its 3xx status with an empty body, so a
        // caller that wants 200 sees a failure.
        if (next.isEmpty())
            return { step.reply.status, {} };
        address = next;
    }
}
