// How far running some work raises the process's peak memory, measured in a
// child process so that nothing the test did before counts: the memory the
// allocator holds free is given back first, so the work cannot hide in it.
#ifndef PELLMARK_TESTING_PEAK_MEMORY_H_
#define PELLMARK_TESTING_PEAK_MEMORY_H_

#include <cstdint>
#include <functional>

namespace pellmark::testing {

// Runs `work` in a forked child and returns how many KiB its peak resident
// memory grew meanwhile; -1 when the child could not be run or did not end
// normally. `work` runs in the child only: its effects on memory stay
// there, those on files do not.
int64_t PeakGrowthKiB(const std::function<void()>& work);

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_PEAK_MEMORY_H_
