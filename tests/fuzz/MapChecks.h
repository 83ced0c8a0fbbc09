#pragma once
// Invariants of what an import left in a map, shared by the harnesses of the map readers.

#include "FuzzSupport.h"
#include "base/UserPrompts.h"
#include "store/model/MapManager.h"

#include <vector>

namespace trevanix::fuzz {

// The one map manager of the process (no database; identifiers from counters).
TMapManager& FuzzManager();

// Answers every question of the importers from fixed choices and keeps the messages.
class FuzzPrompts : public UserPrompts {
public:
  QString system = QStringLiteral("MGA94");  // the answer to "which coordinate system"
  QString zone = QStringLiteral("55");
  bool cancel = false;                        // cancel the coordinate question instead
  QStringList messages;

  void information(const QString& text) override { messages << text; }
  bool confirm(const QString&) override { return false; }
  Answer confirmCancel(const QString&) override { return Answer::Cancel; }
  std::optional<QString> inputText(const QString&, const QString&, const QString&) override { return zone; }
  std::optional<QString> chooseFile(const QString&, const QString&, const QString&, bool) override { return std::nullopt; }
  std::optional<QStringList> chooseItems(const QString& caption, const QStringList& items, bool) override;
};

// Every object of the layers: valid by the model's test, finite, inside the valid range of a
// geographic map's system (and, with gridRange, of a grid map's zone: for readers that
// convert into the map), its bounds holding its vertices; each layer's bounds the union of
// its objects', each group's of its layers', the map's of its groups'. Returns the number of
// objects.
int CheckImportedLayers(const char* harness, TMap& map, const std::vector<TMapLayer*>& layers, bool gridRange);

}  // namespace trevanix::fuzz
