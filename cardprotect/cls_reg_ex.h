// Regular-expression wrapper in the script (ECMAScript) syntax, on PCRE2.
// Stateless: each call compiles its pattern afresh, so calls share nothing.
// Texts are bytes, one character each; CR and LF both end a line.
//
// An invalid pattern, or a search that runs past the engine's bounds on time
// and memory (a pattern that backtracks without end), throws
// std::regex_error out of the call; what() gives the engine's reason.
// Callers that must not fail catch it (the key manager turns it into its
// key-block status).
#ifndef PELLMARK_CARDPROTECT_CLS_REG_EX_H_
#define PELLMARK_CARDPROTECT_CLS_REG_EX_H_

#include <string>
#include <string_view>
#include <vector>

namespace pellmark {

class clsRegEx {
 public:
  // True when `szExpression` occurs in `szString`.
  bool Test(std::string_view szString, std::string_view szExpression, bool blnIgnoreCase = false,
            bool blnGlobal = false, bool blnMultiLine = false) const;

  // Element 0: the count of the elements that follow, in decimal; then the
  // capture groups of the first match (of every match when both blnGlobal and
  // blnMultiSubParse), group 1 first; a group that did not take part is "".
  std::vector<std::string> Tokenize(std::string_view szString, std::string_view szExpression,
                                    bool blnIgnoreCase = false, bool blnGlobal = false,
                                    bool blnMultiLine = false,
                                    bool blnMultiSubParse = false) const;

  // The text with its first match (every match when blnGlobal) replaced by
  // `szReplacement`, in the script's replacement syntax ($1, $12, $&, $`, $',
  // $$; a "$" that names nothing stands for itself).
  std::string Replace(std::string_view szString, std::string_view szReplacement,
                      std::string_view szExpression, bool blnIgnoreCase = false,
                      bool blnGlobal = false, bool blnMultiLine = false) const;

  // Element 0: the count; then the whole text of each match found (at most
  // one unless blnGlobal).
  std::vector<std::string> Match(std::string_view szString, std::string_view szExpression,
                                 bool blnIgnoreCase = false, bool blnGlobal = false,
                                 bool blnMultiLine = false) const;
};

}  // namespace pellmark

#endif  // PELLMARK_CARDPROTECT_CLS_REG_EX_H_
