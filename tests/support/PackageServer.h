#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/**
    A package server on 127.0.0.1 made for misbehaving: each path answers with a
    status, a body, an announced length that may lie or be missing, a connection that
    drops part way, a speed limit. It counts the connections that are open, so a test
    can see that a paused download keeps its connection.
*/
class PackageServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        bool announceLength = true;     ///< send Content-Length (otherwise close at the end)
        long long announcedLength = -1; ///< the length to announce; -1: the body's
        long long dropAfter = -1;       ///< close the connection after this many body bytes
        int bytesPerSecond = 0;         ///< 0: as fast as the socket takes it
        int delayMs = 0;                ///< wait before answering
        std::string location;           ///< a Location header (for redirects)
        std::string contentType = "application/octet-stream";
    };

    PackageServer();
    ~PackageServer();

    void serve (const std::string& path, Reply reply);

    /** "http://127.0.0.1:PORT" + path */
    juce::String url (const std::string& path) const;
    int port() const noexcept { return boundPort; }

    int openConnections() const noexcept { return open.load(); }
    int requestCount (const std::string& path) const;
    /** Body bytes written for a path so far. */
    long long bytesSent (const std::string& path) const;

    /** A body of n bytes that is not all the same. */
    static std::string bytes (size_t n, unsigned seed = 1);

private:
    void acceptLoop();
    void handle (int socket);

    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> open { 0 };
    std::thread acceptor;

    mutable std::mutex lock;
    std::map<std::string, Reply> replies;
    std::map<std::string, int> requests;
    std::map<std::string, long long> sent;
    std::vector<std::thread> connections;
};
