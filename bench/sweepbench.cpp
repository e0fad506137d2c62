// quillon-sweep-bench: the sweep a start of Quillon runs over its temporary folders, run once.
//
//   quillon-sweep-bench [--days-later N]
//
// Runs TemporaryFolders::removeLeftovers as a start does, in the private temporary folder that
// TMPDIR (and the user's cache folder) give, as if N days (default 0) had passed since now. What
// the system's temporary folder holds beside the private folder must cost nothing: plant entries
// there (a million links named quillon-NNNNNNN) and compare with an empty temporary folder.
//
// Output: "removed COUNT", "sweep_seconds S" and "peak_rss_mb M" (the whole process).

#include "app/core/temporaryfolders.h"

#include "processfigures.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    int daysLater = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--days-later") == 0 && i + 1 < argc) {
            daysLater = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: quillon-sweep-bench [--days-later N]\n");
            return 2;
        }
    }
    QElapsedTimer timer;
    timer.start();
    const int removed =
        quillon::TemporaryFolders::removeLeftovers(QDateTime::currentDateTime().addDays(daysLater));
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf("removed %d\n", removed);
    std::printf("sweep_seconds %.6f\n", seconds);
    std::printf("peak_rss_mb %.1f\n", quillon::bench::peakRssMb());
    return 0;
}
