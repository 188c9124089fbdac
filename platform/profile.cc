/*
 * Reads and writes INI-style files while keeping every untouched line byte for byte. Both paths
 * split the contents into RawLine records, find a section as the run of lines from its header to
 * the next header, and match section and key names after UCase. A read returns the trimmed,
 * unquoted value cut to the caller's buffer, or the cut default. A write rebuilds the contents
 * with WithEntry under a FileLock, hands them to ReplaceWholeFile, and repeats the whole locked
 * cycle when the file changed underneath.
 */
#include "platform/profile.h"

#include <optional>
#include <vector>

#include "platform/file_ops.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

// One physical line of the file, with its terminator kept so that a rewrite
// reproduces every untouched line byte for byte.
struct RawLine {
  std::string text;
  // Empty for a final line without a terminator; otherwise "\r\n", "\n" or "\r", exactly as found.
  std::string terminator;
};

// Splits the same way as SplitLines but keeps each terminator, so Join of the result gives back
// the input unchanged.
std::vector<RawLine> SplitRaw(const std::string& contents) {
  std::vector<RawLine> lines;
  size_t pos = 0;
  while (pos < contents.size()) {
    size_t end = contents.find_first_of("\r\n", pos);
    RawLine line;
    if (end == std::string::npos) {
      line.text = contents.substr(pos);
      pos = contents.size();
    } else {
      line.text = contents.substr(pos, end - pos);
      size_t term_len = (contents[end] == '\r' && end + 1 < contents.size() && contents[end + 1] == '\n') ? 2 : 1;
      line.terminator = contents.substr(end, term_len);
      pos = end + term_len;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string TrimBlanks(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

bool SameName(std::string_view a, std::string_view b) { return UCase(a) == UCase(b); }

// The section name when `line` is a section header.
std::optional<std::string> SectionName(const std::string& line) {
  std::string t = TrimBlanks(line);
  // Text after the closing bracket is ignored, so "[ Main ] ; note" names the section "Main".
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return TrimBlanks(std::string_view(t).substr(1, close - 1));
}

// Key and raw value when `line` is a key=value line.
std::optional<std::pair<std::string, std::string>> KeyValue(const std::string& line) {
  std::string t = TrimBlanks(line);
  // A leading ';' marks a comment line. Blanks are trimmed around the key, but the value keeps any
  // blanks after '=': " Key = 5 " gives "Key" and " 5".
  if (t.empty() || t.front() == ';') return std::nullopt;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return std::make_pair(TrimBlanks(std::string_view(t).substr(0, eq)), t.substr(eq + 1));
}

// Position of the section's header line and the index one past its last line.
struct SectionSpan {
  size_t header;
  size_t end;
};

// The first header with a matching name wins, so a later section of the same name is never
// searched.
std::optional<SectionSpan> FindSection(const std::vector<RawLine>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    auto name = SectionName(lines[i].text);
    if (!name || !SameName(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && !SectionName(lines[end].text)) ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<RawLine>& lines, SectionSpan span, std::string_view key) {
  for (size_t i = span.header + 1; i < span.end; ++i) {
    auto kv = KeyValue(lines[i].text);
    if (kv && SameName(kv->first, key)) return i;
  }
  return std::nullopt;
}

std::string Unquote(std::string value) {
  value = TrimBlanks(value);
  // Quotes come off only when both ends hold the same quote character; a value that opens with one
  // kind and closes with the other is kept whole.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

std::string Cut(std::string value, size_t buffer_size) {
  // Leaves room for the NUL: a buffer_size of 255 keeps at most 254 characters, and 0 keeps none.
  size_t limit = buffer_size == 0 ? 0 : buffer_size - 1;
  if (value.size() > limit) value.resize(limit);
  return value;
}

std::string Join(const std::vector<RawLine>& lines) {
  std::string out;
  for (const RawLine& line : lines) out += line.text + line.terminator;
  return out;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view default_value, const std::string& path,
                                    size_t buffer_size) {
  std::string contents;
  if (!ReadWholeFile(path, &contents)) return Cut(std::string(default_value), buffer_size);
  std::vector<RawLine> lines = SplitRaw(contents);
  auto span = FindSection(lines, section);
  if (!span) return Cut(std::string(default_value), buffer_size);
  auto index = FindKey(lines, *span, key);
  if (!index) return Cut(std::string(default_value), buffer_size);
  return Cut(Unquote(KeyValue(lines[*index].text)->second), buffer_size);
}

namespace {

// The file's new contents with `entry` stored as key `key` of `section`.
std::string WithEntry(const std::string& contents, std::string_view section, std::string_view key,
                      const std::string& entry) {
  std::vector<RawLine> lines = SplitRaw(contents);
  // The new lines' terminator is CR LF when the file already has one or has no LF at all (an empty
  // or new file), and LF otherwise; "a\nb" gives LF.
  const std::string eol = (contents.find("\r\n") != std::string::npos || contents.find('\n') == std::string::npos) ? "\r\n" : "\n";
  auto span = FindSection(lines, section);
  if (!span) {
    // A last line without a terminator gets one, so the new header starts on a line of its own.
    if (!lines.empty() && lines.back().terminator.empty()) lines.back().terminator = eol;
    lines.push_back({"[" + std::string(section) + "]", eol});
    lines.push_back({entry, eol});
  } else if (auto index = FindKey(lines, *span, key)) {
    lines[*index].text = entry;
  } else {
    // After the section's last non-blank line, so blank separators stay below it.
    size_t at = span->end;
    while (at > span->header + 1 && TrimBlanks(lines[at - 1].text).empty()) --at;
    // With the lines "[A]", "k=1", "", "[B]", end is 3 and the blank line pulls at back to 2, so
    // the entry goes right after "k=1". In an empty section, at-1 is the header itself.
    if (lines[at - 1].terminator.empty()) lines[at - 1].terminator = eol;
    lines.insert(lines.begin() + static_cast<long>(at), RawLine{entry, eol});
  }
  return Join(lines);
}

// One locked read-modify-write of the file: 0 or a VB error.
int WriteOnce(std::string_view section, std::string_view key, const std::string& entry, const std::string& path) {
  FileLock lock;
  if (int e = lock.Acquire(path); e != kVbOk) return e;
  std::string contents;
  // When the file is missing, contents stays empty and WithEntry builds the file from nothing.
  if (lock.identity().exists && !ReadWholeFile(lock.target(), &contents)) return kVbPathFileAccess;
  // A kVbFileChanged result from here makes WritePrivateProfileString repeat the whole locked
  // cycle.
  return ReplaceWholeFile(path, WithEntry(contents, section, key, entry), &lock);
}

// Another program may create or rewrite the file between our read and our
// write without taking the lock; setting one key again is always sound.
constexpr int kWriteAttempts = 5;

}  // namespace

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path, int* error) {
  int result = kVbOk;
  // Refused names and values never reach the file, and an empty key is refused as well.
  if (value.find_first_of("\r\n") != std::string_view::npos ||
      section.find_first_of("\r\n") != std::string_view::npos ||
      key.find_first_of("\r\n=") != std::string_view::npos || key.empty()) {
    result = kVbPathFileAccess;
  } else {
    const std::string entry = std::string(key) + "=" + std::string(value);
    // Only kVbFileChanged leads to another attempt; after five such results, that result is what
    // is returned.
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
      result = WriteOnce(section, key, entry, path);
      if (result != kVbFileChanged) break;
    }
  }
  if (error != nullptr) *error = result;
  return result == kVbOk;
}

}  // namespace pellmark
