// quillon-bench: builds a mosaic headlessly through the same code as the application and prints
// how long each phase took.
//
//   quillon-bench --tiles DIR --main FILE --width W --height H --rows R [--shape grid|0|1|2|3]
//                 [--spacing D] [--colorization L] [--overlay L] [--mirror 0|1] [--edges 0|1]
//                 [--faces 0|1] [--background COLOUR] [--threads N]
//                 [--save-project PATH] --out FILE.jpg|.png|.tif
//   quillon-bench --open-project PATH [--background COLOUR] [--threads N] [--repeat N]
//                 [--change-setting] [--save-project PATH] [--out FILE.jpg|.png|.tif]
//
// --shape picks the pattern: the grid (the default), or the hexagon lattice of flat hexagons (0),
// pointed hexagons (1), circles (2) or diamonds (3). A grid has R rows and as many columns as the
// canvas's aspect gives; a lattice grows from its automatic setup until it has at least as many
// whole cells as that grid would have.
// --background sets the background colour (any colour name Qt reads, "#rrggbb" or "white"), also
// of an opened project; the output's suffix picks JPEG (quality 0.9), PNG or TIFF.
// With --open-project, --repeat renders the project that many times (its phases printed each
// time), for medians on a busy machine, or not at all with 0, and --save-project saves the opened
// project again (to the same path or another) after the export; --change-setting first changes
// one setting (the colorization level), as a user does before saving again. Without --out an
// opened project is only opened (and saved when asked), and "open_peak_rss_mb" tells the peak
// resident memory of the opening.
// "phase save" is the save alone: a first save of a new project, or the re-save of an opened one;
// "save_window_thread_ms" then says how much of it ran on the calling (window's) thread.
//
// Output: one line "phase NAME SECONDS" per phase, then "cells ROWSxCOLUMNS", "positions N" (the
// cells filled and drawn: whole and partial cells of a lattice), "per_cell_us generation X
// render_encode Y" (analysis plus generation, and render plus encode, in microseconds per
// position) and "peak_rss_mb N". Any failure prints the user's message on stderr, once, and exits
// non-zero.
// The export writes the type the --out file's extension names (.jpg/.jpeg, .png, .tif/.tiff: JPEG
// of quality 0.9, TIFF with LZW) through the application's own export, in one call. The picture
// is encoded stage by stage while it is drawn, so "render" (up to the last progress report of
// the drawing) holds most of the encoding too, and "encode" is the rest: the last stage's
// encoding and writing the file. Then "export_stages" and "export_pictures" say how many stages
// were drawn and how many tile pictures were decoded and held at most at one time, and
// "export_start_rss_mb" and "export_peak_rss_mb" the resident memory as the export starts (the
// collage it draws) and the most during the export.

#include "base/parallelfor.h"
#include "document/collagedocument.h"
#include "document/collageexporter.h"
#include "document/designloader.h"
#include "document/packagepath.h"
#include "document/pictureimport.h"
#include "document/picturestore.h"
#include "document/pvregularfilewrappercontainer.h"
#include "model/bandedcollagerender.h"
#include "model/generationtask.h"
#include "model/pvupdateprogress.h"
#include "mosaic/collagefactory.h"
#include "mosaic/facedetector.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include "processfigures.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    QString tiles;
    QString mainPicture;
    qint64 width = 0;
    qint64 height = 0;
    qint64 rows = 0;
    // -1 for the grid, else the lattice's cell shape.
    qint64 shape = -1;
    std::optional<qint64> spacing;
    std::optional<double> colorization;
    std::optional<double> overlay;
    std::optional<bool> mirror;
    std::optional<bool> edges;
    bool faces = true;
    std::optional<QColor> background;
    int threads = 0;
    int repeat = 1;
    bool changeSetting = false;
    QString out;
    QString saveProject;
    QString openProject;
};

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::exit(1);
}

[[noreturn]] void usage() {
    fail(QStringLiteral(
        "usage: quillon-bench --tiles DIR --main FILE --width W --height H --rows R "
        "[--shape grid|0|1|2|3] [--spacing D] [--colorization L] [--overlay L] [--mirror 0|1] "
        "[--edges 0|1] [--faces 0|1] [--background COLOUR] [--threads N] [--save-project PATH] "
        "--out FILE.jpg|.png|.tif\n"
        "       quillon-bench --open-project PATH [--background COLOUR] [--threads N] [--repeat N] "
        "[--change-setting] [--save-project PATH] [--out FILE.jpg|.png|.tif]"));
}

