/*
 * Builds the fixed-length XML settlement request for one terminal from its entries in the
 * processor ID and merchant number tables, and pulls the AUTH_CODE text out of an answer.
 */
#include "amex/core/settle_request.h"

#include <vector>

namespace pellmark {
namespace {

std::string TerminalEntry(const std::vector<std::string>& table, int32_t terminal) {
  // A negative or out-of-range terminal gives an empty value rather than failing.
  if (terminal < 0 || static_cast<size_t>(terminal) >= table.size()) return "";
  return table[static_cast<size_t>(terminal)];
}

}  // namespace

std::string SettleRequest(const RunState& state, int32_t terminal) {
  std::string request = "<XML_FILE><XML_REQUEST><USER_ID>USER1</USER_ID><PROCESSOR_ID>";
  request += TerminalEntry(state.ProcessorIDs, terminal);
  request += "</PROCESSOR_ID><MERCH_NUM>";
  request += TerminalEntry(state.MerchantNumbers, terminal);
  request += "</MERCH_NUM><COMMAND>33</COMMAND></XML_REQUEST></XML_FILE>";
  // Pads with spaces to 256 characters, or cuts a longer request to that length.
  request.resize(kSettleRecordLength, ' ');
  return request;
}

bool AuthCodeOf(std::string_view answer, std::string* auth_code) {
  static constexpr std::string_view kOpen = "<AUTH_CODE>";
  const size_t open = answer.find(kOpen);
  const size_t close = answer.find("</AUTH_CODE>");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open + kOpen.size()) {
    return false;
  }
  // For example, in "<AUTH_CODE>A1</AUTH_CODE>" open is 0 and close is 13, so the code is the 2
  // characters from 11, "A1"; an empty element gives an empty code and true.
  auth_code->assign(answer.substr(open + kOpen.size(), close - open - kOpen.size()));
  return true;
}

}  // namespace pellmark
