// A named pipe standing where a program expects a file. Whatever opens it
// blocking waits for a peer that never comes; the guard below plays that
// peer once the work has waited too long, so a test that catches the wait
// fails instead of hanging.
#ifndef PELLMARK_TESTING_FIFO_H_
#define PELLMARK_TESTING_FIFO_H_

#include <chrono>
#include <functional>
#include <string>

namespace pellmark::testing {

// Makes a FIFO at `path`; false when it cannot.
bool MakeFifo(const std::string& path);

// Runs `work` on the calling thread. True when it returned within `limit`;
// false when it had to be let go by opening the other end of the FIFO at
// `path` (for reading and for writing) until it returned.
bool ReturnsWithoutBlocking(const std::string& path, const std::function<void()>& work,
                            std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_FIFO_H_
