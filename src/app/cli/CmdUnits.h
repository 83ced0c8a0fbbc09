#pragma once
// What the commands that talk to a hand-held unit share.
#include "app/cli/CliSession.h"

namespace trevanix::cli {

// The layer of the map, both by name (EMapError naming what is missing).
TMapLayer& RequireLayer(CliSession& db, const QString& mapName, const QString& layerName);

}  // namespace trevanix::cli
