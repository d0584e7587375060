/*
 * Turns system error codes into Error values with the same "(os error N)" ending on Windows and
 * POSIX.
 */
#include "io/os_error.hpp"

#include <string>

#ifdef _WIN32
#include <windows.h>

#include "io/wide_text.hpp"
#else
#include <cerrno>
#include <cstring>
#endif

namespace ambimod {

#ifdef _WIN32

Error os_error(unsigned long code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
    // argument, hence the cast and the LocalFree below. IGNORE_INSERTS is needed because no insert
    // arguments are passed.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) text = utf8_from_wide({buffer, length});
    if (buffer != nullptr) LocalFree(buffer);
    // The messages end with CR LF (some with a blank before it).
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    if (text.empty()) text = "Unknown error";
    return Error{text + " (os error " + std::to_string(code) + ")", {}};
}

std::unexpected<Error> last_os_error() {
    return std::unexpected(os_error(GetLastError()));
}

#else

Error os_error(int code) {
    return Error{std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")", {}};
}

// Call it straight after the failing call, since a later library call may overwrite errno.
std::unexpected<Error> last_os_error() {
    return std::unexpected(os_error(errno));
}

#endif

}  // namespace ambimod
