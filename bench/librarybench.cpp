// quillon-library-bench: what a large picture library costs in memory, through the real window
// (offscreen): adding it to a new project and saving that, against opening the saved project and
// saving it again. Each of the two runs in a process of its own, one after the other, so that each
// has its own peak.
//
//   quillon-library-bench --tiles DIR [--save-dir DIR]
//   quillon-library-bench --phase add --tiles DIR --project PATH
//   quillon-library-bench --phase reopen --project PATH
//   quillon-library-bench --make-tiles COUNT DIR
//
// With --tiles alone, the tool runs its two phases as children into a new folder of --save-dir
// (or of the temporary folder) and prints their figures together, then the ratio of their peaks
// ("peak_rss_ratio"). "--phase add" adds every picture of DIR in one batch through the window's
// add-pictures job, then saves the new project at PATH through the window's background save;
// "--phase reopen" opens the project at PATH as the window does, changes one setting and saves it
// again. A phase run alone (under heaptrack, say) prints its own figures only.
// --make-tiles writes COUNT small pictures into DIR (8 x 8 JPEGs, each a different picture), so
// that the figures tell what the library costs and not what its pixels do.
//
// Output: "NAME VALUE" lines: "pictures", "add_s" (until the library shows the pictures),
// "add_cpu_s" (the processor time of all threads meanwhile), "add_save_s", "add_peak_rss_mb";
// "open_s" (until the window shows the project), "reopen_save_s", "reopen_peak_rss_mb"; then
// "peak_rss_ratio" of the two peaks.

#include "app/core/collagecreatorcontroller.h"
#include "app/core/projectdocument.h"
#include "app/ui/collagecreatorwindow.h"
#include "model/collage.h"

#include "processfigures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::exit(1);
}

[[noreturn]] void usage() {
    fail(
        QStringLiteral("usage: quillon-library-bench --tiles DIR [--save-dir DIR]\n"
                       "       quillon-library-bench --phase add --tiles DIR --project PATH\n"
                       "       quillon-library-bench --phase reopen --project PATH\n"
                       "       quillon-library-bench --make-tiles COUNT DIR"));
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lets the event loop run until done says so.
void processEventsUntil(const std::function<bool()>& done) {
    while (!done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Lets the event loop draw what the last change asked for.
void settle() {
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void makeTiles(int count, const QString& folder) {
    if (count <= 0 || !QDir().mkpath(folder)) usage();
    QImage tile(8, 8, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        // The picture's number in black and white squares over a colour of its own, so that no
        // two of them encode alike.
        const QRgb colour = qRgb(40 + (i * 37) % 176, 40 + (i * 91) % 176, 40 + (i * 13) % 176);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int bit = (y / 2) * 8 + x;
                const bool set = bit < 31 && ((i >> bit) & 1);
                tile.setPixel(x, y,
                              (y % 2 == 0) ? (set ? qRgb(255, 255, 255) : qRgb(0, 0, 0)) : colour);
            }
        }
        QImageWriter writer(
            QDir(folder).filePath(QStringLiteral("t_%1.jpg").arg(i, 6, 10, QChar(u'0'))), "jpeg");
        writer.setQuality(90);
        if (!writer.write(tile)) fail(writer.errorString());
    }
}

// Saves the window's project at path as Save does, and answers the seconds it took.
double saveWindow(quillon::CollageCreatorWindow& window, const QString& path) {
    bool ended = false;
    bool saved = false;
    const Clock::time_point start = Clock::now();
    if (!window.document().saveToPackageInBackground(path, [&](const quillon::Status& status) {
            saved = status.ok();
            if (!saved) std::fprintf(stderr, "%s\n", qPrintable(status.error().message));
            ended = true;
        })) {
        fail(QStringLiteral("The save was refused."));
    }
    processEventsUntil([&] { return ended && !window.controller().isBusy(); });
    const double seconds = secondsSince(start);
    if (!saved) fail(QStringLiteral("The save failed."));
    return seconds;
}

int addPhase(const QString& tiles, const QString& project) {
    quillon::CollageCreatorWindow window(std::make_unique<quillon::ProjectDocument>());
    window.resize(1280, 800);
    window.show();
    settle();
    quillon::CollageCreatorController& controller = window.controller();

    const Clock::time_point start = Clock::now();
    const double processorStart = quillon::bench::processorSeconds();
    if (!controller.addImagesFromDirectoriesOrFiles({tiles})) {
        fail(QStringLiteral("The add was refused."));
    }
    processEventsUntil([&] { return !controller.isBusy(); });
    const double addSeconds = secondsSince(start);
    const double addProcessorSeconds = quillon::bench::processorSeconds() - processorStart;
    settle();
    std::printf("pictures %lld\n", static_cast<long long>(controller.collage().images().size()));
    std::printf("add_s %.3f\n", addSeconds);
    std::printf("add_cpu_s %.3f\n", addProcessorSeconds);
    std::printf("add_save_s %.3f\n", saveWindow(window, project));
    std::printf("add_peak_rss_mb %.0f\n", quillon::bench::peakRssMb());
    return 0;
}

int reopenPhase(const QString& project) {
    // The design's size joins the custom sizes: keep that out of the user's own settings.
    QTemporaryDir settingsFolder;
    QSettings settings(settingsFolder.filePath(QStringLiteral("bench.ini")), QSettings::IniFormat);
    const Clock::time_point start = Clock::now();
    quillon::ProjectDocument::Opening opening =
        quillon::ProjectDocument::openPackage(project, settings);
    if (!opening.document) {
        fail(opening.alerts.empty() ? QStringLiteral("The project could not be opened.")
                                    : opening.alerts.front().message);
    }
    quillon::CollageCreatorWindow window(std::move(opening.document));
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    const double openSeconds = secondsSince(start);
    settle();
    quillon::Collage& collage = window.controller().collage();
    std::printf("pictures %lld\n", static_cast<long long>(collage.images().size()));
    std::printf("open_s %.3f\n", openSeconds);
    collage.setColorizationLevel(collage.colorizationLevel() < 0.5 ? 0.7 : 0.3);
    QApplication::processEvents();
    std::printf("reopen_save_s %.3f\n", saveWindow(window, project));
    std::printf("reopen_peak_rss_mb %.0f\n", quillon::bench::peakRssMb());
    return 0;
}

// Runs one phase in a child process, echoes its figures and answers them by name.
std::map<QString, double> runPhase(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        fail(QStringLiteral("The phase %1 failed.").arg(arguments.value(1)));
    }
    std::map<QString, double> figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.isEmpty()) continue;
        std::printf("%s\n", line.constData());
        const QList<QByteArray> parts = line.split(' ');
        figures[QString::fromUtf8(parts.value(0))] = parts.value(1).toDouble();
    }
    std::fflush(stdout);
    return figures;
}

