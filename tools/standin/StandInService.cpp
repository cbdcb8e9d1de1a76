#include "StandInService.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace standin
{
namespace
{
std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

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

std::string decode (const std::string& text)
{
    std::string result;

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '+')
        {
            result += ' ';
        }
        else if (text[i] == '%' && i + 2 < text.size() && hexValue (text[i + 1]) >= 0 && hexValue (text[i + 2]) >= 0)
        {
            result += (char) (hexValue (text[i + 1]) * 16 + hexValue (text[i + 2]));
            i += 2;
        }
        else
        {
            result += text[i];
        }
    }

    return result;
}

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

/** The value of a parameter such as name="x" inside a header line. */
std::string headerParameter (const std::string& line, const std::string& name)
{
    const auto key = name + "=";
    std::size_t at = 0;

    while ((at = line.find (key, at)) != std::string::npos)
    {
        // A whole word only: "filename=" must not match "name=".
        if (at == 0 || line[at - 1] == ' ' || line[at - 1] == ';')
        {
            at += key.size();

            if (at < line.size() && line[at] == '"')
            {
                const auto close = line.find ('"', at + 1);
                return line.substr (at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
            }

            const auto end = line.find (';', at);
            return line.substr (at, end == std::string::npos ? std::string::npos : end - at);
        }

        at += key.size();
    }

    return {};
}

std::vector<Part> parseMultipart (const std::string& body, const std::string& boundary)
{
    std::vector<Part> parts;
    const auto delimiter = "--" + boundary;
    auto at = body.find (delimiter);

    while (at != std::string::npos)
    {
        at += delimiter.size();

        if (body.compare (at, 2, "--") == 0)
            break;

        if (body.compare (at, 2, "\r\n") == 0)
            at += 2;

        const auto headersEnd = body.find ("\r\n\r\n", at);
        const auto next = body.find ("\r\n" + delimiter, at);

        if (headersEnd == std::string::npos || next == std::string::npos || headersEnd > next)
            break;

        Part part;
        std::istringstream headerLines (body.substr (at, headersEnd - at));
        std::string line;

        while (std::getline (headerLines, line))
        {
            if (! line.empty() && line.back() == '\r')
                line.pop_back();

            const auto lower = lowerCase (line);

            if (lower.rfind ("content-disposition:", 0) == 0)
            {
                part.name = headerParameter (line, "name");
                part.isFile = line.find ("filename=") != std::string::npos;
                part.fileName = headerParameter (line, "filename");
            }
            else if (lower.rfind ("content-type:", 0) == 0)
            {
                auto value = line.substr (std::strlen ("content-type:"));
                value.erase (0, value.find_first_not_of (' '));
                part.contentType = value;
            }
        }

        part.bytes = body.substr (headersEnd + 4, next - headersEnd - 4);
        parts.push_back (std::move (part));
        at = next + 2;
    }

    return parts;
}

bool sendAll (int socket, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto sent = ::send (socket, data, size, MSG_NOSIGNAL);

        if (sent <= 0)
            return false;

        data += sent;
        size -= (std::size_t) sent;
    }

    return true;
}

bool sendAll (int socket, const std::string& text)
{
    return sendAll (socket, text.data(), text.size());
}

const char* reasonPhrase (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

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
} // namespace

//==============================================================================
std::string Request::header (const std::string& name) const
{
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

//==============================================================================
StandInService::StandInService()
{
    defaultReply.status = 404;
    defaultReply.body = "not found";
    defaultReply.contentType = "text/plain";
}

StandInService::~StandInService()
{
    stop();
}

bool StandInService::start()
{
    if (listenSocket >= 0)
        return true;

    listenSocket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (listenSocket < 0)
        return false;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;

    socklen_t length = sizeof (address);

    if (::bind (listenSocket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenSocket, 64) != 0
        || ::getsockname (listenSocket, reinterpret_cast<sockaddr*> (&address), &length) != 0
        || ::pipe2 (wakePipe, O_CLOEXEC) != 0)
    {
        ::close (listenSocket);
        listenSocket = -1;
        return false;
    }

    listeningPort = ntohs (address.sin_port);

    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = false;
    }

    acceptor = std::thread ([this] { acceptLoop(); });
    return true;
}

