#include "StandInService.h"

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace standin
{
namespace
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    std::string lowerCase (std::string text)
    {
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c)
                        { return (char) std::tolower (c); });
        return text;
    }

    // Returns 0 to 15 for a hex digit in either case and -1 for anything else, which decode uses
    // to recognise a broken escape.
    int hexValue (char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    /** Percent escapes only: a "+" is kept, so that one a client forgot to
        escape does not pass for a blank. */
    std::string decode (const std::string& text)
    {
        std::string result;

        for (std::size_t i = 0; i < text.size(); ++i)
        {
            // An incomplete or malformed escape such as "%4" at the end or "%zz" stays in the text
            // as it is. "%2B" gives 2 * 16 + 11 = 43, a plus.
            if (text[i] == '%' && i + 2 < text.size() && hexValue (text[i + 1]) >= 0 && hexValue (text[i + 2]) >= 0)
            {
                result += (char) (hexValue (text[i + 1]) * 16 + hexValue (text[i + 2]));
                // Skips the two digits, so the result is decoded only once: "%2541" becomes "%41",
                // not "A".
                i += 2;
            }
            else
            {
                result += text[i];
            }
        }

        return result;
    }

    // Splits first and decodes afterwards, so an escaped "&" or "=" stays inside its name or
    // value. Only the first "=" separates: "a=b=c" gives the name "a" and the value "b=c". Empty
    // items are kept, so "a=1&&b" gives three fields, the middle one with an empty name and value.
    std::vector<Field> parseFields (const std::string& text)
    {
        std::vector<Field> fields;

        if (text.empty())
            return fields;

        std::size_t start = 0;

        for (;;)
        {
            const auto end = text.find ('&', start);
            const auto item = text.substr (start, end == std::string::npos ? std::string::npos : end - start);
            const auto equals = item.find ('=');

            if (equals == std::string::npos)
                fields.push_back ({ decode (item), {} });
            else
                fields.push_back ({ decode (item.substr (0, equals)), decode (item.substr (equals + 1)) });

            if (end == std::string::npos)
                break;

            start = end + 1;
        }

        return fields;
    }

    // Leaves bytes untouched when the file cannot be opened. An empty file counts as read and
    // gives empty bytes.
    bool readFile (const std::string& path, std::string& bytes)
    {
        std::ifstream in (path, std::ios::binary);

        if (! in)
            return false;

        std::ostringstream content;
        content << in.rdbuf();
        bytes = content.str();
        return true;
    }

    /** Closes the connection a request came in on, from inside its handler:
        found among this process's sockets by its two ports, since the library
        does not hand handlers their socket. */
    void closeConnectionOf (const httplib::Request& request)
    {
        // Starts behind the three standard streams. Numbers that are not open, or are not
        // connected sockets, make one of the two calls fail and are passed over.
        for (int fd = 3; fd < 4096; ++fd)
        {
            sockaddr_storage local {}, peer {};
            socklen_t localLength = sizeof (local), peerLength = sizeof (peer);

            if (::getsockname (fd, reinterpret_cast<sockaddr*> (&local), &localLength) != 0
                || ::getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &peerLength) != 0
                || local.ss_family != AF_INET || peer.ss_family != AF_INET)
                continue;

            const auto& l = reinterpret_cast<const sockaddr_in&> (local);
            const auto& p = reinterpret_cast<const sockaddr_in&> (peer);

            // Both ports must match in this direction. With the server on 5000 and a client on
            // 40000, the server's end has local 5000 and peer 40000; if the client lives in the
            // same process, its own socket has them the other way round and is not hit.
            if (ntohs (l.sin_port) == request.local_port && ntohs (p.sin_port) == request.remote_port)
            {
                ::shutdown (fd, SHUT_RDWR);
                // The socket is only shut down, not closed: the descriptor still belongs to the
                // library, and closing it here could hit a number that has since been reused.
                return;
            }
        }
    }

    /** A key and a certificate for 127.0.0.1 that the certificate signs itself. */
    struct SelfSignedCertificate
    {
        // Leaves valid false if any needed step fails, so callers must check it before using the
        // key or the certificate.
        SelfSignedCertificate()
        {
            key = EVP_EC_gen ("P-256");
            certificate = X509_new();

            if (key == nullptr || certificate == nullptr)
                return;

            // The version field counts from zero, so 2 means X.509 version 3, the one that allows
            // extensions.
            X509_set_version (certificate, 2);
            ASN1_INTEGER_set (X509_get_serialNumber (certificate), 1);
            // Starts an hour in the past, so small clock differences do not make it "not yet
            // valid"; it ends 24 hours from now.
            X509_gmtime_adj (X509_getm_notBefore (certificate), -3600);
            X509_gmtime_adj (X509_getm_notAfter (certificate), 24 * 3600);
            X509_set_pubkey (certificate, key);

            // This pointer belongs to the certificate and must not be freed. Using the same name
            // as the issuer is what makes the certificate self-issued.
            auto* name = X509_get_subject_name (certificate);
            X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> ("127.0.0.1"), -1, -1, 0);
            X509_set_issuer_name (certificate, name);

            // The address matches: the only fault is that nobody vouches for it.
            X509V3_CTX context;
            X509V3_set_ctx_nodb (&context);
            X509V3_set_ctx (&context, certificate, certificate, nullptr, nullptr, 0);

            if (auto* extension = X509V3_EXT_conf_nid (nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1"))
            {
                // The certificate stores a copy, so the extension made here still has to be freed.
                X509_add_ext (certificate, extension, -1);
                X509_EXTENSION_free (extension);
            }

            // Signing comes last because the signature covers all the fields set above; a later
            // change would invalidate it.
            valid = X509_sign (certificate, key, EVP_sha256()) > 0;
        }

        // Both free functions accept null, so a half-built object is cleaned up too.
        ~SelfSignedCertificate()
        {
            X509_free (certificate);
            EVP_PKEY_free (key);
        }

        EVP_PKEY* key = nullptr;
        X509* certificate = nullptr;
        bool valid = false;
    };

    const char* const anyPath = ".*";
} // namespace

