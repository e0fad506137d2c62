#include "app/core/singleinstanceserver.h"

#include "app/core/localsocketaddress.h"
#include "app/core/openrequestparser.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <system_error>
#include <utility>

namespace quillon {

namespace {

constexpr char kAnswer[] = "OK\n";
constexpr ssize_t kAnswerSize = ssize_t(sizeof(kAnswer)) - 1;
// Starts that wait for a place to be read; more find the socket busy and try again.
constexpr int kQueuedConnections = 64;
// After the system refused a connection a descriptor (too many open), before trying again.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

void closeDescriptor(int& descriptor) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

}  // namespace

struct SingleInstanceServer::Connection {
    int descriptor = -1;
    Clock::time_point accepted;
    Clock::time_point lastReceived;
    OpenRequestParser parser;
};

std::unique_ptr<SingleInstanceServer> SingleInstanceServer::listen(const QString& socketPath,
                                                                   const Limits& limits) {
    std::unique_ptr<SingleInstanceServer> server(new SingleInstanceServer(limits));
    const QByteArray path = QFile::encodeName(socketPath);
    if (path.isEmpty()) return nullptr;

    // The socket is made in a folder that only the user may enter and moved into place once only
    // the user may use it: nobody else can connect in between, whoever may enter the folder of
    // path.
    QByteArray folder =
        QFile::encodeName(QFileInfo(socketPath).absolutePath()) + "/.quillon-XXXXXX";
    if (!::mkdtemp(folder.data())) return nullptr;
    const QByteArray made = folder + "/s";
    struct stat status = {};
    int& listener = server->m_listener;
    const bool listening =
        (listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) >= 0 &&
        LocalSocketAddress::bind(listener, QFile::decodeName(made)) &&
        ::chmod(made.constData(), S_IRUSR | S_IWUSR) == 0 &&
        ::lstat(made.constData(), &status) == 0 && ::listen(listener, kQueuedConnections) == 0 &&
        ::pipe2(server->m_wake, O_NONBLOCK | O_CLOEXEC) == 0 &&
        ::pipe2(server->m_ready, O_NONBLOCK | O_CLOEXEC) == 0 &&
        // Only the holder of the lock listens, so what is at path is one that a primary which
        // ended without removing it left behind.
        ::rename(made.constData(), path.constData()) == 0;
    if (!listening) ::unlink(made.constData());
    ::rmdir(folder.constData());
    if (!listening) return nullptr;
    server->m_path = path;
    server->m_device = status.st_dev;
    server->m_inode = status.st_ino;
    try {
        server->m_thread = std::thread([raw = server.get()] { raw->run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return server;
}

SingleInstanceServer::~SingleInstanceServer() { close(); }

std::vector<QStringList> SingleInstanceServer::takeRequests() {
    const std::lock_guard lock(m_mutex);
    char byte = 0;
    if (!m_requests.empty()) {
        while (::read(m_ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    return std::exchange(m_requests, {});
}

bool SingleInstanceServer::closeUnlessRequestsWait() {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_requests.empty()) return false;
        m_answering = false;
    }
    close();
    return true;
}

void SingleInstanceServer::close() {
    {
        const std::lock_guard lock(m_mutex);
        m_answering = false;
    }
    if (m_thread.joinable()) {
        const char stop = 0;
        while (::write(m_wake[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    closeDescriptor(m_listener);
    closeDescriptor(m_wake[0]);
    closeDescriptor(m_wake[1]);
    closeDescriptor(m_ready[0]);
    closeDescriptor(m_ready[1]);
    // Not a socket that replaced this one meanwhile.
    struct stat status = {};
    if (!m_path.isEmpty() && ::lstat(m_path.constData(), &status) == 0 &&
        S_ISSOCK(status.st_mode) && status.st_dev == m_device && status.st_ino == m_inode) {
        ::unlink(m_path.constData());
    }
    m_path.clear();
}

SingleInstanceServer::Clock::time_point SingleInstanceServer::deadline(
    const Connection& connection) const {
    return std::min(connection.lastReceived + m_limits.idle,
                    connection.accepted + m_limits.request);
}

void SingleInstanceServer::run() {
    std::vector<Connection> connections;
    std::vector<pollfd> polled;
    Clock::time_point acceptAfter;
    for (;;) {
        const Clock::time_point now = Clock::now();
        // With every place taken, later starts wait in the listening socket's queue.
        const bool accepting = int(connections.size()) < kMaximumConnections && now >= acceptAfter;
        polled.assign({{m_wake[0], POLLIN, 0}, {accepting ? m_listener : -1, POLLIN, 0}});
        Clock::time_point wakeUp = Clock::time_point::max();
        if (!accepting && int(connections.size()) < kMaximumConnections) wakeUp = acceptAfter;
        for (const Connection& connection : connections) {
            polled.push_back({connection.descriptor, POLLIN, 0});
            wakeUp = std::min(wakeUp, deadline(connection));
        }
        int waitMs = -1;
        if (wakeUp != Clock::time_point::max()) {
            waitMs = int(std::clamp<std::chrono::milliseconds::rep>(
                std::chrono::ceil<std::chrono::milliseconds>(wakeUp - now).count(), 0, INT_MAX));
        }
        if (::poll(polled.data(), nfds_t(polled.size()), waitMs) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (polled[0].revents != 0) break;

        const Clock::time_point later = Clock::now();
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = connections[i];
            const bool open = polled[i + 2].revents == 0 || receive(connection, later);
            if (!open || later >= deadline(connection)) closeDescriptor(connection.descriptor);
        }
        std::erase_if(connections,
                      [](const Connection& connection) { return connection.descriptor < 0; });

        if (polled[1].revents == 0) continue;
        while (int(connections.size()) < kMaximumConnections) {
            const int descriptor =
                ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (descriptor >= 0) {
                connections.push_back({descriptor, later, later, {}});
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory: the listener stays readable, so wait a little rather
            // than spin.
            if (errno != EAGAIN && errno != EWOULDBLOCK) acceptAfter = later + kAcceptRetry;
            break;
        }
    }
    for (Connection& connection : connections) closeDescriptor(connection.descriptor);
}

bool SingleInstanceServer::receive(Connection& connection, Clock::time_point now) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t received = ::recv(connection.descriptor, buffer, sizeof(buffer), 0);
        if (received < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        // Gone before a whole request.
        if (received == 0) return false;
        connection.lastReceived = now;
        switch (connection.parser.feed(QByteArrayView(buffer, received))) {
            case OpenRequestParser::State::Incomplete:
                continue;
            case OpenRequestParser::State::Invalid:
                return false;
            case OpenRequestParser::State::Complete:
                answer(connection);
                return false;
        }
    }
}

void SingleInstanceServer::answer(Connection& connection) {
    // Nothing may follow the request, and the sender must still be there: one that closed its end
    // was killed or gave up waiting, and may be opening the paths by itself.
    char next = 0;
    if (::recv(connection.descriptor, &next, 1, MSG_PEEK | MSG_DONTWAIT) >= 0 ||
        (errno != EAGAIN && errno != EWOULDBLOCK)) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        if (!m_answering) return;
        // A sender gone meanwhile makes the write fail (EPIPE) instead of raising SIGPIPE, which
        // would end this process.
        if (::send(connection.descriptor, kAnswer, size_t(kAnswerSize),
                   MSG_NOSIGNAL | MSG_DONTWAIT) != kAnswerSize) {
            return;
        }
        m_requests.push_back(connection.parser.takePaths());
        if (m_requests.size() == 1) {
            const char byte = 0;
            while (::write(m_ready[1], &byte, 1) < 0 && errno == EINTR) {
            }
        }
    }
}

}  // namespace quillon
