// The floors that the interface itself sets, to measure vorn against.
//
// The allocation floor does, for every object a parse yields, exactly the
// allocations the C interface demands and nothing else: one 24-byte record in
// one array, one malloc per string with its copy and NUL, one malloc per data
// record; then frees it all. The output floor does the same and writes every
// record, its values in base64, through one buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorn.h"

namespace vorn::bench {

struct PlanItem {
  std::uint8_t type;
  std::uint8_t level;
  std::string_view a;  // text, alt, content or code
  std::string_view b;  // url
};

// Every object of a text, as views (block texts that need joining are kept
// in `joined`).
struct Plan {
  std::vector<PlanItem> items;
  std::vector<std::string> joined;
};

Plan make_plan(std::string_view text);

// The records of the allocation floor; free_records releases them.
CVobjArray allocate_records(const Plan& plan);
void free_records(CVobjArray records);

// The same records built straight from the text, with no plan: for measuring
// the floor's peak memory.
CVobjArray allocate_records_direct(std::string_view text);

// Writes every record in the driver's format, base64 values, through one
// 1 MiB buffer to `fd`.
void write_floor(const CVobjArray& records, int fd);

}  // namespace vorn::bench
