#pragma once
// The drawing options of the map view as the user's configuration keeps them (MA_BGColor,
// MA_GridVisible, MA_GridType, MA_GridSystem, MA_GridDispType, MA_FlickerFree,
// MA_DrawCircleCentres, MA_Smooth). The desktop view and trevanix-cli render read the same values, so
// both draw the same map the same way.

#include <cstdint>

namespace trevanix {

struct ViewOptions {
  uint32_t background = 0xFFFFFF;  // 0x00BBGGRR
  bool showGrid = true;
  int gridType = 2;    // 0 labels only, 1 full lines, 2 crosses
  int gridSystem = 3;  // the coordinate system of grid labels and positions; 0 automatic
  int gridFormat = 0;  // 0 degrees minutes seconds, 1 decimal degrees, 2 degrees and decimal minutes
  bool flickerFree = true;
  bool drawCircleCentres = true;
  bool smooth = true;  // antialiased drawing; off gives the crisp pixel drawing

  // The stored values, the defaults where none is stored.
  static ViewOptions Read();
  void write() const;

  // Sets the options on a view (TMapViewState and its rendering settings), and reads them back.
  template <class View>
  void applyTo(View& view) const {
    view.BackgroundColor = background & 0xFFFFFF;
    view.ShowGrid = showGrid;
    view.GridType = gridType;
    view.GridSystem = gridSystem;
    view.GridFormat = gridFormat;
    auto rendering = view.Rendering();
    rendering.drawCircleCentres = drawCircleCentres;
    rendering.smooth = smooth;
    view.SetRendering(rendering);
  }
  template <class View>
  static ViewOptions Of(const View& view, bool flickerFree) {
    ViewOptions o;
    o.background = view.BackgroundColor & 0xFFFFFF;
    o.showGrid = view.ShowGrid;
    o.gridType = view.GridType;
    o.gridSystem = view.GridSystem;
    o.gridFormat = view.GridFormat;
    o.flickerFree = flickerFree;
    o.drawCircleCentres = view.Rendering().drawCircleCentres;
    o.smooth = view.Rendering().smooth;
    return o;
  }
};

}  // namespace trevanix