// The picture type the --out file's extension names.
quillon::ExportType exportTypeFor(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "jpg" || suffix == "jpeg") return quillon::ExportType::Jpeg;
    if (suffix == "png") return quillon::ExportType::Png;
    if (suffix == "tif" || suffix == "tiff") return quillon::ExportType::Tiff;
    fail(QStringLiteral("--out must name a .jpg, .jpeg, .png, .tif or .tiff file, not \"%1\".")
             .arg(path));
}

qint64 toInteger(const QString& text, const char* option) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) fail(QStringLiteral("%1 needs a whole number, not \"%2\".").arg(option, text));
    return value;
}

double toNumber(const QString& text, const char* option) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok) fail(QStringLiteral("%1 needs a number, not \"%2\".").arg(option, text));
    return value;
}

Options parseOptions(const QStringList& args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& name = args[i];
        if (name == "--change-setting") {
            o.changeSetting = true;
            continue;
        }
        if (i + 1 >= args.size()) usage();
        const QString value = args[++i];
        if (name == "--tiles")
            o.tiles = value;
        else if (name == "--main")
            o.mainPicture = value;
        else if (name == "--width")
            o.width = toInteger(value, "--width");
        else if (name == "--height")
            o.height = toInteger(value, "--height");
        else if (name == "--rows")
            o.rows = toInteger(value, "--rows");
        else if (name == "--shape") {
            o.shape = value == "grid" ? -1 : toInteger(value, "--shape");
            if (!quillon::HexagonCollage::isSupportedShape(o.shape) && o.shape != -1) {
                fail(QStringLiteral("--shape is grid, 0, 1, 2 or 3, not \"%1\".").arg(value));
            }
        } else if (name == "--spacing")
            o.spacing = toInteger(value, "--spacing");
        else if (name == "--colorization")
            o.colorization = toNumber(value, "--colorization");
        else if (name == "--overlay")
            o.overlay = toNumber(value, "--overlay");
        else if (name == "--mirror")
            o.mirror = toInteger(value, "--mirror") != 0;
        else if (name == "--edges")
            o.edges = toInteger(value, "--edges") != 0;
        else if (name == "--faces")
            o.faces = toInteger(value, "--faces") != 0;
        else if (name == "--background") {
            const QColor colour = QColor::fromString(value);
            if (!colour.isValid())
                fail(QStringLiteral("--background needs a colour, not \"%1\".").arg(value));
            o.background = colour;
        } else if (name == "--repeat") {
            o.repeat = static_cast<int>(std::clamp<qint64>(toInteger(value, "--repeat"), 0, 1000));
        } else if (name == "--threads")
            o.threads = static_cast<int>(toInteger(value, "--threads"));
        else if (name == "--out")
            o.out = value;
        else if (name == "--save-project")
            o.saveProject = quillon::PackagePath::clean(value);
        else if (name == "--open-project")
            o.openProject = quillon::PackagePath::clean(value);

        else
            usage();
    }
    // An opened project may be only opened (and saved again), to measure the opening alone.
    if (o.out.isEmpty() && o.openProject.isEmpty()) usage();
    if (!o.out.isEmpty()) exportTypeFor(o.out);  // an unknown extension is refused before any work
    if (o.openProject.isEmpty() && (o.tiles.isEmpty() || o.mainPicture.isEmpty() || o.width <= 0 ||
                                    o.height <= 0 || o.rows <= 0)) {
        usage();
    }
    if (o.threads <= 0) o.threads = quillon::defaultThreadCount();
    return o;
}

class PhaseTimer {
public:
    void start() { m_start = Clock::now(); }
    void end(const char* name) {
        const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        std::printf("phase %s %.4f\n", name, seconds);
        std::fflush(stdout);
        m_start = Clock::now();
    }

private:
    Clock::time_point m_start = Clock::now();
};

QStringList picturesIn(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists()) fail(QStringLiteral("The tile folder \"%1\" does not exist.").arg(folder));
    const QStringList names = dir.entryList({"*.jpg", "*.jpeg", "*.png", "*.tif", "*.tiff", "*.gif",
                                             "*.bmp", "*.JPG", "*.JPEG", "*.PNG"},
                                            QDir::Files, QDir::Name);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names) paths << dir.absoluteFilePath(name);
    return paths;
}

