// The file side of a joint void (settlement/joint_void.h) of an Amex batch:
// the batch was read deciphered into memory under its lock; the marked
// records are written back enciphered through one replacement of the whole
// file, behind a void journal (settlement/void_journal.h) that keeps each
// record's old bytes enciphered. A failure, or a commit that fails, puts
// back record by record what the replacement changed, so a record appended
// since the void began stays.
#ifndef PELLMARK_SETTLEMENT_AMEX_VOID_FILE_H_
#define PELLMARK_SETTLEMENT_AMEX_VOID_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_replace.h"
#include "settlement/joint_void.h"
#include "settlement/void_journal.h"

namespace pellmark {

class CardData;

class AmexVoidFile {
 public:
  // `plain` is the batch as read deciphered under `lock` (taken on
  // `journal.batch_path`'s batch); all must outlive this object. `journal`
  // names the batch; its records and Numbers are filled here.
  AmexVoidFile(CardData* card_data, const std::string& batch_file, const FileLock& lock, std::string_view plain,
               VoidJournal journal);
  ~AmexVoidFile();
  AmexVoidFile(const AmexVoidFile&) = delete;
  AmexVoidFile& operator=(const AmexVoidFile&) = delete;

  // Record `record` (from 1), whose Number as stored is `stored`, is to be
  // marked; the same record twice is marked once.
  void Add(int64_t record, std::string stored);
  // The write and the undo for VoidJointly.
  BatchFileMarks Marks();
  // After VoidJointly: the journal goes when the void took effect.
  void Finish(bool took_effect);

 private:
  int Write(const std::vector<std::string>& refused, bool database);
  int PutBack();

  CardData* const card_data_;
  const std::string batch_file_;
  const FileLock& lock_;
  const std::string_view plain_;
  VoidJournal journal_;
  std::vector<std::pair<int64_t, std::string>> records_;
  std::string marked_;
  VoidJournalFile journal_file_;
};

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_AMEX_VOID_FILE_H_
