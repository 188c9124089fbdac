// Profile (INI) files: any file content and any value. A write either
// refuses a value holding CR or LF and leaves the file alone, or reads back
// what was written and keeps every other line byte for byte.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/profile.h"

namespace {

using pellmark::fuzz::ProfileKey;
using pellmark::fuzz::ReadFile;

// The lines of a file, each with its terminator (CR LF, LF or CR).
std::vector<std::string> RawLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      end = text.size();
    } else {
      end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

std::string WithoutTerminator(const std::string& line) {
  return line.substr(0, line.find_first_of("\r\n"));
}

// Outside the lines both files share at their start and end, the old file
// has at most one line (the key's old line, or a last line that gained a
// terminator) and the new one at most three, among them "key=value".
void CheckOtherLinesKept(const std::string& before, const std::string& after,
                         const std::string& entry) {
  const std::vector<std::string> old_lines = RawLines(before);
  const std::vector<std::string> new_lines = RawLines(after);
  size_t head = 0;
  while (head < old_lines.size() && head < new_lines.size() && old_lines[head] == new_lines[head]) ++head;
  size_t tail = 0;
  while (tail < old_lines.size() - head && tail < new_lines.size() - head &&
         old_lines[old_lines.size() - 1 - tail] == new_lines[new_lines.size() - 1 - tail]) {
    ++tail;
  }
  const size_t old_middle = old_lines.size() - head - tail;
  const size_t new_middle = new_lines.size() - head - tail;
  FUZZ_CHECK(old_middle <= 1);
  FUZZ_CHECK(new_middle <= 3);
  // No change at all when the key's line already read "key=value".
  const size_t first = new_middle == 0 ? 0 : head;
  const size_t last = new_middle == 0 ? new_lines.size() : head + new_middle;
  bool has_entry = false;
  for (size_t i = first; i < last; ++i) {
    has_entry = has_entry || WithoutTerminator(new_lines[i]) == entry;
  }
  FUZZ_CHECK(has_entry);
  if (old_middle == 1 && WithoutTerminator(new_lines[head]) != entry) {
    // Not the key's own line: only its missing terminator may have changed.
    FUZZ_CHECK(new_lines[head].starts_with(old_lines[head]));
    FUZZ_CHECK(WithoutTerminator(new_lines[head]) == old_lines[head]);
  }
}

// A value that reads back as itself: no blanks or quotes around it to be
// taken off, short enough for the reader's buffer.
bool ReadsBackWhole(const std::string& value) {
  if (value.size() >= 255) return false;
  if (value.empty()) return true;
  const char first = value.front();
  const char last = value.back();
  if (first == ' ' || first == '\t' || last == ' ' || last == '\t') return false;
  return !(value.size() >= 2 && (first == '"' || first == '\'') && last == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::vector<ProfileKey>& keys = pellmark::fuzz::ProfileKeys();
  const ProfileKey& key = keys[in.ConsumeIntegralInRange<size_t>(0, keys.size() - 1)];
  const std::string value = in.ConsumeRandomLengthString(400);
  const std::string before = in.ConsumeRemainingBytesAsString();
  const std::string path = pellmark::fuzz::WriteScratchFile("profile.ini", before);

  for (const ProfileKey& k : keys) {
    FUZZ_CHECK(pellmark::GetPrivateProfileString(k.section, k.key, "", path).size() < 255);
  }
  const bool written = pellmark::WritePrivateProfileString(key.section, key.key, value, path);
  const std::string after = ReadFile(path);
  if (value.find_first_of("\r\n") != std::string::npos) {
    FUZZ_CHECK(!written);
    FUZZ_CHECK(after == before);
    return 0;
  }
  FUZZ_CHECK(written);
  CheckOtherLinesKept(before, after, std::string(key.key) + "=" + value);
  if (ReadsBackWhole(value)) {
    FUZZ_CHECK(pellmark::GetPrivateProfileString(key.section, key.key, "", path) == value);
  }
  return 0;
}