//==============================================================================
std::string Request::header (const std::string& name) const
{
    // Header names are compared without regard to case, unlike form field names, which must match
    // exactly.
    const auto wanted = lowerCase (name);

    for (const auto& h : headers)
        if (lowerCase (h.name) == wanted)
            return h.value;

    return {};
}

std::string Request::formField (const std::string& name) const
{
    for (const auto& f : formFields)
        if (f.name == name)
            return f.value;

    return {};
}

std::vector<std::string> Request::formFieldNames() const
{
    std::vector<std::string> names;

    for (const auto& f : formFields)
        names.push_back (f.name);

    return names;
}

Reply Reply::json (std::string text, int status)
{
    Reply reply;
    reply.body = std::move (text);
    reply.status = status;
    return reply;
}

Reply Reply::bytes (std::string data, std::string contentType)
{
    Reply reply;
    reply.body = std::move (data);
    reply.contentType = std::move (contentType);
    return reply;
}

Reply Reply::redirect (std::string location, int status)
{
    Reply reply;
    reply.status = status;
    reply.contentType = "text/plain";
    reply.body = "moved";
    reply.headers.push_back ({ "Location", std::move (location) });
    return reply;
}

//==============================================================================
struct StandInService::Impl
{
    /** Gives every connection a thread of its own that ends with it; stop
        waits for those still running. */
    class ThreadPerConnection final : public httplib::TaskQueue
    {
    public:
        explicit ThreadPerConnection (Impl& ownerToUse)
            : owner (ownerToUse)
        {
        }

        void enqueue (std::function<void()> fn) override
        {
            {
                // Counted before the thread exists, so shutdown cannot see zero while an accepted
                // connection is still about to start.
                const std::lock_guard<std::mutex> guard (owner.lock);
                ++owner.runningConnections;
            }

            std::thread ([fn = std::move (fn), &o = owner]
                         {
                fn();
                // The count drops and the waiters are notified under the same lock. A thread
                // waiting in shutdown therefore cannot go on, and let the Impl be destroyed, while
                // this detached thread is still using the condition variable.
                const std::lock_guard<std::mutex> guard (o.lock);
                --o.runningConnections;
                o.changed.notify_all(); })
                .detach();
        }

        // The library calls this when its accept loop ends, so joining the listener thread also
        // waits for the connection threads. It can only finish if held replies have been woken
        // first.
        void shutdown() override
        {
            std::unique_lock<std::mutex> guard (owner.lock);
            owner.changed.wait (guard, [this]
                                { return owner.runningConnections == 0; });
        }

