#pragma once
// Saved views in the mapping database: the `Views` row of a view and its detail rows
// (`ViewsMaps`, `ViewsLayerGroups`, `ViewsLayers`, `ViewsPrintInfo`), read into and written
// from a map view through TSavedViewHost.
//
// Every save runs in one transaction with everything it replaces, so a failure leaves the
// view that was there before. Descriptions compare without case: a view of a type never has
// a second one whose name differs only in case.

#include "store/db/Database.h"
#include "store/model/SavedViews.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace trevanix {

// One saved view as the lists show it.
struct TViewListEntry {
  int32_t ViewID = 0;
  int32_t ViewType = 0;
  QString Description;
  int32_t MapCount = 0;
};

// The views of a type (every type for a negative one), sorted by description without case;
// descriptions beginning with "@@@Z" are left out unless asked for.
std::vector<TViewListEntry> ListViews(int32_t viewType, bool withHidden = false,
                                      const QString& connection = dbnames::MappingLocal);
// The view of a type with that description (ignoring case).
std::optional<int32_t> FindViewID(const QString& description, int32_t viewType,
                                  const QString& connection = dbnames::MappingLocal);
// The view's row, if there is one.
std::optional<TViewListEntry> FindViewByID(int32_t viewID, const QString& connection = dbnames::MappingLocal);

// Loads a saved view into the view; a missing ViewID loads nothing (false). Any error is
// shown as "Error whilst loading View .. MESSAGE .. aborted" and gives false; what was
// already loaded stays.
bool LoadView(TSavedViewHost& view, int32_t viewID);
// An empty name only clears ActiveView; otherwise the view of that description and the
// view's type is loaded. EMapError "Unable to find view "NAME"!" when there is none.
void SetActiveView(TSavedViewHost& view, const QString& name);

// Asks for the name to save a view under (the Save As dialog in the program); nullopt for
// Cancel.
using TViewNameAsker = std::function<std::optional<QString>(TSavedViewHost& view)>;

// Writes the view under its ActiveView and ViewType, replacing the view of that name in the
// same transaction. A view without a name is saved as SaveViewAs with the asker. Layers,
// groups and maps that have no identifier yet get one now, so that the view still names
// them once their map is saved. A save that would write the rows already there writes
// nothing. Errors are shown as "Error Saving View .. MESSAGE .. aborted" and give false;
// the database is then as it was.
bool SaveView(TSavedViewHost& view, const TViewNameAsker& askName = {});
// Saves under a new identity with the given name (an existing view of that name and type is
// replaced in the same transaction). An embedded view is simply saved.
bool SaveViewAs(TSavedViewHost& view, const QString& name);
// As above, asking for the name first (Prompts().inputText without an asker); false on Cancel.
bool SaveViewAs(TSavedViewHost& view, const TViewNameAsker& askName);

// Removes a saved view and its detail rows; a print layout also loses its embedded views and
// its page maps (maps of MapType 1 with their groups, layers, objects and vertices). A
// missing ViewID does nothing. EMapError "Delete of unknown view type N" for other types.
// Runs in one transaction.
void DeleteView(int32_t viewID, const QString& connection = dbnames::MappingLocal);

// The view shown at start: lastViewID when it exists, else the view called "australia"
// (ignoring case), else the first view; nullopt when there are no views.
std::optional<int32_t> StartupViewID(int32_t lastViewID, const QString& connection = dbnames::MappingLocal);

}  // namespace trevanix
