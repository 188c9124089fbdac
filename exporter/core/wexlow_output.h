// The Wexlow file of one export run, written whole or not at all: the lines
// stream into a replacement of the target (platform/file_replace.h) that
// takes the target's place only when the run commits it. Until then a
// previous export stays as it was; a run that fails or is abandoned leaves
// nothing behind.
#ifndef PELLMARK_EXPORTER_CORE_WEXLOW_OUTPUT_H_
#define PELLMARK_EXPORTER_CORE_WEXLOW_OUTPUT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_replace.h"

namespace pellmark {

class WexlowOutput {
 public:
  // `target` is the full path the export was asked to write.
  explicit WexlowOutput(std::string target);
  ~WexlowOutput() = default;
  WexlowOutput(const WexlowOutput&) = delete;
  WexlowOutput& operator=(const WexlowOutput&) = delete;

  // Starts the replacement. A read-only target, or one that is not a
  // regular file, is refused. False, with Error() set, when it cannot start.
  bool Open();
  // Adds one line (buffered). False once anything has failed.
  bool Append(std::string_view line);
  // Puts the lines on disk under the target's name; a run without lines
  // deletes the target instead. False, with Error() set and the target as it
  // was, when any step fails.
  bool Commit();

  // What failed, as "<target>: <reason>"; empty while nothing has.
  const std::string& Error() const { return error_; }
  // Lines appended so far.
  int64_t Lines() const { return lines_; }

 private:
  bool Fail(int number);
  bool Flush();

  const std::string target_;
  // Dropped before an export of nothing deletes the target, as its lock
  // would keep the deletion waiting.
  std::optional<ReplacementWriter> writer_;
  bool open_ = false;
  std::string buffer_;
  std::string error_;
  int64_t lines_ = 0;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_CORE_WEXLOW_OUTPUT_H_
