#pragma once
// A print layout: a map of map type 1 in tenths of a millimetre on the paper, shown in a page
// view, with the layer group "Layout" (layers "Trimmings", "Grid" and "User"). The User layer
// holds map sections (object type 10, each with a hidden embedded view of the main map at
// its own extent), scale bars tied to them, the north arrow, logos, title-block labels and
// free drawings. Layouts are saved as saved views of type vtPrintLayout with their map, and
// each section's embedded view as a view of type vtEmbeddedView, all in one transaction.
//
// Page coordinates: x grows to the right from the left edge of the printable area, y grows
// upward; the page is (0, 0)-(W, H) with W and H the printable width and height in tenths of
// a millimetre less 1 mm (TPrintInfo::PrintableWidth, PrintableHeight).

#include "print/PrintScale.h"
#include "store/model/MapLayers.h"
#include "store/model/SavedViews.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace trevanix {

inline constexpr uint8_t kLayoutMapType = 1;
// Object flag of a map section.
inline constexpr uint16_t kSectionObjectFlag = 0x800;
// Layer flag of a work layer that is printed (the drawing reads it).
inline constexpr uint16_t kPrintedWorkLayer = 0x200;
// A new scale bar: 66 mm wide (its first point 33 mm left of its section's centre), 15 mm high.
inline constexpr double kScaleBarHalfWidth = 330, kScaleBarHeight = 150;

QString LayoutGroupName();      // "Layout"
QString TrimmingsLayerName();   // "Trimmings"
QString GridLayerName();        // "Grid"
QString UserLayerName();        // "User"
QString PrintAreasLayerName();  // "Print Areas"

// The page settings of a standard paper with no printer margins: the PDF output.
TPrintInfo PdfPageInfo(const QString& paper, bool landscape);

// Logos: logo n is the file "company" + (n when n > 1) with the extension .svg, .png, .bmp or
// .wmf (looked up in that order, in any letter case) in the user's data folder. A Windows
// metafile is converted to SVG with the program named by WmfConverter (Debian's libwmf-bin
// gives wmf2svg) into the user's cache folder; without it the logo is refused with a message.
QString LogoFolder();
extern QString WmfConverter;
// The file logo n is drawn from, converted when it is a metafile; empty when there is none.
QString LogoFile(int n, const QString& folder = LogoFolder());

// The title block's texts: title, date, preparer and up to six more rows.
struct TTitleBlock {
  QString Title, Date, PreparedBy;
  QStringList Rows;
  bool operator==(const TTitleBlock&) const = default;
};
inline constexpr int kMaxTitleRows = 6;

class TPrintLayout {
public:
  // page: the page view; it shows the layout map only. makeView gives map sections their
  // embedded views.
  TPrintLayout(TSavedViewHost& page, TEmbeddedViewFactory makeView);
  TPrintLayout(const TPrintLayout&) = delete;
  TPrintLayout& operator=(const TPrintLayout&) = delete;

  // Options that change the trimmings and the grid (UpdateTrimmings / UpdateGrid apply them).
  bool ShadowVisible = true;
  bool BorderAndTitleVisible = false;
  bool GridVisible = false;
  bool ScalesStickToMaps = true;

  TMap* Map() const { return map_; }
  TMapLayer* UserLayer() const;
  TMapLayer* TrimmingsLayer() const;
  TMapLayer* GridLayer() const;
  bool Loaded() const { return loaded_; }  // opened from the database rather than made new
  int32_t W() const { return page_.PrintInfo.PrintableWidth; }
  int32_t H() const { return page_.PrintInfo.PrintableHeight; }
  // The page area: (5, 5)-(W - 5, H - 5).
  TMapRect PageArea() const;
  // The title block: west W - 800, east W, south 5, north 305.
  TMapRect TitleBlockRect() const;