    private:
        Impl& owner;
    };

    // The scripted replies of one path; next counts the requests answered so far and may run past
    // the end of the list.
    struct Route
    {
        std::vector<Reply> replies;
        std::size_t next = 0;
    };

    explicit Impl (Transport t)
        : transport (t)
    {
        defaultReply.status = 404;
        defaultReply.body = "not found";
        defaultReply.contentType = "text/plain";
    }

    // Calling it while the server exists changes nothing and returns true. After a failure the
    // server is reset, so it can be tried again; after stop it can start anew, with the scripted
    // replies and recorded requests still there.
    bool start()
    {
        if (server != nullptr)
            return true;

        if (transport == Transport::tls)
        {
            SelfSignedCertificate made;

            if (! made.valid)
                return false;

            // The TLS context takes its own references to the key and certificate, so the local
            // object may be destroyed at the end of this block.
            server = std::make_unique<httplib::SSLServer> (made.certificate, made.key);
        }
        else
        {
            server = std::make_unique<httplib::Server>();
        }

        if (! server->is_valid())
        {
            server.reset();
            return false;
        }

        // The library owns the queue returned here and deletes it when listening ends.
        server->new_task_queue = [this]
        { return new ThreadPerConnection (*this); };
        // One request per connection: the thread ends after its answer and does not linger waiting
        // for another request.
        server->set_keep_alive_max_count (1);
        server->set_read_timeout (2, 0);
        server->set_payload_max_length (64 * 1024 * 1024);

        // GET and DELETE arrive without a reader, so only their basics are recorded. POST and PUT
        // get a reader, with which serve fetches the body itself.
        const auto answer = [this] (const httplib::Request& req, httplib::Response& res)
        { serve (req, res, nullptr); };
        const auto answerWithBody = [this] (const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader)
        { serve (req, res, &reader); };

        server->Get (anyPath, answer);
        server->Delete (anyPath, answer);
        server->Post (anyPath, answerWithBody);
        server->Put (anyPath, answerWithBody);

        // Binding happens before the listener thread starts, so the port is known by the time
        // start returns.
        listeningPort = server->bind_to_any_port ("127.0.0.1");

        if (listeningPort <= 0)
        {
            server.reset();
            return false;
        }

        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = false;
        }

        listener = std::thread ([this]
                                { server->listen_after_bind(); });

        // A stop that came before the accept loop began would not end it.
        for (int i = 0; i < 5000 && ! server->is_running(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        return true;
    }

    // The order matters: stopping is set and announced first, because the join below waits for
    // connection threads that may be sleeping in pause or waitUntilReleased. The server is
    // destroyed only after the join. A second call finds no server and returns.
    void stop()
    {
        if (server == nullptr)
            return;

        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }

        changed.notify_all();
        server->stop();

        if (listener.joinable())
            listener.join();

        server.reset();
    }

    //==========================================================================
    static Request basicsOf (const httplib::Request& req)
    {
        Request request;
        request.method = req.method;
        request.target = req.target;

        // Works on the raw target, because the library's own path is already decoded. "/a%20b?x=1"
        // gives the path "/a%20b" and the query "x=1"; without a "?" the path is the whole target.
        const auto questionMark = request.target.find ('?');
        request.path = request.target.substr (0, questionMark);

        if (questionMark != std::string::npos)
            request.query = request.target.substr (questionMark + 1);

        for (const auto& [name, value] : req.headers)
            request.headers.push_back ({ name, value });

        request.queryFields = parseFields (request.query);
        return request;
    }

    // The reader delivers the body in pieces, so both branches append. For multipart, the first
    // callback opens a part and the second adds bytes to the part opened last.
    static void readBody (const httplib::Request& req, const httplib::ContentReader& reader, Request& request)
    {
        if (req.is_multipart_form_data())
        {
            reader (
                [&request] (const httplib::MultipartFormData& part)
                {
                    request.parts.push_back ({ part.name, part.filename, part.content_type, {}, ! part.filename.empty() });
                    return true;
                },
                [&request] (const char* data, std::size_t size)
                {
                    if (! request.parts.empty())
                        request.parts.back().bytes.append (data, size);

                    return true;
                });

            // Done after reading, when the bytes of each part are complete. Multipart values are
            // taken as they are, without percent decoding.
            for (const auto& part : request.parts)
                if (! part.isFile)
                    request.formFields.push_back ({ part.name, part.bytes });

            return;
        }

        reader ([&request] (const char* data, std::size_t size)
                {
                    request.body.append (data, size);
                    return true; });

        // A prefix test, so a type followed by "; charset=UTF-8" still counts as a form.
        if (lowerCase (request.header ("Content-Type")).rfind ("application/x-www-form-urlencoded", 0) == 0)
            request.formFields = parseFields (request.body);
    }

