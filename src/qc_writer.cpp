/*
 * Answers every QC write with an error and leaves the stream untouched.
 */
#include "qc.hpp"

namespace ambimod {

Result<void> write_qc(OutputStream&, const QcFile&) { return fail("QC writing is not supported yet"); }

}  // namespace ambimod
