#include "exporter/core/wexlow_output.h"

#include <utility>

#include "platform/file_ops.h"

namespace pellmark {
namespace {

// Lines are handed on in blocks, not one write per line.
constexpr size_t kFlushAt = 1 << 16;

}  // namespace

WexlowOutput::WexlowOutput(std::string target) : target_(std::move(target)) {}

bool WexlowOutput::Fail(int number) {
  if (error_.empty()) error_ = target_ + ": " + FileErrorDescription(number);
  open_ = false;
  buffer_.clear();
  return false;
}

bool WexlowOutput::Open() {
  writer_.emplace();
  if (int e = writer_->Begin(target_); e != 0) return Fail(e);
  open_ = true;
  return true;
}

bool WexlowOutput::Flush() {
  if (int e = writer_->Write(buffer_); e != 0) return Fail(e);
  buffer_.clear();
  return true;
}

bool WexlowOutput::Append(std::string_view line) {
  if (!open_) return false;
  buffer_.append(line);
  ++lines_;
  return buffer_.size() < kFlushAt || Flush();
}

bool WexlowOutput::Commit() {
  if (!open_ || !Flush()) return false;
  open_ = false;
  if (lines_ > 0) {
    if (int e = writer_->Commit(); e != 0) return Fail(e);
    return true;
  }
  // An export of nothing leaves no file: an old one would pass for it.
  writer_.reset();
  if (int e = DeleteFile(target_); e != 0 && e != kVbFileNotFound) return Fail(e);
  return true;
}

}  // namespace pellmark
