#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

/*  Opening web requests and reading their replies without trusting the other
    end.

    Redirects are followed here, not by the transport, so that each hop is
    checked: an https address may only lead to another https address (plain
    http only on loopback hosts, where the tests' stand-in service runs), at
    most maxRedirects hops; any other redirect is a failed request. Certificates
    are checked by the transport as usual.

    Reply bodies are read up to a limit and must be well-formed UTF-8: a reply
    that is longer or malformed is no reply at all. */
namespace WebConnection
{
constexpr int maxRedirects = 5;

/** The longest reply body read as text (JSON replies, error pages). */
constexpr juce::int64 maxReplyBytes = (juce::int64) 16 << 20;

/** The largest file a download may write. */
constexpr juce::int64 maxDownloadBytes = (juce::int64) 4 << 30;

/** https with a host, or http with a loopback host (127.0.0.0/8, localhost,
    [::1]); the text and parameters must be well-formed UTF-8. */
bool isAllowedAddress (const juce::URL& url);

/** True when both addresses have the same scheme, host and port. */
bool haveSameOrigin (const juce::URL& a, const juce::URL& b);

/** Where a request that got a redirect goes next: the Location resolved
    against the address it came from (absolute, scheme-relative, host-relative
    or path-relative). Empty text when there is no usable location. */
juce::String resolveLocation (const juce::URL& from, const juce::String& location);

/** The stream a request has open, so that another thread can cut it short.
    The requesting thread publishes each stream before it tests whether it
    should stop, so either the canceller sees the stream or the requester sees
    its stop flag. */
class StreamSlot
{
public:
    void publish (juce::WebInputStream* stream);
    void cancel();

private:
    juce::CriticalSection lock;
    juce::WebInputStream* stream = nullptr;
};

/** Which redirects a request follows. */
enum class Redirects
{
    /** Any address isAllowedAddress accepts. */
    toSafeAddresses,
    /** Only addresses on the request's own origin (scheme, host and port):
        for requests that carry the user's data (an address, an id, a
        password, texts, files), which must reach no other server. A 307 or
        308 sends the body on, so the rule holds for every status. */
    withinOrigin
};

/** Whether a text can stand in a header line of a multipart body, where JUCE
    writes names without escaping them. */
bool fitsMultipartHeader (const juce::String& text);

struct Options
{
    bool usePost = false;
    int connectionTimeoutMs = 5000;
    Redirects redirects = Redirects::toSafeAddresses;
    /** Published with each stream opened; may be null. */
    StreamSlot* slot = nullptr;
    /** Asked after each step; true ends the request as failed. */
    std::function<bool()> shouldStop;
    /** Extra request header lines, each ended by CR LF; sent with every hop. */
    juce::String extraHeaders;
};

/** Opens the request and follows its redirects as described above. Returns
    the stream of the final reply (whatever its status), or none when nothing
    connected, a redirect went where it may not, there were too many, or the
    request was told to stop. The returned stream is still published in the
    options' slot; the caller clears it when done. */
std::unique_ptr<juce::WebInputStream> open (const juce::URL& url, const Options& options);

/** Reads the rest of the stream as text: none when it holds more than
    maxBytes or is not well-formed UTF-8 (a NUL byte included), and none when
    a web transfer broke off (a time-out, a connection closed before the
    announced length): a slow server must not turn the first part of a reply,
    perhaps one that would have been refused as too long, into an answer.
    A UTF-8 byte-order mark is dropped. */
std::optional<juce::String> readText (juce::InputStream& stream, juce::int64 maxBytes = maxReplyBytes);

/** Text from outside, as the program keeps it: none unless the bytes are
    well-formed UTF-8. */
std::optional<juce::String> textFromBytes (const void* data, size_t numBytes);
} // namespace WebConnection
