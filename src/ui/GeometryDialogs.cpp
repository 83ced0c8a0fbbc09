/*
 * Modal dialogs for whole-map geometry tools: removing excess points with a preview, relocating
 * objects, listing layer areas, deleting layer objects and sub-sampling. Each dialog gathers its
 * layers with VisibleLayers, calls the matching tool, and then calls Changed, which clears the
 * editor's undo history and redraws. Dialogs are stack objects run with exec, so the lambdas may
 * capture locals by reference; those locals outlive every signal. Tool failures arrive as
 * exceptions, either shown by the dialog or left to RunCommand or to the caller.
 */
#include "ui/GeometryDialogs.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/UserPrompts.h"
#include "geo/GeometryTools.h"
#include "render/MapEdit.h"
#include "store/model/GeometryEdits.h"
#include "ui/MapView.h"
#include "ui/QtPrompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace trevanix::ui {

namespace {

// The layers of the view's current map that the view shows.
std::vector<TMapLayer*> VisibleLayers(TMapView& view, bool editableOnly = false) {
  // Hidden entries, entries without a layer, and layers of a map other than the primary one are
  // skipped. With no primary map, layers of any map pass.
  std::vector<TMapLayer*> out;
  TMap* map = view.State().PrimaryMap();
  for (const TLayerEntry& e : view.State().LayerEntries()) {
    if (!e.Visible || !e.Layer || (map && e.Layer->Map() != map)) continue;
    // Used by the relocation dialog, which must leave locked layers alone.
    if (editableOnly && !e.Layer->HasFlag(TMapLayer::lfEdit)) continue;
    out.push_back(e.Layer);
  }
  return out;
}

QLabel* Note(const QString& text) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  return l;
}

// A row "caption [spin box] unit" of whole numbers.
QSpinBox* SpinRow(QVBoxLayout* layout, const QString& caption, const char* name, int low, int high, int value,
                  const QString& unit = QString()) {
  // The object name is set so the spin box can be found by name later.
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(caption));
  auto* spin = new QSpinBox;
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(low, high);
  spin->setValue(value);
  row->addWidget(spin);
  if (!unit.isEmpty()) row->addWidget(new QLabel(unit));
  row->addStretch();
  layout->addLayout(row);
  return spin;
}

// OK, Cancel and, when asked for, Apply (which does not close).
QDialogButtonBox* Buttons(QDialog& d, bool apply) {
  // Apply is created here but not connected; each caller wires it to its own action.
  auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                 (apply ? QDialogButtonBox::Apply : QDialogButtonBox::NoButton));
  QObject::connect(b, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(b, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  return b;
}

// Numbers the work maps across the program's run: the first one is "Working Map 1".
int workMapCount = 0;

// The tools change objects outside the editor's undo history: the steps recorded before them
// would put back states that no longer follow, so the history starts again.
void Changed(TMapView& view) {
  // Clears the editor's history and then redraws, so no undo step can put back a state the tool
  // has replaced.
  view.State().Edit().History().clear();
  view.Redraw();
}

// A map the user never sees saved, for previews; destroyed with its holder.
struct WorkMap {
  TMap* map;
  // The work map comes from the same manager and gets the same coordinate system and zone, so
  // copied points are read in the same space as the originals.
  explicit WorkMap(TMap& like) : map(TMap::Create(*like.Manager())) {
    map->Work = true;
    map->Description = QStringLiteral("Working Map ") + QString::number(++workMapCount);
    map->SetCoordSystem(like.CoordSystem());
    map->SetZone(like.Zone());
  }
  ~WorkMap() { map->Destroy(); }
  // Copying is deleted so the map is destroyed by exactly one holder.
  WorkMap(const WorkMap&) = delete;
  WorkMap& operator=(const WorkMap&) = delete;
};

}  // namespace

// ---- excess vertices --------------------------------------------------------------------------

