// Reading C records back into parser objects, so the case files can check
// the C interface and the command-line driver too.
#pragma once

#include <string>
#include <vector>

#include "vorn.h"
#include "vobj.hpp"

namespace vorn::test {

// The payload tag that belongs with a type code, or -1 for an unknown code.
int tag_for_type(unsigned vobj_type);

// Converts records to objects. Appends to `problems` every record that breaks
// the interface's promises (wrong tag, NULL pointer, level out of range).
std::vector<Vobj> objects_of(const CVobjArray& array, std::vector<std::string>& problems);

}  // namespace vorn::test
