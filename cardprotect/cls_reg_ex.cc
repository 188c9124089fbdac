#include "cardprotect/cls_reg_ex.h"

#include <iterator>
#include <regex>

namespace pellmark {
namespace {

std::regex Compile(std::string_view pattern, bool ignore_case, bool multi_line) {
  auto flags = std::regex::ECMAScript;
  if (ignore_case) flags |= std::regex::icase;
  if (multi_line) flags |= std::regex::multiline;
  return std::regex(pattern.begin(), pattern.end(), flags);
}

// The matches in order: every one when `global`, else at most the first.
template <typename Visit>
void ForEachMatch(std::string_view text, const std::regex& re, bool global, Visit visit) {
  using Iter = std::regex_iterator<std::string_view::const_iterator>;
  for (Iter it(text.begin(), text.end(), re), end; it != end; ++it) {
    visit(*it);
    if (!global) break;
  }
}

}  // namespace

bool clsRegEx::Test(std::string_view szString, std::string_view szExpression, bool blnIgnoreCase,
                    bool /*blnGlobal*/, bool blnMultiLine) const {
  return std::regex_search(szString.begin(), szString.end(),
                           Compile(szExpression, blnIgnoreCase, blnMultiLine));
}

std::vector<std::string> clsRegEx::Tokenize(std::string_view szString,
                                            std::string_view szExpression, bool blnIgnoreCase,
                                            bool blnGlobal, bool blnMultiLine,
                                            bool blnMultiSubParse) const {
  std::vector<std::string> result(1);
  // Only the first match counts unless the groups of every match are asked for.
  ForEachMatch(szString, Compile(szExpression, blnIgnoreCase, blnMultiLine),
               blnGlobal && blnMultiSubParse, [&](const auto& m) {
                 for (size_t g = 1; g < m.size(); ++g) result.push_back(m[g].str());
               });
  result[0] = std::to_string(result.size() - 1);
  return result;
}

std::string clsRegEx::Replace(std::string_view szString, std::string_view szReplacement,
                              std::string_view szExpression, bool blnIgnoreCase, bool blnGlobal,
                              bool blnMultiLine) const {
  auto flags = std::regex_constants::format_default;
  if (!blnGlobal) flags |= std::regex_constants::format_first_only;
  std::string out;
  std::regex_replace(std::back_inserter(out), szString.begin(), szString.end(),
                     Compile(szExpression, blnIgnoreCase, blnMultiLine),
                     std::string(szReplacement), flags);
  return out;
}

std::vector<std::string> clsRegEx::Match(std::string_view szString, std::string_view szExpression,
                                         bool blnIgnoreCase, bool blnGlobal,
                                         bool blnMultiLine) const {
  std::vector<std::string> result(1);
  ForEachMatch(szString, Compile(szExpression, blnIgnoreCase, blnMultiLine), blnGlobal,
               [&](const auto& m) { result.push_back(m.str()); });
  result[0] = std::to_string(result.size() - 1);
  return result;
}

}  // namespace pellmark
