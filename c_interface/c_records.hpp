// Building the C records that cross the library boundary. Every string and
// data record is its own malloc'd block; running out of memory aborts, since
// no partial array may ever reach a caller.
#pragma once

#include <cstdint>
#include <string_view>

#include "../build/x86/vorn.h"
#include "../core/src/lib/lines.hpp"
#include "../core/src/lib/vobj.hpp"

namespace vorn::c_api {

[[noreturn]] void out_of_memory() noexcept;

// malloc that never returns NULL.
void* checked_malloc(std::size_t size) noexcept;

// A NUL-terminated copy of `s`. A string that holds a NUL byte cannot be
// told apart from a shorter one in C, so it becomes the empty string.
char* c_string(std::string_view s) noexcept;

// Records for each kind of payload.
CVobj none_record(VobjType type) noexcept;
CVobj char_record(std::string_view ch) noexcept;
CVobj text_record(VobjType type, std::string_view text) noexcept;
CVobj link_record(VobjType type, std::string_view alt, std::string_view url) noexcept;
CVobj header_record(std::uint8_t level, std::string_view content) noexcept;
CVobj code_block_record(std::string_view language, std::string_view code) noexcept;
// A block whose text may have to be joined from the document's lines.
CVobj block_record(VobjType type, const BlockText& text) noexcept;

// Converts one parser object into its record, consuming it.
CVobj convert_vobj(Vobj&& object) noexcept;

// The records of a text already known to be well-formed UTF-8 without NUL
// bytes: vorn_parse after its check, and the vorn tool, which checks the text
// itself to name the offset of what it refuses, so that it is read once.
CVobjArray parse_valid(std::string_view text) noexcept;

// Releases what one record owns (not the record itself).
void free_record(const CVobj& record) noexcept;

}  // namespace vorn::c_api
