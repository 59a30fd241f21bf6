// The floors as a process of their own, to set beside `vorn` end to end:
// reads standard input like vorn, builds the floor's records, frees the
// input once the records exist (as vorn does), then
//   floor_cli          writes every record to standard output (output floor)
//   floor_cli alloc    writes nothing (allocation floor, for peak memory)

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "floors.hpp"
#include "read_input.hpp"

int main(int argc, char** argv) {
  const bool write = !(argc > 1 && std::strcmp(argv[1], "alloc") == 0);
  const vorn::cli::Input input = vorn::cli::read_all(STDIN_FILENO);
  if (input.error != 0) return 1;
  const CVobjArray records =
      vorn::bench::allocate_records_direct(std::string_view(input.data ? input.data : "", input.size));
  std::free(input.data);
  if (write) vorn::bench::write_floor(records, STDOUT_FILENO);
  vorn::bench::free_records(records);
  return 0;
}
