/*
 * Keeps a Windows folder and a product folder in one TempDir and points WINDIR at the first while
 * the object lives, restoring the earlier value or removing the variable on destruction. Install
 * writes the settings file naming the product folder, then issues keys into the Windows folder.
 */
#include "testing/product_folder.h"

#include <cstdlib>
#include <filesystem>

#include "testing/key_store_builder.h"

namespace pellmark::testing {

// Remembers whether WINDIR was set at all, so the destructor can tell an unset variable from an
// empty one.
ProductFolder::ProductFolder() {
  if (const char* old = std::getenv("WINDIR")) {
    had_windir_ = true;
    old_windir_ = old;
  }
  ::setenv("WINDIR", windows_dir().c_str(), 1);
}

ProductFolder::~ProductFolder() {
  if (had_windir_) {
    ::setenv("WINDIR", old_windir_.c_str(), 1);
  } else {
    ::unsetenv("WINDIR");
  }
}

void ProductFolder::WriteSettings() const {
  std::filesystem::create_directories(dir_.File("product"));
  // The Path value ends in "/" and lines end in CRLF.
  dir_.Write("windows/Pellmark.ini", "[RiraDedazi]\r\nPath=" + product_dir() + "\r\n");
}

bool ProductFolder::IssueKeys(int key_count) const { return IssueKeyStore(windows_dir(), key_count); }

bool ProductFolder::Install(int key_count) const {
  WriteSettings();
  return IssueKeys(key_count);
}

std::string ProductFolder::WriteProductFile(std::string_view name, std::string_view contents) const {
  return dir_.Write("product/" + std::string(name), contents);
}

bool ProductFolder::ProductFileExists(std::string_view name) const {
  return dir_.Exists("product/" + std::string(name));
}

std::string ProductFolder::ReadProductFile(std::string_view name) const {
  return dir_.Read("product/" + std::string(name));
}

}  // namespace pellmark::testing
