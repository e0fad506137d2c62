#pragma once

#include <QIODevice>
#include <QString>

namespace quillon {

// A file written under a hidden name beside path, which takes path's place only once it is whole
// (commit): until then a file already at path stays as it was, and a file dropped unfinished
// (discard, the destructor) leaves nothing behind. A replaced file's permissions carry over; a
// new file gets the process's usual ones (0666 less the umask).
//
// Every failed write is an error of the write itself and makes the commit fail, also when only
// part of it reached the disk (a full disk, a file-size limit): QSaveFile of Qt 6.4 reports such a
// short write nowhere and commits the truncated file. Writing may seek (libtiff goes back to
// write offsets); reading is not offered.
class AtomicFile : public QIODevice {
public:
    explicit AtomicFile(const QString& path, QObject* parent = nullptr);
    ~AtomicFile() override;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const QString& path() const { return m_path; }

    // Creates the hidden file in path's folder and opens it for writing; false (errorString()
    // says why) when the folder cannot take it.
    bool open();
    // Puts what was written on the disk and in path's place; false, leaving nothing of it, when
    // a write failed or the file cannot be finished or moved (the folder was removed meanwhile).
    bool commit();
    // Drops what was written.
    void discard();

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 position) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool open(OpenMode mode) override;
    void fail(int error);

    QString m_path;
    QString m_temporaryPath;
    int m_fd = -1;
    bool m_failed = false;
};

}  // namespace quillon
