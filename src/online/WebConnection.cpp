/*
 * Opens web requests, follows their redirects one hop at a time and turns reply bodies into
 * checked text. open tests each address before connecting, and nextHop uses resolveLocation to
 * work out the following one, until a reply that is not a redirect is handed to the caller.
 * readText then collects the body within a limit and passes it to textFromBytes. The stream in use
 * is shared with other threads only through a StreamSlot, which must be cleared before that stream
 * is destroyed.
 */
#include "WebConnection.h"

#include "WebServiceSettings.h"
#include "core/Utf8.h"

namespace WebConnection
{
namespace
{
    bool isRedirect (int status)
    {
        // Other 3xx statuses, such as 304, are not followed: open returns them to the caller as
        // the final reply.
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    juce::String headerValue (const juce::StringPairArray& headers, const juce::String& name)
    {
        // Header names are compared without regard to case, as HTTP requires. The first match
        // wins, and a missing header gives empty text, which resolveLocation treats as no
        // location.
        for (int i = 0; i < headers.size(); ++i)
            if (headers.getAllKeys()[i].equalsIgnoreCase (name))
                return headers.getAllValues()[i];

        return {};
    }

    /** "scheme://authority" of an absolute address. */
    juce::String originOf (const juce::String& address)
    {
        const auto afterScheme = address.indexOf ("://");

        if (afterScheme < 0)
            return {};

        const auto pathStart = address.indexOfChar (afterScheme + 3, '/');
        return pathStart < 0 ? address : address.substring (0, pathStart);
    }

    /** An absolute path with its "." and ".." steps resolved (a ".." at the
        root stays at the root); a query or anchor is kept as it is. */
    juce::String withoutDotSegments (const juce::String& path)
    {
        const auto tailStart = path.indexOfAnyOf ("?#");
        const auto tail = tailStart < 0 ? juce::String() : path.substring (tailStart);
        // The leading slash yields an empty first step, which joinIntoString later turns back into
        // that slash.
        const auto steps = juce::StringArray::fromTokens (tailStart < 0 ? path : path.substring (0, tailStart), "/", {});

        juce::StringArray kept;

        for (int i = 0; i < steps.size(); ++i)
        {
            const auto& step = steps[i];
            const auto last = i == steps.size() - 1;

            // Index 0 holds the empty root step and is never removed. For "/a/b/../c" the "b" goes
            // and "/a/c" is left; for "/../x" the range starts past the end, nothing is removed
            // and the result is "/x".
            if (step == "..")
                kept.removeRange (juce::jmax (1, kept.size() - 1), 1);
            else if (step != ".")
                kept.add (step);

            // A final "." or ".." leaves a folder.
            if (last && (step == "." || step == ".."))
                kept.add ({});
        }

        return kept.joinIntoString ("/") + tail;
    }

    /** Where the request goes after a redirect; the same method and body only
        for 307 and 308, a plain GET otherwise, as browsers do. */
    std::optional<juce::URL> nextHop (const juce::URL& current, bool& usePost, int status, const juce::String& location)
    {
        const auto target = resolveLocation (current, location);

        if (target.isEmpty() || ! Utf8::isWellFormed (target))
            return std::nullopt;

        // Only a POST that stays a POST takes this branch. In the other cases the location alone
        // makes up the next request, and usePost is cleared for the hops after it too.
        if (usePost && (status == 307 || status == 308))
        {
            // The parameters and files travel on; a location with a query of its
            // own would mix the two.
            if (target.containsAnyOf ("?#"))
                return std::nullopt;

            return current.withNewDomainAndPath (target);
        }

        usePost = false;
        return juce::URL (target);
    }
} // namespace

//==============================================================================
bool fitsMultipartHeader (const juce::String& text)
{
    // JUCE puts the name between double quotes, so a quote would end it early and a line break
    // would start a new header line.
    return ! text.containsAnyOf ("\"\r\n");
}

bool isAllowedAddress (const juce::URL& url)
{
    // The parameters are left out of the address test because isAcceptableBaseAddress refuses a
    // "?"; the UTF-8 test is given the whole URL.
    return Utf8::isWellFormed (url) && WebServiceSettings::isAcceptableBaseAddress (url.toString (false));
}

juce::String resolveLocation (const juce::URL& from, const juce::String& location)
{
    const auto trimmed = location.trim();

    if (trimmed.isEmpty() || trimmed.containsAnyOf (" \t\r\n\\"))
        return {};

    if (trimmed.contains ("://"))
        return trimmed;

    const auto base = from.toString (false);

    // A scheme-relative location takes over only the scheme of the address it came from.
    if (trimmed.startsWith ("//"))
        return base.upToFirstOccurrenceOf ("://", false, false) + ":" + trimmed;

    const auto origin = originOf (base);

    if (origin.isEmpty())
        return {};

    if (trimmed.startsWithChar ('/'))
        return origin + withoutDotSegments (trimmed);

    // Relative to the folder of the current path.
    const auto path = base.substring (origin.length());
    // The text after the last slash is replaced: from "/a/b", the location "../c" becomes
    // "/a/../c" and then "/c". An address without a path counts as being at the root.
    const auto folder = path.upToLastOccurrenceOf ("/", true, false);
    return origin + withoutDotSegments ((folder.isEmpty() ? "/" : folder) + trimmed);
}

//==============================================================================
void StreamSlot::publish (juce::WebInputStream* newStream)
{
    // The slot does not own the stream. Taking the lock here makes publish (nullptr) wait for a
    // running cancel, so the owner can delete the stream once publish has returned.
    const juce::ScopedLock sl (lock);
    stream = newStream;
}

void StreamSlot::cancel()
{
    const juce::ScopedLock sl (lock);

    if (stream != nullptr)
        stream->cancel();
}

//==============================================================================
bool haveSameOrigin (const juce::URL& a, const juce::URL& b)
{
    const auto origin = originOf (a.toString (false));
    // Two addresses without a scheme both give an empty origin and must not count as equal.
    return origin.isNotEmpty() && origin.equalsIgnoreCase (originOf (b.toString (false)));
}

std::unique_ptr<juce::WebInputStream> open (const juce::URL& url, const Options& options)
{
    const auto stopped = [&options]
    { return options.shouldStop != nullptr && options.shouldStop(); };
    const auto publish = [&options] (juce::WebInputStream* s)
    {
        if (options.slot != nullptr)
            options.slot->publish (s);
    };

    auto current = url;
    auto usePost = options.usePost;

    // The count includes the first request, so at most six are made: the original and five
    // redirects.
    for (int hop = 0; hop <= maxRedirects; ++hop)
    {
        if (! isAllowedAddress (current))
            return {};

        // Each hop is compared with the first address, not with the previous hop.
        if (options.redirects == Redirects::withinOrigin
            && ! originOf (current.toString (false)).equalsIgnoreCase (originOf (url.toString (false))))
            return {};

        auto stream = std::make_unique<juce::WebInputStream> (current, usePost);
        stream->withConnectionTimeout (options.connectionTimeoutMs);
        // The transport would otherwise follow redirects by itself, past the tests above.
        stream->withNumRedirectsToFollow (0);

        if (options.extraHeaders.isNotEmpty())
            stream->withExtraHeaders (options.extraHeaders);

        // Publishing comes before the stop test: a canceller that sets its flag and then calls
        // cancel either finds this stream or has its flag seen below. The second test, after
        // connect, catches a stop during the wait.
        publish (stream.get());

        // A refused connection "connects" with an error and no HTTP status:
        // it opened nothing. A reply broken off after its status did open.
        if (stopped() || ! stream->connect (nullptr) || (stream->isError() && stream->getStatusCode() == 0) || stopped())
        {
            publish (nullptr);
            return {};
        }

        const auto status = stream->getStatusCode();

        if (! isRedirect (status))
            return stream;

        const auto location = headerValue (stream->getResponseHeaders(), "Location");
        // The slot is cleared before the stream is destroyed, and the location has been copied out
        // by then.
        publish (nullptr);
        stream.reset();

        const auto next = nextHop (current, usePost, status, location);

        if (! next.has_value())
            return {};

        current = *next;
    }

    return {}; // too many redirects
}

std::optional<juce::String> readText (juce::InputStream& stream, juce::int64 maxBytes)
{
    juce::MemoryOutputStream bytes;
    juce::HeapBlock<char> buffer (0x4000);

    for (;;)
    {
        const auto got = stream.read (buffer.get(), 0x4000);

        if (got <= 0)
            break;

        // The test precedes the write, so no more than maxBytes are ever stored; a body of exactly
        // maxBytes is accepted.
        if ((juce::int64) bytes.getDataSize() + got > maxBytes)
            return std::nullopt;

        bytes.write (buffer.get(), (size_t) got);
    }

    if (auto* web = dynamic_cast<juce::WebInputStream*> (&stream))
    {
        const auto announced = web->getTotalLength();

        // The read loop ends in the same way for a finished body and a broken one, so the two are
        // told apart here. A negative length means the server announced none, which leaves only
        // the error flag to go by.
        if (web->isError() || (announced >= 0 && (juce::int64) bytes.getDataSize() < announced))
            return std::nullopt;
    }

    return textFromBytes (bytes.getData(), bytes.getDataSize());
}

std::optional<juce::String> textFromBytes (const void* data, size_t numBytes)
{
    auto* start = static_cast<const char*> (data);

    // The casts matter where char is signed: 0xef would then be read as a negative number and
    // never match.
    if (numBytes >= 3 && (juce::uint8) start[0] == 0xef && (juce::uint8) start[1] == 0xbb && (juce::uint8) start[2] == 0xbf)
    {
        start += 3;
        numBytes -= 3;
    }

    if (! Utf8::isWellFormed (start, numBytes))
        return std::nullopt;

    // An empty body, or one holding just the byte-order mark, is a valid empty text and not a
    // failure.
    if (numBytes == 0)
        return juce::String();

    return juce::String::fromUTF8 (start, (int) numBytes);
}
} // namespace WebConnection
