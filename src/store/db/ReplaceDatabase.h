#pragma once
// Putting a finished database file in the place of the live one in one step.

#include <QString>
#include <functional>

namespace trevanix {

// What SQLite's integrity check says of a file opened read-only: "ok" or the problems found.
// EDatabaseError when the file cannot be opened.
QString IntegrityCheckFile(const QString& path);

// Flushes a file (and, for a folder, its entries) to the medium; false when that failed.
bool SyncFile(const QString& path, bool folder = false);

// Replaces `live` by `finished`, a complete database file in the same folder, by one rename,
// and returns the path of the previous file, kept as live + ".bak" (live + ".bak-new" where
// ".bak" cannot be replaced; empty when there was no live file). Every connection to `live` must be closed. Before
// anything is renamed:
//  - a journal left beside the live file by a program that stopped in the middle of a write is
//    played back into the live file (or the write-ahead log is checkpointed), so that what is
//    kept as ".bak" is whole and no journal of the old file is ever applied to the new one;
//  - the previous file is linked (or, where links are not possible, copied and flushed) to a
//    second name, which becomes ".bak" (replacing an older one) once the new file is in place.
// `beforeRename` runs just before the final rename (the place where tests make it fail).
// On any failure EDatabaseError is raised and the live file is left as it was.
QString ReplaceDatabaseFile(const QString& finished, const QString& live,
                            const std::function<void()>& beforeRename = {});

}  // namespace trevanix
