#include "app/core/singleinstance.h"

#include "app/core/openrequestparser.h"
#include "app/core/utilityfunctions.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillon {

namespace {

constexpr char kAnswer[] = "OK\n";
constexpr qsizetype kAnswerSize = qsizetype(sizeof(kAnswer)) - 1;
// Between two tries to find a primary that is starting, ending or busy with other starts.
constexpr int kRetryMs = 50;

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
    if (m_role != Role::Alone || m_lock.isHeld() || m_folder.isEmpty()) return m_role;
    const QString lockPath = QDir(m_folder).filePath(baseName() + QStringLiteral(".lock"));
    const QByteArray request = OpenRequestParser::encode(paths);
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
        if (left <= 0 || request.isEmpty()) break;
        if (handOff(request, left)) {
            m_role = Role::HandedOff;
            return m_role;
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
    m_server = SingleInstanceServer::listen(socketPath());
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
    QElapsedTimer timer;
    timer.start();
    const auto left = [&] { return std::max(0, waitMs - int(timer.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(std::min(left(), 1000))) return false;
    if (socket.write(request) != request.size()) return false;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(left())) return false;
    }
    QByteArray answer;
    while (answer.size() < kAnswerSize) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left())) return false;
        answer += socket.read(kAnswerSize - answer.size());
    }
    return answer == QByteArray(kAnswer, kAnswerSize);
}

}  // namespace quillon
