#include "cardprotect/card_data.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

constexpr std::string_view kLineMarker = "#E";
constexpr size_t kKeyFieldWidth = 5;
constexpr std::string_view kLineEnd = "\r\n";
// What an enciphered line adds to twice its text at most: marker, key
// field, one padding block in hex and the line end.
constexpr size_t kLineRoom = 64;

bool IsEncipheredLine(std::string_view line) { return line.substr(0, 2) == kLineMarker; }

// Val's number of the text. A key field is read for every line, and it is
// nearly always all digits, whose value needs no general parse.
int KeyNumberOf(std::string_view text) {
  constexpr size_t kMostDigits = 9;  // this many digits cannot overflow an int
  const bool digits = !text.empty() && text.size() <= kMostDigits &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return static_cast<int>(Val(text));
  int number = 0;
  for (char c : text) number = number * 10 + (c - '0');
  return number;
}

// Where the first CR or LF of the text is, or its size, in one pass that
// stops there: find_first_of with a set calls memchr for every character, and
// a memchr for each of the two would search on through the rest of the text.
size_t LineEndIn(std::string_view text) {
  return static_cast<size_t>(
      std::find_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }) - text.begin());
}

// For one line's text, two whole-text memchr passes beat one byte loop.
bool HasLineEnd(std::string_view line) {
  return line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos;
}

// A line that cannot be converted ends the write as an I/O error would.
constexpr int kLineFailed = 57;
// How much converted text gathers before it goes out to the replacement.
constexpr size_t kPieceBytes = 256 * 1024;
static_assert(kLongestLine < kPieceBytes, "a whole line must fit the read buffer");
constexpr size_t kReserveBytes = 16 * 1024 * 1024;

// Reads a file line by line through one buffer, by the line rules of
// SplitLines (CR LF, a lone LF or a lone CR end a line). A line longer than
// kLongestLine ends the stream as a failure once that much of it is seen, so
// memory never grows with a line. The buffer holds plain card data and is
// wiped when the stream goes.
class LineStream {
 public:
  LineStream() = default;
  ~LineStream() {
    if (fd_ >= 0) ::close(fd_);
    if (buffer_ != nullptr) OPENSSL_cleanse(buffer_.get(), filled_);
  }
  LineStream(const LineStream&) = delete;
  LineStream& operator=(const LineStream&) = delete;

  // Opens a regular file read-only, never creating it.
  bool Open(const std::string& path) {
    struct stat st;
    if (OpenRegularFile(path, O_RDONLY, &fd_, &st) != kVbOk) return false;
    size_ = static_cast<size_t>(st.st_size);
    buffer_ = std::make_unique_for_overwrite<char[]>(kPieceBytes);
    return true;
  }
  size_t size() const { return size_; }
  bool failed() const { return failed_; }
  // The line end of the line Next gave last, as it lay: CR LF, LF, CR, or
  // none at the end of the file. Valid as long as that line.
  std::string_view line_end() const { return line_end_; }

  // The next line, valid until the next call; false at the end, or on a
  // read error or a line too long (failed() tells).
  bool Next(std::string_view* line) {
    for (;;) {
      scan_ = FindLineEnd();
      if (scan_ - begin_ > kLongestLine) {
        failed_ = true;
        return false;
      }
      if (scan_ < end_ && !(buffer_[scan_] == '\r' && scan_ + 1 == end_ && !eof_)) {
        const bool crlf = buffer_[scan_] == '\r' && scan_ + 1 < end_ && buffer_[scan_ + 1] == '\n';
        *line = std::string_view(buffer_.get() + begin_, scan_ - begin_);
        line_end_ = std::string_view(buffer_.get() + scan_, crlf ? 2 : 1);
        begin_ = scan_ = scan_ + line_end_.size();
        return true;
      }
      // Either no line end is buffered, or a CR whose LF may come with the next read.
      if (eof_) {
        if (begin_ == end_) return false;
        *line = std::string_view(buffer_.get() + begin_, end_ - begin_);
        line_end_ = {};
        begin_ = scan_ = end_;
        return true;
      }
      if (!Fill()) return false;
    }
  }

