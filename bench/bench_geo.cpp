// In-process conversion throughput.
#include "geo/CoordSystems.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

using namespace trevanix;

// Each iteration converts the same 100,000 geographic points, drawn with the fixed seed 7 from
// longitudes 141 to 153 and latitudes -39 to -28, so every run and every iteration times identical
// input.
static void BM_GDA94ToMGA94(benchmark::State& state) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lon(141.0, 153.0), lat(-39.0, -28.0);
  std::vector<TMapXY> pts(100000);
  for (auto& p : pts) p = {lon(rng), lat(rng)};
  for (auto _ : state) {
    double sum = 0;
    for (const auto& p : pts) {
      double E, N;
      int zone;
      ConvertCoords(mcGDA94, mcMGA94, E, N, zone, p.X, p.Y, 0);
      // Summing the results and handing the sum to DoNotOptimize keeps the compiler from dropping
      // the conversions as unused.
      sum += E + N;
    }
    benchmark::DoNotOptimize(sum);
  }
  // The item count is iterations times points: 12 iterations report 1,200,000 items, which the
  // library turns into a per-second rate.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pts.size()));
}
BENCHMARK(BM_GDA94ToMGA94)->Unit(benchmark::kMillisecond);

// The reverse direction, over eastings 200,000 to 800,000 and northings 5,700,000 to 6,900,000,
// with every point given zone 55.
static void BM_MGA94ToGDA94(benchmark::State& state) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> e(200000, 800000), n(5700000, 6900000);
  std::vector<TMapXY> pts(100000);
  for (auto& p : pts) p = {e(rng), n(rng)};
  for (auto _ : state) {
    double sum = 0;
    for (const auto& p : pts) {
      double lon, lat;
      int zone = 55;
      ConvertCoords(mcMGA94, mcGDA94, lon, lat, zone, p.X, p.Y, 55);
      sum += lon + lat;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pts.size()));
}
BENCHMARK(BM_MGA94ToGDA94)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
