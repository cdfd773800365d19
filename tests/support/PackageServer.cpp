/*
 * Serves scripted HTTP replies on the loopback address for download tests. The constructor binds a
 * free port and starts an accepting thread, and each accepted connection gets a thread running
 * handle, which reads the request head, looks up the path's Reply and writes it with its length
 * header, delay, cut-off and pacing. Replies, per-path counts and the thread list share one mutex;
 * stopping and the open count are atomics. The destructor raises stopping, which the accept, read,
 * send and delay loops all check.
 */
#include "support/PackageServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

PackageServer::PackageServer()
{
    listener = ::socket (AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads which one.
    address.sin_port = 0;
    if (::bind (listener, (sockaddr*) &address, sizeof (address)) != 0 || ::listen (listener, 16) != 0)
        throw std::runtime_error ("the package server could not listen");

    socklen_t size = sizeof (address);
    ::getsockname (listener, (sockaddr*) &address, &size);
    boundPort = ntohs (address.sin_port);

    acceptor = std::thread ([this] { acceptLoop(); });
}

PackageServer::~PackageServer()
{
    // Stopping is raised and the listener closed before joining, so the accept loop ends at its
    // next 100 ms poll.
    stopping = true;
    ::shutdown (listener, SHUT_RDWR);
    ::close (listener);
    acceptor.join();

    // The threads are taken out under the lock but joined outside it, since each handler takes the
    // same lock to count its bytes.
    std::vector<std::thread> running;
    {
        std::lock_guard<std::mutex> l (lock);
        running.swap (connections);
    }
    for (auto& t : running)
        t.join();
}

void PackageServer::serve (const std::string& path, Reply reply)
{
    std::lock_guard<std::mutex> l (lock);
    replies[path] = std::move (reply);
}

juce::String PackageServer::url (const std::string& path) const
{
    return "http://127.0.0.1:" + juce::String (boundPort) + juce::String (path);
}

int PackageServer::requestCount (const std::string& path) const
{
    std::lock_guard<std::mutex> l (lock);
    auto i = requests.find (path);
    return i == requests.end() ? 0 : i->second;
}

long long PackageServer::bytesSent (const std::string& path) const
{
    std::lock_guard<std::mutex> l (lock);
    auto i = sent.find (path);
    return i == sent.end() ? 0 : i->second;
}

std::string PackageServer::bytes (size_t n, unsigned seed)
{
    std::string s (n, '\0');
    // A fixed function of the seed, so the same n and seed rebuild the same body; each byte is
    // bits 16 to 23 of a running multiply-and-add state.
    unsigned x = seed * 2654435761u + 1;
    for (auto& c : s)
    {
        x = x * 1103515245u + 12345u;
        c = (char) (x >> 16);
    }
    return s;
}

void PackageServer::acceptLoop()
{
    while (! stopping)
    {
        pollfd p { listener, POLLIN, 0 };
        if (::poll (&p, 1, 100) <= 0)
            continue;
        const int socket = ::accept (listener, nullptr, nullptr);
        if (socket < 0)
            continue;

        std::lock_guard<std::mutex> l (lock);
        connections.emplace_back ([this, socket] { handle (socket); });
    }
}

namespace
{
/** Sends everything unless the server stops; false when the peer went away. */
bool sendAll (int socket, const char* data, size_t size, const std::atomic<bool>& stopping)
{
    while (size > 0)
    {
        if (stopping)
            return false;
        pollfd p { socket, POLLOUT, 0 };
        if (::poll (&p, 1, 100) <= 0)
            continue;
        // MSG_NOSIGNAL makes a closed peer an error return instead of a signal; the poll before it
        // keeps the nonblocking send from busy-looping.
        const auto n = ::send (socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= (size_t) n;
    }
    return true;
}
} // namespace

void PackageServer::handle (int socket)
{
    // Counted from here until the socket is closed at the end, through any delay and paced
    // sending.
    ++open;

    // The request head; the body of a GET is empty.
    std::string head;
    char buffer[4096];
    // Reading stops at the blank line ending the head, at end of stream, or on stopping; any body
    // is left unread.
    while (head.find ("\r\n\r\n") == std::string::npos && ! stopping)
    {
        pollfd p { socket, POLLIN, 0 };
        if (::poll (&p, 1, 100) <= 0)
            continue;
        const auto n = ::recv (socket, buffer, sizeof (buffer), 0);
        if (n <= 0)
            break;
        head.append (buffer, (size_t) n);
    }

    const auto firstSpace = head.find (' ');
    const auto secondSpace = head.find (' ', firstSpace + 1);
    // The text between the first two spaces of the request line, query included; with no space at
    // all the path is empty.
    const auto path =
        firstSpace == std::string::npos ? std::string() : head.substr (firstSpace + 1, secondSpace - firstSpace - 1);

    Reply reply;
    bool known = false;
    {
        std::lock_guard<std::mutex> l (lock);
        // Counted even for a path with no reply, so requests for unknown paths are visible too.
        ++requests[path];
        if (auto i = replies.find (path); i != replies.end())
        {
            reply = i->second;
            known = true;
        }
    }
    if (! known)
        reply = Reply { 404, "<html><body>404 Not Found</body></html>" };

    // Waits in 20 ms steps so a stopping server does not sit out a long delay.
    if (reply.delayMs > 0)
        for (int waited = 0; waited < reply.delayMs && ! stopping; waited += 20)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

    std::string response = "HTTP/1.1 " + std::to_string (reply.status) + " X\r\nContent-Type: " + reply.contentType + "\r\n";
    if (reply.announceLength)
        response += "Content-Length: " +
                    std::to_string (reply.announcedLength >= 0 ? reply.announcedLength : (long long) reply.body.size()) + "\r\n";
    if (! reply.location.empty())
        response += "Location: " + reply.location + "\r\n";
    response += "Connection: close\r\n\r\n";

    if (sendAll (socket, response.data(), response.size(), stopping))
    {
        // A 1000-byte body with dropAfter 300 sends 300 bytes and then closes.
        const size_t limit = reply.dropAfter >= 0 ? std::min (reply.body.size(), (size_t) reply.dropAfter) : reply.body.size();
        // Pacing sends bytesPerSecond / 20 per chunk with a 50 ms pause after each, near the asked
        // rate: 10000 gives 500-byte chunks, twenty a second. Without a limit, 64 KiB chunks go
        // out back to back.
        const size_t step = reply.bytesPerSecond > 0 ? std::max<size_t> (1, (size_t) reply.bytesPerSecond / 20) : 65536;

        for (size_t offset = 0; offset < limit && ! stopping;)
        {
            const auto n = std::min (step, limit - offset);
            if (! sendAll (socket, reply.body.data() + offset, n, stopping))
                break;
            offset += n;
            {
                std::lock_guard<std::mutex> l (lock);
                // Added after each chunk, so bytesSent grows while a paced reply is still going.
                sent[path] += (long long) n;
            }
            if (reply.bytesPerSecond > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }

    ::shutdown (socket, SHUT_RDWR);
    ::close (socket);
    --open;
}
