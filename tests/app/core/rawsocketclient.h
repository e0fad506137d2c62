#pragma once

#include "app/core/localsocketaddress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QString>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace quillon::testing {

// A client of the running Quillon's socket that sends exactly what a test needs and closes when
// the test says so; it reaches the socket by the same rule as a start does.
class RawSocketClient {
public:
    explicit RawSocketClient(const QString& socketPath)
        : m_descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (m_descriptor >= 0 && !LocalSocketAddress::connect(m_descriptor, socketPath)) close();
    }
    ~RawSocketClient() { close(); }
    RawSocketClient(const RawSocketClient&) = delete;
    RawSocketClient& operator=(const RawSocketClient&) = delete;

    bool isConnected() const { return m_descriptor >= 0; }
    bool send(QByteArrayView bytes) {
        return ::send(m_descriptor, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL) ==
               ssize_t(bytes.size());
    }
    // Whether the server has neither closed the connection nor answered on it.
    bool isOpenAtTheOtherEnd() const {
        char byte = 0;
        return ::recv(m_descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
    }
    // All the server sent once it closed the connection; nothing when it has not closed it
    // within timeoutMs.
    std::optional<QByteArray> readUntilClosed(int timeoutMs) const {
        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        char buffer[64];
        for (;;) {
            pollfd polled = {m_descriptor, POLLIN, 0};
            const int left = timeoutMs - int(timer.elapsed());
            if (left <= 0 || ::poll(&polled, 1, left) <= 0) return std::nullopt;
            const ssize_t size = ::recv(m_descriptor, buffer, sizeof(buffer), 0);
            if (size == 0 || (size < 0 && errno == ECONNRESET)) return received;
            if (size < 0) return std::nullopt;
            received.append(buffer, size);
        }
    }
    void close() {
        if (m_descriptor >= 0) ::close(m_descriptor);
        m_descriptor = -1;
    }

private:
    int m_descriptor = -1;
};

}  // namespace quillon::testing
