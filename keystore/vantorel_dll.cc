// Vantorel.dll: our stand-in for the key store's closed library. It lies
// outside the programs, which only call getBlock.
//
// The key blocks lie beside the library in "Vantorel.kst", written by the
// issuing tool, one per line:
//   CURRENT=<key number>          the key offered for key number 0
//   <key number>=<enciphered hex>
// Plain C calls only, so the library carries no runtime of its own.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char g_folder[4096] = "./";
// The caller's buffer (cardprotect/key_store_library.h).
constexpr int kBufferSize = 2048;
constexpr long kLastKeyNumber = 99999;

// A key number 1-99999 written in decimal digits, else 0.
long KeyNumberOf(const char* text) {
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  bool digits_only = end != text && *end == '\0' && text[0] >= '0' && text[0] <= '9';
  return digits_only && number >= 1 && number <= kLastKeyNumber ? number : 0;
}

// Finds the line "<name>=<value>" whose name satisfies `match` and copies its
// value into `value` (at most `size` characters with the NUL). 1 when found.
template <typename Match>
int FindValue(FILE* file, Match match, char* value, int size) {
  static char line[4096];
  std::rewind(file);
  while (std::fgets(line, sizeof(line), file) != nullptr) {
    line[std::strcspn(line, "\r\n")] = '\0';
    char* eq = std::strchr(line, '=');
    if (eq == nullptr) continue;
    *eq = '\0';
    if (match(line)) {
      std::snprintf(value, static_cast<size_t>(size), "%s", eq + 1);
      return 1;
    }
  }
  return 0;
}

// The key the store offers for number 0, or 0 when the store names none that
// could exist (the issuer writes CURRENT=00000 for a store without keys).
long CurrentKey(FILE* file) {
  char value[64];
  auto is_current = [](const char* name) { return std::strcmp(name, "CURRENT") == 0; };
  return FindValue(file, is_current, value, sizeof(value)) ? KeyNumberOf(value) : 0;
}

}  // namespace

extern "C" {

// The folder of the key blocks. A library loaded from memory cannot find its
// own file, so the program says where it lies.
__attribute__((visibility("default"))) void setBlockFolder(const char* folder) {
  std::snprintf(g_folder, sizeof(g_folder), "%s", folder == nullptr ? "" : folder);
}

// Fills `buffer` (1,024 characters) with the enciphered key block of
// `keyNumber`, 0 meaning the current key. Returns 1 when found, else 0 with
// the buffer untouched.
__attribute__((visibility("default"))) int getBlock(char* buffer, int keyNumber) {
  char path[4200];
  std::snprintf(path, sizeof(path), "%s/Vantorel.kst", g_folder);
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 0;
  long wanted = keyNumber == 0 ? CurrentKey(file) : keyNumber;
  auto is_wanted = [wanted](const char* name) { return wanted != 0 && KeyNumberOf(name) == wanted; };
  int found = FindValue(file, is_wanted, buffer, kBufferSize);
  std::fclose(file);
  return found;
}

}  // extern "C"
