// The key store's library, Vantorel.dll, loaded from bytes whose signature the
// key manager has already checked: the bytes go into an anonymous memory file
// and that file is loaded, so what runs is exactly what was verified (a file
// swapped on disk after the check is never loaded).
//
// Besides getBlock(char* buffer, int keyNumber), our key store library
// exports setBlockFolder(const char* folder): a library loaded from memory
// cannot see where it came from, so it is told where its key blocks lie.
#ifndef PELLMARK_CARDPROTECT_KEY_STORE_LIBRARY_H_
#define PELLMARK_CARDPROTECT_KEY_STORE_LIBRARY_H_

#include <string>
#include <string_view>

namespace pellmark {

// Size of the buffer that getBlock fills, terminating NUL included. A block
// of a store with a 1536-bit key fills 865 characters of it, one with a
// 2048-bit key 1,121: room for both, and for a library that fills at most
// 1,024.
inline constexpr size_t kKeyBlockBufferSize = 2048;

// Where the key manager gets an enciphered key block from. The default is
// KeyStoreLibrary; tests wrap it to count or alter the calls.
class KeyBlockSource {
 public:
  virtual ~KeyBlockSource() = default;
  // Fills `buffer` (kKeyBlockBufferSize chars, all NUL on entry) with the
  // enciphered key block of `key_number` (0: the store's current key), using
  // the library whose verified bytes are `library` and whose key blocks lie
  // in `folder`. False when the library cannot be loaded or lacks getBlock.
  virtual bool GetBlock(std::string_view library, const std::string& folder, int key_number,
                        char* buffer) = 0;
};

class KeyStoreLibrary : public KeyBlockSource {
 public:
  KeyStoreLibrary() = default;
  ~KeyStoreLibrary() override;
  KeyStoreLibrary(const KeyStoreLibrary&) = delete;
  KeyStoreLibrary& operator=(const KeyStoreLibrary&) = delete;

  // Loads `library` unless the same bytes are loaded already.
  bool GetBlock(std::string_view library, const std::string& folder, int key_number,
                char* buffer) override;

 private:
  bool Load(std::string_view library);
  void Unload();

  void* handle_ = nullptr;
  std::string loaded_;  // the bytes behind handle_
  int (*get_block_)(char*, int) = nullptr;
  void (*set_folder_)(const char*) = nullptr;
};

}  // namespace pellmark

#endif  // PELLMARK_CARDPROTECT_KEY_STORE_LIBRARY_H_