void RemoveExcessPoints(QWidget* parent, TMapView& view) {
  TMapViewState& state = view.State();
  std::vector<TMapObject*> sources;
  try {
    // Throws when there is nothing to work on. The message is shown and the dialog never opens.
    sources = ExcessPointCandidates(state.SelectedObject, VisibleLayers(view), state.Extent());
  } catch (const Exception& e) {
    Prompts().information(e.message());
    return;
  }
  TMap* source = sources.front()->Map();
  if (!source) return;
  WorkMap work(*source);
  // Each object copied into a layer and group of the same names as its own.
  std::vector<TMapObject*> copies;
  for (TMapObject* o : sources) {
    // Layers and groups are looked up by name before being added, so objects from one source layer
    // share a single copy layer and keep its styling context.
    TMapLayerGroup* g = work.map->FindLayerGroupByName(o->Layer()->Group()->Name());
    if (!g) g = work.map->AddLayerGroup(o->Layer()->Group()->Name());
    TMapLayer* l = g->FindLayerByName(o->Layer()->Name());
    if (!l) l = g->AddLayer(o->Layer()->Name());
    TMapObject* c = TMapObject::Create(l, o->ObjectType());
    c->SetStyle(o->Style());
    c->AddPoints(o->Points());
    copies.push_back(c);
  }

  QDialog d(parent);
  d.setWindowTitle(QStringLiteral("Remove Excess Points"));
  auto* layout = new QVBoxLayout(&d);
  layout->addWidget(Note(QStringLiteral(
      "Remove excess points from the currently selected object or from all objects which are visible in the current "
      "view, based on the change in direction of lines meeting at each point.")));
  QSpinBox* tolerance = SpinRow(layout, QStringLiteral("Remove points where the direction changes by less than"),
                                "edBearingChange", 0, 180, 0, QStringLiteral("degrees"));
  // The preview shares the source map's manager but shows only the work map, so the originals
  // never appear in it.
  auto* preview = new TMapView(source->Manager(), &d);
  preview->setMinimumSize(420, 300);
  preview->State().AddMap(work.map);
  preview->State().FillViewLayersFromMap(work.map);
  layout->addWidget(preview, 1);
  auto* counts = new QLabel;
  layout->addWidget(counts);
  layout->addWidget(Note(QStringLiteral(
      "Press the Apply button to  save your changes to the map, Ok to close this form and apply any changes, or "
      "Cancel to close the form without applying the changes.")));
  layout->addWidget(Note(QStringLiteral(
      "Note: Once applied, changes made using this function are effectively permanent and can only be undone by "
      "reverting to the last save.")));
  QDialogButtonBox* buttons = Buttons(d, true);
  layout->addWidget(buttons);

  // Recomputes from the untouched originals each time, so lowering the tolerance can restore
  // points. Example: three objects with 120 points that reduce to 80 give "3 objects: 120 points,
  // 80 after the reduction".
  auto reduce = [&] {
    int before = 0, after = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
      copies[i]->ClearPoints();
      for (const std::vector<TMapPoint>& ring : ReducedPoints(*sources[i], tolerance->value())) {
        copies[i]->AddRing(ring);
        after += int(ring.size());
      }
      before += sources[i]->PointCount();
    }
    counts->setText(Format("%d objects: %d points, %d after the reduction", {int64_t(sources.size()), before, after}));
    preview->Redraw();
  };
  // Changes the real objects and then recomputes the preview. The "before" count then reflects the
  // reduced originals.
  auto apply = [&] {
    RunCommand([&] {
      for (size_t i = 0; i < sources.size(); ++i) trevanix::RemoveExcessPoints(*sources[i], tolerance->value());
      Changed(view);
      reduce();
    });
  };
  // Changing the tolerance only updates the preview; the map changes only on Apply or OK.
  QObject::connect(tolerance, &QSpinBox::valueChanged, &d, [&] { RunCommand(reduce); });
  QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, &d, apply);
  reduce();
  preview->State().ZoomToVisibleObjects();
  // OK applies the current tolerance once more. Cancel keeps whatever earlier Apply presses
  // already did.
  if (d.exec() == QDialog::Accepted) apply();
}

// ---- relocation -------------------------------------------------------------------------------

