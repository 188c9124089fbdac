/*
 * Reads the shared setup values from section Setup of a profile file, replacing each default of
 * SetupConfig only with a value that passes its check.
 */
#include "settlement/setup_config.h"

#include <bitset>

#include "platform/profile.h"
#include "settlement/settings.h"

namespace pellmark {
namespace {

std::string Read(const char* key, const std::string& path) {
  return GetPrivateProfileString(kSetupConfigSection, key, "", path);
}

// A blank read keeps the default, so an empty key counts as missing.
void ReadInto(const char* key, const std::string& path, std::string* value) {
  std::string read = Read(key, path);
  if (!read.empty()) *value = read;
}

}  // namespace

bool IsScrambleAlphabet(const std::string& alphabet) {
  if (alphabet.size() != kScrambleAlphabetLength) return false;
  std::bitset<256> seen;
  for (char c : alphabet) {
    unsigned char u = static_cast<unsigned char>(c);
    if (seen[u]) return false;
    seen[u] = true;
  }
  // Reaching here means 67 distinct bytes; ScrambleText needs the blank, because it turns unknown
  // characters into it.
  return seen[' '];
}

SetupConfig ReadSetupConfig(const std::string& path) {
  SetupConfig config;
  // The profile reader trims blanks, so an alphabet whose blank comes first
  // or last is written in quotes.
  std::string alphabet = Read("ScrambleAlphabet", path);
  if (IsScrambleAlphabet(alphabet)) config.ScrambleAlphabet = alphabet;
  std::string key = Read("TerminalFileKey", path);
  // Only one to four digits pass, so std::stoi cannot throw and the key stays within 0..9999.
  if (!key.empty() && key.size() <= 4 && key.find_first_not_of("0123456789") == std::string::npos) {
    config.TerminalFileKey = std::stoi(key);
  }
  ReadInto("SettlePassPhrase", path, &config.SettlePassPhrase);
  ReadInto("AmexHostURL", path, &config.AmexHostURL);
  ReadInto("AmexPrimaryPhone", path, &config.AmexPrimaryPhone);
  ReadInto("AmexSecondaryPhone", path, &config.AmexSecondaryPhone);
  return config;
}

SetupConfig ReadSetupConfig() { return ReadSetupConfig(SettingsFilePath()); }

}  // namespace pellmark
