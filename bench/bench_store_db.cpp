// Saving and reading back a large map through the mapping database: 100,000 polygons of 30
// vertices each, in one layer. Each phase runs once on a fresh temporary file.
#include "base/UserPrompts.h"
#include "store/db/ConfigStore.h"
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"
#include "store/model/MapManager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

using namespace trevanix;

namespace {

constexpr int kPolygons = 100000;
constexpr int kVertices = 30;

// A mapping database file inside a temporary folder that lives as long as the session, with a
// manager and a loader opened on it; every benchmark below makes its own session.
struct Session {
  QTemporaryDir dir;
  std::unique_ptr<TMapDatabase> loader = std::make_unique<TMapDatabase>();
  std::unique_ptr<TMapManager> manager = std::make_unique<TMapManager>();
  Session() { OpenMappingDatabase(dir.filePath("bench.db"), *manager, *loader); }
  // The manager is released before the loader, and both before the configuration locations and
  // connections are dropped.
  ~Session() {
    manager.reset();
    loader.reset();
    ClearConfigLocations();
    CloseAllConnections();
  }
  // Drops the manager with every map it holds, so the next read comes from the database and not
  // from memory. The new manager is given the new loader and the local mapping database by name,
  // without calling OpenMappingDatabase again.
  void Reopen() {
    // The old manager goes first, while the loader it was given still exists.
    manager.reset();
    loader = std::make_unique<TMapDatabase>();
    manager = std::make_unique<TMapManager>();
    manager->SetLoader(loader.get());
    manager->SetDatabaseName(dbnames::MappingLocal);
  }
  // Polygon i is a regular 30-gon of radius 0.004 centred on a grid 1000 columns wide with 0.01
  // spacing: i = 1234 sits at 140 + 234 x 0.01 = 142.34, -30 - 1 x 0.01 = -30.01. The 100,000
  // polygons fill 100 rows.
  TMap* Build() {
    TMap* map = TMap::Create(*manager);
    map->Description = "Bench";
    TMapLayer* layer = map->AddLayerGroup("G")->AddLayer("Paddocks");
    for (int i = 0; i < kPolygons; ++i) {
      TMapObject* o = TMapObject::Create(layer, otPolygon);
      o->ReservePoints(kVertices);
      const double cx = 140 + (i % 1000) * 0.01, cy = -30 - (i / 1000) * 0.01;
      for (int v = 0; v < kVertices; ++v) {
        const double a = v * 2 * M_PI / kVertices;
        o->AddPoint(cx + 0.004 * std::cos(a), cy + 0.004 * std::sin(a), 0);
      }
    }
    return map;
  }
};

// The counter is 3,000,000 vertices times the iterations; kIsRate makes the library divide it by
// the elapsed time.
void Report(benchmark::State& state) {
  state.counters["vertices/s"] =
      benchmark::Counter(double(kPolygons) * kVertices * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Only map->Save() is timed; making the session and building the map happen with the clock paused.
void BM_SaveNewMap(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Session s;
    TMap* map = s.Build();
    state.ResumeTiming();
    map->Save();
    state.PauseTiming();
    // The size of the database file after the save, read with the clock paused.
    state.counters["file MB"] = double(QFileInfo(s.dir.filePath("bench.db")).size()) / 1e6;
    state.ResumeTiming();
  }
  Report(state);
}

// The map is saved once before the loop; each iteration reopens, so the layer and its objects are
// read from the file, then counts the points object by object.
void BM_ReadObjectsAndVertices(benchmark::State& state) {
  Session s;
  const int32_t mapID = [&] {
    TMap* map = s.Build();
    map->Save();
    return map->MapID();
  }();
  for (auto _ : state) {
    state.PauseTiming();
    s.Reopen();
    state.ResumeTiming();
    TMap* map = s.manager->GetMap(mapID);
    TMapLayer* layer = map->FindLayerByName("Paddocks");
    layer->EnsureLoaded();
    int64_t n = 0;
    for (TMapObject* o : layer->Objects()) n += o->PointCount();
    benchmark::DoNotOptimize(n);
    // The run is marked as failed unless all 3,000,000 vertices came back.
    if (n != int64_t(kPolygons) * kVertices) state.SkipWithError("wrong vertex count");
  }
  Report(state);
}

// The same, the vertices of the whole layer asked for at once (as drawing asks for them).
void BM_ReadObjectsAndVerticesTogether(benchmark::State& state) {
  Session s;
  const int32_t mapID = [&] {
    TMap* map = s.Build();
    map->Save();
    return map->MapID();
  }();
  for (auto _ : state) {
    state.PauseTiming();
    s.Reopen();
    state.ResumeTiming();
    TMapLayer* layer = s.manager->GetMap(mapID)->FindLayerByName("Paddocks");
    layer->EnsureLoaded();
    std::vector<TMapObject*> all;
    all.reserve(size_t(layer->ObjectCount()));
    for (TMapObject* o : layer->Objects()) all.push_back(o);
    // The whole layer's objects go to the static EnsureLoaded in one call, where
    // BM_ReadObjectsAndVertices only asks each object for its PointCount.
    TMapObject::EnsureLoaded(all);
    int64_t n = 0;
    for (TMapObject* o : all) n += o->PointCount();
    benchmark::DoNotOptimize(n);
    if (n != int64_t(kPolygons) * kVertices) state.SkipWithError("wrong vertex count");
  }
  Report(state);
}

// Times reading the layer and its objects without touching their vertices; no vertex rate is
// reported.
void BM_ReadObjectsOnly(benchmark::State& state) {
  Session s;
  const int32_t mapID = [&] {
    TMap* map = s.Build();
    map->Save();
    return map->MapID();
  }();
  for (auto _ : state) {
    state.PauseTiming();
    s.Reopen();
    state.ResumeTiming();
    TMapLayer* layer = s.manager->GetMap(mapID)->FindLayerByName("Paddocks");
    layer->EnsureLoaded();
    if (layer->ObjectCount() != kPolygons) state.SkipWithError("wrong object count");
  }
}

// The map is saved once before timing, so each timed Save runs on a map with no changes since the
// last save.
void BM_SaveUnmodifiedMap(benchmark::State& state) {
  Session s;
  TMap* map = s.Build();
  map->Save();
  for (auto _ : state) map->Save();
}

void BM_ResaveEveryVertexMoved(benchmark::State& state) {
  Session s;
  TMap* map = s.Build();
  map->Save();
  TMapLayer* layer = map->FindLayerByName("Paddocks");
  for (auto _ : state) {
    state.PauseTiming();
    // With the clock paused, the first point of every object moves 1e-7 in X, so each timed Save
    // finds all 100,000 objects changed.
    for (TMapObject* o : layer->Objects()) o->SetPointX(0, o->Point(0).X + 1e-7);
    state.ResumeTiming();
    map->Save();
  }
  Report(state);
}

}  // namespace

// Each benchmark runs exactly 3 iterations, each on its own fresh or reopened data.
BENCHMARK(BM_SaveNewMap)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadObjectsOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadObjectsAndVertices)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadObjectsAndVerticesTogether)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ResaveEveryVertexMoved)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveUnmodifiedMap)->Unit(benchmark::kMillisecond)->Iterations(3);

// The scripted prompts are installed before any benchmark runs, so messages from the library are
// collected instead of being shown.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ScriptedPrompts prompts;  // a message during the run would show in the counters' place
  ScopedPrompts scoped(prompts);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Any message collected during the run is printed and turns the exit status to 1, even when
  // every benchmark ran.
  if (!prompts.messages.isEmpty()) {
    std::fprintf(stderr, "messages: %s\n", prompts.messages.join(" / ").toUtf8().constData());
    return 1;
  }
  return 0;
}
