// A throw-away installation for tests: a Windows folder (WINDIR points at it
// while the object lives) and a product folder that Pellmark.ini names.
#ifndef PELLMARK_TESTING_PRODUCT_FOLDER_H_
#define PELLMARK_TESTING_PRODUCT_FOLDER_H_

#include <string>
#include <string_view>

#include "testing/temp_dir.h"

namespace pellmark::testing {

class ProductFolder {
 public:
  // Sets WINDIR to <temp>/windows; nothing else is created.
  ProductFolder();
  ~ProductFolder();
  ProductFolder(const ProductFolder&) = delete;
  ProductFolder& operator=(const ProductFolder&) = delete;

  // <temp>/windows, without a trailing "/".
  std::string windows_dir() const { return dir_.File("windows"); }
  // <temp>/product/, with the trailing "/".
  std::string product_dir() const { return dir_.File("product") + "/"; }
  // Writes Pellmark.ini with Path = product_dir() (creates both folders).
  void WriteSettings() const;
  // Issues a fresh key store into the Windows folder.
  bool IssueKeys(int key_count = 3) const;
  // An installation the programs start on: the settings, then a key store
  // of `key_count` keys. False when the store could not be issued.
  bool Install(int key_count = 1) const;
  // Writes a file into the product folder and returns its path.
  std::string WriteProductFile(std::string_view name, std::string_view contents) const;
  bool ProductFileExists(std::string_view name) const;
  std::string ReadProductFile(std::string_view name) const;
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string old_windir_;
  bool had_windir_ = false;
};

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_PRODUCT_FOLDER_H_
