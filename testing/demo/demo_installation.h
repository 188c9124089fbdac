// The demo's sample installation, as the payment product would have left it:
// a terminal file, batch files of several layouts (two of them indeterminate)
// and a live Amex batch with every field the windows and reports read, an
// Amex archive, and a product database holding those transactions, a
// settlement history and the key number.
#ifndef PELLMARK_TESTING_DEMO_DEMO_INSTALLATION_H_
#define PELLMARK_TESTING_DEMO_DEMO_INSTALLATION_H_

#include <string>

namespace pellmark {

class CardData;

namespace testing {

// Writes the installation into `product` (an existing folder, ending in
// "/"), enciphering card data with `card_data`, which must be keyed. False
// (and a line on stderr) when a file cannot be written.
bool WriteDemoInstallation(const std::string& product, CardData& card_data);

}  // namespace testing
}  // namespace pellmark

#endif  // PELLMARK_TESTING_DEMO_DEMO_INSTALLATION_H_
