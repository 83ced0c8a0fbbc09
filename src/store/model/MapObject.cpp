// Map objects: creation, destruction with its cascades, lazy vertices.
#include "base/Errors.h"
#include "base/Format.h"
#include "base/UserPrompts.h"
#include "store/model/MapLoader.h"
#include "store/model/MapManager.h"

#include <cmath>

namespace trevanix {

namespace {
// Line break between the parts of the message that Destroy shows when its cascade throws.
const QChar CR = QLatin1Char('\r');

// The object's marker or symbol size in map units (0 for sizes in points or unknown units).
double MarkerSizeInMapUnits(const TMapObject& o) {
  // A result that is not positive returns 0. This includes NaN, because the test is written as
  // !(metres > 0).
  const double metres = FontUnitsInMetres(o.Style().FontUnits) * o.Style().FontHeight;
  if (!(metres > 0)) return 0;
  // A conversion that throws gives 0, so the label is placed at the marker's own coordinates
  // instead of failing the create.
  try {
    const TMap* map = o.Map();
    // An object with no map converts with the default coordinate system.
    return MetresToUnits(map ? map->CoordSystem() : DefaultCoordSystem(), metres);
  } catch (const Exception&) {
    return 0;
  }
}

// The Label paired with a Point or Symbol: a text vertex below and left of the marker.
void AttachLabel(TMapObject& marker, TMapLayer* layer, double x, double y, const QString& text, uint32_t fontColour,
                 int32_t fontHeight, uint8_t fontUnits) {
  // The label is offset by half the marker size to the west and by size/2.3 to the south. For
  // example, s = 2.3 map units puts the label at (x - 1.15, y - 1). With point units s is 0, and
  // the label sits on the vertex.
  const double s = marker.Style().FontUnits != fuPoints ? MarkerSizeInMapUnits(marker) : 0;
  // The label goes into the marker's layer, so it is appended after the marker. Its style starts
  // from the layer's style, taken in Init, and only the font fields below are overridden.
  TMapObject* label = TMapObject::Create(layer, otLabel);
  TMapStyle ls = label->Style();
  ls.FontUnits = fontUnits;
  ls.FontID = layer->Manager()->FontIDOf(QStringLiteral("Arial"));
  ls.FontHeight = fontHeight;
  ls.FontColor = fontColour;
  label->SetStyle(ls);
  TMapPointText p;
  p.X = x - s / 2;
  p.Y = y - s / 2.3;
  p.Text = text;
  label->AddPoint(p);
  // The pair is linked both ways through ExtraID. ObjectID() assigns new IDs if either object has
  // none yet. Cascade later follows the marker's link to destroy the label with it.
  marker.SetExtraID(label->ObjectID());
  label->SetExtraID(marker.ObjectID());
}

}  // namespace

// ---- creation -------------------------------------------------------------------------------

TMapObject* TMapObject::Create(TMapLayer* layer, int32_t objectType) {
  // Both checks run before the manager is asked for a shell, so bad input leaves nothing behind.
  if (!layer) throw EMapError(QStringLiteral("No destination layer set when trying to add a new object"));
  if (objectType == otNoObjectType) throw EMapError(QStringLiteral("No object type chosen for the new object"));
  // The manager chooses the shell for the type. After Add the layer's list owns it, and the
  // returned raw pointer stays valid while the layer holds it.
  std::unique_ptr<TMapObject> o = layer->Manager()->NewObjectShell(objectType);
  TMapObject* raw = o.get();
  raw->Init(layer, objectType);
  layer->objects_.Add(std::move(o));
  return raw;
}

std::unique_ptr<TMapObject> TMapObject::CreateShell() { return std::unique_ptr<TMapObject>(new TMapObject); }

// objectID_ 0 means no ID yet: ObjectID() assigns one on first request. objectType_ must be set
// before GetPointTableID, which reads it.
void TMapObject::Init(TMapLayer* layer, int32_t objectType) {
  bounds_ = EmptyMapRect();
  layer_ = layer;
  flags_ = NewObjectFlags;
  objectType_ = objectType;
  objectID_ = 0;
  pointTableID_ = GetPointTableID();
  points_.clear();
  // Legends are never saved and start with extraID_ -1. That value is what Cascade passes to
  // DeleteLegendID unless something sets a different one.
  if (objectType == otLegend) {
    flags_ |= ofNoSave;
    extraID_ = -1;
  }
  style_ = layer->Style();
  layer->SetLastObjectType(objectType);
  // Points keep only the upper bits of FontEscapement, with orientation zeroed. For example,
  // 0x1234 becomes 0x1200.
  if (objectType == otPoint) {
    style_.FontEscapement &= ~0xFF;
    style_.FontOrientation = 0;
  }
}

TMapObject* TMapObject::CreatePoint(TMapLayer* layer, double x, double y, double z, uint32_t lineColour,
                                    const QString& text, uint32_t labelFontColour, int32_t labelFontHeight,
                                    uint8_t labelFontUnits) {
  TMapObject* p = Create(layer, otPoint);
  TMapStyle s = p->Style();
  s.LineColor = lineColour;
  s.FillStyle = 12;
  p->SetStyle(s);
  p->AddPoint(x, y, z);
  // The label is attached after SetStyle, so its offset reads the marker's final style. Here the
  // FontUnits come from the layer.
  if (!text.isEmpty()) AttachLabel(*p, layer, x, y, text, labelFontColour, labelFontHeight, labelFontUnits);
  return p;
}

TMapObject* TMapObject::CreateSymbol(TMapLayer* layer, double x, double y, double z, uint8_t symbolUnits,
                                     int32_t symbolHeight, char symbolChar, uint32_t symbolColour, const QString& text,
                                     uint32_t labelFontColour, int32_t labelFontHeight, uint8_t labelFontUnits) {
  TMapObject* o = Create(layer, otSymbol);
  TMapStyle s = o->Style();
  s.FontUnits = symbolUnits;
  s.FontID = layer->Manager()->FontIDOf(TMapManager::SymbolFontName());
  s.FontHeight = symbolHeight;
  s.FillChar = symbolChar;
  s.FontColor = symbolColour;
  o->SetStyle(s);
  o->AddPoint(x, y, z);
  // The symbol's own units and height set the label offset. With fuPoints the label sits exactly
  // at (x, y).
  if (!text.isEmpty()) AttachLabel(*o, layer, x, y, text, labelFontColour, labelFontHeight, labelFontUnits);
  return o;
}

// ---- destruction ----------------------------------------------------------------------------

TMapObject::~TMapObject() {
  // Only an object still attached is unindexed and counted here. Detach and Destroy clear layer_
  // before freeing, so an object is never counted twice.
  if (layer_) {
    TMapManager::Unindex(layer_->Manager()->objectIndex_, this, objectID_);
    ++layer_->Manager()->objectsDropped_;
  }
}

void TMapObject::Detach() {
  TMapLayer* layer = layer_;
  if (!layer) return;
  TMapManager::Unindex(layer->Manager()->objectIndex_, this, objectID_);
  ++layer->Manager()->objectsDropped_;
  layer_ = nullptr;
  // The object is deleted when self leaves scope at the closing brace. Nothing after this line may
  // touch members.
  std::unique_ptr<TMapObject> self = layer->objects_.Extract(this);  // frees the object
}

void TMapObject::Destroy() {
  TMapLayer* layer = layer_;
  TMap* map = layer ? layer->Map() : nullptr;
  // Views are told while the object is still attached and whole, before any state is cleared.
  if (TMapManager* m = Manager()) m->ForEachView([&](TMapViewListener& v) { v.MapObjectDestroying(*this); });

  // Setting ofInMemory with no points stops any later access from asking the loader to read
  // vertices again.
  flags_ = uint16_t((flags_ & ~ofModified) | ofInMemory);
  points_.clear();
  points_.shrink_to_fit();
  extras_.reset();

  std::unique_ptr<TMapObject> self;
  if (layer) {
    // Only saved objects outside work layers and work groups mark the map's structure as changed.
    if (!HasFlag(ofNoSave) && !layer->Work() && !layer->Group()->Work()) map->StructureChanged = 1;
    TMapManager::Unindex(layer->Manager()->objectIndex_, this, objectID_);
    ++layer->Manager()->objectsDropped_;
    // self keeps the object alive until Destroy returns, so Cascade and the picture reset run on a
    // live object. A detached object is not freed here.
    self = layer->objects_.Extract(this);
    layer_ = nullptr;
  }
  // Failures in the cascade are shown to the user and are not propagated. The object is already
  // out of its layer at this point.
  try {
    Cascade(layer, map);
  } catch (const Exception& e) {
    Prompts().information(QStringLiteral("Exception Trapped in MapObject.Delete()") + CR +
                          QStringLiteral("Where the MapObject is a ") + ObjectTypeShortName(objectType_) + CR +
                          e.message());
  }
  picture_.reset();
}

// layer and map are passed in because Destroy has already cleared layer_. Manager() and Map()
// would return null here.
void TMapObject::Cascade(TMapLayer* layer, TMap* map) {
  TMapManager* m = layer ? layer->Manager() : nullptr;
  switch (objectType_) {
    case otMapSection:
      // The scale bars measuring this section go with it.
      if (map && objectID_ > 0) {
        // Scales are collected first and destroyed afterwards, because Destroy removes objects
        // from layers and must not run while the map is being walked.
        std::vector<TMapObject*> scales;
        map->ForEachObject([&](TMapObject& o, bool&) {
          if (o.ObjectType() == otScale && o.ExtraID() == objectID_) scales.push_back(&o);
        });
        for (TMapObject* s : scales) {
          // Clearing the link makes the scale's own cascade skip looking up this section.
          s->SetExtraID(0);  // its section is already gone
          s->Destroy();
        }
      }
      picture_.reset();
      break;
    case otScale:
      // The scale tells its section's picture that it has gone. This applies only when the linked
      // object is a section with a picture.
      if (m && extraID_ > 0)
        if (TMapObject* section = m->FindObject(extraID_))
          if (section->ObjectType() == otMapSection && section->Picture()) section->Picture()->ScaleUnlinked();
      break;
    case otLegend:
      if (m) m->DeleteLegendID(extraID_);
      break;
    case otImage:
    case otMetafile:
    case otLogo: picture_.reset(); break;
    case otPoint:
    case otSymbol:
      // Only a Label is taken along: a pairing that names anything else is left alone.
      if (m && extraID_ > 0)
        if (TMapObject* label = m->FindObject(extraID_))
          if (label->Layer() == layer && label->ObjectType() == otLabel) label->Destroy();
      break;
    default: break;
  }
}

// ---- identity and owner ---------------------------------------------------------------------

TMap* TMapObject::Map() const { return layer_ ? layer_->Map() : nullptr; }

TMapManager* TMapObject::Manager() const { return layer_ ? layer_->Manager() : nullptr; }

// False when the object has no manager.
bool TMapObject::ManagerLoading() const {
  const TMapManager* m = Manager();
  return m && m->Loading();
}

// Moves the object between layers of the same manager, keeping its address and ID. Shells and
// foreign layers are rejected before anything is changed.
void TMapObject::SetLayer(TMapLayer* layer) {
  if (layer == layer_) return;
  if (!layer) throw EMapError(QStringLiteral("No destination layer set when trying to add a new object"));
  if (!layer_) throw EMapError(QStringLiteral("An object shell cannot join a layer"));
  if (layer->Manager() != Manager()) throw EMapError(QStringLiteral("The layer belongs to another manager"));
  std::unique_ptr<TMapObject> self = layer_->objects_.Extract(this);
  layer_ = layer;
  layer->objects_.Add(std::move(self));
  if (!ManagerLoading()) SetModified(true);
}

// IDs are assigned lazily under the "ObjectID" key. An unattached object draws its ID from the
// global manager instance.
int32_t TMapObject::ObjectID() {
  if (objectID_ == 0) {
    TMapManager* m = Manager() ? Manager() : TMapManager::Instance();
    if (!m) throw EMapError(QStringLiteral("No map manager"));
    SetObjectID(m->NewID(QStringLiteral("ObjectID")));
  }
  return objectID_;
}

void TMapObject::SetObjectID(int32_t id) {
  // Only an attached object is indexed, so re-keying happens only while layer_ is set.
  if (layer_) TMapManager::Reindex(layer_->Manager()->objectIndex_, this, objectID_, id);
  objectID_ = id;
}

// Visibility is always the first word. For example, a visible, modified object gives
// "[Visible,Modified]".
QString TMapObject::FlagText() const {
  QStringList words;
  words << (HasFlag(ofVisible) ? QStringLiteral("Visible") : QStringLiteral("NotVisible"));
  if (HasFlag(ofModified)) words << QStringLiteral("Modified");
  if (HasFlag(ofInMemory)) words << QStringLiteral("InMemory");
  if (HasFlag(ofDiscardable)) words << QStringLiteral("Discardable");
  if (HasFlag(ofNoPrint)) words << QStringLiteral("NoPrint");
  if (HasFlag(ofNoSave)) words << QStringLiteral("NoSave");
  if (HasFlag(ofNoSelect)) words << QStringLiteral("NoSelect");
  return QLatin1Char('[') + words.join(QLatin1Char(',')) + QLatin1Char(']');
}

void TMapObject::SetStyle(const TMapStyle& style) {
  style_ = style;
  SetModified(true);
}

// Stored normalized, so later min/max widening in VertexMoved compares against ordered edges.
void TMapObject::SetBounds(const TMapRect& bounds) { bounds_ = NormalizeMapRect(bounds); }

int32_t TMapObject::GetPointTableID() const {
  // Labels and notes store vertices with text in their own tables; every other type uses the plain
  // 3D table.
  if (objectType_ == otLabel) return ptPoints3dText;
  if (objectType_ == otNote) return ptPoints3dNotes;
  return ptPoints3d;
}

// The base object throws on any dataset access.
TMapDataset* TMapObject::GetDataset() const {
  throw Exception(QStringLiteral("Datasets not available on standard map objects!"));
}

void TMapObject::SetDataset(TMapDataset*) {
  throw Exception(QStringLiteral("Datasets not available on standard map objects!"));
}

// ---- lazy vertices --------------------------------------------------------------------------

TLoadState TMapObject::LoadState() const {
  // Loading takes priority, so an object that is being read reports Loading even if its flags say
  // otherwise.
  if (loadingPoints_) return TLoadState::Loading;
  return InMemory() ? TLoadState::Loaded : TLoadState::NotLoaded;
}

void TMapObject::EnsureLoaded() {
  // The early return covers objects that are already loaded and objects already being read, so
  // loader calls back into PointCount or AddPoint do not recurse. It also covers external geometry
  // and detached objects.
  if (InMemory() || loadingPoints_ || GeometryExternal() || !layer_) return;
  TMapManager& m = *Manager();
  loadingPoints_ = true;
  // If the manager cannot read, the object is simply marked in memory with whatever points it has.
  if (m.CanRead()) {
    const bool wasLoading = m.Loading();
    // While the loading flag is set, ManagerLoading() is true. AddPoints then skips the modified
    // flag and the bounds work for each vertex.
    m.SetLoadingFlag(true);  // no per-vertex bookkeeping while reading
    try {
      m.Loader()->LoadObjectPoints(*this);
    } catch (...) {
      m.SetLoadingFlag(wasLoading);
      loadingPoints_ = false;
      points_.clear();  // a half-read object reads again from the start next time
      extras_.reset();
      throw;
    }
    m.SetLoadingFlag(wasLoading);
  }
  loadingPoints_ = false;
  points_.shrink_to_fit();
  // Freshly read vertices match the store, so Modified is cleared.
  flags_ = uint16_t((flags_ | ofInMemory) & ~ofModified);
}

void TMapObject::EnsureLoaded(std::span<TMapObject* const> objects) {
  std::vector<TMapObject*> todo;
  TMapManager* m = nullptr;
  for (TMapObject* o : objects) {
    // A repeated object is skipped because its loadingPoints_ is already true. For example, [a, a,
    // b] queues a and b once each.
    if (!o || o->InMemory() || o->loadingPoints_ || o->GeometryExternal() || !o->layer_) continue;
    // The batch belongs to the manager of the first eligible object.
    if (!m) m = o->Manager();
    if (o->Manager() != m) continue;  // read on its own when used
    o->loadingPoints_ = true;         // also keeps a repeated object out
    todo.push_back(o);
  }
  if (todo.empty()) return;
  auto finish = [&](bool read) {
    for (TMapObject* o : todo) {
      o->loadingPoints_ = false;
      if (read) {
        o->points_.shrink_to_fit();
        o->flags_ = uint16_t((o->flags_ | ofInMemory) & ~ofModified);
      } else {
        o->points_.clear();
        o->extras_.reset();
      }
    }
  };
  // finish(false) leaves each object NotLoaded with its flag cleared. The single-object
  // EnsureLoaded then decides for each one on its next use.
  if (!m->CanRead()) {
    finish(false);  // each object follows its own rule when it is used
    return;
  }
  const bool wasLoading = m->Loading();
  m->SetLoadingFlag(true);  // no per-vertex bookkeeping while reading
  try {
    // One loader call reads all queued objects. On any failure every queued object loses its
    // partial vertices and the exception propagates.
    m->Loader()->LoadPointsOfObjects(todo);
  } catch (...) {
    m->SetLoadingFlag(wasLoading);
    finish(false);
    throw;
  }
  m->SetLoadingFlag(wasLoading);
  finish(true);
}

void TMapObject::UnloadPoints() {
  // Only clean, in-memory, locally stored objects that are not being read are unloaded. Dropping
  // edits would lose data.
  if (!InMemory() || Modified() || GeometryExternal() || loadingPoints_) return;
  const TMapManager* m = Manager();
  if (!m || !m->CanRead()) return;  // nothing could read them back
  // Images also drop their picture.
  if (objectType_ == otImage) picture_.reset();
  // The bounds are saved and restored, so the extent stays usable while the vertices are unloaded.
  const TMapRect kept = bounds_;
  points_.clear();
  points_.shrink_to_fit();
  extras_.reset();
  flags_ = uint16_t(flags_ & ~(ofInMemory | ofModified));
  bounds_ = kept;
}

// ---- vertices -------------------------------------------------------------------------------

void TMapObject::CheckIndex(int index) const {
  if (index < 0 || size_t(index) >= points_.size()) maplist::IndexError();
}

// Extras are allocated on first need. Null means no texts, no values and a single ring.
TMapObject::Extras& TMapObject::EnsureExtras() {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

int TMapObject::PointCount() {
  EnsureLoaded();
  return int(points_.size());
}

const TMapPoint& TMapObject::Point(int index) {
  EnsureLoaded();
  CheckIndex(index);
  return points_[size_t(index)];
}

// The span is invalidated by any later change to the vertices.
std::span<const TMapPoint> TMapObject::Points() {
  EnsureLoaded();
  return {points_.data(), points_.size()};
}

void TMapObject::ReservePoints(int count) {
  // A count of zero or less is ignored.
  if (count > 0) points_.reserve(size_t(count));
}

int TMapObject::AddPoint(double x, double y, double z) {
  const TMapPoint p{x, y, z};
  AddPoints({&p, 1});
  // The index of the new vertex is the last one after the append.
  return int(points_.size()) - 1;
}

void TMapObject::AddPoints(std::span<const TMapPoint> points) {
  EnsureLoaded();
  points_.insert(points_.end(), points.begin(), points.end());
  // Text and value arrays, once present, are kept the same length as the vertices. Empty arrays
  // stay empty, meaning "none".
  if (extras_) {
    if (!extras_->texts.empty()) extras_->texts.resize(points_.size());
    if (!extras_->vars.empty()) extras_->vars.resize(points_.size());
  }
  if (!ManagerLoading()) {
    SetModified(true);
    const TEditCaps caps = GetEditCaps();
    const TMapManager* m = Manager();
    const TMap* map = Map();
    // Plain bounds are widened incrementally. Padded types, and geographic maps in BoundRectMode,
    // get a full recalculation instead.
    const bool gridBounds = m && m->BoundRectMode && map && IsGeogCoordSystem(map->CoordSystem());
    if (!(caps & ecPadBounds) && !gridBounds && InMemory()) {
      for (const TMapPoint& p : points) ExtendMapRect(bounds_, p.X, p.Y);  // appending only widens plain bounds
      UniteUpwards();
    } else {
      RecalcBounds();
    }
  }
}

int TMapObject::AddPoint(const TMapPointText& point) {
  const int i = AddPoint(point.X, point.Y, point.Z);
  Extras& e = EnsureExtras();
  // Resizing to the full count gives earlier vertices empty text.
  e.texts.resize(points_.size());
  e.texts[size_t(i)] = point.Text;
  return i;
}

int TMapObject::AddPoint(const TMapPointVar& point) {
  const int i = AddPoint(point.X, point.Y, point.Z);
  Extras& e = EnsureExtras();
  // As with texts, earlier vertices get empty values.
  e.vars.resize(points_.size());
  e.vars[size_t(i)] = {point.DatasetID, point.Values};
  return i;
}

void TMapObject::InsertPoint(int index, const TMapPointText& point) {
  EnsureLoaded();
  // index may equal the count, which appends the vertex.
  if (index < 0 || size_t(index) > points_.size()) maplist::IndexError();
  points_.insert(points_.begin() + index, TMapPoint{point.X, point.Y, point.Z});
  if (extras_)
    for (int32_t& s : extras_->ringStarts)
      if (s >= index) ++s;  // at a ring's start: the end of the ring before
  if (extras_ && !extras_->vars.empty()) extras_->vars.insert(extras_->vars.begin() + index, Extras::Var{});
  // A first non-empty text creates the text array at full length after the insert, and the other
  // vertices get empty text.
  if ((extras_ && !extras_->texts.empty()) || !point.Text.isEmpty()) {
    Extras& e = EnsureExtras();
    if (e.texts.empty())
      e.texts.resize(points_.size());
    else
      e.texts.insert(e.texts.begin() + index, QString());
    e.texts[size_t(index)] = point.Text;
  }
  PointsChanged();
}

// Returns false instead of throwing: for a bad index, for a ring already at its minimum size, or
// when loading throws.
bool TMapObject::DeletePoint(int index) {
  try {
    EnsureLoaded();
    const TEditCaps caps = GetEditCaps();
    if (index < 0 || size_t(index) >= points_.size()) return false;
    const auto [first, end] = RingRange(RingOfPoint(index));
    const int n = end - first;  // the vertices of the ring
    // For example, with ecMinThreePoints, deleting from a 3-vertex ring is refused.
    if ((caps & ecMinThreePoints) && n <= 3) return false;
    if ((caps & ecMinTwoPoints) && n <= 2) return false;
    points_.erase(points_.begin() + index);
    if (extras_) {
      if (!extras_->texts.empty()) extras_->texts.erase(extras_->texts.begin() + index);
      if (!extras_->vars.empty()) extras_->vars.erase(extras_->vars.begin() + index);
      for (int32_t& s : extras_->ringStarts)
        if (s > index) --s;
    }
    PointsChanged();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void TMapObject::ClearPoints() {
  EnsureLoaded();
  points_.clear();
  // Resetting extras also drops ring starts, leaving a single ring.
  extras_.reset();
  PointsChanged();
}

// Structural changes trigger a full bounds recalculation, but none while the manager is loading.
void TMapObject::PointsChanged() {
  if (ManagerLoading()) return;
  SetModified(true);
  RecalcBounds();
}

// Bounds only grow here. A NaN coordinate leaves that axis untouched, which is how the single-axis
// setters use it.
void TMapObject::VertexMoved(double x, double y) {
  if (ManagerLoading()) return;
  SetModified(true);
  if (!std::isnan(x)) {
    if (x < bounds_.West) bounds_.West = x;
    if (x > bounds_.East) bounds_.East = x;
  }
  if (!std::isnan(y)) {
    if (y < bounds_.South) bounds_.South = y;
    if (y > bounds_.North) bounds_.North = y;
  }
  UniteUpwards();
}

void TMapObject::SetPointX(int index, double x) {
  EnsureLoaded();
  CheckIndex(index);
  points_[size_t(index)].X = x;
  VertexMoved(x, std::nan(""));
}

void TMapObject::SetPointY(int index, double y) {
  EnsureLoaded();
  CheckIndex(index);
  points_[size_t(index)].Y = y;
  VertexMoved(std::nan(""), y);
}

void TMapObject::SetPointZ(int index, double z) {
  EnsureLoaded();
  CheckIndex(index);
  points_[size_t(index)].Z = z;
  // Z does not affect bounds, so only the modified flag is set.
  if (!ManagerLoading()) SetModified(true);
}

void TMapObject::SetPointXY(int index, double x, double y) {
  EnsureLoaded();
  CheckIndex(index);
  points_[size_t(index)].X = x;
  points_[size_t(index)].Y = y;
  VertexMoved(x, y);
}

bool TMapObject::HasPointTexts() const { return extras_ && !extras_->texts.empty(); }

QString TMapObject::PointText(int index) {
  EnsureLoaded();
  CheckIndex(index);
  // Vertices with no text array read as an empty string.
  return HasPointTexts() ? extras_->texts[size_t(index)] : QString();
}

void TMapObject::SetPointText(int index, const QString& text) {
  EnsureLoaded();
  CheckIndex(index);
  Extras& e = EnsureExtras();
  // Writing any text creates the array at full length, so other vertices read empty.
  e.texts.resize(points_.size());
  e.texts[size_t(index)] = text;
  if (!ManagerLoading()) SetModified(true);
}

bool TMapObject::HasPointValues() const { return extras_ && !extras_->vars.empty(); }

int32_t TMapObject::PointDatasetID(int index) {
  EnsureLoaded();
  CheckIndex(index);
  // Vertices without values report dataset 0 and no values.
  return HasPointValues() ? extras_->vars[size_t(index)].DatasetID : 0;
}

std::vector<QVariant> TMapObject::PointValues(int index) {
  EnsureLoaded();
  CheckIndex(index);
  return HasPointValues() ? extras_->vars[size_t(index)].Values : std::vector<QVariant>{};
}

int TMapObject::ClonePoint(int index, TMapObject* into) {
  if (!into) throw EMapError(QStringLiteral("No MapObject assigned when creating point"));
  // Point() loads this object first, so the HasPointTexts check below sees loaded data. Only
  // coordinates and text are copied, not values.
  const TMapPoint p = Point(index);
  if (HasPointTexts()) {
    TMapPointText t;
    static_cast<TMapPoint&>(t) = p;
    t.Text = extras_->texts[size_t(index)];
    return into->AddPoint(t);
  }
  return into->AddPoint(p.X, p.Y, p.Z);
}

// ---- rings --------------------------------------------------------------------------------

int TMapObject::RingCount() {
  EnsureLoaded();
  if (points_.empty()) return 0;
  // Ring 0 starts implicitly at vertex 0, and each stored start adds one ring. For example, 10
  // vertices with starts {4,7} give 3 rings.
  return 1 + (extras_ ? int(extras_->ringStarts.size()) : 0);
}

std::pair<int, int> TMapObject::RingRange(int ring) {
  const int count = RingCount();
  if (ring < 0 || ring >= count) maplist::IndexError();
  const std::span<const int32_t> starts = LoadedRingStarts();
  const int first = ring == 0 ? 0 : starts[size_t(ring) - 1];
  // With 10 vertices and starts {4,7}, ring 1 is [4,7) and ring 2 is [7,10).
  const int end = ring + 1 < count ? starts[size_t(ring)] : int(points_.size());
  return {first, end};
}

int TMapObject::RingOfPoint(int index) {
  EnsureLoaded();
  CheckIndex(index);
  const std::span<const int32_t> starts = LoadedRingStarts();
  // upper_bound counts the starts at or below the index. With starts {4,7}, index 4 gives ring 1
  // and index 3 gives ring 0.
  return int(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin());
}

std::span<const int32_t> TMapObject::LoadedRingStarts() const {
  if (!extras_) return {};
  return {extras_->ringStarts.data(), extras_->ringStarts.size()};
}

void TMapObject::AddRing(std::span<const TMapPoint> points) {
  EnsureLoaded();
  if (points.empty()) return;
  // The first ring of an empty object needs no recorded start.
  if (!points_.empty()) {
    // The check keeps the new start and the total vertex count within int32.
    if (points_.size() > size_t(INT32_MAX) - points.size())
      throw EMapError(QStringLiteral("Too many vertices in one object"));
    EnsureExtras().ringStarts.push_back(int32_t(points_.size()));
  }
  AddPoints(points);
}

void TMapObject::SetRingStarts(std::vector<int32_t> starts) {
  EnsureLoaded();
  int64_t last = 0;
  for (int32_t s : starts) {
    // Starts must be strictly increasing, at least 1, and below the vertex count. With 10
    // vertices, {4,7} is accepted, while {0} and {4,4} are rejected.
    if (s <= last || size_t(s) >= points_.size())
      throw EMapError(Format("MapObject #%d: a ring starts at vertex %d, outside %d..%d",
                             {objectID_, s, last + 1, int64_t(points_.size()) - 1}));
    last = s;
  }
  // Clearing starts on an object without extras allocates nothing and does not mark it modified.
  if (starts.empty() && !extras_) return;
  EnsureExtras().ringStarts = std::move(starts);
  PointsChanged();
}

bool TMapObject::DeleteRing(int ring) {
  EnsureLoaded();
  // Ring 0 cannot be deleted. A ring above 0 implies stored starts, so extras_ exists below.
  if (ring <= 0 || ring >= RingCount()) return false;
  const auto [first, end] = RingRange(ring);
  points_.erase(points_.begin() + first, points_.begin() + end);
  Extras& e = *extras_;
  if (!e.texts.empty()) e.texts.erase(e.texts.begin() + first, e.texts.begin() + end);
  if (!e.vars.empty()) e.vars.erase(e.vars.begin() + first, e.vars.begin() + end);
  e.ringStarts.erase(e.ringStarts.begin() + (ring - 1));
  for (int32_t& s : e.ringStarts)
    if (s > first) s -= end - first;
  PointsChanged();
  return true;
}

void TMapObject::GridXY(int index, int zone, int systemOut, double& x, double& y, int& zoneUsed) {
  if (!IsGridCoordSystem(systemOut)) throw EMapError(QStringLiteral("GetXY: not a grid output"));
  const TMapPoint p = Point(index);
  const TMap* map = Map();
  const int system = map ? map->CoordSystem() : DefaultCoordSystem();
  const int mapZone = map ? map->Zone() : 0;
  // A map already in a grid system returns the raw coordinates with the map's zone. Otherwise a
  // zone of 0 or more forces that zone, and a negative zone lets ConvertCoords choose one.
  if (IsGridCoordSystem(system)) {
    x = p.X;
    y = p.Y;
    zoneUsed = mapZone;
  } else if (zone >= 0) {
    SetCoordSystem(system);
    GeoToGridInZone(x, y, p.X, p.Y, zone);
    zoneUsed = zone;
  } else {
    ConvertCoords(system, systemOut, x, y, zoneUsed, p.X, p.Y, mapZone);
  }
}

// ---- vertex creation ------------------------------------------------------------------------

int TMapPoint::Create(TMapObject* object, double x, double y, double z) {
  if (!object) throw EMapError(QStringLiteral("No MapObject assigned when creating point"));
  return object->AddPoint(x, y, z);
}

int TMapPoint::CreateConverted(TMapObject* object, double x, double y, int zone, int fromSystem, int toSystem) {
  if (!object) throw EMapError(QStringLiteral("No MapObject assigned when creating point"));
  double X = 0, Y = 0;
  int outZone = zone;
  // The zone chosen by the conversion is discarded, and the new vertex gets Z 0.
  ConvertCoords(fromSystem, toSystem, X, Y, outZone, x, y, zone);
  return object->AddPoint(X, Y, 0);
}

// The text goes through AddPoint(TMapPointText), so earlier vertices get empty text.
int TMapPointText::Create(TMapObject* object, double x, double y, double z, const QString& text) {
  if (!object) throw EMapError(QStringLiteral("No MapObject assigned when creating point"));
  TMapPointText p;
  p.X = x;
  p.Y = y;
  p.Z = z;
  p.Text = text;
  return object->AddPoint(p);
}

}  // namespace trevanix
