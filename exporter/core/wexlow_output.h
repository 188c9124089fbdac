// The Wexlow file of one export run, written whole or not at all. The lines
// go to a temporary file in the target's folder, which takes the target's
// place only when the run commits it: until then a previous export stays as
// it was, and a run that fails or is abandoned removes its temporary file.
#ifndef PELLMARK_EXPORTER_CORE_WEXLOW_OUTPUT_H_
#define PELLMARK_EXPORTER_CORE_WEXLOW_OUTPUT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace pellmark {

class WexlowOutput {
 public:
  // `target` is the full path the export was asked to write.
  explicit WexlowOutput(std::string target);
  // Removes the temporary file unless it was committed.
  ~WexlowOutput();
  WexlowOutput(const WexlowOutput&) = delete;
  WexlowOutput& operator=(const WexlowOutput&) = delete;

  // Creates the temporary file beside the target. A target that is a
  // read-only file is refused. False, with Error() set, when it cannot.
  bool Open();
  // Adds one line (buffered). False once anything has failed.
  bool Append(std::string_view line);
  // Flushes and syncs the lines and renames the file over the target; a run
  // without lines deletes the target instead. False, with Error() set and the
  // target as it was, when any step fails.
  bool Commit();

  // What failed, as "<target>: <reason>"; empty while nothing has.
  const std::string& Error() const { return error_; }
  // Lines appended so far.
  int64_t Lines() const { return lines_; }

 private:
  bool Fail(int error);
  bool Flush();
  void Discard();

  const std::string target_;
  std::string temp_;
  std::string buffer_;
  std::string error_;
  int fd_ = -1;
  int64_t lines_ = 0;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_CORE_WEXLOW_OUTPUT_H_
