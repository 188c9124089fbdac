// Runs a piece of benchmark work in a child process of its own, so that its
// peak memory is its own and nothing the run did before counts.
#ifndef PELLMARK_BENCH_CHILD_RUN_H_
#define PELLMARK_BENCH_CHILD_RUN_H_

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

namespace pellmark::bench {

struct ChildRun {
  double seconds = 0;  // wall time, the fork included
  int64_t kib = -1;    // growth of the peak resident memory; -1 when it failed
};

// Runs `work` in a child; a `work` that returns false counts as failed.
ChildRun RunInChild(const std::function<bool()>& work);

// The figures of a grid window's fill of `rows` rows beside the raw fill of
// the same model from the same reader and the reader alone: times, the
// ratio of the window to the raw fill, the bytes a row each fill takes above
// the reader, and "met" 1 when the window keeps to at most 1.5 times the raw
// fill and 300 bytes a row, else 0. A run that failed skips with an error.
void ReportGridFill(benchmark::State& state, const ChildRun& reader, const ChildRun& raw, const ChildRun& window,
                    int64_t rows);

}  // namespace pellmark::bench

#endif  // PELLMARK_BENCH_CHILD_RUN_H_
