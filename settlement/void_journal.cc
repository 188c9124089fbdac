/*
 * Keeps a crash journal for voids that change batch records, so that a void cut short can be kept
 * or undone. Before the batch changes, VoidJournalFile::Begin writes the batch path, product path,
 * batch identity, processor, key number, the numbers to check in the database and each record's
 * original into an unnamed file. It locks that file, names it from a hash of the batch's base name
 * and syncs it; Remove unlinks it afterwards. The resolvers find a journal left behind, wait for
 * its lock, keep the void when the database shows it committed and otherwise put the originals
 * back, then delete the journal.
 */
#include "settlement/void_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "cardprotect/card_data.h"
#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "platform/full_io.h"
#include "platform/vb.h"
#include "settlement/batch_file.h"
#include "settlement/batch_layout.h"
#include "settlement/dbio.h"

namespace pellmark {
namespace {

// Journal names are this prefix plus 16 hex digits; IsVoidJournalName accepts nothing else, so
// folder scans skip other files.
constexpr char kJournalPrefix[] = ".void-journal-";
constexpr size_t kJournalHexDigits = 16;
constexpr char kMagic[] = "PMVOIDJ1";
constexpr size_t kMagicLength = sizeof kMagic - 1;
// LockJournalAt waits as long as a FileLock does by default, retrying every kLockPoll.
constexpr std::chrono::milliseconds kLockWait = FileLock::kDefaultWait;
constexpr std::chrono::milliseconds kLockPoll{5};
// Plain length of one Amex batch record; it is used to decipher the batch and to find record n at
// (n - 1) * 200 in the plain image.
constexpr size_t kAmexRecordLength = 200;

// A function-local static, so the hook exists before first use; it starts empty and ReachVoidStep
// then does nothing.
std::function<void(VoidStep)>& StepHook() {
  static std::function<void(VoidStep)> hook;
  return hook;
}

// 64-bit FNV-1a; it serves both as the journal's checksum and as the hash that names a journal
// after its batch file.
uint64_t Fnv1a(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Syncing the directory makes a new name in it durable; a failed open maps errno, and a failed
// fsync gives kVbDeviceIo.
int SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return VbErrorFromErrno(errno);
  const int result = ::fsync(fd) == 0 ? kVbOk : kVbDeviceIo;
  ::close(fd);
  return result;
}

// The journal's bytes: fixed-width little-endian numbers and
// length-prefixed texts, then a checksum of everything before it, so a
// journal cut short by a power loss reads as no journal.
class Writer {
 public:
  void Number(uint64_t v) {
    // Lowest byte first: 0x0102 is written as 02 01 followed by six zero bytes.
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  void Text(std::string_view s) {
    // The length goes first so a reader can check it against the bytes left before taking them.
    Number(s.size());
    out_.append(s);
  }
  std::string Finish() {
    // The checksum covers the magic and every field, and moving out_ leaves the Writer spent.
    Number(Fnv1a(out_));
    return std::move(out_);
  }

 private:
  std::string out_ = kMagic;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool Number(uint64_t* v) {
    // pos_ starts past the magic, which Parse has already checked, so in_.size() - pos_ cannot
    // wrap.
    if (in_.size() - pos_ < 8) return false;
    *v = 0;
    for (int i = 0; i < 8; ++i) *v |= static_cast<uint64_t>(static_cast<unsigned char>(in_[pos_ + i])) << (8 * i);
    pos_ += 8;
    return true;
  }
  // Reads the same eight bytes and keeps their bit pattern as a signed value.
  bool Number(int64_t* v) { return Number(reinterpret_cast<uint64_t*>(v)); }
  bool Text(std::string* s) {
    uint64_t n = 0;
    // A length larger than the bytes left fails instead of reading past the end.
    if (!Number(&n) || n > in_.size() - pos_) return false;
    s->assign(in_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  bool AtEnd() const { return pos_ == in_.size(); }

 private:
  std::string_view in_;
  size_t pos_ = kMagicLength;
};

// The field order here must match the order in which Parse reads.
std::string Serialize(const VoidJournal& j) {
  Writer w;
  w.Number(static_cast<uint64_t>(j.kind));
  w.Text(j.batch_path);
  w.Text(j.product_path);
  w.Number(j.identity.device);
  w.Number(j.identity.inode);
  w.Number(static_cast<uint64_t>(j.identity.size));
  w.Text(j.processor);
  w.Number(static_cast<uint64_t>(j.key_number));
  w.Number(j.numbers.size());
  for (const std::string& n : j.numbers) w.Text(n);
  w.Number(j.entries.size());
  for (const VoidJournal::Entry& e : j.entries) {
    w.Number(static_cast<uint64_t>(e.record));
    w.Text(e.original);
  }
  return w.Finish();
}

// False for anything but a whole journal.
bool Parse(std::string_view bytes, VoidJournal* j) {
  // Input shorter than the magic plus an eight-byte checksum, or with another magic, is no
  // journal.
  if (bytes.size() < kMagicLength + 8 || bytes.substr(0, kMagicLength) != kMagic) return false;
  uint64_t sum = 0;
  for (int i = 0; i < 8; ++i) {
    sum |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[bytes.size() - 8 + i])) << (8 * i);
  }
  if (sum != Fnv1a(bytes.substr(0, bytes.size() - 8))) return false;
  // The Reader sees the bytes without the checksum, so AtEnd at the end means every byte was part
  // of a field.
  Reader r(bytes.substr(0, bytes.size() - 8));
  uint64_t kind = 0, size = 0, key = 0, count = 0;
  if (!r.Number(&kind) || !r.Text(&j->batch_path) || !r.Text(&j->product_path) || !r.Number(&j->identity.device) ||
      !r.Number(&j->identity.inode) || !r.Number(&size) || !r.Text(&j->processor) || !r.Number(&key) ||
      !r.Number(&count)) {
    return false;
  }
  j->kind = static_cast<VoidJournal::Kind>(kind);
  j->identity.size = static_cast<int64_t>(size);
  j->key_number = static_cast<int>(key);
  for (uint64_t i = 0; i < count; ++i) {
    // A count too large fails at the first text that runs out of bytes.
    if (!r.Text(&j->numbers.emplace_back())) return false;
  }
  if (!r.Number(&count)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    VoidJournal::Entry& e = j->entries.emplace_back();
    if (!r.Number(&e.record) || !r.Text(&e.original)) return false;
  }
  // A whole journal with an unknown kind is refused as well.
  return r.AtEnd() && (j->kind == VoidJournal::Kind::kInPlace || j->kind == VoidJournal::Kind::kAmex);
}

bool ReadAll(int fd, std::string* out) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = ReadFull(fd, buffer, sizeof buffer);
    if (n < 0) return false;
    out->append(buffer, static_cast<size_t>(n));
    // A read shorter than the buffer is taken as the end of the file.
    if (static_cast<size_t>(n) < sizeof buffer) return true;
  }
}

bool TryLockJournal(int fd) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // An open-file-description lock over the whole file (l_len 0), taken without waiting; it
  // conflicts even with another descriptor in this process and ends when the descriptor is closed.
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The record as the void leaves it.
std::string Marked(const BatchLayout& layout, std::string_view original) {
  // A copy with the void mark applied at offset 0, to compare against what the file holds now.
  std::string marked(original);
  ApplyVoidMarkAt(layout, &marked, 0);
  return marked;
}

int PutBackInPlace(const VoidJournal& journal, const BatchLayout& layout, const FileLock& lock) {
  const int64_t length = layout.record_length();
  struct stat st;
  if (lock.fd() < 0 || ::fstat(lock.fd(), &st) != 0) return kVbDeviceIo;
  std::vector<std::pair<int64_t, BatchRecord>> back;
  std::string now(static_cast<size_t>(length), '\0');
  // Every entry is checked before anything is written. A record that holds neither its original
  // nor its voided form fails the whole put-back with kVbFileChanged, and the file stays as it is.
  for (const VoidJournal::Entry& e : journal.entries) {
    if (static_cast<int64_t>(e.original.size()) != length || e.record < 1 ||
        e.record > BatchRecordCount(st.st_size, layout) ||
        ::pread(lock.fd(), now.data(), now.size(), (e.record - 1) * length) != length) {
      return kVbFileChanged;
    }
    // The record already holds its original, so the void never reached it.
    if (now == e.original) continue;
    if (now != Marked(layout, e.original)) return kVbFileChanged;
    back.emplace_back(e.record, BatchRecord(layout, e.original));
  }
  return RewriteBatchRecords(lock.fd(), back);
}

int PutBackAmex(const VoidJournal& journal, const BatchLayout& layout, const FileLock& lock,
                CardData* card_data) {
  std::string plain;
  // Amex batches are enciphered, so the whole file is deciphered, changed in the plain image and
  // written back enciphered.
  if (card_data == nullptr || !card_data->ReadBatchFileDeciphered(lock.target(), &plain, nullptr, kAmexRecordLength)) {
    return kVbDeviceIo;
  }
  BatchImage image(layout, plain);
  bool changed = false;
  int result = kVbOk;
  std::string original;
  for (const VoidJournal::Entry& e : journal.entries) {
    int key = journal.key_number;
    Wipe(original);
    // The journal holds each original enciphered under key_number; the previous entry's plain text
    // is wiped first.
    original = card_data->DecryptData(e.original, key);
    const std::string_view now = image.Record(e.record);
    if (original.size() != kAmexRecordLength || now.empty()) {
      // An empty decryption counts as a device error; a wrong size, or a record past the image's
      // end, means the file changed.
      result = original.empty() ? kVbDeviceIo : kVbFileChanged;
      break;
    }
    if (now == original) continue;
    std::string marked = Marked(layout, original);
    const bool ours = now == marked;
    Wipe(marked);
    if (!ours) {
      result = kVbFileChanged;
      break;
    }
    plain.replace(static_cast<size_t>(e.record - 1) * kAmexRecordLength, kAmexRecordLength, original);
    changed = true;
  }
  // Nothing is written when an entry failed or when every record already holds its original.
  if (result == kVbOk && changed) {
    result = card_data->ReplaceBatchFileEnciphered(journal.batch_path, plain, lock, kAmexRecordLength);
  }
  // Both plain buffers are wiped on every way out of the loop.
  Wipe(original);
  Wipe(plain);
  return result;
}

// Whether the database shows the journal's void committed: every Number it
// holds is voided, and it holds at least one.
DbError Committed(const VoidJournal& journal, bool* committed) {
  *committed = false;
  if (journal.numbers.empty()) return DbError{};
  TransFieldReader reader(journal.product_path);
  int held = 0;
  for (const std::string& number : journal.numbers) {
    DbError error;
    const DbValue status = reader.GetTransField(number, kFieldStatus, &error);
    if (!error.ok()) return error;
    if (status.IsEmpty()) continue;
    if (Trim(status.ToText()) != "V") return DbError{};
    ++held;
  }
  *committed = held > 0;
  return DbError{};
}

// The folder is not synced: a removal lost in a power loss brings back a
// journal whose void committed or was put back, and resolving that again
// changes nothing.
int RemoveJournalFile(const std::string& path) {
  // A file already gone counts as removed, so resolving the same journal twice succeeds.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT ? kVbOk : VbErrorFromErrno(errno);
}

// Opens and locks the journal at `path`, waiting a while for a void that
// still runs: 0 with *fd (-1 when there is no journal), or 55.
int LockJournalAt(const std::string& path, int* fd) {
  // One deadline covers the whole call, even when the name is opened again.
  const auto give_up = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    *fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    // No file is success with *fd at -1, which callers read as no journal.
    if (*fd < 0) return errno == ENOENT ? kVbOk : VbErrorFromErrno(errno);
    bool locked = TryLockJournal(*fd);
    while (!locked && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(kLockPoll);
      locked = TryLockJournal(*fd);
    }
    if (!locked) {
      ::close(*fd);
      *fd = -1;
      return kVbFileAlreadyOpen;
    }
    // The void that held it may have removed it meanwhile.
    struct stat held, named;
    // The locked file must still be the one under the name. If the void unlinked it, or a new
    // journal took the name, the loop opens the name again.
    if (::fstat(*fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return kVbOk;
    }
    ::close(*fd);
    *fd = -1;
  }
}

VoidResolution ResolveJournalAt(const std::string& path, const std::string& batch_path, CardData* card_data) {
  VoidResolution resolution;
  resolution.batch_path = batch_path;
  int fd = -1;
  resolution.file_error = LockJournalAt(path, &fd);
  // There is no journal, or it could not be opened or locked, and file_error tells which.
  if (fd < 0) return resolution;
  std::string bytes;
  VoidJournal journal;
  const bool whole = ReadAll(fd, &bytes) && Parse(bytes, &journal);
  // A journal cut short was never made durable, so its void never touched
  // the batch.
  if (!whole) {
    resolution.file_error = RemoveJournalFile(path);
    ::close(fd);
    return resolution;
  }
  // From here the journal's own batch path is reported, since ResolveInterruptedVoidsIn knows only
  // the journal's path.
  resolution.batch_path = journal.batch_path;
  FileLock batch;
  resolution.file_error = batch.Acquire(journal.batch_path);
  bool committed = false;
  // With no batch file, the database is not asked and nothing is put back; the journal is still
  // removed.
  if (resolution.file_error == 0 && batch.identity().exists) {
    resolution.db_error = Committed(journal, &committed);
    // Records are put back only when the database does not show the void committed; any error
    // leaves the journal for a later try.
    if (resolution.ok() && !committed) resolution.file_error = PutBackVoidedRecords(journal, batch, card_data);
  }
  // A batch that is gone holds nothing to put back.
  if (resolution.ok()) resolution.file_error = RemoveJournalFile(path);
  ::close(fd);
  return resolution;
}

}  // namespace

