/*
 * Gathers small helpers for the exporter: settings kept in a profile file under the application
 * path, case-blind lookups of field names and list values, the class of an action code, and the
 * placement of windows. The settings calls share one section and one file, found through
 * SettingsFile. Both centring calls work in whole units; CenterOverForm keeps twice every
 * coordinate so that halves round to even.
 */
#include "exporter/core/cls_util.h"

#include <cmath>
#include <utility>

#include "platform/profile.h"
#include "platform/vb.h"
#include "platform/veve32.h"

namespace pellmark {
namespace {

// Action codes by class. Codes compare exactly: "OJ", "OK" and "RO" hold the
// letter O, the "0x" codes of class 4 the digit zero.
struct ActionClassRow {
  int32_t action_class;
  std::vector<std::string_view> codes;
};

// Built once on first call; GetActionClass walks rows and codes in this order, and the first match
// wins.
const std::vector<ActionClassRow>& ActionClasses() {
  static const std::vector<ActionClassRow> table = {
      {0, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16",
           "17", "19", "92", "93", "94", "R0", "R1", "R2", "R3", "R4"}},
      {1, {"20", "21", "22", "23", "24", "50", "51", "52", "53", "54", "59", "OJ", "OK", "RF",
           "RG", "RH", "RI", "RJ"}},
      {2, {"41", "42", "43", "44", "46", "48", "49", "95", "R5", "R6", "R7", "R8", "R9"}},
      {3, {"60", "61", "62", "63", "64", "65", "66", "67", "68", "69", "70", "71", "72", "73",
           "74", "75", "96", "97", "98", "RA", "RB", "RC", "RD", "RE"}},
      {4, {"18", "25", "26", "27", "28", "29", "0A", "0B", "0C", "0D", "0E", "0F", "0G", "0H",
           "0I", "0N", "0P", "0Q", "0R", "0S", "0T", "0U", "RK", "RL", "RM", "RN", "RO"}},
      {6, {"ZI", "Zi", "ZA", "ZM", "Zm", "ZW", "ZV", "ZC", "ZS"}},
      {7, {"80", "81", "82", "83", "84"}},
      {8, {"30", "31", "33", "34", "39"}},
      {9, {"90", "M1"}},
  };
  return table;
}

// Half of `twice` rounded to the nearest integer, halves to the even one.
int64_t HalfToEven(int64_t twice) {
  int64_t q = twice / 2;
  // Division truncates toward zero, so r takes the sign of twice: for -3, q is -1, r is -1, and
  // the even neighbour -2 is returned; for 7, q is 3 and 4 is returned.
  int64_t r = twice % 2;
  if (r == 0) return q;
  // Exactly half way: q and q +/- 1 are the neighbours; take the even one.
  int64_t other = r > 0 ? q + 1 : q - 1;
  return (q % 2 == 0) ? q : other;
}

}  // namespace

std::string clsUtil::SettingsFile() const { return app_path_ + kSettingsFileName; }

std::string clsUtil::ReadSetting(std::string_view key) const {
  std::string value = GetPrivateProfileString(kSettingsSection, key, "", SettingsFile(), 255);
  // The read value is cut to 255 characters; any NUL bytes are removed before trimming, and a
  // missing key gives "".
  std::erase(value, '\0');
  return Trim(value);
}

bool clsUtil::WriteSetting(std::string_view key, std::string_view value) const {
  return WritePrivateProfileString(kSettingsSection, key, value, SettingsFile());
}

bool clsUtil::FieldExists(const Recordset& rs, std::string_view name) {
  const std::string wanted = UCase(Trim(name));
  for (int i = 0; i < rs.FieldCount(); ++i) {
    if (UCase(Trim(rs.FieldName(i))) == wanted) return true;
  }
  return false;
}

bool clsUtil::InArray(const std::vector<std::string>& items, std::string_view value) {
  // Only the wanted value is trimmed; each item is upper-cased as it stands, so an item with outer
  // spaces never matches.
  const std::string wanted = UCase(Trim(value));
  for (const std::string& item : items) {
    if (UCase(item) == wanted) return true;
  }
  return false;
}

std::string clsUtil::Encrypt2Text(std::string_view text, std::string_view key) {
  std::string out(text);
  // Every space is removed, not only those at the ends, before Encrypt2 works on the text.
  std::erase(out, ' ');
  Encrypt2(out, key);
  return out;
}

int32_t clsUtil::GetActionClass(std::string_view code) {
  // Case counts; a code found in no row gives -1, as does class 5, which no row holds.
  const std::string trimmed = Trim(code);
  for (const ActionClassRow& row : ActionClasses()) {
    for (std::string_view c : row.codes) {
      if (c == trimmed) return row.action_class;
    }
  }
  return -1;
}

WindowRect clsUtil::CenterForm(WindowRect window, int64_t screen_width, int64_t screen_height) {
  // Integer division: a window 301 wide on a screen 1024 wide gets left 361.
  window.top = (screen_height - window.height) / 2;
  window.left = (screen_width - window.width) / 2;
  return window;
}

WindowRect clsUtil::CenterOverForm(const WindowRect& parent, WindowRect child) {
  // The sum is twice the centre: left 10 and width 101 give 121, and half of it rounds to 60.
  int64_t centre_x = HalfToEven(parent.left + parent.width + parent.left);
  int64_t centre_y = HalfToEven(parent.top + parent.height + parent.top);
  // Twice the child's left: centre 60 and width 31 give 89, which rounds to 44.
  child.left = HalfToEven(2 * centre_x - child.width);
  child.top = HalfToEven(2 * centre_y - child.height);
  return child;
}

}  // namespace pellmark
