#include "cardprotect/cls_reg_ex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <regex>
#include <string>

namespace pellmark {
namespace {

// Bounds on one search, so a pattern that backtracks without end comes back
// as an error (in about half a second compiled, a few seconds interpreted)
// instead of a hang; splitting a 20 MB key-block-shaped text takes a quarter
// of the match limit.
constexpr uint32_t kMatchLimit = 100'000'000;
constexpr uint32_t kDepthLimit = 2'000'000;
constexpr uint32_t kHeapLimitKiB = 256 * 1024;
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 16 * 1024 * 1024;

// The script syntax: \uhhhh and \xhh escapes, $ at the very end unless
// multi-line, [] and [^], a reference to an unset group matching "".
constexpr uint32_t kScriptOptions = PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY |
                                    PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;

template <auto Free>
struct Releaser {
  template <typename T>
  void operator()(T* p) const { Free(p); }
};
using Code = std::unique_ptr<pcre2_code, Releaser<pcre2_code_free>>;
using CompileContext = std::unique_ptr<pcre2_compile_context, Releaser<pcre2_compile_context_free>>;
using MatchContext = std::unique_ptr<pcre2_match_context, Releaser<pcre2_match_context_free>>;
using MatchData = std::unique_ptr<pcre2_match_data, Releaser<pcre2_match_data_free>>;
using JitStack = std::unique_ptr<pcre2_jit_stack, Releaser<pcre2_jit_stack_free>>;

// Carries the engine's own words on what went wrong.
class EngineError : public std::regex_error {
 public:
  EngineError(std::regex_constants::error_type code, int pcre2_code) : std::regex_error(code) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(pcre2_code, buffer, sizeof(buffer));
    message_ = n > 0 ? std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n))
                     : std::string("regular expression engine error");
  }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

PCRE2_SPTR Units(std::string_view text) {
  return reinterpret_cast<PCRE2_SPTR>(text.data() != nullptr ? text.data() : "");
}

// One pattern compiled for one call, and the place of its last match.
class Engine {
 public:
  Engine(std::string_view pattern, bool ignore_case, bool multi_line) {
    CompileContext context(pcre2_compile_context_create(nullptr));
    if (!context) throw EngineError(std::regex_constants::error_space, PCRE2_ERROR_NOMEMORY);
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);  // CR and LF both end a line
    uint32_t options = kScriptOptions | (ignore_case ? PCRE2_CASELESS : 0) |
                       (multi_line ? PCRE2_MULTILINE : 0);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(Units(pattern), pattern.size(), options, &error, &offset,
                              context.get()));
    if (!code_) throw EngineError(std::regex_constants::error_escape, error);
    pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE);  // the interpreter serves without it
    data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    match_context_.reset(pcre2_match_context_create(nullptr));
    jit_stack_.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    if (!data_ || !match_context_ || !jit_stack_) {
      throw EngineError(std::regex_constants::error_space, PCRE2_ERROR_NOMEMORY);
    }
    pcre2_set_match_limit(match_context_.get(), kMatchLimit);
    pcre2_set_depth_limit(match_context_.get(), kDepthLimit);
    pcre2_set_heap_limit(match_context_.get(), kHeapLimitKiB);
    pcre2_jit_stack_assign(match_context_.get(), nullptr, jit_stack_.get());
  }

  // Searches `text` from `from`; false when nothing matches. Running past a
  // limit throws.
  bool Find(std::string_view text, size_t from, uint32_t options) {
    int rc = pcre2_match(code_.get(), Units(text), text.size(), from, options, data_.get(),
                         match_context_.get());
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) throw EngineError(std::regex_constants::error_complexity, rc);
    return true;
  }

  size_t Groups() const { return pcre2_get_ovector_count(data_.get()) - 1; }
  size_t Start() const { return pcre2_get_ovector_pointer(data_.get())[0]; }
  size_t End() const { return pcre2_get_ovector_pointer(data_.get())[1]; }
  // Group `g` (0: the whole match) of the last match; "" when it took no part.
  std::string_view Group(std::string_view text, size_t g) const {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
    if (ovector[2 * g] == PCRE2_UNSET) return {};
    return text.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]);
  }

 private:
  Code code_;
  MatchData data_;
  MatchContext match_context_;
  JitStack jit_stack_;
};

