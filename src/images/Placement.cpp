// Corners of a georeference converted to the default system, the frames placed through PROJ,
// the zone question and the companion files of a picture.
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Numbers.h"
#include "base/UserPrompts.h"
#include "geo/ProjPipeline.h"
#include "images/GeorefReaders.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <map>
#include <memory>

namespace trevanix {

namespace {

constexpr double kRadToDeg = 57.295779513082320877;
// The false northing of the southern transverse Mercator zones, which the grid routines take.
constexpr double kSouthernFalseNorthing = 10000000;

[[noreturn]] void Outside(const Frame& frame, double x, double y) {
  throw ECoordsError(Format("%.3f %.3f lies outside the valid range for %s", {x, y, frame.name()}));
}

// GDA2020 MGA coordinates (zone 1 to 60) or longitude and latitude (zone 0, radians) to GDA94
// longitude and latitude (radians): the inverse of the published seven-parameter transformation
// from GDA94 to GDA2020 (coordinate frame rotation).
const ProjPipeline& Gda2020ToGda94(int zone) {
  static std::map<int, std::unique_ptr<ProjPipeline>> pipelines;
  auto& p = pipelines[zone];
  if (!p)
    p = std::make_unique<ProjPipeline>(
        QStringLiteral("+proj=pipeline") +
        (zone > 0 ? QStringLiteral(" +step +inv +proj=utm +zone=%1 +south +ellps=GRS80").arg(zone) : QString()) +
        QStringLiteral(" +step +proj=cart +ellps=GRS80"
                       " +step +inv +proj=helmert +x=0.06155 +y=-0.01087 +z=-0.04019 +rx=-0.0394924"
                       " +ry=-0.0327221 +rz=-0.0328979 +s=-0.009994 +convention=coordinate_frame"
                       " +step +inv +proj=cart +ellps=GRS80"));
  return *p;
}

// The NZGD49 island grids, in British yards (Sears 1922), to NZGD49 longitude and latitude.
const ProjPipeline& IslandGrid(bool north) {
  static std::unique_ptr<ProjPipeline> grids[2];
  auto& p = grids[north ? 0 : 1];
  if (!p)
    p = std::make_unique<ProjPipeline>(
        north ? QStringLiteral("+proj=tmerc +lat_0=-39 +lon_0=175.5 +k=1 +x_0=274319.524384809 +y_0=365759.365846411"
                               " +ellps=intl +to_meter=0.914398414616029")
              : QStringLiteral("+proj=tmerc +lat_0=-44 +lon_0=171.5 +k=1 +x_0=457199.207308014 +y_0=457199.207308014"
                               " +ellps=intl +to_meter=0.914398414616029"));
  return *p;
}

// One corner to WGS84 longitude and latitude.
void CornerToWgs84(const Frame& frame, double x, double y, double& lon, double& lat) {
  if (!std::isfinite(x) || !std::isfinite(y)) Outside(frame, x, y);
  const int s = frame.system, zone = frame.zone;
  double h = 1.0;
  switch (frame.kind) {
    case FrameKind::Program:
      if (IsGeogCoordSystem(s)) {
        ValidatePosition(s, x, y, 0);
        lon = x, lat = y;
        if (s == mcAGD84)
          AGD84ToWGS84(lon, lat, h);
        else if (s == mcAGD66)
          throw ECoordsError(QStringLiteral("An image cannot be placed from AGD66 positions"));
        return;
      }
      if (s != mcMGA94 && s != mcAMG84 && s != mcNZMG)
        throw ECoordsError(QStringLiteral("An image cannot be placed from positions in ") + CoordSystemName(s));
      ValidatePosition(s, x, y, zone);
      if (s == mcAMG84) {
        int z = zone;
        ConvertCoords(mcAMG84, mcAGD84, lon, lat, z, x, y, zone);
        AGD84ToWGS84(lon, lat, h);
      } else {
        int z = zone;
        ConvertCoords(s, mcWGS84, lon, lat, z, x, y, zone);
        ValidateConversion(s, x, y, zone, mcWGS84, lon, lat, 0);
      }
      return;
    case FrameKind::UtmNorth:
      // The same transverse Mercator as the southern zones, the northing counted from the equator.
      try {
        ValidatePosition(mcMGA94, x, y + kSouthernFalseNorthing, zone);
      } catch (const ECoordsError&) {
        Outside(frame, x, y);
      }
      SetCoordSystem(mcWGS84);
      GridToGeo(lon, lat, x, y + kSouthernFalseNorthing, zone);
      return;
    case FrameKind::Gda2020Mga: {
      try {
        ValidatePosition(mcMGA94, x, y, zone);
      } catch (const ECoordsError&) {
        Outside(frame, x, y);
      }
      double a = x, b = y;
      Gda2020ToGda94(zone).forward(a, b);
      lon = a * kRadToDeg, lat = b * kRadToDeg;
      return;
    }
    case FrameKind::Gda2020: {
      ValidatePosition(mcGDA94, x, y, 0);
      double a = x / kRadToDeg, b = y / kRadToDeg;
      Gda2020ToGda94(0).forward(a, b);
      lon = a * kRadToDeg, lat = b * kRadToDeg;
      return;
    }
    case FrameKind::NzNorthIsland:
    case FrameKind::NzSouthIsland: {
      double a = x, b = y;
      try {
        IslandGrid(frame.kind == FrameKind::NzNorthIsland).inverse(a, b);
      } catch (const ECoordsError&) {
        Outside(frame, x, y);
      }
      lon = a * kRadToDeg, lat = b * kRadToDeg;
      // The grids are drawn for New Zealand; farther away the projection means nothing.
      if (!(lat >= -51 && lat <= -30 && lon >= 160 && lon <= 180)) Outside(frame, x, y);
      NZGD49ToWGS84(lon, lat, h);
      return;
    }
  }
}

}  // namespace

QString Frame::name() const {
  switch (kind) {
    case FrameKind::Program: return CoordSystemText(system, zone);
    case FrameKind::UtmNorth: return Format("WGS84 / UTM zone %dN", {zone});
    case FrameKind::Gda2020Mga: return Format("GDA2020 / MGA zone %d", {zone});
    case FrameKind::Gda2020: return QStringLiteral("GDA2020");
    case FrameKind::NzNorthIsland: return QStringLiteral("NZGD49 / North Island Grid");
    case FrameKind::NzSouthIsland: return QStringLiteral("NZGD49 / South Island Grid");
  }
  return {};
}

TMapRect PlaceCorners(const Frame& frame, const TMapRect& rect) {
  TMapRect geo;
  CornerToWgs84(frame, rect.West, rect.North, geo.West, geo.North);
  CornerToWgs84(frame, rect.East, rect.South, geo.East, geo.South);
  for (double v : {geo.West, geo.North, geo.East, geo.South})
    if (!std::isfinite(v)) Outside(frame, rect.West, rect.North);
  ValidateGeoPoint(mcWGS84, geo.West, geo.North);
  ValidateGeoPoint(mcWGS84, geo.East, geo.South);
  TMapRect out = geo;
  const int to = DefaultCoordSystem();
  if (to != mcWGS84 && to != mcGDA94) {
    int zone = 0;
    ConvertRect(mcWGS84, geo, to, 0, out, zone);
  }
  if (!(out.West < out.East) || !(out.North > out.South))
    throw ECoordsError(Format("The corners %g %g and %g %g in %s do not enclose an image",
                              {rect.West, rect.North, rect.East, rect.South, frame.name()}));
  return out;
}

void PlaceImage(TMapImage& image, const Frame& frame, const TMapRect& rect) {
  image.Bounds = PlaceCorners(frame, rect);
  image.CoordSystem = DefaultCoordSystem();
  image.Zone = CoordSystemHasZone(frame.system) || frame.kind != FrameKind::Program ? frame.zone : 0;
}

int AskZone() {
  const std::optional<QString> answer = Prompts().inputText(kZoneCaption, kZonePromptText, QStringLiteral("50"));
  if (!answer) return -1;
  const int64_t zone = StrToInt(QStringView(*answer).trimmed());
  // The zone picker offers 0 to 61.
  if (zone < 0 || zone > 61) throw ECoordsError(Format("Zone %d does not exist", {zone}));
  return int(zone);
}

QString Companion(const QString& path, const QString& extension) {
  const QFileInfo fi(path);
  const QString wanted = fi.completeBaseName() + QLatin1Char('.') + extension;
  const QDir dir = fi.absoluteDir();
  if (QFileInfo(dir.filePath(wanted)).isFile()) return dir.filePath(wanted);
  // No name filter: a file name may hold characters that a filter would take as a pattern.
  for (const QString& n : dir.entryList(QDir::Files | QDir::Hidden))
    if (n.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(n);
  return {};
}

QString CompanionToWrite(const QString& path, const QString& extension) {
  const QString existing = Companion(path, extension);
  if (!existing.isEmpty()) return existing;
  const QFileInfo fi(path);
  return fi.absoluteDir().filePath(fi.completeBaseName() + QLatin1Char('.') + extension);
}

}  // namespace trevanix