    void serve (const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader)
    {
        auto request = basicsOf (req);

        if (reader != nullptr)
            readBody (req, *reader, request);

        {
            // Recorded before any reply is chosen or sent, so a client that has its answer can
            // rely on the request being listed, and delayed or unanswered requests are listed as
            // well.
            const std::lock_guard<std::mutex> guard (lock);
            received.push_back (request);
        }

        auto reply = replyFor (request.path);

        // The delay comes first, so a reply may wait and then close without an answer. A pause cut
        // off by stop also ends in a closed connection.
        if ((reply.delayMs > 0 && ! pause (reply.delayMs)) || reply.closeWithoutAnswer)
        {
            closeConnectionOf (req);
            return;
        }

        auto body = reply.body;
        res.status = reply.status;

        // A readable file replaces the reply's body; otherwise the status set just before is
        // overridden with 404.
        if (! reply.file.empty() && ! readFile (reply.file, body))
        {
            res.status = 404;
            body = "not found";
        }

        for (const auto& h : reply.headers)
            res.set_header (h.name.c_str(), h.value);

        auto toSend = body.size();

        if (reply.truncateAfter >= 0)
            toSend = std::min (toSend, (std::size_t) reply.truncateAfter);

        // A hold at or beyond the last byte to send has nothing left to hold back and is dropped.
        // With 10 bytes cut to 4, holdAfter 3 holds, while holdAfter 4 does not.
        const auto hold = reply.holdAfter >= 0 && (std::size_t) reply.holdAfter < toSend ? (long) reply.holdAfter : -1L;

        if (toSend == body.size() && hold < 0)
        {
            res.set_content (body, reply.contentType.c_str());
            return;
        }

        // The whole length is announced; the provider sends what it may and
        // breaks the connection off where the reply is cut short.
        res.set_content_provider (
            body.size(),
            reply.contentType.c_str(),
            [this, body, toSend, hold, path = request.path] (std::size_t offset, std::size_t, httplib::DataSink& sink)
            {
                // The library calls again with the new offset until the announced length is
                // reached. For 10 bytes with a hold at 3, the first call sends 3, the second waits
                // at offset 3 and then sends 7. A hold at 0 waits right after the headers.
                if (hold >= 0 && offset < (std::size_t) hold)
                    return sink.write (body.data() + offset, (std::size_t) hold - offset);

                if (hold >= 0 && offset == (std::size_t) hold && ! waitUntilReleased (path))
                    return false;

                // Reached when the reply is cut short: with 10 bytes announced and 4 allowed, the
                // call at offset 4 returns false, and the library breaks the connection off.
                if (offset >= toSend)
                    return false;

                return sink.write (body.data() + offset, toSend - offset);
            });
    }

    // Scripted replies come first, then folders in the order they were added, then the default.
    // The reply is returned as a copy, so the lock is not held while sending.
    Reply replyFor (const std::string& path)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (auto found = routes.find (path); found != routes.end() && ! found->second.replies.empty())
        {
            auto& route = found->second;
            // The last reply repeats: with two replies, successive requests get the indexes 0, 1,
            // 1, 1.
            const auto index = std::min (route.next, route.replies.size() - 1);
            ++route.next;
            return route.replies[index];
        }

        for (const auto& [prefix, folder] : folders)
        {
            if (path.rfind (prefix, 0) != 0)
                continue;

            // Decoded before the check for "..", so escaped dots are seen too; such a path gets
            // the default reply. With the prefix "/files/", "/files/a%20b" reads "a b" in the
            // folder.
            const auto relative = decode (path.substr (prefix.size()));

            if (relative.find ("..") != std::string::npos)
                break;

            Reply reply;
            reply.contentType = "application/octet-stream";
            reply.file = folder + "/" + relative;
            return reply;
        }

