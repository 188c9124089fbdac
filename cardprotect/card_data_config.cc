/*
 * Finds CardData.ini in the Windows directory and reads or writes its two CardData values through
 * the profile routines. The reader and the writer both take a path, so callers get it from
 * CardDataConfigPath first.
 */
#include "cardprotect/card_data_config.h"

#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/profile.h"

namespace pellmark {
namespace {

constexpr char kSection[] = "CardData";
// A 4096-bit key's hex fits; the profile reader cuts longer values.
constexpr size_t kValueBuffer = 8192;

}  // namespace

std::string CardDataConfigPath(const std::string& windows_dir) {
  return ResolveInFolder(windows_dir, "CardData.ini");
}

std::string CardDataConfigPath() { return CardDataConfigPath(WindowsDirectory()); }

CardDataConfig ReadCardDataConfig(const std::string& path) {
  CardDataConfig config;
  std::string iv = GetPrivateProfileString(kSection, "IVPassPhrase", "", path, kValueBuffer);
  // A missing or blank IVPassPhrase keeps the struct's default rather than an empty phrase.
  if (!iv.empty()) config.iv_pass_phrase = iv;
  config.public_key = GetPrivateProfileString(kSection, "PublicKey", "", path, kValueBuffer);
  return config;
}

bool WriteCardDataConfig(const CardDataConfig& config, const std::string& path) {
  // The writes short-circuit: if IVPassPhrase cannot be written, PublicKey is not attempted.
  return WritePrivateProfileString(kSection, "IVPassPhrase", config.iv_pass_phrase, path) &&
         WritePrivateProfileString(kSection, "PublicKey", config.public_key, path);
}

}  // namespace pellmark