// Mark positions count from 1, so a mark field at position 10 of width 2 overwrites bytes offset +
// 9 and offset + 10 with its value padded to 2.
void ApplyVoidMarkAt(const BatchLayout& layout, std::string* bytes, size_t offset) {
  for (const VoidMarkField& mark : layout.void_mark()) {
    const int width = layout.Width(mark.field);
    bytes->replace(offset + static_cast<size_t>(layout.Position(mark.field) - 1), static_cast<size_t>(width),
                   PadField(mark.value, width));
  }
}

std::string VoidJournalPath(const std::string& batch_path) {
  char hex[kJournalHexDigits + 1];
  // Only the base name is hashed, into 16 lower-case hex digits, so each batch name in a folder
  // has one journal name, placed next to the batch.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(BaseOf(batch_path))));
  return FolderOf(batch_path) + "/" + kJournalPrefix + hex;
}

bool IsVoidJournalName(std::string_view name) {
  // The prefix is 14 characters, so a journal name has exactly 30.
  return name.size() == sizeof kJournalPrefix - 1 + kJournalHexDigits &&
         name.substr(0, sizeof kJournalPrefix - 1) == kJournalPrefix;
}

VoidJournalFile::~VoidJournalFile() {
  // Closing drops the lock but leaves a linked journal in place for a later resolve.
  if (fd_ >= 0) ::close(fd_);
}