 private:
  // The first CR or LF from scan_ on, or end_. The next LF is searched once
  // and kept, so a file without LFs is not searched again for every line.
  size_t FindLineEnd() {
    const char* data = buffer_.get();
    if (lf_ < scan_ || lf_ > end_) {
      const void* lf = std::memchr(data + scan_, '\n', end_ - scan_);
      lf_ = lf == nullptr ? end_ : static_cast<size_t>(static_cast<const char*>(lf) - data);
    }
    const void* cr = std::memchr(data + scan_, '\r', lf_ - scan_);
    return cr == nullptr ? lf_ : static_cast<size_t>(static_cast<const char*>(cr) - data);
  }

  bool Fill() {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    scan_ -= begin_;
    end_ -= begin_;
    begin_ = 0;
    lf_ = kSearchAgain;
    ssize_t n;
    do {
      n = ::read(fd_, buffer_.get() + end_, kPieceBytes - end_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      failed_ = true;
      return false;
    }
    if (n == 0) eof_ = true;
    end_ += static_cast<size_t>(n);
    filled_ = std::max(filled_, end_);
    return true;
  }

  int fd_ = -1;
  size_t size_ = 0;
  std::unique_ptr<char[]> buffer_;
  static constexpr size_t kSearchAgain = static_cast<size_t>(-1);
  size_t begin_ = 0, scan_ = 0, end_ = 0;
  size_t lf_ = kSearchAgain;  // the next LF at or after scan_, end_ for none yet
  size_t filled_ = 0;          // the most of the buffer that reads have filled
  std::string_view line_end_;
  bool eof_ = false;
  bool failed_ = false;
};

// Converted text on its way into the replacement of a file: gathered in one
// buffer and, once the replacement has begun, streamed out piece by piece.
class ChunkedOutput {
 public:
  ChunkedOutput(const std::string& path, const FileLock* lock) : path_(path), lock_(lock) {}
  ~ChunkedOutput() { Wipe(buffer_); }
  ChunkedOutput(const ChunkedOutput&) = delete;
  ChunkedOutput& operator=(const ChunkedOutput&) = delete;

  // The buffer, with room for `more` bytes: it may hold plain text, so it
  // only grows through a wiped move.
  std::string* Room(size_t more) {
    ReserveWiped(buffer_, more);
    return &buffer_;
  }
  int error() const { return error_; }

  // Writes the buffer out once it holds a piece, or always with `all`.
  bool Flush(bool all) {
    if (error_ != 0) return false;
    if (!all && buffer_.size() < kPieceBytes) return true;
    if (!begun_) {
      begun_ = true;
      error_ = writer_.Begin(path_, lock_);
    }
    if (error_ == 0) error_ = writer_.Write(buffer_);
    Wipe(buffer_);
    return error_ == 0;
  }
  // 0 when the file was replaced, else the VB error; nothing changed then.
  int Commit() { return Flush(true) ? writer_.Commit() : error_; }

 private:
  const std::string& path_;
  const FileLock* const lock_;
  ReplacementWriter writer_;
  std::string buffer_;
  bool begun_ = false;
  int error_ = 0;
};

// Ends the line that `out` holds from `start` on: with CR LF, or, for a
// record length, fitted into one record of that length.
void EndRecord(size_t start, size_t record_length, std::string* out) {
  if (record_length == 0) {
    out->append(kLineEnd);
    return;
  }
  const size_t length = out->size() - start;
  if (length + kLineEnd.size() <= record_length) {
    out->append(record_length - kLineEnd.size() - length, ' ').append(kLineEnd);
  } else if (length < record_length) {
    out->append(kLineEnd.substr(0, record_length - length));
  } else {
    OPENSSL_cleanse(out->data() + start + record_length, length - record_length);
    out->resize(start + record_length);
  }
}

// The next line of `*rest` (by the rules of SplitLines), or with a record
// length the next record without its line end, CR LF or a lone CR (the one
// byte that a record one short of its length reads back with); a lone LF
// stays, so that the record is refused. False when none is left.
bool NextPlainLine(std::string_view* rest, size_t record_length, std::string_view* line) {
  if (rest->empty()) return false;
  if (record_length == 0) {
    const size_t end = LineEndIn(*rest);
    *line = rest->substr(0, end);
    size_t after = end;
    if (end < rest->size()) after += (*rest)[end] == '\r' && end + 1 < rest->size() && (*rest)[end + 1] == '\n' ? 2 : 1;
    rest->remove_prefix(after);
    return true;
  }
  *line = rest->substr(0, record_length);
  rest->remove_prefix(line->size());
  if (line->ends_with(kLineEnd)) {
    line->remove_suffix(kLineEnd.size());
  } else if (line->ends_with('\r')) {
    line->remove_suffix(1);
  }
  return true;
}

}  // namespace

