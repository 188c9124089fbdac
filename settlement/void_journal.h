// The void journal: what puts a batch file back after a void that stopped
// between the file's first change and the database's commit (a kill, a
// power loss).
//
// A void writes its journal beside the batch file and makes it durable (the
// journal and its folder synced) before the first byte of the batch changes,
// holds the journal's lock for as long as it runs, and removes the journal
// once the database has committed or a failure path has put the file back.
// The journal names the batch (its path and identity), the Numbers being
// voided, and every record to be changed with its place and its bytes as
// they were: as on disk for a batch changed in place, enciphered for an Amex
// batch (which is replaced whole), so it never holds a plain card number.
//
// Whoever reads a batch first resolves its journal: when the database shows
// the Numbers voided the void committed and the journal goes; otherwise each
// record that still carries the void's mark gets its old bytes back, the
// file is synced, and the journal goes. Records appended since stay. A
// journal whose void still runs in another instance (its lock held), or
// that cannot be resolved now, stays: the caller must not read the batch.
//
// The journal's name is a hidden name that no batch listing matches, its
// mode 0600. Errors are VB error numbers (platform/file_ops.h).
#ifndef PELLMARK_SETTLEMENT_VOID_JOURNAL_H_
#define PELLMARK_SETTLEMENT_VOID_JOURNAL_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dao.h"
#include "platform/file_replace.h"

namespace pellmark {

class BatchLayout;
class CardData;

// What a journal says of one void.
struct VoidJournal {
  enum class Kind : uint32_t { kInPlace = 1, kAmex = 2 };
  struct Entry {
    int64_t record = 0;  // from 1
    // The record's bytes as they were: in place, as on disk; Amex, the
    // plain record enciphered under `key_number`.
    std::string original;
  };

  Kind kind = Kind::kInPlace;
  std::string batch_path;  // the file locked and changed (a link followed)
  std::string product_path;  // the folder whose database the void marks
  FileIdentity identity;   // as it was when the void read it
  std::string processor;
  int key_number = 0;  // Amex
  // The Numbers (as stored) the database marks; empty when the batch's
  // folder holds no database and the file is voided alone.
  std::vector<std::string> numbers;
  std::vector<Entry> entries;
};

// Where the journal of the batch file at `batch_path` lives (beside it).
std::string VoidJournalPath(const std::string& batch_path);
// True for a name VoidJournalPath gives.
bool IsVoidJournalName(std::string_view name);

// The journal of one running void: written and made durable by Begin, kept
// locked while the object lives, and removed by Remove. An object that goes
// away without Remove leaves the journal for the next reader, as a crash
// would.
class VoidJournalFile {
 public:
  VoidJournalFile() = default;
  ~VoidJournalFile();
  VoidJournalFile(const VoidJournalFile&) = delete;
  VoidJournalFile& operator=(const VoidJournalFile&) = delete;

  // 0, 55 when a journal of that batch is already there (another void), or
  // the VB error of a write that failed (nothing is left behind then).
  int Begin(const VoidJournal& journal);
  // Unlinks the journal: 0 or the VB error.
  int Remove();

 private:
  int fd_ = -1;
  std::string path_;
};

// Puts back every record of `journal` that carries the void's mark, under
// `lock` (held on the batch file; for Amex the file now in place), and
// syncs the file. 0; 58 when a record holds neither its old bytes nor them
// marked (someone else changed it); or the VB error. `card_data` is needed
// for Amex.
int PutBackVoidedRecords(const VoidJournal& journal, const FileLock& lock, CardData* card_data);

// Writes `layout`'s void mark into the record that starts at `offset` of
// `bytes`, in place: no copy of the record is made, since an Amex record
// read deciphered holds a plain card number.
void ApplyVoidMarkAt(const BatchLayout& layout, std::string* bytes, size_t offset);

// What came of resolving a journal.
struct VoidResolution {
  // 0, or the VB error that kept the journal from being resolved: 55 when
  // the void still runs in another instance or the batch is locked, 58 when
  // the file no longer matches the journal.
  int file_error = 0;
  DbError db_error;       // the database could not be read
  std::string batch_path;  // the batch whose journal it was

  bool ok() const { return file_error == 0 && db_error.ok(); }
};

// Resolves the journal of the batch file at `batch_path`, if it has one.
// `card_data` may be null when no Amex batch is involved.
VoidResolution ResolveInterruptedVoid(const std::string& batch_path, CardData* card_data);
// Resolves every journal in `folder`; the first failure, or ok.
VoidResolution ResolveInterruptedVoidsIn(const std::string& folder, CardData* card_data);

// The steps of a void, in order, at which a test may stop it.
enum class VoidStep {
  kJournalWritten,    // before the journal's sync
  kJournalSynced,     // the journal durable, the batch untouched
  kFirstMarkWritten,  // in place: the first stretch of marks written
  kHalfMarksWritten,  // in place: half the stretches written
  kFileSynced,        // in place: every mark written and synced
  kFileRenamed,       // Amex: the marked file in place
  kBeforeCommit,
  kAfterCommit,       // before the journal is removed
};
// Test seam: `hook` runs at every step of every void in this process until
// it is set back to nothing; nothing else sets it.
void SetVoidStepHookForTesting(std::function<void(VoidStep)> hook);
void ReachVoidStep(VoidStep step);

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_VOID_JOURNAL_H_
