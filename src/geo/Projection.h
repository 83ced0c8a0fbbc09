#pragma once
// Projections of a view: map coordinates (the map's own system) <-> world coordinates
// (a plane drawn to scale) <-> pixels of a drawing surface.

#include "geo/CoordSystems.h"

#include <QPointF>
#include <memory>

namespace trevanix {

// The pixel value of a point that cannot be placed. Callers learn it from the return value
// of MapToPixel and never draw at it.
constexpr int NoPixel = -32000;

struct TWorldSize {
  double Width = 0, Height = 0;
};

struct TWorldBounds {
  double West = 0, East = 0, North = 0, South = 0;
};

class TMapProjection {
public:
  TMapProjection();
  virtual ~TMapProjection() = default;

  virtual TMapCoordSystem CoordSystem() const = 0;
  virtual void Initialize();
  // Keeps a requested rectangle inside the world limits; true when a bound clamped it.
  virtual bool ConstrainExtent(double& X1, double& Y1, double& X2, double& Y2);
  virtual void ToWorld(double& WX, double& WY, double X, double Y) = 0;
  virtual void FromWorld(double& X, double& Y, double WX, double WY) = 0;
  virtual void RectToWorld(const TMapRect& map, TMapRect& world);
  virtual void RectFromWorld(const TMapRect& world, TMapRect& map);
  // False (and NoPixel in both) when the point cannot be placed: no view yet, a conversion
  // failure, another zone than the view's, or a pixel beyond the integer range.
  virtual bool MapToPixel(int& PX, int& PY, double X, double Y);
  // False (and 1.7e308 in both) when the pixel has no map position.
  virtual bool PixelToMap(int PX, int PY, double& X, double& Y);
  virtual void KeepOnLine(double& X, double& Y, double AX, double AY, double BX, double BY);
  virtual void SetView(int callerSystem, double& X1, double& Y1, double& X2, double& Y2, int Left, int Top, int Right,
                       int Bottom);

  // The same placement as MapToPixel without rounding, for drawing with floating-point paths.
  bool MapToPixelF(QPointF& pixel, double X, double Y);
  void SnapDiagonal(double& PX, double& PY, double AX, double AY, double BX, double BY);
  // False (and NoPixel in both) when a scale is 0 or the size is beyond the integer range.
  bool WorldSizeToPixels(double DX, double DY, int& W, int& H) const;

  bool HasView() const { return ScaleX != 0 && ScaleY != 0; }

  double ScaleX = 0, ScaleY = 0;
  double MapUnitsPerPixelY = 0;
  TWorldSize MinExtent, MaxExtent;
  TWorldBounds Bounds;
  int PixelCentreX = 0, PixelCentreY = 0;
  int PixelWidth = 0, PixelHeight = 0;
  double WorldCentreX = 0, WorldCentreY = 0;
  TMapRect MapExtent;
  // Zone test of MapToPixel; only the MGA grid sets these.
  double ViewZone = 0, PointZone = 0, FixedZone = 0;

protected:
  virtual bool ZoneTest() const { return true; }
  // The offsets in pixels of a map point from the pixel centre (y upwards); false when it
  // cannot be placed.
  bool PixelOffsets(double X, double Y, double& dx, double& dy);
  // Stores the placement values from fitted map corners and their world corners.
  void StoreView(double X1, double Y1, double X2, double Y2, double WX1, double WY1, double WX2, double WY2, int Left,
                 int Top, int Right, int Bottom);
  // The outward fit to the pixel rectangle's aspect used by the grid projections.
  void FitWorld(double& WX1, double& WY1, double& WX2, double& WY2, double width, double height, int PW, int PH);
};

// Geographic maps over large areas, and plain coordinates: world = map.
class TMapLinear : public TMapProjection {
public:
  // With gridUnits the limits are metres of a grid system instead of degrees.
  explicit TMapLinear(bool gridUnits = false);
  TMapCoordSystem CoordSystem() const override { return mcWGS84; }
  void Initialize() override;
  void ToWorld(double& WX, double& WY, double X, double Y) override;
  void FromWorld(double& X, double& Y, double WX, double WY) override;
  bool GridUnits() const { return gridUnits_; }

private:
  bool gridUnits_;
};

// Print and page layouts in 0.1 mm: world = map, with the limits of a page.
class TMapMetric : public TMapLinear {
public:
  TMapMetric();
  TMapCoordSystem CoordSystem() const override { return mcLoMetric; }
  void Initialize() override;
};

// Geographic maps of farm and district size, drawn on the MGA grid of the view's zone.
class TMapMGA : public TMapProjection {
public:
  explicit TMapMGA(int preferredZone = 0);
  TMapCoordSystem CoordSystem() const override { return mcMGA94; }
  void Initialize() override;
  bool ConstrainExtent(double& X1, double& Y1, double& X2, double& Y2) override;
  void ToWorld(double& WX, double& WY, double X, double Y) override;
  void FromWorld(double& X, double& Y, double WX, double WY) override;
  void RectToWorld(const TMapRect& map, TMapRect& world) override;
  void SetView(int callerSystem, double& X1, double& Y1, double& X2, double& Y2, int Left, int Top, int Right,
               int Bottom) override;

  double PreferredZone = 0;
  bool ForceZone = false;

protected:
  bool ZoneTest() const override;
};

// Geographic maps of New Zealand on the New Zealand Map Grid.
class TMapNZMG : public TMapProjection {
public:
  TMapNZMG();
  TMapCoordSystem CoordSystem() const override { return mcNZMG; }
  void Initialize() override;
  void ToWorld(double& WX, double& WY, double X, double Y) override;
  void FromWorld(double& X, double& Y, double WX, double WY) override;
  void SetView(int callerSystem, double& X1, double& Y1, double& X2, double& Y2, int Left, int Top, int Right,
               int Bottom) override;
};

// The projection a view of a map in `viewSystem` uses for the requested rectangle. Geographic
// views choose by the extent; grid views get plain metres; page views 0.1 mm.
std::unique_ptr<TMapProjection> ChooseProjection(int viewSystem, const TMapRect& requested, int preferredZone);

}  // namespace trevanix
