#include "settlement/amex_void_file.h"

#include <set>
#include <unordered_set>

#include "cardprotect/card_data.h"
#include "cardprotect/wipe.h"
#include "platform/file_ops.h"
#include "settlement/batch_file.h"
#include "settlement/batch_layout.h"

namespace pellmark {

AmexVoidFile::AmexVoidFile(CardData* card_data, const std::string& batch_file, const FileLock& lock,
                           std::string_view plain, VoidJournal journal)
    : card_data_(card_data), batch_file_(batch_file), lock_(lock), plain_(plain), journal_(std::move(journal)) {
  journal_.kind = VoidJournal::Kind::kAmex;
}

AmexVoidFile::~AmexVoidFile() { Wipe(marked_); }

void AmexVoidFile::Add(int64_t record, std::string stored) { records_.emplace_back(record, std::move(stored)); }

BatchFileMarks AmexVoidFile::Marks() {
  BatchFileMarks file;
  file.write = [this](const std::vector<std::string>& refused, bool database) { return Write(refused, database); };
  file.undo = [this] { return PutBack(); };
  return file;
}

void AmexVoidFile::Finish(bool took_effect) {
  if (took_effect) journal_file_.Remove();
}

int AmexVoidFile::Write(const std::vector<std::string>& refused, bool database) {
  const BatchLayout* layout = LayoutForProcessor(journal_.processor);
  if (layout == nullptr) return kBatchIoError;
  const size_t length = static_cast<size_t>(layout->record_length());
  const BatchImage image(*layout, plain_);
  const std::unordered_set<std::string> skip(refused.begin(), refused.end());
  Wipe(marked_);
  marked_ = plain_;
  std::set<int64_t> taken;
  for (const auto& [n, stored] : records_) {
    if (skip.count(stored) != 0 || !taken.insert(n).second) continue;
    // Kept enciphered, as the file keeps it at rest.
    int key = 0;
    std::string original = card_data_->EncryptData(image.Record(n), key);
    if (original.empty()) return kBatchIoError;
    journal_.key_number = key;
    journal_.entries.push_back({n, std::move(original)});
    if (database) journal_.numbers.push_back(stored);
    ApplyVoidMarkAt(*layout, &marked_, static_cast<size_t>(n - 1) * length);
  }
  if (journal_.entries.empty()) return 0;
  if (const int e = journal_file_.Begin(journal_); e != 0) return e;
  const int e = card_data_->ReplaceBatchFileEnciphered(batch_file_, marked_, lock_, length);
  // A file changed meanwhile was never replaced; a replacement that failed
  // after its rename (syncing the folder) is checked record by record and
  // put back.
  if (e == kVbFileChanged) {
    journal_file_.Remove();
  } else if (e != 0) {
    PutBack();
  } else {
    ReachVoidStep(VoidStep::kFileRenamed);
  }
  return e;
}

int AmexVoidFile::PutBack() {
  // A replacement that took the name let go of the file it replaced: the
  // one in its place is locked afresh. Before that, the lock held is the
  // file's.
  const FileIdentity now = IdentifyFile(batch_file_);
  const bool replaced = now.device != lock_.identity().device || now.inode != lock_.identity().inode;
  FileLock again;
  int e = replaced ? again.Acquire(batch_file_) : 0;
  if (e == 0) e = PutBackVoidedRecords(journal_, replaced ? again : lock_, card_data_);
  if (e == 0) journal_file_.Remove();
  return e;
}

}  // namespace pellmark