void StandInService::stop()
{
    if (listenSocket < 0)
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;

        // Wakes connections that wait for data or for the client to read.
        for (auto s : openSockets)
            ::shutdown (s, SHUT_RDWR);
    }

    changed.notify_all();

    const char wake = 'x';
    [[maybe_unused]] const auto written = ::write (wakePipe[1], &wake, 1);

    if (acceptor.joinable())
        acceptor.join();

    std::vector<std::thread> finishing;

    {
        const std::lock_guard<std::mutex> guard (lock);
        finishing.swap (workers);
    }

    for (auto& t : finishing)
        t.join();

    ::close (listenSocket);
    ::close (wakePipe[0]);
    ::close (wakePipe[1]);
    listenSocket = -1;
    wakePipe[0] = wakePipe[1] = -1;
}

std::string StandInService::baseAddress() const
{
    return "http://127.0.0.1:" + std::to_string (listeningPort) + "/";
}

void StandInService::setReplies (const std::string& path, std::vector<Reply> replies)
{
    const std::lock_guard<std::mutex> guard (lock);
    routes[path] = Route { std::move (replies), 0 };
}

void StandInService::setReply (const std::string& path, Reply reply)
{
    setReplies (path, { std::move (reply) });
}

void StandInService::serveFolder (const std::string& pathPrefix, const std::string& folder)
{
    const std::lock_guard<std::mutex> guard (lock);
    folders.emplace_back (pathPrefix, folder);
}

void StandInService::setDefaultReply (Reply reply)
{
    const std::lock_guard<std::mutex> guard (lock);
    defaultReply = std::move (reply);
}

std::vector<Request> StandInService::requests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received;
}

std::vector<Request> StandInService::requestsTo (const std::string& path) const
{
    const std::lock_guard<std::mutex> guard (lock);
    std::vector<Request> matching;

    for (const auto& r : received)
        if (r.path == path)
            matching.push_back (r);

    return matching;
}

std::size_t StandInService::requestCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received.size();
}

std::size_t StandInService::requestCountTo (const std::string& path) const
{
    return requestsTo (path).size();
}

void StandInService::clearRequests()
{
    const std::lock_guard<std::mutex> guard (lock);
    received.clear();
}

void StandInService::releaseAll()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        allReleased = true;
    }

    changed.notify_all();
}

void StandInService::release (const std::string& path)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        releasedPaths.push_back (path);
    }

    changed.notify_all();
}

int StandInService::heldCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return held;
}