int bothPhases(const QString& tiles, const QString& saveDirectory) {
    QTemporaryDir folder((saveDirectory.isEmpty() ? QDir::tempPath() : saveDirectory) +
                         QStringLiteral("/quillon-library-bench-XXXXXX"));
    if (!folder.isValid()) fail(QStringLiteral("No folder to save into."));
    const QString project = folder.filePath(QStringLiteral("Library.quillonproj"));
    std::map<QString, double> added =
        runPhase({"--phase", "add", "--tiles", tiles, "--project", project});
    std::map<QString, double> reopened = runPhase({"--phase", "reopen", "--project", project});
    if (reopened["reopen_peak_rss_mb"] > 0) {
        std::printf("peak_rss_ratio %.2f\n",
                    added["add_peak_rss_mb"] / reopened["reopen_peak_rss_mb"]);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QString tiles;
    QString saveDirectory;
    QString phase;
    QString project;
    const QStringList args = application.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--tiles") {
            tiles = args[i + 1];
        } else if (args[i] == "--save-dir") {
            saveDirectory = args[i + 1];
        } else if (args[i] == "--phase") {
            phase = args[i + 1];
        } else if (args[i] == "--project") {
            project = args[i + 1];
        } else if (args[i] == "--make-tiles" && i + 2 < args.size()) {
            makeTiles(args[i + 1].toInt(), args[i + 2]);
            return 0;
        } else {
            usage();
        }
    }
    if (phase == "add" && !tiles.isEmpty() && !project.isEmpty()) return addPhase(tiles, project);
    if (phase == "reopen" && !project.isEmpty()) return reopenPhase(project);
    if (phase.isEmpty() && !tiles.isEmpty()) return bothPhases(tiles, saveDirectory);
    usage();
}
