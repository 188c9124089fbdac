#include "bench/child_run.h"

#include <chrono>
#include <cstdlib>

#include "testing/peak_memory.h"

namespace pellmark::bench {

ChildRun RunInChild(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  ChildRun run;
  run.kib = testing::PeakGrowthKiB([&] {
    if (!work()) std::_Exit(1);
  });
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

}  // namespace pellmark::bench