//==============================================================================
void StandInService::acceptLoop()
{
    for (;;)
    {
        pollfd fds[2] { { listenSocket, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };

        if (::poll (fds, 2, -1) < 0)
            continue;

        if ((fds[1].revents & POLLIN) != 0)
            return;

        if ((fds[0].revents & POLLIN) == 0)
            continue;

        const auto client = ::accept4 (listenSocket, nullptr, nullptr, SOCK_CLOEXEC);

        if (client < 0)
            continue;

        const std::lock_guard<std::mutex> guard (lock);

        if (stopping)
        {
            ::close (client);
            return;
        }

        openSockets.push_back (client);
        workers.emplace_back ([this, client] { serve (client); });
    }
}

void StandInService::record (const Request& request)
{
    const std::lock_guard<std::mutex> guard (lock);
    received.push_back (request);
}

Reply StandInService::replyFor (const std::string& path)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (auto found = routes.find (path); found != routes.end() && ! found->second.replies.empty())
    {
        auto& route = found->second;
        const auto index = std::min (route.next, route.replies.size() - 1);
        ++route.next;
        return route.replies[index];
    }

    for (const auto& [prefix, folder] : folders)
    {
        if (path.rfind (prefix, 0) != 0)
            continue;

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

bool StandInService::pause (int milliseconds)
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait_for (guard, std::chrono::milliseconds (milliseconds), [this] { return stopping; });
    return ! stopping;
}

bool StandInService::waitUntilReleased (const std::string& path)
{
    std::unique_lock<std::mutex> guard (lock);
    ++held;

    changed.wait (guard, [this, &path] {
        return stopping || allReleased
            || std::find (releasedPaths.begin(), releasedPaths.end(), path) != releasedPaths.end();
    });

    --held;
    return ! stopping;
}

bool StandInService::readRequest (int socket, Request& request)
{
    try
    {
        return readRequestOrThrow (socket, request);
    }
    catch (const std::exception&)
    {
        return false; // a malformed length or chunk size
    }
}

bool StandInService::readRequestOrThrow (int socket, Request& request)
{
    std::string data;
    char buffer[16384];
    std::size_t headerEnd = std::string::npos;

    const auto receiveMore = [&]() -> bool {
        for (;;)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);

                if (stopping)
                    return false;
            }

            pollfd fd { socket, POLLIN, 0 };

            if (::poll (&fd, 1, 100) <= 0)
                continue;

            const auto got = ::recv (socket, buffer, sizeof (buffer), 0);

            if (got <= 0)
                return false;

            data.append (buffer, (std::size_t) got);
            return true;
        }
    };

    while ((headerEnd = data.find ("\r\n\r\n")) == std::string::npos)
        if (! receiveMore())
            return false;

    std::istringstream lines (data.substr (0, headerEnd));
    std::string line;
    std::getline (lines, line);

    if (! line.empty() && line.back() == '\r')
        line.pop_back();

    std::istringstream requestLine (line);
    requestLine >> request.method >> request.target;

    const auto questionMark = request.target.find ('?');
    request.path = request.target.substr (0, questionMark);

    if (questionMark != std::string::npos)
        request.query = request.target.substr (questionMark + 1);

    while (std::getline (lines, line))
    {
        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        const auto colon = line.find (':');

        if (colon == std::string::npos)
            continue;

        auto value = line.substr (colon + 1);
        value.erase (0, value.find_first_not_of (' '));
        request.headers.push_back ({ line.substr (0, colon), value });
    }

    if (lowerCase (request.header ("Expect")) == "100-continue")
        sendAll (socket, std::string ("HTTP/1.1 100 Continue\r\n\r\n"));

    data.erase (0, headerEnd + 4);

    if (lowerCase (request.header ("Transfer-Encoding")).find ("chunked") != std::string::npos)
    {
        std::string body;
        std::size_t at = 0;

        for (;;)
        {
            std::size_t lineEnd;

            while ((lineEnd = data.find ("\r\n", at)) == std::string::npos)
                if (! receiveMore())
                    return false;

            const auto size = std::stoul (data.substr (at, lineEnd - at), nullptr, 16);
            at = lineEnd + 2;

            while (data.size() < at + size + 2)
                if (! receiveMore())
                    return false;

            if (size == 0)
                break;

            body.append (data, at, size);
            at += size + 2;
        }

        request.body = body;
    }
    else
    {
        const auto lengthText = request.header ("Content-Length");
        const auto length = lengthText.empty() ? 0ul : std::stoul (lengthText);

        while (data.size() < length)
            if (! receiveMore())
                return false;

        request.body = data.substr (0, length);
    }

    request.queryFields = parseFields (request.query);

    const auto contentType = request.header ("Content-Type");

    if (lowerCase (contentType).rfind ("multipart/form-data", 0) == 0)
    {
        request.parts = parseMultipart (request.body, headerParameter (contentType, "boundary"));

        for (const auto& part : request.parts)
            if (! part.isFile)
                request.formFields.push_back ({ part.name, part.bytes });
    }
    else if (lowerCase (contentType).rfind ("application/x-www-form-urlencoded", 0) == 0)
    {
        request.formFields = parseFields (request.body);
    }

    return true;
}

void StandInService::serve (int socket)
{
    Request request;

    if (readRequest (socket, request))
    {
        record (request);
        auto reply = replyFor (request.path);
        bool go = reply.delayMs <= 0 || pause (reply.delayMs);

        if (go && ! reply.closeWithoutAnswer)
        {
            auto body = reply.body;
            auto status = reply.status;

            if (! reply.file.empty() && ! readFile (reply.file, body))
            {
                status = 404;
                body = "not found";
            }

            std::string head = "HTTP/1.1 " + std::to_string (status) + " " + reasonPhrase (status) + "\r\n"
                             + "Content-Type: " + reply.contentType + "\r\n"
                             + "Content-Length: " + std::to_string (body.size()) + "\r\n"
                             + "Connection: close\r\n\r\n";

            auto toSend = body.size();

            if (reply.truncateAfter >= 0)
                toSend = std::min (toSend, (std::size_t) reply.truncateAfter);

            if (sendAll (socket, head))
            {
                if (reply.holdAfter >= 0 && (std::size_t) reply.holdAfter < toSend)
                {
                    const auto first = (std::size_t) reply.holdAfter;

                    if (sendAll (socket, body.data(), first) && waitUntilReleased (request.path))
                        sendAll (socket, body.data() + first, toSend - first);
                }
                else
                {
                    sendAll (socket, body.data(), toSend);
                }
            }
        }
    }

    {
        const std::lock_guard<std::mutex> guard (lock);
        openSockets.erase (std::remove (openSockets.begin(), openSockets.end(), socket), openSockets.end());
    }

    ::shutdown (socket, SHUT_RDWR);
    ::close (socket);
}
} // namespace standin
