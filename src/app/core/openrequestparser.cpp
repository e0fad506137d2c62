/*
 * Builds and reads the open request. encodePart lays out the header, a four-byte big-endian path
 * count and, for each path, a four-byte length followed by its UTF-8 bytes. feed walks the same
 * layout as a state machine: Header, then Count, then Length and Path in turns. fill gathers one
 * field at a time in m_part across calls, endField clears it and picks the next field, and fail
 * makes the state Invalid for good. Encoding refuses the paths that decoding rejects, so a request
 * built here parses Complete.
 */
#include "app/core/openrequestparser.h"

#include <QDir>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace quillon {

namespace {

constexpr char kHeader[] = "QUILLON-OPEN/1\n";
// sizeof counts the string's terminating NUL, which is never sent.
constexpr qsizetype kHeaderSize = qsizetype(sizeof(kHeader)) - 1;
constexpr qsizetype kNumberSize = 4;

void appendNumber(QByteArray& bytes, quint32 number) {
    char encoded[kNumberSize];
    qToBigEndian(number, encoded);
    bytes.append(encoded, kNumberSize);
}

// The same tests feed applies to a received path, plus the length limit; an empty path is refused
// because a length of zero makes a request Invalid.
bool isSendable(const QString& path, const QByteArray& utf8) {
    return !utf8.isEmpty() && quint32(utf8.size()) <= OpenRequestParser::kMaximumPathBytes &&
           !path.contains(QChar(0)) && QDir::isAbsolutePath(path);
}

}  // namespace

static_assert(kHeaderSize + 2 * kNumberSize + OpenRequestParser::kMaximumPathBytes <=
                  OpenRequestParser::kMaximumRequestBytes,
              "a request carries any one path");

OpenRequestParser::Part OpenRequestParser::encodePart(const QStringList& paths, qsizetype first) {
    QByteArray bytes(kHeader, kHeaderSize);
    appendNumber(bytes, 0);
    quint32 count = 0;
    // Stops at the first path that cannot go instead of skipping it, so the part carries the paths
    // from first to first plus count minus one, and the caller resumes at first plus pathCount.
    for (qsizetype i = first; i < paths.size() && count < kMaximumPaths; ++i) {
        const QByteArray utf8 = paths[i].toUtf8();
        if (!isSendable(paths[i], utf8) ||
            bytes.size() + kNumberSize + utf8.size() > kMaximumRequestBytes) {
            break;
        }
        appendNumber(bytes, quint32(utf8.size()));
        bytes += utf8;
        ++count;
    }
    if (count == 0 && first < paths.size()) return {};
    // The count was written as 0 above and is patched in place now that it is known.
    qToBigEndian(count, bytes.data() + kHeaderSize);
    return {bytes, qsizetype(count)};
}

QByteArray OpenRequestParser::encode(const QStringList& paths) {
    Part part = encodePart(paths);
    return part.pathCount == paths.size() ? std::move(part.request) : QByteArray();
}

OpenRequestParser::State OpenRequestParser::feed(QByteArrayView bytes) {
    if (bytes.isEmpty() || m_state == State::Invalid) return m_state;
    if (m_state == State::Complete) return fail();
    // Written as a subtraction so that adding to m_received cannot overflow; the whole request,
    // over all calls, stays within kMaximumRequestBytes.
    if (bytes.size() > kMaximumRequestBytes - m_received) return fail();
    m_received += bytes.size();
    while (!bytes.isEmpty()) {
        switch (m_field) {
            case Field::Header: {
                const qsizetype before = m_part.size();
                const bool whole = fill(bytes, kHeaderSize);
                // Only the bytes just added are compared with the same span of kHeader, so a wrong
                // byte fails as soon as it arrives, before the header is whole.
                if (QByteArrayView(m_part).sliced(before) !=
                    QByteArrayView(kHeader + before, m_part.size() - before)) {
                    return fail();
                }
                if (whole) endField();
                break;
            }
            case Field::Count:
                if (!fill(bytes, kNumberSize)) break;
                m_count = qFromBigEndian<quint32>(m_part.constData());
                if (m_count > kMaximumPaths) return fail();
                endField();
                break;
            case Field::Length:
                if (!fill(bytes, kNumberSize)) break;
                m_length = qFromBigEndian<quint32>(m_part.constData());
                if (m_length == 0 || m_length > kMaximumPathBytes) return fail();
                endField();
                break;
            case Field::Path: {
                if (!fill(bytes, qsizetype(m_length))) break;
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString path = utf8(m_part);
                if (utf8.hasError() || path.contains(QChar(0)) || !QDir::isAbsolutePath(path)) {
                    return fail();
                }
                m_paths << path;
                endField();
                break;
            }
        }
        // A request ends once its last path is read; any byte after that in the same call makes it
        // Invalid.
        if (m_state == State::Complete && !bytes.isEmpty()) return fail();
    }
    return m_state;
}

OpenRequestParser::State OpenRequestParser::fail() {
    m_paths.clear();
    m_part.clear();
    m_state = State::Invalid;
    return m_state;
}

bool OpenRequestParser::fill(QByteArrayView& bytes, qsizetype size) {
    // Reserves the field's full size once, at its first byte.
    if (m_part.isEmpty()) m_part.reserve(size);
    const qsizetype take = std::min(bytes.size(), size - m_part.size());
    m_part.append(bytes.first(take));
    bytes = bytes.sliced(take);
    return m_part.size() == size;
}

void OpenRequestParser::endField() {
    m_part.clear();
    switch (m_field) {
        case Field::Header:
            m_field = Field::Count;
            break;
        case Field::Count:
        case Field::Path:
            m_field = Field::Length;
            break;
        case Field::Length:
            m_field = Field::Path;
            break;
    }
    // A count of 0 is Complete right after the count field. With a count of 2, the end of the
    // second path brings m_paths to 2 and completes.
    if (m_field == Field::Length && quint32(m_paths.size()) == m_count) {
        m_state = State::Complete;
    }
}

}  // namespace quillon
