/*
 * Holds the registry of the fuzz harnesses by name, the abort path for broken invariants, and
 * scratch-file helpers. ScratchDir builds one temporary folder on its first call and points the
 * XDG settings, data and cache variables into it. It returns the folder's files subfolder, where
 * WriteFile and RemoveFile act.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace trevanix::fuzz {

const Target kTargets[] = {
    {"shapefile", FuzzShapefile},
    {"dbf", FuzzDbf},
    {"tvx", FuzzTvx},
    {"nmea", FuzzNmea},
    {"convert", FuzzConvert},
    {"geotiff", FuzzGeotiff},
    {"georef", FuzzGeoref},
    {"dxf", FuzzDxf},
    {"mif", FuzzMif},
    {"xmltable", FuzzXmltable},
    {"skymapper", FuzzSkymapper},
    {"gpsfile", FuzzGpsfile},
    {"palette", FuzzPalette},
    {"garmin", FuzzGarmin},
    {"magellan", FuzzMagellan},
    {"garminusb", FuzzGarminUsb},
    {"flights", FuzzFlights},
    {"rinex", FuzzRinex},
    {"fieldfile", FuzzFieldfile},
    {"simulation", FuzzSimulation},
    {"picture", FuzzPicture},
    {"servertarget", FuzzServertarget},
    {"layfile", FuzzLayfile},
};
// Derived from the array itself, so adding an entry to kTargets needs no other change.
const size_t kTargetCount = sizeof kTargets / sizeof kTargets[0];

void Fail(const char* harness, const std::string& what) {
  std::fprintf(stderr, "fuzz %s: invariant broken: %s\n", harness, what.c_str());
  // Flushed before abort, which does not flush stdio streams, so the message reaches the fuzzer's
  // log.
  std::fflush(stderr);
  std::abort();
}

const QString& ScratchDir() {
  // The lambda runs once; later calls return the same path.
  static const QString dir = [] {
    // A memory-backed folder where there is one: the harnesses write files at every run.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() && QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                             ? QStringLiteral("/dev/shm")
                             : QDir::tempPath();
    // Static, so the folder outlives the lambda and QTemporaryDir deletes it when the process
    // ends.
    static QTemporaryDir tmp(base + QStringLiteral("/trevanix-fuzz-XXXXXX"));
    if (!tmp.isValid()) {
      std::fprintf(stderr, "fuzz: no scratch folder under %s\n", qPrintable(base));
      std::abort();
    }
    for (const char* sub : {"config", "data", "cache", "files"}) QDir(tmp.path()).mkpath(QString::fromLatin1(sub));
    // These variables only affect standard paths looked up after the first ScratchDir call.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/cache")));
    return tmp.path() + QStringLiteral("/files");
  }();
  return dir;
}

void WriteFile(const QString& path, std::string_view bytes) {
  QFile f(path);
  // A short write also aborts, so a harness never reads a partial input.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
    std::abort();
  }
}

// The result is ignored, so removing a file that does not exist is not an error.
void RemoveFile(const QString& path) { QFile::remove(path); }

std::string Text(const QString& s) { return s.toStdString(); }

}  // namespace trevanix::fuzz
