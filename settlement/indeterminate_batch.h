// Counts and totals one settlement batch file by the record layout of its
// processor: an item count and the net of the amounts whose transaction code
// adds, minus those whose code subtracts.
//
// Use: a new object per count; setProcessor(code), GetIndBatchTotal(path),
// then ItemCount() and Balance(), or GetErrorCode()/GetErrorDesc() when it
// returned false. Results are not reset between calls.
#ifndef PELLMARK_SETTLEMENT_INDETERMINATE_BATCH_H_
#define PELLMARK_SETTLEMENT_INDETERMINATE_BATCH_H_

#include <cstdint>
#include <string>

namespace pellmark {

class CardData;

// Error codes of GetIndBatchTotal. A positive code is the VB error number of
// a failure while reading (the file exists but cannot be read, a read fails
// midway, an Amex file cannot be deciphered) or 6 when the sum overflows.
inline constexpr int32_t kIndBatchInvalidProcessor = -1;  // "Invalid Merchant Number"
inline constexpr int32_t kIndBatchNoTransactions = -100;  // "No Transactions"
inline constexpr int32_t kIndBatchOverflow = 6;           // "Overflow"

class TlrIndeterminateBatch {
 public:
  // `card_data` deciphers Amex batches in memory and enciphers plain ones
  // found on disk; it must outlive the object. Without it an Amex count fails
  // as a read failure. Other layouts never use it.
  explicit TlrIndeterminateBatch(CardData* card_data = nullptr);
  TlrIndeterminateBatch(const TlrIndeterminateBatch&) = delete;
  TlrIndeterminateBatch& operator=(const TlrIndeterminateBatch&) = delete;

  // Net amount of the last formed total, "#####0.00".
  const std::string& Balance() const { return balance_; }
  void setBalance(const std::string& value) { balance_ = value; }
  // Item count of the last formed total, "###0".
  const std::string& ItemCount() const { return item_count_; }
  void setItemCount(const std::string& value) { item_count_ = value; }
  // Processor code that selects the layout, compared exactly.
  const std::string& Processor() const { return processor_; }
  void setProcessor(const std::string& value) { processor_ = value; }
  // Second counter of some layouts. Wide, so a large file cannot wrap it.
  int64_t TCount() const { return tcount_; }
  void setTCount(int64_t value) { tcount_ = value; }
  // "1" after the total of an FDC batch.
  const std::string& Batches() const { return batches_; }
  void setBatches(const std::string& value) { batches_ = value; }
  // Handed in by the details window and voiding; only stored.
  int16_t ActiveID() const { return active_id_; }
  void setActiveID(int16_t value) { active_id_ = value; }
  const std::string& MerchantNumber() const { return merchant_number_; }
  void setMerchantNumber(const std::string& value) { merchant_number_ = value; }
  // A folder; read back with a trailing "/" (nothing in the program uses it).
  std::string Path() const;
  void setPath(const std::string& value) { path_ = value; }

  // Counts and totals the batch file `FileName` (full path). True when the
  // total was formed: ItemCount, Balance and, per layout, TCount and Batches
  // are set. False sets the error code and text and keeps the earlier
  // results: -1 for a processor code without a layout (nothing is opened),
  // -100 when the file holds no whole record or does not exist (nothing is
  // created), a positive code for a read failure.
  //
  // An Amex batch is counted as it is deciphered, in memory that does not
  // grow with a file that lies enciphered; the file on disk is never left
  // deciphered, and a plain one is enciphered before this returns.
  bool GetIndBatchTotal(const std::string& FileName);

  // The last error code and text; kept after a later successful total.
  int32_t GetErrorCode() const { return error_code_; }
  const std::string& GetErrorDesc() const { return error_desc_; }

 private:
  bool Fail(int32_t code);

  CardData* const card_data_;
  std::string balance_;
  std::string item_count_;
  std::string processor_;
  int64_t tcount_ = 0;
  std::string batches_;
  int16_t active_id_ = 0;
  std::string merchant_number_;
  std::string path_;
  int32_t error_code_ = 0;
  std::string error_desc_;
};

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_INDETERMINATE_BATCH_H_
