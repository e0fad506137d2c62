#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillon {

// The running Quillon's socket, served on a thread of its own, so that a later start has its
// answer at once however long the GUI thread is busy (opening a large project, say).
//
// A request is read as it arrives and checked. Once it is whole and its sender is still there,
// the server writes the answer, and only when that write reached the sender does it keep the
// paths for takeRequests() and make readyDescriptor() readable. A sender that went before its
// answer (killed, or tired of waiting and going on by itself) is not served, so its projects are
// not opened twice. A connection is closed when it sends nothing for a while, or has not sent a
// whole request some seconds after it was accepted however its bytes come (Limits); at most
// kMaximumConnections are read at once, later ones wait in the socket's queue.
class SingleInstanceServer {
public:
    static constexpr int kMaximumConnections = 16;

    struct Limits {
        // Since the last byte received.
        std::chrono::milliseconds idle{1000};
        // Since the connection was accepted.
        std::chrono::milliseconds request{5000};
    };

    // Listens at socketPath, in place of what is there, on a socket that only the user may
    // connect to; null when it cannot.
    static std::unique_ptr<SingleInstanceServer> listen(const QString& socketPath,
                                                        const Limits& limits);
    // Stops answering, waits for the thread and removes the socket.
    ~SingleInstanceServer();
    SingleInstanceServer(const SingleInstanceServer&) = delete;
    SingleInstanceServer& operator=(const SingleInstanceServer&) = delete;

    // The paths of the requests answered since the last call, in the order they were answered.
    std::vector<QStringList> takeRequests();
    // Readable while answered requests wait to be taken: a thread that takes them watches it
    // (a socket notifier), so that nothing but the descriptor and a mutex passes between the
    // threads.
    int readyDescriptor() const { return m_ready[0]; }
    // Answers no more requests, waits for the thread and removes the socket; but when answered
    // requests wait to be taken, changes nothing and returns false.
    bool closeUnlessRequestsWait();

private:
    using Clock = std::chrono::steady_clock;
    struct Connection;

    explicit SingleInstanceServer(const Limits& limits) : m_limits(limits) {}
    void close();
    void run();
    // Reads what arrived; false once the connection is done with.
    bool receive(Connection& connection, Clock::time_point now);
    Clock::time_point deadline(const Connection& connection) const;
    void answer(Connection& connection);

    const Limits m_limits;
    QByteArray m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    int m_listener = -1;
    // A byte written to m_wake[1] ends the thread.
    int m_wake[2] = {-1, -1};
    // Holds a byte while m_requests holds any.
    int m_ready[2] = {-1, -1};
    std::thread m_thread;

    std::mutex m_mutex;
    bool m_answering = true;
    std::vector<QStringList> m_requests;
};

}  // namespace quillon
