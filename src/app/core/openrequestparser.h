#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <utility>

namespace quillon {

// The request a later start sends to the running Quillon: a header, the number of paths, each
// path's length and UTF-8 bytes. The parser takes the bytes as they arrive, in pieces of any
// size, and looks at every byte once, so a sender that trickles its request costs no more than
// one that sends it whole. Anything no start sends (a wrong header, a count, a length or a size
// over the limits, a path that is not absolute UTF-8 without NUL, bytes after the end) makes it
// Invalid at the first byte that shows it.
class OpenRequestParser {
public:
    enum class State { Incomplete, Invalid, Complete };

    // A request at most this large is read; the paths are at most this many, each this long. A
    // start sends more paths in several requests. Any argument a program is given (at most
    // 128 KiB), made absolute, fits in one.
    static constexpr qsizetype kMaximumRequestBytes = 1024 * 1024;
    static constexpr quint32 kMaximumPaths = 1024;
    static constexpr quint32 kMaximumPathBytes = 256 * 1024;

    struct Part {
        QByteArray request;
        qsizetype pathCount = 0;
    };
    // The request for the paths from first on, as many as one request carries (a request for
    // none when there are none from there: a new project), and how many those are. The request
    // is empty when the path at first is one no request carries (not absolute, holding a NUL,
    // or too long).
    static Part encodePart(const QStringList& paths, qsizetype first = 0);
    // The request for all of paths; empty when one request cannot carry them.
    static QByteArray encode(const QStringList& paths);

    // Takes the next bytes of the request; the state after them.
    State feed(QByteArrayView bytes);
    State state() const { return m_state; }
    // The paths of a Complete request.
    const QStringList& paths() const { return m_paths; }
    QStringList takePaths() { return std::exchange(m_paths, {}); }

private:
    enum class Field { Header, Count, Length, Path };

    State fail();
    // Moves bytes from the front of bytes into the field being read; true once it is whole.
    bool fill(QByteArrayView& bytes, qsizetype size);
    void endField();

    State m_state = State::Incomplete;
    Field m_field = Field::Header;
    qsizetype m_received = 0;
    // What arrived of the field being read.
    QByteArray m_part;
    quint32 m_count = 0;
    quint32 m_length = 0;
    QStringList m_paths;
};

}  // namespace quillon