  // A new layout map with its layers, trimmings and north arrow, shown in the page view on the
  // page the view's PrintInfo gives. The old layout map, if any, is destroyed.
  void NewLayout();
  // Opens the saved layout (a view of type vtPrintLayout): its map, sections with their
  // embedded views, the trimmings rebuilt. EMapError "Print Design ID not found for that map!?"
  // when the view has no layout map. The page settings are those saved with the layout.
  void Open(int32_t viewID);
  // Saves the page view, the layout map and each section's embedded view in one transaction;
  // false (with the database as it was) when anything failed. Save needs a name (ActiveView
  // of the page view); SaveAs saves a copy under a new name and goes on with the copy.
  bool Save();
  bool SaveAs(const QString& name);
  // Destroys the layout map with its sections' embedded views; the page view shows nothing.
  void Close();

  // New page settings: the trimmings and a visible grid are rebuilt and the title-block labels
  // move with the title block.
  void SetPage(const TPrintInfo& info);
  void UpdateTrimmings();
  void UpdateGrid();

  TMapObject* AddNorthArrow();
  // Logo n fitted into the box keeping its shape (the box's width decides unless the height
  // would then exceed the box's); nullptr when the logo has no file.
  TMapObject* AddLogo(int n, const TMapRect& box);
  // Logos 2, 3, 4 and 1 in their boxes of a new layout.
  void AddDefaultLogos();
  // A map section in the paper rectangle showing the source view's maps at the ground extent;
  // its scale is worked out, rounded, and the section resized to it.
  TMapObject* AddSection(TSavedViewHost& source, const TMapRect& extent, const TMapRect& paper);
  // One section showing the source view's extent, centred on the page, with a scale bar.
  TMapObject* AddFromCurrentView(TSavedViewHost& source);
  // One section per "Print Areas" rectangle in the source view's extent, stacked down the
  // page, each with a scale bar; the current view when there is none. Returns the sections.
  std::vector<TMapObject*> AddFromPrintAreas(TSavedViewHost& source);
  // A scale bar for the section with its first point on the section's bottom edge 33 mm left
  // of its centre (atBottomLeft: at the section's bottom-left corner).
  TMapObject* AddScaleBar(TMapObject& section, bool atBottomLeft = false);
  // A scale bar for every section that has none, at its bottom-left corner.
  int AddScaleBars();

  std::vector<TMapObject*> Sections() const;
  std::vector<TMapObject*> ScaleBarsOf(const TMapObject& section) const;
  TEmbeddedView* EmbeddedView(const TMapObject& section) const;
  // The ground width in metres the section shows (0 when it cannot be measured).
  double GroundWidth(const TMapObject& section) const;
  // The section's scale from its width and ground width.
  double Scale(TMapObject& section) const;
  // Resizes the section to 1:scale (0 or below counts as 1), keeping its top-left corner and
  // its height-to-width ratio, and keeps the scale with it.
  void SetScale(TMapObject& section, double scale);
  // Moves the section (and its scale bars) so that it is centred on the page area.
  void CentreSection(TMapObject& section);
  // After the section was moved or resized: its scale bars follow when scales stick, and a
  // resize keeps the new scale.
  void SectionChanged(TMapObject& section);

  // The title block's labels as the dialog shows them, and their update. EMapError
  // "Sorry - maximum of 6 labels" when the block holds more rows than the dialog shows.
  TTitleBlock ReadTitleBlock();
  void ApplyTitleBlock(const TTitleBlock& block);

private:
  void Build(TMap* map);
  void RestoreSections();
  void RestoreLogos();
  void ClearLayer(TMapLayer* layer);
  TMapObject* AddBox(TMapLayer* layer, int type, const TMapRect& r, const TMapStyle& style, uint16_t flags);
  TMapObject* AddLabelAt(double x, double y, const QString& text, int height, int units);
  std::vector<TMapObject*> TitleLabels();

  TSavedViewHost& page_;
  TEmbeddedViewFactory makeView_;
  TMap* map_ = nullptr;
  bool loaded_ = false;
};

}  // namespace trevanix
