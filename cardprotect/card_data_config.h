// Where both programs read the card-data settings: the file "CardData.ini" in
// the Windows directory, section CardData:
//   IVPassPhrase  the cipher's IV pass phrase (missing or empty: the default)
//   PublicKey     hex of the DER SubjectPublicKeyInfo that signs the key store
//                 and its keys; there is no default, so until one is set every
//                 key load fails.
#ifndef PELLMARK_CARDPROTECT_CARD_DATA_CONFIG_H_
#define PELLMARK_CARDPROTECT_CARD_DATA_CONFIG_H_

#include <string>

namespace pellmark {

inline constexpr char kDefaultIVPassPhrase[] = "KLOVBASERNUPDY7QX812695";

struct CardDataConfig {
  std::string iv_pass_phrase = kDefaultIVPassPhrase;
  std::string public_key;
};

// <WindowsDirectory()>/CardData.ini (an existing file of another case is used).
std::string CardDataConfigPath();
std::string CardDataConfigPath(const std::string& windows_dir);

// Reads the settings; a missing file or key gives the defaults above.
CardDataConfig ReadCardDataConfig(const std::string& path);

// Writes both settings into the file at `path`, keeping its other lines.
// False when the file cannot be written.
bool WriteCardDataConfig(const CardDataConfig& config, const std::string& path);

}  // namespace pellmark

#endif  // PELLMARK_CARDPROTECT_CARD_DATA_CONFIG_H_