// Returns kVbOk only when the journal is linked under its name, locked by this object and synced
// along with its folder.
int VoidJournalFile::Begin(const VoidJournal& journal) {
  path_ = VoidJournalPath(journal.batch_path);
  const std::string folder = FolderOf(path_);
  // Written and locked unnamed, so that no reader ever sees it half written
  // or before its void holds it.
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) return VbErrorFromErrno(errno);
  int result = kVbOk;
  // The lock is taken before the name exists, so any resolver that opens the name waits for this
  // void.
  if (::fchmod(fd_, 0600) != 0 || !TryLockJournal(fd_)) {
    result = kVbPathFileAccess;
  } else if (!WriteFull(fd_, Serialize(journal))) {
    result = VbWriteErrorFromErrno(errno);
  } else if (::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd_)).c_str(), AT_FDCWD, path_.c_str(),
                      AT_SYMLINK_FOLLOW) != 0) {
    // EEXIST means another journal already holds this batch's name, reported as
    // kVbFileAlreadyOpen.
    result = errno == EEXIST ? kVbFileAlreadyOpen : VbErrorFromErrno(errno);
  }
  // On these failures no name was made, and closing the descriptor discards the unnamed file.
  if (result != kVbOk) {
    ::close(fd_);
    fd_ = -1;
    return result;
  }
  ReachVoidStep(VoidStep::kJournalWritten);
  if (::fdatasync(fd_) != 0 || SyncFolder(folder) != kVbOk) {
    // Not durable: it must not outlive the void that gives up here.
    Remove();
    return kVbDeviceIo;
  }
  ReachVoidStep(VoidStep::kJournalSynced);
  return kVbOk;
}

