/*
 * Measures benchmark work and turns runs into grid-fill figures. RunInChild times `work` and
 * records the growth of peak memory that testing::PeakGrowthKiB reports. ReportGridFill reads
 * three such runs, and the reader-only run is the baseline its per-row bytes are measured from.
 */
#include "bench/child_run.h"

#include <chrono>
#include <cstdlib>

#include "testing/peak_memory.h"

namespace pellmark::bench {

ChildRun RunInChild(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  ChildRun run;
  run.kib = testing::PeakGrowthKiB([&] {
    // A failed `work` ends its process at once with status 1. That is the failure the header
    // reports as kib -1.
    if (!work()) std::_Exit(1);
  });
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

void ReportGridFill(benchmark::State& state, const ChildRun& reader, const ChildRun& raw, const ChildRun& window,
                    int64_t rows) {
  // If any run failed, none of the figures are set.
  if (reader.kib < 0 || raw.kib < 0 || window.kib < 0) {
    state.SkipWithError("not every row was filled");
    return;
  }
  // For example, a window at 300,000 KiB and a reader at 100,000 KiB over 1,000,000 rows give
  // 204.8 bytes a row.
  auto bytes_a_row = [&](const ChildRun& run) { return static_cast<double>(run.kib - reader.kib) * 1024 / rows; };
  const double ratio = raw.seconds > 0 ? window.seconds / raw.seconds : 0;
  state.counters["reader_ms"] = reader.seconds * 1000;
  state.counters["raw_fill_ms"] = raw.seconds * 1000;
  state.counters["window_ms"] = window.seconds * 1000;
  state.counters["ratio"] = ratio;
  state.counters["reader_MiB"] = static_cast<double>(reader.kib) / 1024;
  state.counters["raw_B_row"] = bytes_a_row(raw);
  state.counters["window_B_row"] = bytes_a_row(window);
  // Both limits must hold.
  state.counters["met"] = ratio <= 1.5 && bytes_a_row(window) <= 300 ? 1 : 0;
}

}  // namespace pellmark::bench
