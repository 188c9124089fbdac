// The exporter's small stateless services: one key of the settings file, the
// membership tests the query and the details view use, the VEVE32 text
// transform, the action-code classes and the arithmetic of centring windows.
// The window-bound services (file dialogs, selecting a box's text) live with
// the windows; everything here runs without them.
#ifndef PELLMARK_EXPORTER_CORE_CLS_UTIL_H_
#define PELLMARK_EXPORTER_CORE_CLS_UTIL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dao.h"

namespace pellmark {

// The settings file's name and its one section.
inline constexpr char kSettingsFileName[] = "Skelform.ini";
inline constexpr char kSettingsSection[] = "Skelmet";

// A window's place and size, in twips.
struct WindowRect {
  int64_t left = 0;
  int64_t top = 0;
  int64_t width = 0;
  int64_t height = 0;
};

class clsUtil {
 public:
  // `app_path` is the program folder ending in "/", where the settings file is.
  explicit clsUtil(std::string app_path = "") : app_path_(std::move(app_path)) {}

  // One key of section Skelmet of "Skelform.ini": the value trimmed, at most
  // 254 characters; "" for a missing file, section, key or value.
  std::string ReadSetting(std::string_view key) const;
  // Writes one key of the same section. False when it could not be written;
  // callers at exit pass over that.
  bool WriteSetting(std::string_view key, std::string_view value) const;

  // True when the record set has a column named `name`, both trimmed and
  // compared without regard to ASCII case.
  static bool FieldExists(const Recordset& rs, std::string_view name);

  // True when `value`, trimmed, equals an element compared without regard to
  // ASCII case; the elements are not trimmed.
  static bool InArray(const std::vector<std::string>& items, std::string_view value);

  // VEVE32's keyed transform of `text` with every blank removed; the same
  // call with the same key turns it back.
  static std::string Encrypt2Text(std::string_view text, std::string_view key);

  // The class 0 to 9 of an action code (trimmed, case significant), -1 for
  // any code the table does not hold. Only class 0 codes get a record text.
  static int32_t GetActionClass(std::string_view code);

  // Where a window of `size` lands when centred on a screen of the given
  // width and height: only left and top change.
  static WindowRect CenterForm(WindowRect window, int64_t screen_width, int64_t screen_height);
  // The child's place with its centre on the parent's, halves rounded to the
  // even neighbour. Wide arithmetic: coordinates past 32767 twips (a second
  // monitor) are placed like any others.
  static WindowRect CenterOverForm(const WindowRect& parent, WindowRect child);

  const std::string& AppPath() const { return app_path_; }

 private:
  std::string SettingsFile() const;

  const std::string app_path_;
};

}  // namespace pellmark

#endif  // PELLMARK_EXPORTER_CORE_CLS_UTIL_H_