CardData::CardData() : CardData(ReadCardDataConfig(CardDataConfigPath())) {}

CardData::CardData(const CardDataConfig& config) : key_manager_(encrypt_, config.public_key) {
  encrypt_.setIVPassPhrase(config.iv_pass_phrase);
}

bool CardData::KeyCipherFor(int& key_number) {
  if (key_number == 0) key_number = KeyNumberOf(key_manager_.ActiveKeyIndex());
  if (key_number == 0) return false;  // no active key: nothing to key with
  if (key_number != KeyNumberOf(key_manager_.KeyIndex())) {
    key_manager_.ClearKey();
    if (key_manager_.LoadKey(key_number) != clsKeyManager::kOk) return false;
  }
  // A key load or a signature check in between leaves the cipher keyed for
  // something else; key it again only then, so that repeated calls under one
  // key cost no key derivation.
  if (encrypt_.CipherType() != 1 || encrypt_.HashType() != 1 ||
      encrypt_.PassPhrase() != key_manager_.Key()) {
    encrypt_.ClearKeys();
    encrypt_.setCipherType(1);
    encrypt_.setHashType(1);
    encrypt_.setPassPhrase(key_manager_.Key());
    if (encrypt_.InitCipher() != clsEncrypt::kOk) return false;
  }
  return true;
}

bool CardData::Convert(bool encrypt, std::string_view data, int& key_number, std::string* out) {
  out->clear();
  if (!KeyCipherFor(key_number)) return false;
  int32_t status = encrypt ? encrypt_.EncryptString(data) : encrypt_.DecryptString(data);
  *out = encrypt_.ResultString();
  return status == clsEncrypt::kOk;
}

std::string CardData::DecryptData(std::string_view data, int& key_number) {
  std::string out;
  Convert(false, data, key_number, &out);
  return out;
}

std::string CardData::EncryptData(std::string_view data, int& key_number) {
  std::string out;
  Convert(true, data, key_number, &out);
  return out;
}

std::string CardData::DecryptCardNumber(std::string_view card, bool /*legacy*/) {
  if (Trim(card).empty()) return std::string();
  return DecryptData(card, KeyNumberOf(key_manager_.ActiveKeyIndex()));
}

std::string CardData::ActiveKeyField() const {
  // Enciphered lines carry the key number in a 5-character field; any other
  // width would misplace the ciphertext for every reader.
  std::string field = Trim(key_manager_.ActiveKeyIndex());
  return field.size() == kKeyFieldWidth ? field : std::string();
}

bool CardData::EncipherLine(std::string_view line, const std::string& key_field,
                            std::string* out) {
  int key_number = 0;
  if (!KeyCipherFor(key_number)) return false;
  const size_t start = out->size();
  out->append(kLineMarker).append(key_field);
  // Enciphering doubles a line: one that no reader would take back is not
  // written at all.
  if (encrypt_.EncryptAppend(line, out) == clsEncrypt::kOk && out->size() - start <= kLongestLine) return true;
  out->resize(start);
  return false;
}

bool CardData::DecipherLine(std::string_view line, std::string* out) {
  int key_number = KeyNumberOf(line.substr(kLineMarker.size(), kKeyFieldWidth));
  std::string_view cipher = line.substr(std::min(line.size(), kLineMarker.size() + kKeyFieldWidth));
  const size_t start = out->size();
  if (!KeyCipherFor(key_number) || encrypt_.DecryptAppend(cipher, out) != clsEncrypt::kOk) return false;
  // CBC has no integrity check: a damaged line may decipher to garbage that
  // holds a line end, and written back it would become two lines.
  if (!HasLineEnd(std::string_view(*out).substr(start))) return true;
  OPENSSL_cleanse(out->data() + start, out->size() - start);
  out->resize(start);
  return false;
}

