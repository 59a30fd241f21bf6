// vorn::check: what a writer should hear of before sending a document.
//
// The checks read the document as the renderers do (the display reading)
// and report what a reader would see that the writer likely did not mean:
//
//   code               severity  finding
//   unclosed-block     error     a code, note or warning block that never closes: it takes the rest
//                                of the document
//   unclosed-span      warning   a span opener ("*", "**", "~~", "__", "`", ...) that nothing closes
//                                on its line, so it shows as typed
//   dropped-url        warning   a link, image or video whose address the renderer drops (its scheme
//                                is not one it keeps): the element shows inert
//   unknown-emoji      warning   a well-formed ":name:" that is no known emoji: it shows as typed
//   unclosed-media     warning   an image or video line without its "]" or ")"
//   empty-header       info      a header with no text
//   fence-language     info      a fence whose word the HTML does not use as a language ("py!")
//
// Each finding has a byte range in the text, a severity, its code, a message
// that says what the reader will see, and fixes (replacements) where one is
// clear. CMake: link `vorn::render`.
//
//   std::vector<Finding> check(std::string_view text, const CheckOptions& options = {});
//       Every finding, in document order. `text` must be well-formed UTF-8
//       without NUL bytes (vorn::find_invalid); on other text the findings
//       are unspecified. Throws std::bad_alloc only. Keeps no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <vorn/render.hpp>
#include <vorn/vorn.hpp>

namespace vorn {

enum class CheckCode : std::uint8_t {
  unclosed_block,
  unclosed_span,
  dropped_url,
  unknown_emoji,
  unclosed_media,
  empty_header,
  fence_language,
};
inline constexpr std::size_t check_code_count = 7;

enum class Severity : std::uint8_t { error, warning, info };

// A replacement of the bytes `range` of the text by `text`; an empty range
// inserts.
struct Fix {
  std::string title;  // "close it here", "escape it", "write :smile:"
  Range range;
  std::string text;
};

struct Finding {
  CheckCode code;
  Severity severity;
  Range range;
  std::string message;
  std::vector<Fix> fixes;
};

struct CheckOptions {
  // The codes not to report, one bit each: 1 << static_cast<int>(code).
  std::uint32_t ignored = 0;

  void ignore(CheckCode code) noexcept { ignored |= 1u << static_cast<unsigned>(code); }
  bool reports(CheckCode code) const noexcept {
    return (ignored & (1u << static_cast<unsigned>(code))) == 0;
  }
};

std::vector<Finding> check(std::string_view text, const CheckOptions& options = {});

// The findings of `text` as JSON Lines, one object a finding: "file" (when
// `file` is not empty), "line", "column", "end_line", "end_column" (from 1,
// columns counting characters), "begin" and "end" in `units` (bytes, UTF-16
// code units or code points: what a caller's strings count), "severity",
// "code", "message" and "fixes" (each "title", "begin", "end", "text"; its
// offsets in `units` too).
std::string findings_json(std::string_view text, const std::vector<Finding>& findings,
                          PositionUnit units = PositionUnit::bytes, std::string_view file = {});

// "unclosed-block", ...; and back (nothing for a name that is none).
std::string_view check_code_name(CheckCode code) noexcept;
std::optional<CheckCode> check_code_named(std::string_view name) noexcept;
Severity check_code_severity(CheckCode code) noexcept;
std::string_view severity_name(Severity severity) noexcept;  // "error", "warning", "info"
std::optional<Severity> severity_named(std::string_view name) noexcept;

}  // namespace vorn
