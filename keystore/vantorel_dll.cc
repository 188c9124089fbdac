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
constexpr int kBufferSize = 1024;

long NumberOf(const char* text) { return std::strtol(text, nullptr, 10); }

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
  static char line[4096];
  long wanted = keyNumber;
  long found = 0;
  while (std::fgets(line, sizeof(line), file) != nullptr) {
    line[std::strcspn(line, "\r\n")] = '\0';
    char* eq = std::strchr(line, '=');
    if (eq == nullptr) continue;
    *eq = '\0';
    if (wanted == 0 && std::strcmp(line, "CURRENT") == 0) {
      wanted = NumberOf(eq + 1);
      std::rewind(file);
      continue;
    }
    if (wanted != 0 && std::strcmp(line, "CURRENT") != 0 && NumberOf(line) == wanted) {
      std::snprintf(buffer, kBufferSize, "%s", eq + 1);
      found = 1;
      break;
    }
  }
  std::fclose(file);
  return static_cast<int>(found);
}

}  // extern "C"