// The add-pictures job of the window: copies into the store, drawing images and faces, all cores.
void addTilePictures(quillon::Collage& collage, quillon::PictureStore& store,
                     const QStringList& paths, int threads, bool detectFaces) {
    std::vector<QRectF> faces(static_cast<std::size_t>(paths.size()));
    std::set<QString> taken;
    auto results = quillon::importPictures(
        paths, collage.width(), collage.height(), collage.images().size(), false,
        store.temporaryFolder(), store.decodeBudget(), threads, nullptr,
        [&faces, detectFaces](int index, const quillon::PVRegularFileWrapperContainer&,
                              const QImage& full) {
            if (!detectFaces) return;
            faces[static_cast<std::size_t>(index)] = quillon::FaceDetector::faceRectInImage(full);
        },
        [&taken](int, const quillon::PVRegularFileWrapperContainer& container) {
            return taken.insert(container.md5()).second;
        });

    QStringList ids;
    std::map<QString, QImage> images;
    std::map<QString, QString> paths_by_id;
    std::map<QString, QRectF> face_by_id;
    int refused = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!results[i].ok()) {
            ++refused;
            std::fprintf(stderr, "skipped: %s\n", qPrintable(results[i].error().message));
            continue;
        }
        auto container = std::move(results[i]).value();
        // A picture given twice is added once.
        if (container->dwgImage().isNull()) continue;
        const QString id = container->md5();
        ids << id;
        images[id] = container->dwgImage();
        paths_by_id[id] = paths[static_cast<qsizetype>(i)];
        if (!faces[i].isEmpty()) face_by_id[id] = faces[i];
        store.addImage(std::move(container));
    }
    if (ids.isEmpty()) fail(QStringLiteral("None of the tile pictures could be read."));
    collage.addPictures(ids, images, paths_by_id, face_by_id, std::nullopt);
}

void setMainPicture(quillon::Collage& collage, const QString& path) {
    const quillon::Status set = collage.setBackgroundImageByPath(path);
    if (!set.ok()) fail(set.error().message);
    if (collage.mainImage().isNull()) fail(QStringLiteral("The main picture could not be read."));
}

// The cells a generation fills and a render draws.
qint64 positionCount(const quillon::Collage& collage) {
    if (const auto* lattice = dynamic_cast<const quillon::HexagonCollage*>(&collage)) {
        return lattice->maxPossibleNumberOfPositionsToFill();
    }
    const auto* grid = dynamic_cast<const quillon::FixedGridCollage*>(&collage);
    return grid ? grid->rowCount() * grid->columnCount() : 0;
}

void printSummary(const quillon::Collage& collage) {
    const auto* grid = dynamic_cast<const quillon::FixedGridCollage*>(&collage);
    std::printf("cells %lldx%lld\n", static_cast<long long>(grid ? grid->rowCount() : 0),
                static_cast<long long>(grid ? grid->columnCount() : 0));
    std::printf("positions %lld\n", static_cast<long long>(positionCount(collage)));
    std::printf("peak_rss_mb %.0f\n", quillon::bench::peakRssMb());
}

// A lattice of shape with at least as many whole cells as the grid of the options would have.
std::unique_ptr<quillon::HexagonCollage> makeLattice(const Options& o, qint64 shape) {
    quillon::GridCollage grid;
    grid.setWidth(o.width);
    grid.setHeight(o.height);
    grid.autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
    grid.changeRowCount(o.rows);
    auto lattice = std::make_unique<quillon::HexagonCollage>();
    lattice->setWidth(o.width);
    lattice->setHeight(o.height);
    lattice->setShape(shape);
    lattice->autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
    const qint64 target = grid.rowCount() * grid.columnCount();
    while (lattice->possibleNumberOfFullPos() < target) {
        if (!lattice->increasePossiblePosCount()) break;
    }
    return lattice;
}

// Remembers when a generation first reported the end of its analyses (40), the main pass's
// first cells (41) and the end of the main pass (90).
class GenerationClock : public quillon::PVUpdateProgress {
public:
    void updateProgressWithString(const QString&) override {}
    void updateProgress(qint64 percent, bool) override {
        const Clock::time_point now = Clock::now();
        if (percent >= 40 && !analysed) analysed = now;
        if (percent >= 41 && !placing) placing = now;
        if (percent >= 90 && !placed) placed = now;
    }

    std::optional<Clock::time_point> analysed;
    std::optional<Clock::time_point> placing;
    std::optional<Clock::time_point> placed;
};

