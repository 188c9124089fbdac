// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes away. Tests never write outside one.
#ifndef PELLMARK_TESTING_TEMP_DIR_H_
#define PELLMARK_TESTING_TEMP_DIR_H_

#include <string>
#include <string_view>

namespace pellmark::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a trailing "/".
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string File(std::string_view name) const;
  // Writes `contents` to the file `name` (creating sub-folders) and returns its path.
  std::string Write(std::string_view name, std::string_view contents) const;
  // Contents of the file `name`, or "" when it cannot be read.
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_TEMP_DIR_H_
