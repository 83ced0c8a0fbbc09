// A save killed at random points, many times: each time the database passes SQLite's
// integrity check and holds the map as it was before the save or as the save made it, never a
// mix. The map is read back only through the store, whatever its tables look like inside.
#include "DbTestSupport.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <chrono>
#include <csignal>
#include <limits>
#include <random>
#include <thread>

namespace trevanix::test {
namespace {

// Number of killed saves; each one copies the base file afresh and runs the victim process once
// more.
constexpr int kKills = 50;

// Everything the store gives back of the map: groups, layers, objects, styles and vertices.
QByteArray MapDigest(const QString& path, int32_t mapID) {
  // The lines are hashed in the order the store returns them, so two files give the same digest
  // only if groups, layers, objects and vertices come back in the same order with the same values.
  QCryptographicHash hash(QCryptographicHash::Sha256);
  {
    // The block makes the prompts, loader and manager go out of scope before ClearConfigLocations
    // and CloseAllConnections run below.
    ScriptedPrompts prompts;
    ScopedPrompts scoped(prompts);
    TMapDatabase loader;
    TMapManager manager;
    OpenMappingDatabase(path, manager, loader);
    TMap* map = manager.GetMap(mapID);
    auto add = [&](const QString& text) { hash.addData(text.toUtf8() + '\n'); };
    // Seventeen significant digits print any double exactly, so a difference in the last bit of a
    // coordinate changes the digest.
    auto rect = [](const TMapRect& r) {
      return QStringLiteral("%1 %2 %3 %4")
          .arg(r.West, 0, 'g', 17)
          .arg(r.North, 0, 'g', 17)
          .arg(r.East, 0, 'g', 17)
          .arg(r.South, 0, 'g', 17);
    };
    add(map->Description + QLatin1Char(' ') + rect(map->Bounds()));
    for (TMapLayerGroup* g : map->LayerGroups()) {
      add(QStringLiteral("group ") + g->Name() + QLatin1Char(' ') + rect(g->Bounds()));
      for (TMapLayer* l : g->Layers()) {
        // Objects of a layer are read only when asked for; without this the layer would list none.
        l->EnsureLoaded();
        add(QStringLiteral("layer %1 %2 %3 objects").arg(l->Name(), rect(l->Bounds())).arg(l->ObjectCount()));
        for (TMapObject* o : l->Objects()) {
          // The style is hashed as the hex of its byte form, so a change in any of its fields
          // shows.
          const TMapStyleBytes style = MapStyleToBytes(o->Style());
          add(QStringLiteral("object %1 %2 ").arg(o->ObjectID()).arg(o->ObjectType()) +
              QString::fromLatin1(
                  QByteArray(reinterpret_cast<const char*>(style.data()), qsizetype(style.size())).toHex()));
          QString points;
          for (const TMapPoint& p : o->Points())
            points += QStringLiteral("%1 %2 %3;").arg(p.X, 0, 'g', 17).arg(p.Y, 0, 'g', 17).arg(p.Z, 0, 'g', 17);
          add(points);
        }
      }
    }
    CloseMappingDatabase(manager);
  }
  ClearConfigLocations();
  CloseAllConnections();
  return hash.result().toHex();
}

QString IntegrityCheck(const QString& path) {
  QString result;
  {
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("crash_check"));
    c.setDatabaseName(path);
    if (!c.open()) return c.lastError().text();
    QSqlQuery q(c);
    if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) return q.lastError().text();
    while (q.next()) result += q.value(0).toString();
  }
  // Called after the block, once the connection handle and query are gone.
  QSqlDatabase::removeDatabase(QStringLiteral("crash_check"));
  return result;
}

// Removing the rollback journal too means a journal left beside the file by the previous killed
// run is not taken for this new copy's.
void CopyFresh(const QString& from, const QString& to) {
  QFile::remove(to);
  QFile::remove(to + QStringLiteral("-journal"));
  ASSERT_TRUE(QFile::copy(from, to));
}