void RelocateObjects(QWidget* parent, TMapView& view) {
  if (!Prompts().confirm(QStringLiteral("The relocate function enables you to relocate multiple map objects.\r\r"
                                        "To achieve this, first draw or choose a rectangle that surrounds all the "
                                        "objects that you want to move.\rOnly visible objects entirely inside the "
                                        "rectangle on non-locked layers will be affected.\r\rOk to proceed?")))
    return;
  // Targets come from the selection and from visible layers with the edit flag set.
  TRelocation relocation(RelocationTargets(view.State().SelectedObject, VisibleLayers(view, true)));

  QDialog d(parent);
  d.setWindowTitle(QStringLiteral("Map Relocate"));
  auto* layout = new QVBoxLayout(&d);
  auto* form = new QFormLayout;
  // Each field gets a symmetric range and two decimals; the suffix carries the unit and the sign
  // hint.
  auto spin = [&](const char* name, double limit, const QString& unit) {
    auto* s = new QDoubleSpinBox;
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(-limit, limit);
    s->setDecimals(2);
    s->setSuffix(unit);
    return s;
  };
  // Offsets are limited to ±30000 m, and rotation to ±360.
  QDoubleSpinBox* east = spin("Edit1", 30000, QStringLiteral(" m    East is +"));
  QDoubleSpinBox* north = spin("Edit2", 30000, QStringLiteral(" m    North is +"));
  QDoubleSpinBox* turn = spin("Edit3", 360, QString());
  form->addRow(QStringLiteral("East/West Offset from original location:"), east);
  form->addRow(QStringLiteral("North/South Offset from original location:"), north);
  form->addRow(QStringLiteral("Clockwise Rotation (0.00-360.00):"), turn);
  layout->addLayout(form);
  layout->addWidget(new QLabel(QStringLiteral("(Rotation relative to left most point of valid objects)")));
  layout->addWidget(new QLabel(QStringLiteral("(") + QString::number(relocation.ObjectCount()) + QStringLiteral(" objects)")));
  auto* instant = new QCheckBox(QStringLiteral("Instant update when values change"));
  instant->setObjectName(QStringLiteral("cbUpdate"));
  instant->setChecked(true);
  layout->addWidget(instant);
  QDialogButtonBox* buttons = Buttons(d, true);
  layout->addWidget(buttons);

  // The three field values are passed whole on every call.
  auto apply = [&] {
    RunCommand([&] {
      relocation.Apply(east->value(), north->value(), turn->value());
      Changed(view);
    });
  };
  // With instant update checked, every keystroke or arrow step moves the objects and clears the
  // undo history.
  for (QDoubleSpinBox* s : {east, north, turn})
    QObject::connect(s, &QDoubleSpinBox::valueChanged, &d, [&] {
      if (instant->isChecked()) apply();
    });
  QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, &d, apply);
  // Cancel tells the relocation to cancel, then only redraws; unlike the Apply path, it does not
  // call Changed.
  if (d.exec() == QDialog::Accepted) {
    apply();
  } else {
    relocation.Cancel();
    view.Redraw();
  }
}

// ---- areas ------------------------------------------------------------------------------------

