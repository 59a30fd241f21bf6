// The allocation floor as a process of its own, for peak memory: reads
// standard input like vorn, frees it once the records exist, as vorn does,
// and exits. Run it under `/usr/bin/time -f %M` beside `vorn`.

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "floors.hpp"
#include "read_input.hpp"

int main() {
  const vorn::cli::Input input = vorn::cli::read_all(STDIN_FILENO);
  if (input.error != 0) return 1;
  const CVobjArray records =
      vorn::bench::allocate_records_direct(std::string_view(input.data ? input.data : "", input.size));
  std::free(input.data);
  vorn::bench::free_records(records);
  return 0;
}