// The matches in order: every one when `global`, else at most the first.
// After an empty match the next one may not be empty at the same place;
// when there is none, the search moves on by one character.
template <typename Visit>
void ForEachMatch(std::string_view text, Engine& re, bool global, Visit visit) {
  size_t from = 0;
  uint32_t options = 0;
  while (from <= text.size()) {
    if (!re.Find(text, from, options)) {
      if (options == 0) break;
      ++from;
      options = 0;
      continue;
    }
    visit(re);
    if (!global) break;
    from = re.End();
    options = re.Start() == re.End() ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The group that "$" followed by `digits` names: two digits when they name an
// existing group, else one; *length is the digits used. 0 when none does.
size_t GroupReference(std::string_view digits, size_t groups, size_t* length) {
  if (digits.empty() || !IsDigit(digits[0])) return 0;
  size_t one = static_cast<size_t>(digits[0] - '0');
  if (digits.size() > 1 && IsDigit(digits[1])) {
    size_t two = one * 10 + static_cast<size_t>(digits[1] - '0');
    if (two >= 1 && two <= groups) {
      *length = 2;
      return two;
    }
  }
  *length = 1;
  return one <= groups ? one : 0;
}

// Appends `replacement` for the current match of `re` in `text`, in the
// script's replacement syntax: $$, $&, $`, $', $n and $nn; any other "$"
// stands for itself.
void AppendReplacement(std::string* out, std::string_view replacement, std::string_view text,
                       const Engine& re) {
  for (size_t i = 0; i < replacement.size();) {
    std::string_view rest = replacement.substr(i + 1);
    size_t length = 0;
    size_t group = GroupReference(rest, re.Groups(), &length);
    char next = rest.empty() ? '\0' : rest[0];
    if (replacement[i] != '$' || rest.empty()) {
      out->push_back(replacement[i++]);
    } else if (group != 0) {
      out->append(re.Group(text, group));
      i += 1 + length;
    } else if (next == '$' || next == '&' || next == '`' || next == '\'') {
      out->append(next == '$'   ? std::string_view("$")
                  : next == '&' ? re.Group(text, 0)
                  : next == '`' ? text.substr(0, re.Start())
                                : text.substr(re.End()));
      i += 2;
    } else {
      out->push_back(replacement[i++]);
    }
  }
}

}  // namespace

bool clsRegEx::Test(std::string_view szString, std::string_view szExpression, bool blnIgnoreCase,
                    bool /*blnGlobal*/, bool blnMultiLine) const {
  return Engine(szExpression, blnIgnoreCase, blnMultiLine).Find(szString, 0, 0);
}

std::vector<std::string> clsRegEx::Tokenize(std::string_view szString,
                                            std::string_view szExpression, bool blnIgnoreCase,
                                            bool blnGlobal, bool blnMultiLine,
                                            bool blnMultiSubParse) const {
  std::vector<std::string> result(1);
  Engine re(szExpression, blnIgnoreCase, blnMultiLine);
  // Only the first match counts unless the groups of every match are asked for.
  ForEachMatch(szString, re, blnGlobal && blnMultiSubParse, [&](const Engine& m) {
    for (size_t g = 1; g <= m.Groups(); ++g) result.emplace_back(m.Group(szString, g));
  });
  result[0] = std::to_string(result.size() - 1);
  return result;
}

std::string clsRegEx::Replace(std::string_view szString, std::string_view szReplacement,
                              std::string_view szExpression, bool blnIgnoreCase, bool blnGlobal,
                              bool blnMultiLine) const {
  std::string out;
  size_t copied = 0;
  Engine re(szExpression, blnIgnoreCase, blnMultiLine);
  ForEachMatch(szString, re, blnGlobal, [&](const Engine& m) {
    out.append(szString.substr(copied, m.Start() - copied));
    AppendReplacement(&out, szReplacement, szString, m);
    copied = m.End();
  });
  out.append(szString.substr(copied));
  return out;
}

std::vector<std::string> clsRegEx::Match(std::string_view szString, std::string_view szExpression,
                                         bool blnIgnoreCase, bool blnGlobal,
                                         bool blnMultiLine) const {
  std::vector<std::string> result(1);
  Engine re(szExpression, blnIgnoreCase, blnMultiLine);
  ForEachMatch(szString, re, blnGlobal,
               [&](const Engine& m) { result.emplace_back(m.Group(szString, 0)); });
  result[0] = std::to_string(result.size() - 1);
  return result;
}

}  // namespace pellmark
