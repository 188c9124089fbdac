/*
 * Builds the masked display form of a card number and trims the caller's string in place.
 */
#include "cardprotect/card_mask.h"

#include "platform/vb.h"

namespace pellmark {

std::string MaskCardNumber(std::string& CardNumber) {
  CardNumber = Trim(CardNumber);
  const std::string& card = CardNumber;
  size_t n = card.size();
  if (n < 5) return card;
  // For example, 16 characters keep 4 at each end with 8 full stops between, and 5 characters keep
  // 2 at each end with 1 between.
  size_t keep = n <= 8 ? 2 : 4;
  return card.substr(0, keep) + std::string(n - 2 * keep, '.') + card.substr(n - keep);
}

}  // namespace pellmark
