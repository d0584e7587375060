/*
 * Reads whole files into strings, opens files for writing and looks up file identities, with one
 * implementation for Windows and one for POSIX systems chosen at compile time. The public
 * functions at the end call read_bytes, create_sink and identity_of, so both branches must offer
 * these with the same signatures. Written bytes go through an OutputStream into a FileSink, which
 * owns the open file. A failing system call is turned at once into the system's message plus its
 * number.
 */
#include "file_io.hpp"

#include <string>
#include <utility>

#include "path.hpp"
#include "utf8.hpp"

#ifdef _WIN32
#include <windows.h>

#include "wide_text.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace ambimod {
namespace {

constexpr std::size_t read_step = 65536;  // when the size is unknown or the file grew

#ifdef _WIN32

// The system's own description of the code, in the user's language, as on every other error
// the user sees on that system.
Error os_error(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence
    // the cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as
    // there are no arguments to fill them.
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

// Call this directly after the failed call, since a later system call may replace the thread's
// last error.
std::unexpected<Error> last_os_error() {
    return std::unexpected(os_error(GetLastError()));
}

// Owns one Windows handle and closes it once. INVALID_HANDLE_VALUE, which CreateFileW returns on
// failure, marks an empty one. Copying is disabled because two owners would close the same handle
// twice.
class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

  private:
    HANDLE handle_;
};

class FileSink final : public ByteSink {
  public:
    explicit FileSink(HANDLE handle) : file_(handle) {}

    Result<void> write(const char* data, std::size_t size) override {
        while (size > 0) {
            // WriteFile takes a 32-bit count, so a write is cut into chunks of at most 1 GiB: 2.5
            // GiB goes out as two full chunks and a half one. The loop advances by what was really
            // written.
            DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
            DWORD written = 0;
            if (!WriteFile(file_.get(), data, chunk, &written, nullptr)) return last_os_error();
            data += written;
            size -= written;
        }
        return {};
    }

    Result<void> close() override {
        // Released before closing, so the destructor does not close it again and a second close()
        // succeeds without doing anything. Closing here rather than in the destructor lets the
        // error be reported.
        HANDLE handle = file_.release();
        if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle)) return last_os_error();
        return {};
    }

  private:
    Handle file_;
};

// Other programs may keep the file open, for reading or writing, while we read it.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<std::string> read_bytes(std::string_view path) {
    Handle file(CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ, share_all, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return last_os_error();
    std::string text;
    LARGE_INTEGER size{};
    // A file of unknown or zero size leaves text empty, and the loop below grows it by read_step.
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        // One byte more than the file: the read that finds its end needs room, and growing the
        // string then would copy the whole text.
        text.resize(static_cast<std::size_t>(size.QuadPart) + 1);
    }
    std::size_t have = 0;
    while (true) {
        // text.size() is the room and have the bytes read so far. A 10-byte file gets 11 bytes of
        // room: the first read can fill 10, the next asks for 1 and gets 0, which ends the loop
        // without growing the string.
        if (have == text.size()) text.resize(text.size() + read_step);
        std::size_t room = text.size() - have;
        DWORD chunk = room > 0x40000000 ? 0x40000000 : static_cast<DWORD>(room);
        DWORD got = 0;
        if (!ReadFile(file.get(), text.data() + have, chunk, &got, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;  // a pipe's writer has finished
            return last_os_error();
        }
        if (got == 0) break;
        have += got;
    }
    // Cuts off the unused room, which would otherwise remain as zero bytes at the end of the text.
    text.resize(have);
    return text;
}

Result<std::unique_ptr<ByteSink>> create_sink(std::string_view path) {
    // CREATE_ALWAYS empties an existing file right away. Other programs may read or delete the
    // file meanwhile, but not open it for writing.
    HANDLE file = CreateFileW(wide_from_utf8(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_os_error();
    return std::make_unique<FileSink>(file);
}

std::optional<FileIdentity> identity_of(std::string_view path) {
    // No access rights needed to ask; backup semantics let a directory be opened as well.
    Handle file(CreateFileW(wide_from_utf8(path).c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    // The file index is unique only within its volume, so both are kept. The high half is widened
    // to 64 bits before the shift, which would otherwise push it out of its 32 bits.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

#else

Error os_error(int code) {
    return Error{std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")", {}};
}

// errno must still be that of the failed call, so nothing that may change it can come in between.
std::unexpected<Error> last_os_error() {
    return std::unexpected(os_error(errno));
}

// Owns the descriptor; -1 marks it as closed. The destructor serves a sink dropped without close()
// and cannot report an error.
class FileSink final : public ByteSink {
  public:
    explicit FileSink(int fd) : fd_(fd) {}
    ~FileSink() override {
        if (fd_ >= 0) ::close(fd_);
    }

    Result<void> write(const char* data, std::size_t size) override {
        while (size > 0) {
            auto written = ::write(fd_, data, size);
            if (written < 0) {
                // A signal interrupted the call before anything was written, so the same bytes are
                // tried again.
                if (errno == EINTR) continue;
                return last_os_error();
            }
            // A write may take fewer bytes than asked; the loop goes on with the rest.
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return {};
    }

    Result<void> close() override {
        int fd = fd_;
        // Cleared before closing, so that the destructor cannot close the same number again, which
        // may by then belong to another file.
        fd_ = -1;
        if (fd >= 0 && ::close(fd) != 0) return last_os_error();
        return {};
    }

  private:
    int fd_;
};

Result<std::string> read_bytes(std::string_view path) {
    std::string name = system_path(path);
    int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) return last_os_error();
    std::string text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        // One byte more than the file: the read that finds its end needs room, and growing the
        // string then would copy the whole text.
        text.resize(static_cast<std::size_t>(info.st_size) + 1);
    }
    std::size_t have = 0;
    while (true) {
        if (have == text.size()) text.resize(text.size() + read_step);
        auto got = ::read(fd, text.data() + have, text.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Saved first, because closing the file may change errno.
            int code = errno;
            ::close(fd);
            return std::unexpected(os_error(code));
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    text.resize(have);
    ::close(fd);
    return text;
}

Result<std::unique_ptr<ByteSink>> create_sink(std::string_view path) {
    std::string name = system_path(path);
    // O_TRUNC empties an existing file right away; the mode 0666 applies to a new file and is
    // reduced by the process's umask.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return last_os_error();
    return std::make_unique<FileSink>(fd);
}

std::optional<FileIdentity> identity_of(std::string_view path) {
    std::string name = system_path(path);
    struct stat info {};
    // stat follows symbolic links, so a link and its target share one identity, as do two hard
    // links.
    if (::stat(name.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

#endif

}  // namespace

Result<std::string> read_text(std::string_view path) {
    Result<std::string> text = read_bytes(path);
    // Checked on the whole text, because a multi-byte character may be split between two reads. A
    // read error is passed on unchanged.
    if (text && !is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
    return text;
}

Result<std::unique_ptr<OutputStream>> create_output(std::string_view path) {
    Result<std::unique_ptr<ByteSink>> sink = create_sink(path);
    if (!sink) return std::unexpected(sink.error());
    // The sink moves into the stream, which from then on owns the open file.
    return std::make_unique<OutputStream>(std::move(*sink));
}

std::optional<FileIdentity> file_identity(std::string_view path) {
    return identity_of(path);
}

}  // namespace ambimod
