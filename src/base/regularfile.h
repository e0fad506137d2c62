#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <variant>

namespace quillon {

// Reads a file that may have been put in place by anyone: a project package copied from
// elsewhere, a folder of pictures on a shared disk. Only a regular file is read, and only up to a
// size the caller names, so that a FIFO cannot hang the reader, a device cannot feed it without
// end and a huge file cannot exhaust memory. The failure says what went wrong and nothing more;
// each caller words its own message. Stateless and safe on any thread.
class RegularFile {
public:
    RegularFile() = delete;

    // Whether a symbolic link is read through or refused as not being a regular file itself.
    enum class Links { Follow, Refuse };

    enum class Failure {
        // Nothing at the path (or a link leading nowhere).
        Missing,
        // Empty path, no permission, or replaced by a link between look and open.
        CannotOpen,
        // A folder, FIFO, device, socket, or a link where links are refused.
        NotARegularFile,
        TooLarge,
        ReadFailed,
    };

    // The bytes of the file, or why there are none.
    using Contents = std::variant<QByteArray, Failure>;
    // The file open for reading, or why it is not.
    using Opened = std::variant<std::unique_ptr<QFile>, Failure>;

    // The regular file at path, open for reading from its start, if it holds at most maximumSize
    // bytes (which must not be negative). What the path names is judged before it is opened and
    // again once it is open, so an entry swapped in between is judged as well; a FIFO is never
    // waited on. A reader that must not follow the file as it grows (someone may be appending to
    // it) reads no more than the size() it had at the start.
    [[nodiscard]] static Opened open(const QString& path, qint64 maximumSize, Links links);

    // The bytes of the regular file at path, judged as open() judges it. A file that shrinks
    // while it is read gives the bytes it still had; one that grows gives the judged size.
    [[nodiscard]] static Contents read(const QString& path, qint64 maximumSize, Links links);
};

}  // namespace quillon
