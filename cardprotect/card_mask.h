// The masked display form of a card number, which both programs show in
// place of the number itself.
#ifndef PELLMARK_CARDPROTECT_CARD_MASK_H_
#define PELLMARK_CARDPROTECT_CARD_MASK_H_

#include <string>

namespace pellmark {

// The display form of a card number: trimmed of blanks (the trimmed text is
// left in `CardNumber`); up to 4 characters whole, 5 to 8 keep two at each
// end, longer ones four at each end, full stops in between.
std::string MaskCardNumber(std::string& CardNumber);

}  // namespace pellmark

#endif  // PELLMARK_CARDPROTECT_CARD_MASK_H_