TEST(CrashSafety, AKilledSaveLeavesTheOldMapOrTheNewNeverAMix) {
  QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("base.db")), victim = dir.filePath(QStringLiteral("victim.db"));

  QProcess make;
  // The victim program builds the base database with "make" and prints a line "map <ID>".
  make.start(QStringLiteral(SAVE_VICTIM), {QStringLiteral("make"), base});
  ASSERT_TRUE(make.waitForFinished(300000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
  const QString made = QString::fromLatin1(make.readAllStandardOutput()).trimmed();
  ASSERT_TRUE(made.startsWith(QStringLiteral("map "))) << made.toStdString();
  // mid(4) skips "map "; for "map 12" the ID is 12.
  const int32_t mapID = made.mid(4).toInt();
  const QByteArray before = MapDigest(base, mapID);

  // Saves to the end: the new map, and how long a save takes (the shortest of three, so a
  // save slowed by a busy machine does not send the kills past the end of the others).
  qint64 saveMs = std::numeric_limits<qint64>::max();
  QByteArray after;
  for (int run = 0; run < 3; ++run) {
    CopyFresh(base, victim);
    QProcess full;
    full.start(QStringLiteral(SAVE_VICTIM), {QStringLiteral("change"), victim, QString::number(mapID)});
    ASSERT_TRUE(full.waitForStarted());
    QElapsedTimer clock;
    // Waits until a whole line can be read; the loop also ends if no data arrives within the
    // timeout, and the assertion below then fails.
    while (!full.canReadLine() && full.waitForReadyRead(300000)) {
    }
    ASSERT_EQ(full.readLine(), "saving\n");
    // The clock starts only once "saving" is read, so process start-up and the work before the
    // save are not timed.
    clock.start();
    while (!full.canReadLine() && full.waitForReadyRead(300000)) {
    }
    // Keeping at least 1 ms leaves the delay range below at least 0 to 1 ms even when a save
    // finishes within a millisecond.
    saveMs = std::min(saveMs, std::max<qint64>(clock.elapsed(), 1));
    ASSERT_EQ(full.readLine(), "saved\n") << full.readAllStandardError().toStdString();
    ASSERT_TRUE(full.waitForFinished(300000));
    ASSERT_EQ(full.exitCode(), 0) << full.readAllStandardError().toStdString();
    const QByteArray digest = MapDigest(victim, mapID);
    // The change must alter the map, or an old and a new result could not be told apart.
    ASSERT_NE(digest, before);
    if (run > 0) {
      ASSERT_EQ(digest, after) << "two whole saves gave different maps";
    }
    after = digest;
  }

  // Seeded from the clock so each run kills at other moments; the seed goes into every failure
  // message and the summary so a run can be repeated.
  const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937 random(seed);
  // Delays from 0 up to and including the shortest save time, so kills spread over the whole save.
  std::uniform_int_distribution<qint64> delay(0, saveMs);
  int old = 0, changed = 0, duringSave = 0;
  for (int k = 0; k < kKills; ++k) {
    CopyFresh(base, victim);
    QProcess p;
    p.start(QStringLiteral(SAVE_VICTIM), {QStringLiteral("change"), victim, QString::number(mapID)});
    ASSERT_TRUE(p.waitForStarted());
    while (!p.canReadLine() && p.waitForReadyRead(300000)) {
    }
    ASSERT_EQ(p.readLine(), "saving\n") << p.readAllStandardError().toStdString();
    const qint64 wait = delay(random);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(60000));
    // A kill counts as during the save when "saved" never reached the output read back after the
    // process died.
    if (!p.readAll().contains("saved")) ++duringSave;

    const std::string what = "kill " + std::to_string(k + 1) + " after " + std::to_string(wait) + " ms of a " +
                             std::to_string(saveMs) + " ms save (seed " + std::to_string(seed) + ")";
    // The file is checked with SQLite's own integrity check before the store opens it for the
    // digest.
    ASSERT_EQ(IntegrityCheck(victim), "ok") << what;
    const QByteArray now = MapDigest(victim, mapID);
    // Anything other than exactly the old or exactly the new digest fails the test as a mix.
    if (now == before)
      ++old;
    else if (now == after)
      ++changed;
    else
      FAIL() << what << ": the map is neither the old one nor the new one";
  }
  std::printf("%d kills: %d during the save, %d left the old map, %d the new one (seed %u, save %lld ms)\n", kKills,
              duringSave, old, changed, seed, static_cast<long long>(saveMs));
  // Most kills must fall inside the save, or the test would prove little.
  EXPECT_GE(duringSave, kKills / 2);
}

}  // namespace
}  // namespace trevanix::test
