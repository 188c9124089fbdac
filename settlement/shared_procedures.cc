/*
 * Trims or strips blanks for the settlement layer; QTrim passes its work to QPTrim, and
 * RemoveSpaces drops only ' ' characters.
 */
#include "settlement/shared_procedures.h"

#include <algorithm>

#include "platform/veve32.h"

namespace pellmark {

std::string QTrim(std::string_view Text) { return QPTrim(Text); }

std::string RemoveSpaces(std::string_view Text) {
  std::string out(Text);
  out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
  return out;
}

}  // namespace pellmark
