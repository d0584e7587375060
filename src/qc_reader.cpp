/*
 * Answers every QC read with an error, whatever the script text.
 */
#include "qc.hpp"

namespace ambimod {

Result<QcFile> parse_qc(std::string_view) { return fail("QC reading is not supported yet"); }
WordList word_list(std::string_view text) { return {{}, text}; }

}  // namespace ambimod
