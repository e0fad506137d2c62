// Stands in for the running Quillon, or for a start that is killed, in the tests that start the
// executable; both use the runtime folder of the environment, as the executable does.
//
//   quillon_singleinstance_peer primary RECORD LIMIT_MS
//       Becomes the primary, whose server waits LIMIT_MS for a request's bytes (however they
//       come), says "busy" and keeps its GUI thread busy until a line arrives on its input, as
//       while opening a large project; then appends the paths of each request to RECORD, one
//       line each, separated by tabs, and runs until it is killed.
//   quillon_singleinstance_peer send PATH
//       Says "ready", connects once a line arrives on its input, sends a request for PATH, says
//       "sent" and waits, never reading the answer, until it is killed.
#include "app/core/localsocketaddress.h"
#include "app/core/openrequestparser.h"
#include "app/core/singleinstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

void say(const char* word) {
    std::puts(word);
    std::fflush(stdout);
}

bool readLine() {
    char line[16];
    return std::fgets(line, sizeof(line), stdin) != nullptr;
}

int beBusyPrimary(const QString& recordPath, std::chrono::milliseconds limit) {
    quillon::SingleInstance instance;
    instance.setRequestLimits({limit, limit});
    if (instance.start({}) != quillon::SingleInstance::Role::Primary) return 2;
    QFile record(recordPath);
    if (!record.open(QIODevice::WriteOnly | QIODevice::Append)) return 2;
    QObject::connect(&instance, &quillon::SingleInstance::openRequested,
                     [&record](const QStringList& paths) {
                         record.write(paths.join(QLatin1Char('\t')).toUtf8() + '\n');
                         record.flush();
                     });
    QTimer::singleShot(0, [] {
        say("busy");
        readLine();
    });
    return QCoreApplication::exec();
}

int sendAndWait(const QString& path) {
    say("ready");
    if (!readLine()) return 2;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0 ||
        !quillon::LocalSocketAddress::connect(socket, quillon::SingleInstance().socketPath())) {
        return 2;
    }
    const QByteArray request = quillon::OpenRequestParser::encode({path});
    if (::send(socket, request.constData(), size_t(request.size()), MSG_NOSIGNAL) !=
        ssize_t(request.size())) {
        return 2;
    }
    say("sent");
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("primary")) {
        return beBusyPrimary(arguments[2], std::chrono::milliseconds(arguments[3].toLongLong()));
    }
    if (arguments.size() == 3 && arguments[1] == QLatin1String("send")) {
        return sendAndWait(arguments[2]);
    }
    std::fputs("usage: quillon_singleinstance_peer primary RECORD LIMIT_MS | send PATH\n", stderr);
    return 64;
}