bool CardData::ConvertFile(const std::string& file_name, bool encrypt) {
  if (Trim(file_name).empty()) return false;
  std::string key_field;
  if (encrypt && (key_field = ActiveKeyField()).empty()) return false;
  FileLock lock;
  if (lock.Acquire(file_name) != 0 || !lock.identity().exists) return false;
  LineStream in;
  if (!in.Open(lock.target())) return false;

  // Lines are held only until the first one that changes; from then on they
  // stream into the replacement, so at most one copy is ever in memory.
  ChunkedOutput out(file_name, &lock);
  bool changed = false;
  bool ok = true;
  std::string_view line;
  while (ok && in.Next(&line)) {
    // Room for the line as it goes out, plain or enciphered.
    std::string* buffer = out.Room(2 * line.size() + kLineRoom);
    if (IsEncipheredLine(line) != encrypt) {
      const size_t start = buffer->size();
      ok = encrypt ? EncipherLine(line, key_field, buffer) : DecipherLine(line, buffer);
      // Written back plain, text that begins with the marker would read as
      // an enciphered line that no key deciphers.
      ok = ok && (encrypt || !IsEncipheredLine(std::string_view(*buffer).substr(start)));
      if (ok) buffer->append(kLineEnd);
      changed = true;
    } else {
      buffer->append(line).append(kLineEnd);
    }
    if (ok && changed) ok = out.Flush(false);
  }
  ok = ok && !in.failed();
  // An unchanged file is left alone; the writer drops what it started.
  return ok && (!changed || out.Commit() == 0);
}

bool CardData::EncryptBatchFile(const std::string& file_name, int /*record_length*/) {
  return ConvertFile(file_name, true);
}

bool CardData::DecryptBatchFile(const std::string& file_name) {
  return ConvertFile(file_name, false);
}

CardData::LinesFound CardData::ScanLines(const std::string& path) {
  LinesFound found;
  LineStream in;
  std::string_view line;
  found.unreadable = !in.Open(path);
  while (!found.unreadable && !found.plain && in.Next(&line)) {
    (IsEncipheredLine(line) ? found.enciphered : found.plain) |= !line.empty();
  }
  found.unreadable |= in.failed();
  return found;
}

bool CardData::DecipherLines(const std::string& path, size_t record_length, std::string* out,
                             const std::function<void(std::string_view)>* each, LinesFound* found) {
  LineStream in;
  if (!in.Open(path)) return false;
  // Room for a usual batch at once; a file past that may still fail on its
  // first long line, so its own size is not taken on trust.
  if (each == nullptr) out->reserve(std::min(in.size(), kReserveBytes));
  bool ok = true;
  std::string_view line;
  while (ok && in.Next(&line)) {
    // A line (or its plain text) and its record's end fit without a growth.
    ReserveWiped(*out, line.size() + std::max(record_length, kLineEnd.size()));
    const size_t start = out->size();
    if (IsEncipheredLine(line)) {
      found->enciphered = true;
      ok = DecipherLine(line, out);
    } else {
      found->plain |= !line.empty();
      out->append(line);
      // A plain record is taken as the product laid it out, its own line end
      // and all, as in a plain file: a line end inside it stays inside it.
      // Only enciphered lines stream.
      if (record_length != 0 && !line.empty()) {
        out->append(in.line_end());
        if (each != nullptr) return false;
        continue;
      }
    }
    if (ok) EndRecord(start, record_length, out);
    if (ok && each != nullptr) {
      (*each)(*out);
      Wipe(*out);
    }
  }
  return ok && !in.failed();
}

bool CardData::ReadDeciphered(const std::string& path, std::string* plain, bool* had_plain_lines,
                              size_t record_length) {
  plain->clear();
  LinesFound found;
  bool ok = DecipherLines(path, record_length, plain, nullptr, &found);
  if (had_plain_lines != nullptr) *had_plain_lines = found.plain;
  // A plain file is read as its own layout lays out the records, line ends
  // and all, not as lines re-ended.
  if (ok && record_length != 0 && !found.enciphered) {
    Wipe(*plain);
    ok = ReadWholeFile(path, plain);
  }
  if (!ok) Wipe(*plain);
  return ok;
}

