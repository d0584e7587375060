#pragma once

#include <expected>

#include "io/error.hpp"

namespace ambimod {

/// The operating system's own description of an error code, in the user's language, and
/// " (os error N)": "No such file or directory (os error 2)".
#ifdef _WIN32
Error os_error(unsigned long code);
#else
Error os_error(int code);
#endif

/// The error of the last failed system call (errno, or GetLastError on Windows).
std::unexpected<Error> last_os_error();

}  // namespace ambimod
