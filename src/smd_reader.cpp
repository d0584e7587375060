#include "smd.hpp"

namespace ambimod {

Result<SmdFile> parse_smd(std::string_view) { return fail("SMD reading is not supported yet"); }

}  // namespace ambimod
