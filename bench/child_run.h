// Runs a piece of benchmark work in a child process of its own, so that its
// peak memory is its own and nothing the run did before counts.
#ifndef PELLMARK_BENCH_CHILD_RUN_H_
#define PELLMARK_BENCH_CHILD_RUN_H_

#include <cstdint>
#include <functional>

namespace pellmark::bench {

struct ChildRun {
  double seconds = 0;  // wall time, the fork included
  int64_t kib = -1;    // growth of the peak resident memory; -1 when it failed
};

// Runs `work` in a child; a `work` that returns false counts as failed.
ChildRun RunInChild(const std::function<bool()>& work);

}  // namespace pellmark::bench

#endif  // PELLMARK_BENCH_CHILD_RUN_H_