// Remembers when the drawing last reported progress, from whichever thread.
class DrawingClock : public quillon::PVUpdateProgress {
public:
    void updateProgressWithString(const QString&) override {}
    void updateProgress(qint64, bool) override {
        std::lock_guard lock(m_mutex);
        m_last = Clock::now();
    }
    std::optional<Clock::time_point> last() {
        std::lock_guard lock(m_mutex);
        return m_last;
    }

private:
    std::mutex m_mutex;
    std::optional<Clock::time_point> m_last;
};

// The peak resident memory from now on: the kernel's high-water mark is set back to what the
// process holds now. False where it cannot be.
bool restartPeakRss() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The high-water mark of the resident memory (VmHWM), in MB; -1 when unknown.
double highWaterRssMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1.0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return -1.0;
}

// Render plus encode, in seconds, as the window exports: JPEG quality 0.9, TIFF with LZW.
double renderAndWrite(const quillon::Collage& collage, const Options& o, PhaseTimer& timer) {
    // What earlier phases freed goes back to the system first, so that the figures tell what
    // the collage and the export hold.
    malloc_trim(0);
    const bool peakRestarted = restartPeakRss();
    if (peakRestarted) std::printf("export_start_rss_mb %.0f\n", highWaterRssMb());
    DrawingClock drawing;
    quillon::ExportRequest request;
    request.type = exportTypeFor(o.out);
    request.jpegQuality = 0.9;
    request.tiffCompressionCode = quillon::tiffCompressionCode(1);
    quillon::RenderFigures figures;
    const Clock::time_point start = Clock::now();
    const quillon::Status written =
        quillon::exportCollageToFile(collage, request, o.threads, &drawing, o.out, &figures);
    if (!written.ok()) fail(written.error().message);
    const Clock::time_point end = Clock::now();
    const Clock::time_point drawn = drawing.last().value_or(start);
    std::printf("phase render %.4f\n", std::chrono::duration<double>(drawn - start).count());
    std::printf("phase encode %.4f\n", std::chrono::duration<double>(end - drawn).count());
    std::printf("export_stages %d\n", figures.stages);
    std::printf("export_pictures decoded %d held_at_most %d decoded_again %d\n", figures.decoded,
                figures.peakHeld, figures.redecoded);
    // What the process held at most while exporting, the collage it exports included.
    if (peakRestarted) std::printf("export_peak_rss_mb %.0f\n", highWaterRssMb());
    std::fflush(stdout);
    timer.start();
    return std::chrono::duration<double>(end - start).count();
}

// Saves as the window does: the copy of the collage, the snapshot and the settling on its thread
// (printed apart, as what the window waits for), the design's JSON and the writing on a worker.
void saveProject(quillon::CollageDocument& document, const quillon::Collage& collage,
                 const QString& path, PhaseTimer& timer) {
    const Clock::time_point start = Clock::now();
    // The window's undo snapshot serves as the copy whose JSON the worker writes.
    std::unique_ptr<quillon::Collage> copy = quillon::undoSnapshotOf(collage);
    if (!copy) fail(QStringLiteral("The collage could not be copied."));
    auto prepared =
        document.prepareCollageSave(path, std::unique_ptr<const quillon::Collage>(std::move(copy)));
    if (!prepared.ok()) fail(prepared.error().message);
    std::unique_ptr<quillon::PackageSave> save = std::move(prepared).value();
    const Clock::time_point snapshot = Clock::now();
    std::thread([&save] { save->write(); }).join();
    const Clock::time_point written = Clock::now();
    const quillon::Status saved = document.finishSave(std::move(save));
    if (!saved.ok()) fail(saved.error().message);
    const Clock::time_point end = Clock::now();
    timer.end("save");
    std::printf("save_window_thread_ms snapshot %.2f settle %.2f\n",
                std::chrono::duration<double, std::milli>(snapshot - start).count(),
                std::chrono::duration<double, std::milli>(end - written).count());
}

