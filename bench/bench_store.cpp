// The map model on a large layer: building it, its bounds and its area, and what a vertex
// costs in memory. Numbers go to the output; nothing here passes or fails on time.
#include "base/UserPrompts.h"
#include "store/model/MapManager.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <memory>

using namespace trevanix;

namespace {

constexpr int kPolygons = 100000;
constexpr int kVertices = 30;

size_t HeapInUse() { return mallinfo2().uordblks; }

// A manager with one map and one layer of kPolygons irregular 30-gons spread over a
// 50 km square in MGA zone 55 (or the same area in degrees for a geographic map).
struct LargeLayer {
  NonInteractivePrompts prompts;
  ScopedPrompts scoped{prompts};
  std::unique_ptr<TMapManager> manager;
  TMap* map = nullptr;
  TMapLayer* layer = nullptr;
  size_t heapBytes = 0;

  explicit LargeLayer(TMapCoordSystem system) {
    manager = std::make_unique<TMapManager>();
    manager->UseDatabase = false;
    map = TMap::Create(*manager);
    map->SetCoordSystem(system);
    map->SetZone(55);
    layer = map->AddLayerGroup("Bench")->AddLayer("Paddocks");
    const bool geo = IsGeogCoordSystem(system);
    const size_t before = HeapInUse();
    manager->SetLoading(true);
    uint32_t seed = 12345;
    auto rnd = [&] {
      seed = seed * 1664525u + 1013904223u;
      return double(seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < kPolygons; ++i) {
      TMapObject* o = TMapObject::Create(layer, otPolygon);
      o->ReservePoints(kVertices);
      const double cx = 500000 + 50000 * rnd(), cy = 6100000 + 50000 * rnd(), r = 50 + 200 * rnd();
      for (int k = 0; k < kVertices; ++k) {
        const double a = 2 * 3.14159265358979 * k / kVertices, rr = r * (0.6 + 0.4 * rnd());
        double x = cx + rr * std::cos(a), y = cy + rr * std::sin(a);
        if (geo) {  // the same shapes in degrees near 147 E, 35 S
          x = 147 + (x - 500000) / 91000.0;
          y = -35 + (y - 6100000) / 111000.0;
        }
        o->AddPoint(x, y, 0);
      }
    }
    manager->SetLoading(false);  // computes every bound once
    heapBytes = HeapInUse() - before;
  }
};

LargeLayer& Grid() {
  static LargeLayer l(mcMGA94);
  return l;
}
LargeLayer& Geographic() {
  static LargeLayer l(mcWGS84);
  return l;
}

void BM_BuildLayer(benchmark::State& state) {
  for (auto _ : state) {
    LargeLayer l(mcMGA94);
    benchmark::DoNotOptimize(l.layer->Bounds());
    state.counters["heap_bytes_per_vertex"] = double(l.heapBytes) / (double(kPolygons) * kVertices);
  }
  state.counters["sizeof_vertex"] = sizeof(TMapPoint);
  state.counters["sizeof_object"] = sizeof(TMapObject);
  state.counters["sizeof_bytes_per_vertex"] =
      double(sizeof(TMapPoint)) + double(sizeof(TMapObject)) / kVertices;
}
BENCHMARK(BM_BuildLayer)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LayerBounds(benchmark::State& state) {
  LargeLayer& l = Grid();
  for (auto _ : state) {
    l.layer->RecalcBounds();
    benchmark::DoNotOptimize(l.layer->Bounds());
  }
  state.counters["vertices"] = double(kPolygons) * kVertices;
}
BENCHMARK(BM_LayerBounds)->Unit(benchmark::kMillisecond);

void BM_LayerArea(benchmark::State& state, LargeLayer& (*which)()) {
  LargeLayer& l = which();
  double total = 0;
  for (auto _ : state) {
    total = 0;
    for (TMapObject* o : l.layer->Objects()) total += o->Area();
    benchmark::DoNotOptimize(total);
  }
  state.counters["total_km2"] = total / 1e6;
}
BENCHMARK_CAPTURE(BM_LayerArea, grid, &Grid)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LayerArea, geographic, &Geographic)->Unit(benchmark::kMillisecond);

void BM_LayerPerimeter(benchmark::State& state) {
  LargeLayer& l = Grid();
  for (auto _ : state) {
    double total = 0;
    for (TMapObject* o : l.layer->Objects()) total += o->Measure();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_LayerPerimeter)->Unit(benchmark::kMillisecond);

void BM_DestroyLayer(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto l = std::make_unique<LargeLayer>(mcMGA94);
    state.ResumeTiming();
    l->layer->Destroy();
  }
}
BENCHMARK(BM_DestroyLayer)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
