#include "platform/veve32.h"

#include "platform/file_ops.h"
#include "platform/vb.h"

namespace pellmark {
namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned kPrintableCount = 95;  // 0x20 .. 0x7E

}  // namespace

int32_t Exist(std::string_view file_name) { return FileExists(std::string(file_name)) ? -1 : 0; }

std::string QPTrim(std::string_view text) { return Trim(text); }

// Each printable character c at position i becomes k(i) - c modulo the
// printable range, an involution; other bytes are left alone.
void Encrypt2(std::string& text, std::string_view key) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < kFirstPrintable || c >= kFirstPrintable + kPrintableCount) continue;
    unsigned k = static_cast<unsigned>(i * 7 + 3);
    if (!key.empty()) k += static_cast<unsigned char>(key[i % key.size()]) * 31u + static_cast<unsigned>(key.size());
    unsigned offset = (k + kPrintableCount - (c - kFirstPrintable)) % kPrintableCount;
    text[i] = static_cast<char>(kFirstPrintable + offset);
  }
}

}  // namespace pellmark
