#pragma once

#include "document/filelock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace quillon {

// One Quillon per user on a desktop. The first start becomes the primary: it holds a lock in the
// user's runtime folder for as long as it lives and listens on a local socket beside it. A later
// start hands the paths it was given to the primary, which opens them as File > Open does, and
// ends. Where no primary answers (none runs, or it is stuck), a start goes on by itself.
//
// The lock decides who listens, so two starts at once never both listen, and a socket file left
// by a killed primary is removed only by the start that holds the lock. What arrives on the
// socket is read within a size limit and a time limit and checked before anything is opened.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How a start went on: it hands its paths to the primary and ends (HandedOff), it is the
    // primary, or it runs by itself (no runtime folder, no lock, or no primary answered).
    enum class Role { Primary, HandedOff, Alone };

    // A request at most this large is read; the paths are at most this many, each this long.
    static constexpr qsizetype kMaximumRequestBytes = 1024 * 1024;
    static constexpr quint32 kMaximumPaths = 1024;
    static constexpr quint32 kMaximumPathBytes = 16 * 1024;
    // A connection that has not sent a whole request by then is dropped.
    static constexpr int kRequestTimeoutMs = 5000;

    // folder: where the lock and the socket live; empty for the user's runtime folder.
    explicit SingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands paths (absolute; none asks for a new project) to the primary, or becomes it.
    // waitMs bounds the time spent finding a primary that answers.
    Role start(const QStringList& paths, int waitMs = 10000);
    Role role() const { return m_role; }
    QString socketPath() const;

    // The request's bytes: a header, the number of paths, each path's length and UTF-8 bytes.
    static QByteArray encodeRequest(const QStringList& paths);
    // What a request read so far holds: nothing yet (Incomplete), something no start sends
    // (Invalid), or the paths, every one absolute.
    struct Decoded {
        enum class State { Incomplete, Invalid, Complete } state = State::Incomplete;
        QStringList paths;
    };
    static Decoded decodeRequest(const QByteArray& bytes);

signals:
    // A later start asked for these paths to be opened; none asks for a new project.
    void openRequested(const QStringList& paths);

private:
    bool listen();
    bool handOff(const QByteArray& request, int waitMs);
    void serve(QLocalSocket* connection);

    QString m_folder;
    FileLock m_lock;
    QLocalServer* m_server = nullptr;
    int m_connections = 0;
    Role m_role = Role::Alone;
};

}  // namespace quillon
