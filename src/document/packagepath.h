#pragma once

#include "base/result.h"

#include <QString>

namespace quillon {

// A project package's path as it comes in (the command line, a hand-off from another start, the
// Open and Save panels, the tools), and the package it stands for.
class PackagePath {
public:
    // The most links followed from one path, as the system follows at most 40.
    static constexpr int kMostLinks = 40;

    // The path made absolute against the current folder, without a trailing slash and without "."
    // or ".." components, naming what the system would open: a ".." after a link to a folder
    // leads to the parent of the link's target, not to the folder that holds the link. The path
    // is kept as written wherever that names the same folder, and its last component is never
    // followed, a link included. An empty path stays empty.
    [[nodiscard]] static QString clean(const QString& path);

    // The real package that path (cleaned) names: where its last component leads when that is a
    // link, each link in turn followed, in its folder's real path (no link, no ".."). Two
    // spellings of one package give one answer, by which the package is locked and saved in place
    // while the links stay. A link that leads to nothing, or round in a circle, is refused with a
    // message that names it. A path whose folder is missing is answered clean: opening or saving
    // it then says what is missing.
    [[nodiscard]] static Result<QString> resolve(const QString& path);
};

}  // namespace quillon
