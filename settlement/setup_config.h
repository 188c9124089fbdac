// The values the setup records and the terminal file share with the payment
// product: the terminal file's scrambler alphabet and key, the pass phrase of
// the stored Amex FTP password and the Amex host and telephone defaults. They
// live in section `Setup` of "Pellmark.ini", one key each:
//   ScrambleAlphabet    67 distinct characters, the blank among them
//   TerminalFileKey     0 to 9999
//   SettlePassPhrase    the FTP password's pass phrase
//   AmexHostURL         the default settlement host address
//   AmexPrimaryPhone    the default Amex dial-up numbers
//   AmexSecondaryPhone
// A missing, empty or unusable value gives the default below, so an
// installation without the section reads what the product wrote with the
// defaults. Values written under one setting can be read only under the same.
#ifndef PELLMARK_SETTLEMENT_SETUP_CONFIG_H_
#define PELLMARK_SETTLEMENT_SETUP_CONFIG_H_

#include <string>

namespace pellmark {

inline constexpr char kSetupConfigSection[] = "Setup";
inline constexpr size_t kScrambleAlphabetLength = 67;
inline constexpr char kDefaultScrambleAlphabet[] =
    "qwertyuiopasdfghjklzxcvbnm0123456789 QWERTYUIOPASDFGHJKLZXCVBNM-.#/";
inline constexpr int kDefaultTerminalFileKey = 4719;
inline constexpr char kDefaultSettlePassPhrase[] = "Lx4Pq-Wz8 Mn2!Rb7Hc9Tv3Kd6Jf5Gs+";
inline constexpr char kDefaultAmexHostURL[] = "settlement.amex.example.net";
inline constexpr char kDefaultAmexPrimaryPhone[] = "18005550142";
inline constexpr char kDefaultAmexSecondaryPhone[] = "18005550199";

struct SetupConfig {
  std::string ScrambleAlphabet = kDefaultScrambleAlphabet;
  int TerminalFileKey = kDefaultTerminalFileKey;
  std::string SettlePassPhrase = kDefaultSettlePassPhrase;
  std::string AmexHostURL = kDefaultAmexHostURL;
  std::string AmexPrimaryPhone = kDefaultAmexPrimaryPhone;
  std::string AmexSecondaryPhone = kDefaultAmexSecondaryPhone;
};

// True when `alphabet` can serve the scrambler: 67 distinct characters, one
// of them the blank.
bool IsScrambleAlphabet(const std::string& alphabet);

// Reads the values from the profile file at `path`; never fails.
SetupConfig ReadSetupConfig(const std::string& path);
// The same from "Pellmark.ini" in the Windows directory.
SetupConfig ReadSetupConfig();

}  // namespace pellmark

#endif  // PELLMARK_SETTLEMENT_SETUP_CONFIG_H_
