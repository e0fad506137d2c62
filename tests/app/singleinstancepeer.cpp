// Stands in for the running Quillon, or for a start that is killed, in the tests that start the
// executable; both use the runtime folder of the environment, as the executable does.
//
//   quillon_singleinstance_peer primary RECORD BUSY_MS
//       Becomes the primary, says "busy" and keeps its GUI thread busy for BUSY_MS, as while
//       opening a large project; then appends the paths of each request to RECORD, one line
//       each, separated by tabs, and runs until it is killed.
//   quillon_singleinstance_peer send PATH
//       Says "ready", connects once a line arrives on its input, sends a request for PATH, says
//       "sent" and waits, never reading the answer, until it is killed.
#include "app/core/openrequestparser.h"
#include "app/core/singleinstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

void say(const char* word) {
    std::puts(word);
    std::fflush(stdout);
}

int beBusyPrimary(const QString& recordPath, int busyMs) {
    quillon::SingleInstance instance;
    if (instance.start({}) != quillon::SingleInstance::Role::Primary) return 2;
    QFile record(recordPath);
    if (!record.open(QIODevice::WriteOnly | QIODevice::Append)) return 2;
    QObject::connect(&instance, &quillon::SingleInstance::openRequested,
                     [&record](const QStringList& paths) {
                         record.write(paths.join(QLatin1Char('\t')).toUtf8() + '\n');
                         record.flush();
                     });
    QTimer::singleShot(0, [busyMs] {
        say("busy");
        QThread::msleep(busyMs);
    });
    return QCoreApplication::exec();
}

int sendAndWait(const QString& path) {
    say("ready");
    char line[16];
    if (!std::fgets(line, sizeof(line), stdin)) return 2;
    QLocalSocket socket;
    socket.connectToServer(quillon::SingleInstance().socketPath());
    if (!socket.waitForConnected(10000)) return 2;
    socket.write(quillon::OpenRequestParser::encode({path}));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(10000)) return 2;
    }
    say("sent");
    QThread::sleep(600);
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("primary")) {
        return beBusyPrimary(arguments[2], arguments[3].toInt());
    }
    if (arguments.size() == 3 && arguments[1] == QLatin1String("send")) {
        return sendAndWait(arguments[2]);
    }
    std::fputs("usage: quillon_singleinstance_peer primary RECORD BUSY_MS | send PATH\n", stderr);
    return 64;
}
