// The settlement request exchange with the payment product, which runs
// beside us: two one-record files in the product folder. We write the
// 256-character request "User1.inx"; the product answers with "User1.oux",
// whose AUTH_CODE element is the result shown to the user.
#ifndef PELLMARK_AMEX_CORE_SETTLE_REQUEST_H_
#define PELLMARK_AMEX_CORE_SETTLE_REQUEST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settlement/run_state.h"

namespace pellmark {

inline constexpr char kSettleRequestFileName[] = "User1.inx";
inline constexpr char kSettleAnswerFileName[] = "User1.oux";
inline constexpr size_t kSettleRecordLength = 256;

// The 256-character request for `terminal` (0 gives empty values).
std::string SettleRequest(const RunState& state, int32_t terminal);

// The text of the first AUTH_CODE element in `answer`; false when the
// element is missing or ends before it starts.
bool AuthCodeOf(std::string_view answer, std::string* auth_code);

}  // namespace pellmark

#endif  // PELLMARK_AMEX_CORE_SETTLE_REQUEST_H_
