#pragma once

#include "app/core/singleinstanceserver.h"
#include "document/filelock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QSocketNotifier;

namespace quillon {

// One Quillon per user on a desktop. The first start becomes the primary: it holds a lock in the
// user's runtime folder for as long as it lives and listens on a local socket beside it. A later
// start hands the paths it was given to the primary, which opens them as File > Open does, and
// ends. Where no primary answers (none runs, or it is stuck), a start goes on by itself with the
// paths not handed off.
//
// However many paths a start has, it sends them in as many requests as the server's limits need,
// one after the other, each answered before the next goes; it is handed off once the last one
// was answered. A primary that stops answering part-way has opened the parts it answered; the
// start opens the rest, as the primary when the lock came free meanwhile, or else by itself.
//
// The lock decides who listens, so two starts at once never both listen, and a socket file left
// by a killed primary is removed only by the start that holds the lock. The primary answers on a
// thread of its own (SingleInstanceServer) as soon as a request has arrived whole and been
// checked, before anything is opened, so a start is answered at once while the GUI thread is
// busy; the paths reach openRequested once the GUI thread is free.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How a start went on: it hands its paths to the primary and ends (HandedOff), it is the
    // primary, or it runs by itself (no runtime folder, no lock, or no primary answered).
    enum class Role { Primary, HandedOff, Alone };

    // folder: where the lock and the socket live; empty for the user's runtime folder.
    explicit SingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // How long the primary's server waits for a request (tests set them long or short); set
    // before start().
    void setRequestLimits(const SingleInstanceServer::Limits& limits) { m_limits = limits; }

    // Hands paths (absolute; none asks for a new project) to the primary, or becomes it.
    // waitMs bounds the time spent without a request answered by a primary.
    Role start(const QStringList& paths, int waitMs = 10000);
    Role role() const { return m_role; }
    // After a start that did not hand off: the paths it opens itself, those from the first that
    // no primary took (all of them, unless a primary stopped answering part-way).
    const QStringList& pathsNotHandedOff() const { return m_pathsNotHandedOff; }
    QString socketPath() const;

    // Before the application ends: the primary answers no more starts (they go on by themselves
    // once this process has ended), so that none is told its paths are opened by a process that
    // will not open them. When some start was answered already and its paths have not reached
    // openRequested yet, nothing changes and the answer is false: the application has those to
    // open first.
    bool stopAnswering();

signals:
    // A later start asked for these paths to be opened; none asks for a new project.
    void openRequested(const QStringList& paths);

private:
    bool listen();
    bool handOff(const QByteArray& request, int waitMs);
    void deliverRequests();
    void stopServer();

    QString m_folder;
    SingleInstanceServer::Limits m_limits;
    QStringList m_pathsNotHandedOff;
    FileLock m_lock;
    // Stopped before the lock goes, so that two primaries never answer at once.
    std::unique_ptr<SingleInstanceServer> m_server;
    // Tells this thread that the server has answered requests.
    std::unique_ptr<QSocketNotifier> m_requestsWaiting;
    Role m_role = Role::Alone;
};

}  // namespace quillon
