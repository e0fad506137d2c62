#include "app/core/singleinstance.h"

#include "app/core/utilityfunctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace quillon {

namespace {

constexpr char kRequestHeader[] = "QUILLON-OPEN/1\n";
constexpr qsizetype kRequestHeaderSize = qsizetype(sizeof(kRequestHeader)) - 1;
constexpr char kAnswer[] = "OK\n";
constexpr qsizetype kAnswerSize = qsizetype(sizeof(kAnswer)) - 1;
// Starts that send a request at the same time; more are turned away.
constexpr int kMaximumConnections = 16;
// Between two tries to find a primary that is starting or ending.
constexpr int kRetryMs = 50;

QString baseName() {
    return QStringLiteral("%1.%2")
        .arg(QString::fromLatin1(UtilityFunctions::kBundleIdentifier))
        .arg(::getuid());
}

void appendNumber(QByteArray& bytes, quint32 number) {
    char encoded[4];
    qToBigEndian(number, encoded);
    bytes.append(encoded, 4);
}

}  // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                : folder) {}

SingleInstance::~SingleInstance() {
    // The connections tell this object when they go.
    delete m_server;
    m_server = nullptr;
}

QString SingleInstance::socketPath() const {
    return QDir(m_folder).filePath(baseName() + QStringLiteral(".socket"));
}

SingleInstance::Role SingleInstance::start(const QStringList& paths, int waitMs) {
    if (m_role != Role::Alone || m_lock.isHeld() || m_folder.isEmpty()) return m_role;
    const QString lockPath = QDir(m_folder).filePath(baseName() + QStringLiteral(".lock"));
    const QByteArray request = encodeRequest(paths);
    QElapsedTimer timer;
    timer.start();
    // The primary may be starting (it holds the lock but does not listen yet) or ending (it
    // listens no more but still holds the lock): try both until one works.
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

bool SingleInstance::listen() {
    // Only the holder of the lock listens, so a socket file here is one that a primary which
    // ended without removing it left behind.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        delete m_server;
        m_server = nullptr;
        // Another start may do better.
        m_lock.release();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (m_server && m_server->hasPendingConnections()) {
            serve(m_server->nextPendingConnection());
        }
    });
    // A request that arrives while the application ends would be answered but never opened.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_server) m_server->close();
        });
    }
    return true;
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

void SingleInstance::serve(QLocalSocket* connection) {
    connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    if (m_connections >= kMaximumConnections) {
        connection->abort();
        connection->deleteLater();
        return;
    }
    ++m_connections;
    connect(connection, &QObject::destroyed, this, [this] { --m_connections; });
    QTimer::singleShot(kRequestTimeoutMs, connection, [connection] {
        connection->abort();
        connection->deleteLater();
    });
    auto received = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    const auto readRequest = [this, connection, received, answered] {
        if (*answered) {
            connection->readAll();
            return;
        }
        // One byte more than a request may hold tells a request that is too large.
        *received += connection->read(kMaximumRequestBytes + 1 - received->size());
        const Decoded decoded = decodeRequest(*received);
        if (decoded.state == Decoded::State::Incomplete) return;
        if (decoded.state == Decoded::State::Invalid) {
            connection->abort();
            connection->deleteLater();
            return;
        }
        *answered = true;
        connection->write(kAnswer, kAnswerSize);
        connection->disconnectFromServer();
        // Opened from the event loop, not from inside the socket's signal.
        QMetaObject::invokeMethod(
            this, [this, paths = decoded.paths] { emit openRequested(paths); },
            Qt::QueuedConnection);
    };
    connect(connection, &QLocalSocket::readyRead, this, readRequest);
    if (connection->bytesAvailable() > 0) readRequest();
}

QByteArray SingleInstance::encodeRequest(const QStringList& paths) {
    if (quint32(paths.size()) > kMaximumPaths) return {};
    QByteArray bytes(kRequestHeader, kRequestHeaderSize);
    appendNumber(bytes, quint32(paths.size()));
    for (const QString& path : paths) {
        const QByteArray utf8 = path.toUtf8();
        if (utf8.isEmpty() || quint32(utf8.size()) > kMaximumPathBytes) return {};
        appendNumber(bytes, quint32(utf8.size()));
        bytes += utf8;
    }
    if (bytes.size() > kMaximumRequestBytes) return {};
    return bytes;
}

SingleInstance::Decoded SingleInstance::decodeRequest(const QByteArray& bytes) {
    using State = Decoded::State;
    Decoded decoded;
    const auto invalid = [] { return Decoded{State::Invalid, {}}; };
    if (bytes.size() > kMaximumRequestBytes) return invalid();
    const qsizetype header = std::min(bytes.size(), kRequestHeaderSize);
    if (QByteArrayView(bytes).first(header) != QByteArrayView(kRequestHeader, header)) {
        return invalid();
    }
    qsizetype at = kRequestHeaderSize;
    const auto number = [&](quint32& value) {
        if (bytes.size() - at < 4) return false;
        value = qFromBigEndian<quint32>(bytes.constData() + at);
        at += 4;
        return true;
    };
    quint32 count = 0;
    if (bytes.size() < at || !number(count)) return decoded;
    if (count > kMaximumPaths) return invalid();
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        if (!number(length)) return decoded;
        if (length == 0 || length > kMaximumPathBytes) return invalid();
        if (bytes.size() - at < qsizetype(length)) return decoded;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString path = utf8(QByteArrayView(bytes.constData() + at, length));
        at += length;
        if (utf8.hasError() || path.contains(QChar(0)) || !QDir::isAbsolutePath(path)) {
            return invalid();
        }
        decoded.paths << path;
    }
    if (at != bytes.size()) return invalid();
    decoded.state = State::Complete;
    return decoded;
}

}  // namespace quillon