bool CardData::ReadBatchFileDeciphered(const std::string& path, std::string* plain,
                                       bool* had_plain_lines, size_t record_length) {
  return ReadDeciphered(path, plain, had_plain_lines, record_length);
}

bool CardData::ReadAtRest(const std::string& path, const FileLock& lock, bool locked, std::string* plain,
                          bool* left_plain, size_t record_length) {
  bool had_plain_lines = false;
  if (!ReadDeciphered(locked ? lock.target() : path, plain, &had_plain_lines, record_length)) return false;
  if (had_plain_lines && (!locked || ReplaceBatchFileEnciphered(path, *plain, lock, record_length) != 0) &&
      left_plain != nullptr) {
    *left_plain = true;
  }
  return true;
}

bool CardData::ReadBatchFileAtRest(const std::string& path, std::string* plain, bool* left_plain,
                                   size_t record_length) {
  if (left_plain != nullptr) *left_plain = false;
  // Under the lock the file cannot change between the read and putting it
  // to rest; a file that cannot be locked (read-only, busy) is only read.
  FileLock lock;
  const bool locked = lock.Acquire(path) == 0;
  return ReadAtRest(path, lock, locked, plain, left_plain, record_length);
}

bool CardData::ForEachRecordAtRest(const std::string& path, size_t record_length,
                                   const std::function<void(std::string_view)>& each, bool* left_plain) {
  if (left_plain != nullptr) *left_plain = false;
  if (record_length == 0) return false;
  FileLock lock;
  const bool locked = lock.Acquire(path) == 0;
  const std::string& target = locked ? lock.target() : path;
  // A first look without deciphering. Only a file of enciphered lines can
  // stream: one holding plain lines is put to rest, which takes it whole,
  // and one without enciphered lines reads by its own layout.
  const LinesFound found = ScanLines(target);
  if (found.enciphered && !found.plain) {
    std::string record;
    LinesFound streamed;
    const bool ok = DecipherLines(target, record_length, &record, &each, &streamed) && !streamed.plain;
    Wipe(record);
    return ok;
  }
  std::string plain;
  const bool ok = ReadAtRest(path, lock, locked, &plain, left_plain, record_length);
  for (size_t at = 0; ok && at + record_length <= plain.size(); at += record_length) {
    each(std::string_view(plain).substr(at, record_length));
  }
  Wipe(plain);
  return ok;
}

bool CardData::PutBatchFileToRest(const std::string& path, size_t record_length) {
  FileLock lock;
  const bool locked = lock.Acquire(path) == 0;
  const LinesFound found = ScanLines(locked ? lock.target() : path);
  if (found.unreadable) return false;
  if (!found.plain) return true;
  std::string plain;
  bool left_plain = false;
  const bool read = ReadAtRest(path, lock, locked, &plain, &left_plain, record_length);
  Wipe(plain);
  return read && !left_plain;
}

int CardData::WriteEnciphered(const std::string& path, std::string_view plain, const FileLock* lock,
                              size_t record_length) {
  std::string key_field = ActiveKeyField();
  if (key_field.empty()) return kLineFailed;
  // Every enciphered line reads back as a whole record: a partial one would
  // come back as a record that was never there.
  if (record_length != 0 && plain.size() % record_length != 0) return kLineFailed;
  ChunkedOutput out(path, lock);
  int error = 0;
  std::string_view rest = plain;
  std::string_view line;
  while (error == 0 && NextPlainLine(&rest, record_length, &line)) {
    std::string* buffer = out.Room(2 * line.size() + kLineRoom);
    // A record holding a line end inside would come back as two lines.
    if (HasLineEnd(line) || !EncipherLine(line, key_field, buffer)) {
      error = kLineFailed;
    } else {
      buffer->append(kLineEnd);
      if (!out.Flush(false)) error = out.error();
    }
  }
  return error != 0 ? error : out.Commit();
}

bool CardData::WriteBatchFileEnciphered(const std::string& path, std::string_view plain,
                                        size_t record_length) {
  return WriteEnciphered(path, plain, nullptr, record_length) == 0;
}

int CardData::ReplaceBatchFileEnciphered(const std::string& path, std::string_view plain,
                                         const FileLock& lock, size_t record_length) {
  return WriteEnciphered(path, plain, &lock, record_length);
}

}  // namespace pellmark