        return defaultReply;
    }

    // Returns false if the service is stopping, true once the time is up. The condition is checked
    // again on each wake-up, so a release meant for another reply does not shorten the delay.
    bool pause (int milliseconds)
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait_for (guard, std::chrono::milliseconds (milliseconds), [this]
                          { return stopping; });
        return ! stopping;
    }

    // Returns true when released and false when stopping. If the path is already released the lock
    // is never given up, so heldCount does not see this reply.
    bool waitUntilReleased (const std::string& path)
    {
        std::unique_lock<std::mutex> guard (lock);
        ++held;

        changed.wait (guard, [this, &path]
                      { return stopping || allReleased
                               || std::find (releasedPaths.begin(), releasedPaths.end(), path) != releasedPaths.end(); });

        --held;
        return ! stopping;
    }

    const Transport transport;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    int listeningPort = 0;

    // Guards the members below it. The server, the listener and the port above are used by start
    // and stop without it, so those two must not run at the same time.
    mutable std::mutex lock;
    // Shared by delayed replies, held replies and shutdown, which wait for different things; that
    // is why notify_all is used throughout.
    std::condition_variable changed;
    bool stopping = false;
    int runningConnections = 0;
    std::map<std::string, Route> routes;
    std::vector<std::pair<std::string, std::string>> folders;
    Reply defaultReply;
    std::vector<Request> received;
    // Entries are not removed, so a released path stays released, even after a stop and a new
    // start.
    std::vector<std::string> releasedPaths;
    bool allReleased = false;
    int held = 0;
};

//==============================================================================
StandInService::StandInService (Transport transport)
    : impl (std::make_unique<Impl> (transport))
{
}

// Connection threads refer to the Impl, and destroying a listener that is still joinable would end
// the process, so both must be finished first.
StandInService::~StandInService()
{
    stop();
}

bool StandInService::start()
{
    return impl->start();
}

void StandInService::stop()
{
    impl->stop();
}

// Zero until start has first tried to bind; it keeps its last value after stop.
int StandInService::port() const
{
    return impl->listeningPort;
}

// Ends with a slash, so a path appended to it should not begin with one.
std::string StandInService::baseAddress() const
{
    return std::string (impl->transport == Transport::tls ? "https" : "http") + "://127.0.0.1:" + std::to_string (port()) + "/";
}

// Replaces the earlier script for the path and begins again at the first reply. The path must be
// written as the client sends it, still escaped. An empty list leaves the path to the folders or
// the default reply.
void StandInService::setReplies (const std::string& path, std::vector<Reply> replies)
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->routes[path] = Impl::Route { std::move (replies), 0 };
}

void StandInService::setReply (const std::string& path, Reply reply)
{
    setReplies (path, { std::move (reply) });
}

void StandInService::serveFolder (const std::string& pathPrefix, const std::string& folder)
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->folders.emplace_back (pathPrefix, folder);
}

void StandInService::setDefaultReply (Reply reply)
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->defaultReply = std::move (reply);
}

// Returns a copy, which later requests do not change.
std::vector<Request> StandInService::requests() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->received;
}

std::vector<Request> StandInService::requestsTo (const std::string& path) const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    std::vector<Request> matching;

    for (const auto& r : impl->received)
        if (r.path == path)
            matching.push_back (r);

    return matching;
}

std::size_t StandInService::requestCount() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->received.size();
}

std::size_t StandInService::requestCountTo (const std::string& path) const
{
    return requestsTo (path).size();
}

// Forgets the records only; scripted replies carry on from where they were.
void StandInService::clearRequests()
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->received.clear();
}

void StandInService::releaseAll()
{
    {
        const std::lock_guard<std::mutex> guard (impl->lock);
        impl->allReleased = true;
    }

    impl->changed.notify_all();
}

// May be called before the reply reaches its hold, which then does not wait. The path is compared
// in its escaped form, without the query.
void StandInService::release (const std::string& path)
{
    {
        const std::lock_guard<std::mutex> guard (impl->lock);
        impl->releasedPaths.push_back (path);
    }

    impl->changed.notify_all();
}

// Lets a test wait until a reply has really reached its hold before it checks the client or
// releases the reply.
int StandInService::heldCount() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->held;
}
} // namespace standin
