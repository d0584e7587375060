/*
 * Refuses every SMD write with an error, leaving the stream untouched.
 */
#include "smd.hpp"

namespace ambimod {

Result<void> write_smd(OutputStream&, const SmdFile&) { return fail("SMD writing is not supported yet"); }

}  // namespace ambimod
