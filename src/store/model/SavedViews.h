#pragma once
// What a saved view keeps of a map view, and the face of a map view that the saved-view
// routines of the database work on. The map view implements TSavedViewHost; the routines
// that read and write the rows live with the database.

#include "store/model/MapManager.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace trevanix {

// The kinds of saved view (the `ViewType` column).
enum TViewType : int32_t {
  vtUserView = 0,
  vtPrintLayout = 1,
  vtEmbeddedView = 2,  // a map section of a print layout
  vtSnapshot = 3,
};

// The page settings of a print layout view, in tenths of a millimetre. PrintableWidth and
// PrintableHeight are worked out from the printer and never stored.
struct TPrintInfo {
  QString Printer;
  uint8_t Orientation = 0;  // 0 portrait, 1 landscape
  int32_t PrintableWidth = 0, PrintableHeight = 0;
  int32_t MarginX = 0, MarginY = 0;
  int32_t DrawWidth = 0, DrawHeight = 0;
  int32_t PageWidth = 0, PageHeight = 0;
  bool operator==(const TPrintInfo&) const = default;
};

// Page settings from a printer's physical size in millimetres: printable size = 10 x the
// size - 10, page = printable, margins 5, DrawWidth = page width - 5, DrawHeight = 10 x the
// physical height - 15.
TPrintInfo PrintInfoFromPage(const QString& printer, uint8_t orientation, double widthMM, double heightMM);

// Descriptions that begin with this are hidden from every list of views.
inline constexpr char kHiddenViewPrefix[] = "@@@Z";

// A layer flag that makes a work layer part of the saved view.
inline constexpr uint16_t kWorkLayerSavedWithView = 0x400;

// The map view as the saved-view routines see it: its identity and what they read and set.
class TSavedViewHost {
public:
  virtual ~TSavedViewHost() = default;

  int32_t ViewID = UnassignedID;  // unassigned until first needed
  int32_t ViewType = vtUserView;
  QString ActiveView;  // the description of the loaded or saved view; empty for none
  TMapRect HomeExtent;
  TPrintInfo PrintInfo;

  virtual TMapManager* ViewManager() const = 0;
  // Back to selecting objects, with no active layer and nothing selected (before a load or a
  // save).
  virtual void ResetForViewChange() = 0;
  virtual std::vector<TMap*> ViewMaps() const = 0;
  // Forgets the maps and layer entries.
  virtual void ClearViewMaps() = 0;
  virtual void AddViewMap(TMap* map) = 0;
  virtual void ClearViewLayerEntries() = 0;
  // Sets the layer's visible flag and appends it to the entries when it has none.
  virtual void SetViewLayerVisible(TMapLayer* layer, bool visible) = 0;
  // Puts every group's layers into the order of the entries.
  virtual void SyncViewLayerOrder() = 0;
  virtual TMapRect ViewExtent() const = 0;
  virtual void SetViewExtent(const TMapRect& extent) = 0;
  virtual uint32_t ViewBackgroundColor() const = 0;
  // A user view was saved (the window shows it).
  virtual void ViewSavedNotice() {}
};

// The hidden view of a map section (object type 10) of a print layout, kept as the section's
// picture: the maps it shows and its own extent (HomeExtent), saved as a view of type
// vtEmbeddedView whose identifier the section's link field holds. The drawing gives it its
// body; the layout works on it through this face.
class TEmbeddedView : public TMapPicture {
public:
  virtual TSavedViewHost& Host() = 0;
  // Shows what the source shows: its maps except work maps, its layer order and visibility
  // and its background; the extent becomes HomeExtent. Every "Print Areas" layer is hidden.
  virtual void ShowLike(TSavedViewHost& source, const TMapRect& extent) = 0;
  // Sets HomeExtent (and forgets what was measured on the old one).
  virtual void SetHomeExtent(const TMapRect& extent) = 0;
  // Hides every "Print Areas" layer in this view only (after loading it).
  virtual void HidePrintAreas() = 0;
  bool Frame = false;  // a border drawn around the section
};
using TEmbeddedViewFactory = std::function<std::unique_ptr<TEmbeddedView>(TMapManager& manager)>;

}  // namespace trevanix
