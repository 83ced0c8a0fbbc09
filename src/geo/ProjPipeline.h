#pragma once
// The one place that talks to the PROJ library: an operation built from an explicit
// definition string, applied forward or inverse to one position at a time, and the naming of
// coordinate reference systems other programs write.

#include <QString>
#include <memory>
#include <optional>

namespace trevanix {

class ProjPipeline {
public:
  // Raises ECoordsError naming the definition when PROJ refuses it.
  explicit ProjPipeline(const QString& definition);
  // The transformation PROJ chooses between two coordinate reference systems ("EPSG:4283",
  // WKT), positions in the order GIS programs use: east then north, longitude then latitude,
  // in degrees. Raises ECoordsError when PROJ knows no way between them.
  static std::unique_ptr<ProjPipeline> Between(const QString& from, const QString& to);
  ~ProjPipeline();
  ProjPipeline(const ProjPipeline&) = delete;
  ProjPipeline& operator=(const ProjPipeline&) = delete;

  // Coordinates as the operation takes them (radians for geographic input of a projection).
  // Raises ECoordsError when PROJ cannot place the position.
  void forward(double& x, double& y) const;
  void inverse(double& x, double& y) const;

private:
  ProjPipeline();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  void apply(bool forward, double& x, double& y) const;
};

// The EPSG code of the coordinate reference system a text describes (WKT of any flavour, as
// .prj files hold it, or "EPSG:n"), when PROJ names one with a confidence of 70 % or more.
std::optional<int> IdentifyEpsg(const QString& text);
// The CRS of an EPSG code as WKT in the flavour .prj files use; empty when PROJ does not know it.
QString PrjText(int epsg);

// The program's own coordinate system, and grid zone, that an EPSG code stands for: WGS84,
// GDA94, AGD66 and AGD84 positions, MGA94 and AMG84 zones, the New Zealand Map Grid.
struct TSystemZone {
  int system = 0;
  int zone = 0;
};
std::optional<TSystemZone> SystemOfEpsg(int epsg);
// The EPSG code of one of those systems (a zoned grid needs its zone); nothing for the others.
std::optional<int> EpsgOfSystem(int system, int zone);

}  // namespace trevanix
