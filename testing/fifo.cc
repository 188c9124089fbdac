#include "testing/fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace pellmark::testing {

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool ReturnsWithoutBlocking(const std::string& path, const std::function<void()>& work,
                            std::chrono::milliseconds limit) {
  std::atomic<bool> done{false};
  std::atomic<bool> blocked{false};
  std::thread peer([&] {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (!done) {
      blocked = true;
      // A blocked reader's open returns once a writer comes, and its read
      // ends when that writer leaves; the same the other way round.
      for (int flags : {O_WRONLY, O_RDONLY}) {
        const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (fd >= 0) ::close(fd);
      }
    }
  });
  work();
  done = true;
  peer.join();
  return !blocked;
}

}  // namespace pellmark::testing
