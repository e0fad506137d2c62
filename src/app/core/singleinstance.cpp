#include "app/core/singleinstance.h"

#include "app/core/localsocketaddress.h"
#include "app/core/openrequestparser.h"
#include "app/core/utilityfunctions.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace quillon {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kAnswer[] = "OK\n";
constexpr qsizetype kAnswerSize = qsizetype(sizeof(kAnswer)) - 1;
// Between two tries to find a primary that is starting, ending or busy with other starts.
constexpr int kRetryMs = 50;

// Whether socket is ready for events (or closed, or failed) before deadline.
bool waitUntil(int socket, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd polled = {socket, events, 0};
        const int ready = ::poll(&polled, 1, int(std::min<decltype(left)>(left, INT_MAX)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

QString baseName() {
    return QStringLiteral("%1.%2")
        .arg(QString::fromLatin1(UtilityFunctions::kBundleIdentifier))
        .arg(::getuid());
}

}  // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                : folder) {}

SingleInstance::~SingleInstance() { stopServer(); }

QString SingleInstance::socketPath() const {
    return QDir(m_folder).filePath(baseName() + QStringLiteral(".socket"));
}

SingleInstance::Role SingleInstance::start(const QStringList& paths, int waitMs) {
    if (m_role != Role::Alone || m_lock.isHeld()) return m_role;
    m_pathsNotHandedOff = paths;
    if (m_folder.isEmpty()) return m_role;
    const QString lockPath = QDir(m_folder).filePath(baseName() + QStringLiteral(".lock"));
    OpenRequestParser::Part part = OpenRequestParser::encodePart(m_pathsNotHandedOff);
    QElapsedTimer timer;
    timer.start();
    // The primary may be starting (it holds the lock but does not listen yet), ending (it
    // listens no more but still holds the lock) or reading as many starts as it reads at once:
    // try until one works.
    for (;;) {
        m_lock = FileLock::tryLockFile(lockPath);
        if (m_lock.isHeld()) {
            m_role = listen() ? Role::Primary : Role::Alone;
            return m_role;
        }
        if (m_lock.errorCode() != EWOULDBLOCK) break;
        const int left = waitMs - int(timer.elapsed());
        if (left <= 0 || part.request.isEmpty()) break;
        if (handOff(part.request, left)) {
            m_pathsNotHandedOff.remove(0, part.pathCount);
            if (m_pathsNotHandedOff.isEmpty()) {
                m_role = Role::HandedOff;
                return m_role;
            }
            part = OpenRequestParser::encodePart(m_pathsNotHandedOff);
            timer.restart();
            continue;
        }
        if (timer.elapsed() + kRetryMs >= waitMs) break;
        QThread::msleep(kRetryMs);
    }
    return m_role;
}

bool SingleInstance::stopAnswering() {
    if (m_server && !m_server->closeUnlessRequestsWait()) return false;
    stopServer();
    return true;
}

bool SingleInstance::listen() {
    m_server = SingleInstanceServer::listen(socketPath(), m_limits);
    if (!m_server) {
        // Another start may do better.
        m_lock.release();
        return false;
    }
    // A thread without an event dispatcher can have no notifier, nor hear openRequested; only
    // tests make a primary there.
    if (QAbstractEventDispatcher::instance(thread())) {
        m_requestsWaiting =
            std::make_unique<QSocketNotifier>(m_server->readyDescriptor(), QSocketNotifier::Read);
        connect(m_requestsWaiting.get(), &QSocketNotifier::activated, this,
                &SingleInstance::deliverRequests);
    }
    // Whatever ends the application, its last event loop has run: a request answered from now
    // on would never be opened.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &SingleInstance::stopServer);
    }
    return true;
}

void SingleInstance::deliverRequests() {
    if (!m_server) return;
    for (const QStringList& paths : m_server->takeRequests()) emit openRequested(paths);
}

void SingleInstance::stopServer() {
    // The notifier watches a descriptor of the server's.
    m_requestsWaiting.reset();
    m_server.reset();
}

bool SingleInstance::handOff(const QByteArray& request, int waitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) return false;
    const auto closing = qScopeGuard([socket] { ::close(socket); });
    // A primary whose queue is full refuses at once (EAGAIN); the start tries again.
    if (!LocalSocketAddress::connect(socket, socketPath())) return false;
    for (qsizetype sent = 0; sent < request.size();) {
        if (!waitUntil(socket, POLLOUT, deadline)) return false;
        const ssize_t size =
            ::send(socket, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (size < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (size > 0) sent += size;
    }
    char answer[kAnswerSize];
    for (qsizetype received = 0; received < kAnswerSize;) {
        if (!waitUntil(socket, POLLIN, deadline)) return false;
        const ssize_t size = ::recv(socket, answer + received, size_t(kAnswerSize - received), 0);
        // Closed unanswered: the request was refused, or the primary is ending.
        if (size == 0) return false;
        if (size < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (size > 0) received += size;
    }
    return std::memcmp(answer, kAnswer, size_t(kAnswerSize)) == 0;
}

}  // namespace quillon