// Opens a saved project as the window does and renders it.
int openProject(const Options& o) {
    PhaseTimer timer;
    timer.start();
    auto read = quillon::CollageDocument::readFromPackage(o.openProject);
    if (!read.ok()) fail(read.error().message);
    std::unique_ptr<quillon::CollageDocument> document = std::move(read).value();
    document->setThreadCount(o.threads);
    if (const std::optional<quillon::Error>& notice = document->openingNotice()) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(notice->title + QStringLiteral(": ") + notice->message));
    }
    timer.end("read_package");

    // The design's size joins the custom sizes: keep that out of the user's own settings.
    QTemporaryDir settingsFolder;
    QSettings settings(settingsFolder.filePath("bench.ini"), QSettings::IniFormat);
    quillon::DesignLoad load = quillon::DesignLoader::loadDesign(
        document->jsonData().value_or(QByteArray()), *document, settings);
    // The alerts the window would show, each once; the refusal among them ends the run.
    for (const quillon::Error& alert : load.alerts()) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(alert.title + QStringLiteral(": ") + alert.message));
    }
    if (load.couldNotOpen || !load.collage) return 1;
    if (o.background) load.collage->setBackgroundColor(*o.background);
    timer.end("load_design");

    std::printf("open_peak_rss_mb %.0f\n", quillon::bench::peakRssMb());
    if (!o.out.isEmpty()) {
        for (int i = 0; i < o.repeat; ++i) renderAndWrite(*load.collage, o, timer);
    }
    if (o.changeSetting) {
        load.collage->setColorizationLevel(load.collage->colorizationLevel() >= 0.5 ? 0.1 : 0.6);
    }
    if (!o.saveProject.isEmpty()) {
        timer.start();
        saveProject(*document, *load.collage, o.saveProject, timer);
    }
    printSummary(*load.collage);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const Options o = parseOptions(app.arguments());
    if (!o.openProject.isEmpty()) return openProject(o);
    PhaseTimer timer;

    quillon::CollageDocument document;
    timer.start();
    std::unique_ptr<quillon::FixedGridCollage> collage;
    if (o.shape < 0) {
        auto grid = std::make_unique<quillon::GridCollage>();
        grid->setWidth(o.width);
        grid->setHeight(o.height);
        grid->autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
        grid->changeRowCount(o.rows);
        collage = std::move(grid);
    } else {
        collage = makeLattice(o, o.shape);
    }
    collage->setPictureSource(&document);
    if (o.spacing) collage->setDuplicateSpacing(*o.spacing);
    if (o.colorization) collage->setColorizationLevel(*o.colorization);
    if (o.overlay) collage->setMainImageOverlayLevel(*o.overlay);
    if (o.mirror) collage->setAllowCellMirroring(*o.mirror);
    if (o.edges) collage->setDoEdgeAnalysis(*o.edges);
    if (o.background) collage->setBackgroundColor(*o.background);

    const QStringList tilePaths = picturesIn(o.tiles);
    addTilePictures(*collage, document.pictureStore(), tilePaths, o.threads, o.faces);
    timer.end("load_tiles");
    setMainPicture(*collage, o.mainPicture);
    timer.end("load_main");

    const std::unique_ptr<quillon::GenerationTask> task = collage->makeGenerationTask();
    timer.end("snapshot");

    // The analyses (edges, cell and tile colours) end where the placement starts reporting
    // progress 40; the rest is the tile placement. The main pass reports 40..90 over the cells
    // it places: the time from 41 to 90 is that of 49/50 of the cells, without the set-up
    // before and the bookkeeping after.
    const Clock::time_point generationStart = Clock::now();
    GenerationClock clock;
    const quillon::Status generated = task->run(&clock, o.threads);
    if (!generated.ok()) {
        fail(generated.error().title + QStringLiteral(": ") + generated.error().message);
    }
    const Clock::time_point generationEnd = Clock::now();
    const Clock::time_point analysed = clock.analysed.value_or(generationEnd);
    std::printf("phase analysis %.4f\n",
                std::chrono::duration<double>(analysed - generationStart).count());
    std::printf("phase generation %.4f\n",
                std::chrono::duration<double>(generationEnd - analysed).count());
    if (clock.placing && clock.placed) {
        const double cells = double(positionCount(*collage)) * 49.0 / 50.0;
        std::printf(
            "main_pass_us_per_cell %.3f\n",
            std::chrono::duration<double, std::micro>(*clock.placed - *clock.placing).count() /
                cells);
    }
    timer.start();
    task->install(*collage);
    timer.end("install");

    const double renderEncode = renderAndWrite(*collage, o, timer);
    const double positions = double(std::max<qint64>(positionCount(*collage), 1));
    std::printf("per_cell_us generation %.3f render_encode %.3f\n",
                std::chrono::duration<double, std::micro>(generationEnd - generationStart).count() /
                    positions,
                renderEncode * 1e6 / positions);

    if (!o.saveProject.isEmpty()) {
        timer.start();
        saveProject(document, *collage, o.saveProject, timer);
    }
    printSummary(*collage);
    return 0;
}