void ShowObjectAreas(QWidget* parent, TMapView& view) {
  QDialog d(parent);
  d.setWindowTitle(QStringLiteral("Object Areas"));
  auto* layout = new QVBoxLayout(&d);
  auto* grid = new QTableWidget(0, 2);
  grid->setHorizontalHeaderLabels({QStringLiteral("Map Layer"), QStringLiteral("Area")});
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(grid);
  auto* restrict = new QCheckBox(QStringLiteral("Only show objects that are entirely in view."));
  restrict->setObjectName(QStringLiteral("cbRestrict"));
  restrict->setChecked(true);
  layout->addWidget(restrict);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
  QObject::connect(close, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  layout->addWidget(close);
  // Checking the box limits the count to the view's extent; unchecked, whole layers are counted.
  // The table gets one row per returned layer, with its area formatted from square metres.
  auto fill = [&] {
    const std::optional<TMapRect> within =
        restrict->isChecked() ? std::optional<TMapRect>(view.State().Extent()) : std::nullopt;
    const std::vector<TLayerArea> areas = LayerAreas(VisibleLayers(view), within);
    grid->setRowCount(int(areas.size()));
    for (size_t i = 0; i < areas.size(); ++i) {
      grid->setItem(int(i), 0, new QTableWidgetItem(areas[i].layer->Name()));
      auto* area = new QTableWidgetItem(FormatArea(areas[i].squareMetres));
      area->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid->setItem(int(i), 1, area);
    }
  };
  // The table is rebuilt whenever the restriction is toggled.
  QObject::connect(restrict, &QCheckBox::toggled, &d, [&] { RunCommand(fill); });
  fill();
  d.resize(420, 320);
  d.exec();
}

// ---- deleting layer objects -------------------------------------------------------------------

void DeleteLayerObjects(QWidget* parent, TMapView& view) {
  QDialog d(parent);
  d.setWindowTitle(QStringLiteral("Delete Layer Objects"));
  auto* layout = new QVBoxLayout(&d);
  layout->addWidget(Note(QStringLiteral(
      "This delete function deletes objects from layers which are currently visible.    This can be further "
      "restricted by zooming into only a particular section of your map.   Choose which objects should be deleted "
      "from the options below...")));
  auto* restrictTo = new QRadioButton(QStringLiteral("&Restrict to currently visible objects"));
  restrictTo->setObjectName(QStringLiteral("rbRestrict"));
  restrictTo->setToolTip(QStringLiteral(
      "Choose this option if you have 'zoomed' into a particular part of your map, and only want to delete this section."));
  auto* all = new QRadioButton(QStringLiteral("&Delete all objects on visible layers"));
  all->setObjectName(QStringLiteral("rbAll"));
  all->setToolTip(QStringLiteral(
      "This option will delete all objects on currently selected visible layers, even if they are not within your "
      "current view."));
  restrictTo->setChecked(true);
  auto* partly = new QComboBox;
  partly->setObjectName(QStringLiteral("cbRestrict"));
  partly->addItems({QStringLiteral("Include partially displayed objects"), QStringLiteral("Exclude partially displayed objects")});
  // The partial-object choice only matters for the restricted scope, so it follows that radio
  // button.
  QObject::connect(restrictTo, &QRadioButton::toggled, partly, &QWidget::setEnabled);
  auto* emptyLayers = new QCheckBox(QStringLiteral("Remove layers that become empty as a result of the delete."));
  emptyLayers->setObjectName(QStringLiteral("cbDeleteLayers"));
  layout->addWidget(restrictTo);
  layout->addWidget(partly);
  layout->addWidget(all);
  layout->addWidget(emptyLayers);
  layout->addWidget(Buttons(d, false));
  if (d.exec() != QDialog::Accepted) return;
  // The check runs after the dialog closes, and the error is left to the caller.
  if (!restrictTo->isChecked() && !all->isChecked()) throw EMapError(QStringLiteral("Please select a restriction option."));
  // Combo index 0 includes partly shown objects and index 1 keeps only whole ones; "all" ignores
  // the combo.
  const TDeleteScope scope = all->isChecked()             ? TDeleteScope::All
                             : partly->currentIndex() == 0 ? TDeleteScope::VisibleIncludingPartly
                                                           : TDeleteScope::VisibleOnlyWhole;
  // The selection is cleared before the delete, so the editor holds no selected object that may be
  // removed.
  view.State().Edit().Select(nullptr);
  trevanix::DeleteLayerObjects(VisibleLayers(view), view.State().Extent(), scope, emptyLayers->isChecked());
  Changed(view);
}

// ---- sub-sampling -----------------------------------------------------------------------------

void SubSample(QWidget* parent, TMapView& view) {
  TMapViewState& state = view.State();
  // A selected object decides the layer, otherwise the active layer does; either way the layer
  // must carry the edit flag.
  TMapLayer* layer = state.SelectedObject ? state.SelectedObject->Layer() : state.ActiveLayer;
  if (!layer) throw EMapError(QStringLiteral("Please select a layer or object to sub sample first..."));
  if (!layer->HasFlag(TMapLayer::lfEdit)) throw EMapError(QStringLiteral("The current layer is not editable..."));
  QDialog d(parent);
  d.setWindowTitle(QStringLiteral("Sub Sample"));
  auto* layout = new QVBoxLayout(&d);
  layout->addWidget(Note(state.SelectedObject
                             ? QStringLiteral("Note: An object is selected, so sub sampling will occur only on this object. ")
                             : QStringLiteral("Note: No object is selected, so sub sampling will occur on the entire layer")));
  // The percentage may range from 50 to 100 and starts at 100.
  QSpinBox* percent = SpinRow(layout, QStringLiteral("% of points to retain:"), "edPercent", 50, 100, 100);
  layout->addWidget(Note(QStringLiteral(
      "Sub sampling is used to reduce the number of points in objects.   If you have imported a data file with more "
      "points than needed, then this function can reduce the size of the data.")));
  layout->addWidget(Note(QStringLiteral(
      "Warning:  If you set the % to a very small amount, then objects which result in no points will be completely "
      "removed.")));
  layout->addWidget(Note(QStringLiteral(
      "Sub sampling only applies to Polygons and Lines when applied to individual objects, or to Points when applied "
      "to an entire layer.")));
  // Apply runs the tool and keeps the dialog open; Close has the reject role and ends the dialog.
  auto* buttons = new QDialogButtonBox;
  QPushButton* apply = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::ApplyRole);
  buttons->addButton(QDialogButtonBox::Close);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  layout->addWidget(buttons);
  QObject::connect(apply, &QPushButton::clicked, &d, [&] {
    RunCommand([&] {
      int removed = 0;
      if (TMapObject* o = state.SelectedObject) {
        o->EnsureLoaded();
        // The id and manager are taken before sub-sampling because the object may be removed by
        // it. Afterwards the id is looked up again to decide whether to keep the selection.
        const int32_t id = o->ObjectID();
        TMapManager* manager = o->Manager();
        removed = SubSampleObject(*o, percent->value());
        // The selection stays only while its object does.
        if (!(manager && manager->FindObject(id))) state.Edit().Select(nullptr);
      } else {
        // The layer is loaded before it is sub-sampled.
        layer->EnsureLoaded();
        removed = SubSampleLayer(*layer, percent->value());
      }
      Changed(view);
      // Reports the count returned by whichever tool ran.
      Prompts().information(QString::number(removed) + QStringLiteral(" points removed.."));
    });
  });
  d.exec();
}

}  // namespace trevanix::ui
