#include "store/db/ReplaceDatabase.h"

#include "store/db/Database.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace trevanix {

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Opens the live file once so that SQLite plays back a hot journal or checkpoints the
// write-ahead log, then closes it; afterwards no journal of the file is left.
void SettleJournals(const QString& live) {
  const QStringList leftovers = {live + QStringLiteral("-journal"), live + QStringLiteral("-wal")};
  bool any = false;
  for (const QString& f : leftovers) any = any || QFileInfo::exists(f);
  if (!any) return;
  sqlite3* db = nullptr;
  const QByteArray p = Native(live);
  int rc = sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
  sqlite3_close(db);
  if (rc != SQLITE_OK)
    throw EDatabaseError(QStringLiteral("The journal beside %1 cannot be played back: %2").arg(live, message));
  for (const QString& f : leftovers)
    if (QFileInfo::exists(f))
      throw EDatabaseError(QStringLiteral("%1 is still in use (its journal %2 remains)").arg(live, f));
  QFile::remove(live + QStringLiteral("-shm"));
}

// Copies a file to a new one and flushes it.
bool CopyFlushed(const QString& from, const QString& to) {
  QFile::remove(to);
  if (!QFile::copy(from, to)) return false;
  return SyncFile(to);
}

}  // namespace

QString IntegrityCheckFile(const QString& path) {
  sqlite3* db = nullptr;
  const QByteArray p = Native(path);
  if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    sqlite3_close(db);
    throw EDatabaseError(QStringLiteral("Unable to open %1: %2").arg(path, message));
  }
  sqlite3_stmt* s = nullptr;
  QStringList found;
  int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
  if (rc == SQLITE_OK)
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
      found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  if (rc != SQLITE_DONE) found << QString::fromUtf8(sqlite3_errmsg(db));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return found.join(QLatin1Char('\n'));
}

bool SyncFile(const QString& path, bool folder) {
  const int fd = ::open(Native(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

QString ReplaceDatabaseFile(const QString& finished, const QString& live, const std::function<void()>& beforeRename) {
  const QString folder = QFileInfo(live).absolutePath();
  if (QFileInfo(finished).absolutePath() != folder)
    throw EDatabaseError(QStringLiteral("%1 is not in the folder of %2").arg(finished, live));
  if (!SyncFile(finished)) throw EDatabaseError(QStringLiteral("Unable to flush %1: %2").arg(finished, SystemError()));
  // The previous file gets a second name first; it takes the name ".bak" only once the new
  // file is in place, so that a failure leaves the folder as it was.
  QString keeping;
  if (QFileInfo::exists(live)) {
    SettleJournals(live);
    keeping = live + QStringLiteral(".bak-new");
    QFile::remove(keeping);
    if (::link(Native(live).constData(), Native(keeping).constData()) != 0 && !CopyFlushed(live, keeping)) {
      QFile::remove(keeping);
      throw EDatabaseError(QStringLiteral("Unable to keep a copy of %1: %2").arg(live, SystemError()));
    }
  }
  try {
    if (beforeRename) beforeRename();
    if (std::rename(Native(finished).constData(), Native(live).constData()) != 0)
      throw EDatabaseError(QStringLiteral("Unable to rename %1 to %2: %3").arg(finished, live, SystemError()));
  } catch (...) {
    if (!keeping.isEmpty()) QFile::remove(keeping);
    throw;
  }
  QString kept = keeping;
  if (!keeping.isEmpty()) {
    const QString bak = live + QStringLiteral(".bak");
    // Where ".bak" cannot be replaced (a folder of that name), the copy stays under its second name.
    if (std::rename(Native(keeping).constData(), Native(bak).constData()) == 0) kept = bak;
  }
  SyncFile(folder, true);
  return kept;
}

}  // namespace trevanix
