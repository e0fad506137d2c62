// quillon-import-bench: adding tile pictures, as the add-pictures job adds them, timed folder
// against folder in one process.
//
//   quillon-import-bench --tiles DIR [--tiles DIR ...] [--threads N] [--repeat R]
//                        [--width W] [--height H]
//
// Imports every picture of each folder into a new picture store (copies, drawing images, on N
// threads, all cores by default) for a mosaic of W x H pixels (default 4000 x 3000), the folders
// taken in turn R times (default 5), so that a change of the machine's load falls on all of them
// alike. Compare the same pictures with and without an embedded colour profile, for example.
//
// Output: one line "import DIR run I wall_s X cpu_s Y" per import, then "median DIR pictures N
// refused M wall_s X cpu_s Y" per folder (cpu_s is the process's user and system time).

#include "document/memorybudget.h"
#include "document/pictureimport.h"
#include "document/picturestore.h"

#include "processfigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Folder {
    QString path;
    QStringList pictures;
    std::vector<double> wall;
    std::vector<double> cpu;
    int refused = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::vector<Folder> folders;
    int threads = 0;
    int repeat = 5;
    qint64 width = 4000;
    qint64 height = 3000;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--tiles") == 0 && hasValue) {
            folders.push_back(Folder{QString::fromLocal8Bit(argv[++i]), {}, {}, {}, 0});
        } else if (std::strcmp(argv[i], "--threads") == 0 && hasValue) {
            threads = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--repeat") == 0 && hasValue) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--width") == 0 && hasValue) {
            width = std::atoll(argv[++i]);
        } else if (std::strcmp(argv[i], "--height") == 0 && hasValue) {
            height = std::atoll(argv[++i]);
        } else {
            folders.clear();
            break;
        }
    }
    if (folders.empty()) {
        std::fprintf(stderr,
                     "usage: quillon-import-bench --tiles DIR [--tiles DIR ...] [--threads N] "
                     "[--repeat R] [--width W] [--height H]\n");
        return 2;
    }
    for (Folder& folder : folders) {
        const QDir dir(folder.path);
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            folder.pictures << dir.absoluteFilePath(name);
        }
    }

    for (int run = 1; run <= repeat; ++run) {
        for (Folder& folder : folders) {
            quillon::PictureStore store;
            const double cpuBefore = quillon::bench::processorSeconds();
            QElapsedTimer timer;
            timer.start();
            const auto results =
                quillon::importPictures(folder.pictures, width, height, 0, false,
                                        store.temporaryFolder(), store.decodeBudget(), threads);
            const double wall = double(timer.nsecsElapsed()) / 1e9;
            const double cpu = quillon::bench::processorSeconds() - cpuBefore;
            folder.refused = int(std::count_if(results.begin(), results.end(),
                                               [](const auto& result) { return !result.ok(); }));
            folder.wall.push_back(wall);
            folder.cpu.push_back(cpu);
            std::printf("import %s run %d wall_s %.4f cpu_s %.4f\n", qPrintable(folder.path), run,
                        wall, cpu);
            std::fflush(stdout);
        }
    }
    for (const Folder& folder : folders) {
        std::printf("median %s pictures %lld refused %d wall_s %.4f cpu_s %.4f\n",
                    qPrintable(folder.path), static_cast<long long>(folder.pictures.size()),
                    folder.refused, median(folder.wall), median(folder.cpu));
    }
    return 0;
}