int VoidJournalFile::Remove() {
  // There is nothing to remove unless Begin succeeded.
  if (fd_ < 0) return kVbOk;
  // The name is unlinked while the lock is still held, so a resolver waiting on the lock then
  // finds the name gone and sees no journal.
  const int result = RemoveJournalFile(path_);
  ::close(fd_);
  fd_ = -1;
  return result;
}

int PutBackVoidedRecords(const VoidJournal& journal, const FileLock& lock, CardData* card_data) {
  const BatchLayout* layout = LayoutForProcessor(journal.processor);
  // A processor without a layout cannot be checked, so it is treated as a changed file.
  if (layout == nullptr) return kVbFileChanged;
  return journal.kind == VoidJournal::Kind::kAmex ? PutBackAmex(journal, *layout, lock, card_data)
                                                  : PutBackInPlace(journal, *layout, lock);
}

VoidResolution ResolveInterruptedVoid(const std::string& batch_path, CardData* card_data) {
  std::string target;
  // If the target cannot be resolved, the given path names the journal.
  if (ResolveReplacementTarget(batch_path, &target) != 0) target = batch_path;
  return ResolveJournalAt(VoidJournalPath(target), batch_path, card_data);
}

VoidResolution ResolveInterruptedVoidsIn(const std::string& folder, CardData* card_data) {
  // Adds a slash unless the folder is empty or already ends in one.
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (const std::string& name : ListFolder(folder)) {
    if (!IsVoidJournalName(name)) continue;
    // The journal's path is passed as the batch path and replaced by the journal's own once it is
    // read; the first failure stops the scan and is returned.
    VoidResolution resolution = ResolveJournalAt(base + name, base + name, card_data);
    if (!resolution.ok()) return resolution;
  }
  return VoidResolution{};
}

// Replaces the hook for every later step; an empty function turns it off.
void SetVoidStepHookForTesting(std::function<void(VoidStep)> hook) { StepHook() = std::move(hook); }

void ReachVoidStep(VoidStep step) {
  if (StepHook()) StepHook()(step);
}

}  // namespace pellmark
