/*
 * Sends text to standard output or standard error and readies both streams for the run. Each write
 * looks up its handle again on Windows: a console gets UTF-16 through WriteConsoleW, while files,
 * pipes and the streams of other systems take the raw bytes. Both paths loop until nothing is
 * left, since one call may accept only part of the text.
 */
#include "io/standard_streams.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "io/wide_text.hpp"
#else
#include <unistd.h>

#include <cerrno>
#endif

#include "io/os_error.hpp"

namespace ambimod {
namespace {

#ifdef _WIN32
HANDLE standard_handle(int stream) {
    return GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// Kept at namespace scope because an atexit handler takes no arguments; it is set just before the
// handler is registered, and only after the mode was changed.
DWORD saved_error_mode = 0;

void restore_error_mode() {
    SetConsoleMode(standard_handle(2), saved_error_mode);
}

Result<void> write_console(HANDLE handle, std::string_view text) {
    std::wstring wide = wide_from_utf8(text);
    const wchar_t* data = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
        DWORD chunk = left > 16384 ? 16384 : static_cast<DWORD>(left);
        // A surrogate pair must not be split between two chunks: if unit 16383 is a high
        // surrogate, 16383 units are offered and the pair starts the next chunk.
        if (chunk < left && data[chunk - 1] >= 0xD800 && data[chunk - 1] <= 0xDBFF) --chunk;
        DWORD written = 0;
        if (!WriteConsoleW(handle, data, chunk, &written, nullptr)) return last_os_error();
        if (written == 0) return std::unexpected(os_error(ERROR_WRITE_FAULT));
        data += written;
        left -= written;
    }
    return {};
}
#endif

}  // namespace

bool prepare_standard_streams() {
#ifdef _WIN32
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    // _isatty would also call the NUL device a terminal; only a console shows colours.
    HANDLE error = standard_handle(2);
    DWORD mode = 0;
    if (!GetConsoleMode(error, &mode)) return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    // Consoles older than Windows 10 refuse the mode; they would print the escapes as text.
    if (!SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
    saved_error_mode = mode;
    std::atexit(restore_error_mode);  // the console outlives the run
    return true;
#else
    return isatty(2) != 0;
#endif
}

Result<void> write_standard(int stream, std::string_view text) {
#ifdef _WIN32
    HANDLE handle = standard_handle(stream);
    if (is_console(handle)) return write_console(handle, text);
#endif
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
#ifdef _WIN32
        // _write returns an int, so a chunk of at most 0x40000000 bytes keeps the count positive.
        unsigned chunk = left > 0x40000000 ? 0x40000000 : static_cast<unsigned>(left);
        int written = _write(stream, data, chunk);
        if (written < 0) return last_os_error();
#else
        ssize_t written = ::write(stream, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return last_os_error();
#endif
        // Without this, a stream that accepts nothing would keep the loop running forever.
        if (written == 0) return fail("failed to write whole buffer");
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return {};
}

}  // namespace ambimod
