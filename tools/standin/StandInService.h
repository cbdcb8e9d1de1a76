#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

/*  A stand-in for the maker's web service, for tests: an HTTP/1.1 server on
    127.0.0.1 (a free port chosen by the system), built on cpp-httplib, that
    records every request it receives and answers each path with scripted
    replies. One request per connection, each on a thread of its own that ends
    with it; every answer closes the connection.

    With Transport::tls it speaks HTTPS with a certificate it makes itself when
    it starts (for 127.0.0.1, signed by nobody the machine trusts), so a test
    can show that a client refuses a server it cannot authenticate. */
namespace standin
{
/** One name and value, in the order they arrived, percent escapes decoded.
    A "+" stays a "+" (a client escapes a blank as "%20" and a plus as "%2B",
    so a plus that arrives unescaped stays visible). A field without "=" has
    an empty value. */
struct Field
{
    std::string name;
    std::string value;
};

/** One part of a multipart form body. */
struct Part
{
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string bytes;
    bool isFile = false;
};

/** Everything the service received for one request. */
struct Request
{
    std::string method;
    std::string target; ///< as sent: path and query, still escaped
    std::string path;   ///< the target up to "?", still escaped
    std::string query;  ///< after "?", still escaped; empty when none
    std::vector<Field> headers;
    std::string body; ///< the raw body (de-chunked when it came chunked); empty for multipart bodies, whose parts are below
    std::vector<Field> queryFields;
    std::vector<Field> formFields; ///< a URL-encoded body, or the non-file parts of a multipart body
    std::vector<Part> parts;       ///< every part of a multipart body, in order

    /** The first header of that name (ignoring case), or empty text. */
    std::string header (const std::string& name) const;
    /** The first form field of that name, or empty text. */
    std::string formField (const std::string& name) const;
    /** The names of the form fields, in order. */
    std::vector<std::string> formFieldNames() const;
};

/** How the service answers one request. */
struct Reply
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    /** The body is read from this file when the reply is sent (a missing file
        answers 404). */
    std::string file;
    /** Wait this long before answering at all. */
    int delayMs = 0;
    /** Announce the whole body's length, send only this many of its bytes and
        close the connection. Negative: send all. */
    long truncateAfter = -1;
    /** Send this many body bytes after the headers, then wait until release()
        before sending the rest. Negative: never wait. */
    long holdAfter = -1;
    /** Read the request and close the connection without any answer. */
    bool closeWithoutAnswer = false;
    /** Extra response headers. */
    std::vector<Field> headers;

    static Reply json (std::string text, int status = 200);
    static Reply bytes (std::string data, std::string contentType = "application/octet-stream");
    /** A redirect (301, 302, 303, 307 or 308) to an address. */
    static Reply redirect (std::string location, int status = 302);
};

enum class Transport
{
    plain,
    tls
};

class StandInService
{
public:
    explicit StandInService (Transport transport = Transport::plain);
    ~StandInService();

    StandInService (const StandInService&) = delete;
    StandInService& operator= (const StandInService&) = delete;

    /** Listens on 127.0.0.1 on a free port; false when no socket could be
        opened (or, for TLS, no certificate made). */
    bool start();
    /** Stops listening, lets held and delayed replies end (their connections
        are closed) and waits for the requests still being served. */
    void stop();

    int port() const;
    /** "http://127.0.0.1:<port>/", or "https://..." for TLS. */
    std::string baseAddress() const;

    /** The replies for a path (the request target without its query), used
        one per request in order; the last one repeats. */
    void setReplies (const std::string& path, std::vector<Reply> replies);
    void setReply (const std::string& path, Reply reply);
    /** Serves the files of a folder below a path prefix (GET or POST). */
    void serveFolder (const std::string& pathPrefix, const std::string& folder);
    /** The answer for paths without a reply: 404 with a short text. */
    void setDefaultReply (Reply reply);

    std::vector<Request> requests() const;
    std::vector<Request> requestsTo (const std::string& path) const;
    std::size_t requestCount() const;
    std::size_t requestCountTo (const std::string& path) const;
    void clearRequests();

    /** Lets every reply that waits in holdAfter go on, and from then on no
        reply waits. */
    void releaseAll();
    /** The same for the replies of one path. */
    void release (const std::string& path);
    /** Number of replies now waiting in holdAfter. */
    int heldCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace standin
