#pragma once

#include <string_view>

#include "io/error.hpp"

namespace ambimod {

/// Readies standard output and standard error for the run and tells whether log lines should be
/// coloured: only when standard error is a terminal. On Windows both streams become binary (lines
/// end with LF alone, as everywhere), and a console learns escape sequences for the run.
bool prepare_standard_streams();

/// Writes all of `text` to standard output (1) or standard error (2) at once, unbuffered. A
/// Windows console gets the text as UTF-16, so names outside its code page show as written.
/// Error: the operating system's text when the stream cannot take the text.
Result<void> write_standard(int stream, std::string_view text);

}  // namespace ambimod
