#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

namespace quillon::packagefolders {

// The file-system steps that reading and writing a project package share.

enum class EntryKind { Missing, Folder, Other };
// What the entry itself is, a link not followed.
[[nodiscard]] EntryKind entryKind(const QString& path);

// Whether the name ends in ".quillonproj".
[[nodiscard]] bool hasPackageName(const QString& path);

// Makes a folder's entries durable: 0 or the error. Some file systems cannot sync a folder,
// which is no reason to fail a save and answers 0 as well.
[[nodiscard]] int syncFolder(const QString& path);
// The same for the folder that holds entry, an open descriptor of an entry of it that Quillon
// made: where this user may write and search the folder but not read it (a drop folder of mode
// 0333), so that it cannot be opened to be synced, the file system that holds entry is synced
// instead.
[[nodiscard]] int syncFolderOf(const QString& folder, int entry);

// The package's name as hidden names beside it use it (".STEM..."), so that the longest of them,
// suffixBytes of UTF-8 after the stem, fits the folder's limit on names: the name itself, or,
// when it is too long, its start and a hash of the whole name.
[[nodiscard]] QString hiddenStem(const QString& parent, const QString& packageName,
                                 qsizetype suffixBytes);

// A new id for a name Quillon makes: 32 lower-case hexadecimal digits, never given twice.
[[nodiscard]] QString newId();
// Whether text is such an id.
[[nodiscard]] bool isId(QStringView text);

// A hidden name beside the package that nothing else uses (".NAME.PURPOSE-ID"), for the new
// package while it is being written ("saving") and the old one while the new one is moved in
// ("old"). Each has its lock file beside it (lockPathOf), made before the folder and removed
// after it, so that a folder whose lock file is free or missing is known to be abandoned.
[[nodiscard]] QString siblingPath(const QString& parent, const QString& packageName,
                                  const char* purpose);
[[nodiscard]] QString lockPathOf(const QString& siblingPath);

// Removes the entry and all it holds, links not followed. The folder that holds it is used only
// as the base of the names in it (O_PATH), so that write and search permission are enough.
void removeEntry(const QString& path);
// The same for the entry name of the folder open as folder.
void removeEntryAt(int folder, const QByteArray& name);

// Exchanges two entries of one folder in a single step; 0 or the error.
[[nodiscard]] int exchangeEntries(const QString& first, const QString& second);
[[nodiscard]] bool exchangeUnsupported(int error);

// Repairs what interrupted saves left beside the package at targetPath: an old package that was
// renamed aside while the path is empty is put back (the newest, should there be several), and
// every other leftover is removed. A leftover whose writer still runs (it holds the lock file
// beside the folder) is left alone, and so is one whose lock file is something else than a lock
// file. Answers whether a package was put back.
bool repairInterruptedSaves(const QString& targetPath);

// The preferred name made usable as a file name, or "name 2.jpg", "name 3.jpg"... when it is
// taken. Names are compared without regard to case, so that the package can be copied to a file
// system that ignores it; taken holds case-folded names.
[[nodiscard]] QString uniqueFileName(const QString& preferred, QSet<QString>& taken);

}  // namespace quillon::packagefolders
