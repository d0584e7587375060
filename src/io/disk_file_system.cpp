#include "io/disk_file_system.hpp"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "io/huge_pages.hpp"
#include "io/os_error.hpp"
#include "io/path.hpp"
#include "io/utf8.hpp"

#ifdef _WIN32
#include <windows.h>

#include "io/wide_text.hpp"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace ambimod {
namespace {

constexpr std::size_t read_step = 65536;  // when the size is unknown or the file grew

std::unexpected<Error> not_a_regular_file(std::string_view path) {
    return fail(std::string(path) + " is not a regular file");
}

// The error code of a failed read, on either system.
#ifdef _WIN32
using ErrorCode = unsigned long;
#else
using ErrorCode = int;
#endif

// Reads a file to its end, or to `limit` bytes, through `read_some(data, room, code)`, which
// gives the count of bytes read (0 at the end) or -1 with the system's error code. `size` is
// the size the system gave (0 when unknown); one byte more is asked for, as the read that finds
// the end needs room and growing the string then would copy the whole text. The string is sized
// without being filled first, so each of its pages is first touched by the read that fills it,
// and a large file lies in huge pages where the system has them: 25 page faults for 50 MB
// instead of 12,800 (bench/README.md).
template <class ReadSome>
Result<std::string> read_all(std::size_t size, std::size_t limit, ReadSome read_some) {
    std::string text;
    std::size_t have = 0;
    bool end = false;
    bool failed = false;
    ErrorCode code{};
    while (!end && !failed && have < limit) {
        const std::size_t room =
            std::min(have == 0 && size > 0 ? size + 1 : have + read_step, limit);
        text.resize_and_overwrite(room, [&](char* data, std::size_t wanted) noexcept {
            if (have == 0) advise_huge_pages(data, wanted);
            while (have < wanted) {
                const std::ptrdiff_t got = read_some(data + have, wanted - have, code);
                failed = got < 0;
                end = got == 0;
                if (failed || end) break;
                have += static_cast<std::size_t>(got);
            }
            return have;
        });
    }
    if (failed) return std::unexpected(os_error(code));
    return text;
}

// ".m_l.smd.ambimod-tmp" beside "m_l.smd": a name that says what it is, which the next run of
// the same model replaces.
std::string temporary_path(std::string_view output) {
    const std::string_view name = file_name(output);
    std::string temporary(output.substr(0, output.size() - name.size()));
    return temporary.append(".").append(name).append(".ambimod-tmp");
}

#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// A temporary file of this run that has not yet taken its output's place or been removed.
struct PendingOutput {
    NativePath temporary;
    NativePath target;
    std::string output;     // as the run named it
    bool finished = false;  // complete, waiting for the run's end
};

constexpr std::string_view interrupted_line = "INFO [ambimod] Interrupted: nothing was written\n";

#ifdef _WIN32

// The console handler runs on a thread of its own: it waits for the list to be consistent.
class PendingGuard {
  public:
    PendingGuard() { EnterCriticalSection(&section()); }
    ~PendingGuard() { LeaveCriticalSection(&section()); }
    PendingGuard(const PendingGuard&) = delete;
    PendingGuard& operator=(const PendingGuard&) = delete;

    static CRITICAL_SECTION& section() {
        static CRITICAL_SECTION s = [] {
            CRITICAL_SECTION made;
            InitializeCriticalSection(&made);
            return made;
        }();
        return s;
    }
};

#else

// A signal handler interrupts the run's own thread: while the list changes, the signals that
// read it wait.
class PendingGuard {
  public:
    PendingGuard() {
        if (!handled) return;
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGHUP);
        sigprocmask(SIG_BLOCK, &blocked, &before_);
    }
    ~PendingGuard() {
        if (handled) sigprocmask(SIG_SETMASK, &before_, nullptr);
    }
    PendingGuard(const PendingGuard&) = delete;
    PendingGuard& operator=(const PendingGuard&) = delete;

    // Set once, before the run, when the handler that reads the list is installed.
    static inline bool handled = false;

  private:
    sigset_t before_{};
};

#endif

// Every temporary file of the run, in the order they were made. One list for the process: a
// signal handler must find it.
struct PendingOutputs {
    std::list<PendingOutput> files;
    // The finished ones by their temporary file: a later output of the same name takes over.
    std::unordered_map<NativePath, std::list<PendingOutput>::iterator> finished;
    bool holding = false;
    bool settled = false;  // the run's outputs have taken their places, or some failed to
};

PendingOutputs& pending() {
    static PendingOutputs outputs;
    return outputs;
}

using PendingEntry = std::list<PendingOutput>::iterator;

// The caller holds a PendingGuard from before the temporary file is made.
PendingEntry add_pending(PendingOutput output) {
    PendingOutputs& outputs = pending();
    // A second output of the same name replaces the first, whose temporary file it reused.
    if (auto earlier = outputs.finished.find(output.temporary); earlier != outputs.finished.end()) {
        outputs.files.erase(earlier->second);
        outputs.finished.erase(earlier);
    }
    return outputs.files.insert(outputs.files.end(), std::move(output));
}

void remove_pending(PendingEntry entry) {
    const PendingGuard guard;
    pending().files.erase(entry);
}

// While outputs are held, a complete output waits as it is: true. The list itself does not
// change, so an interrupt need not wait.
bool finish_pending(PendingEntry entry) {
    PendingOutputs& outputs = pending();
    if (!outputs.holding) return false;
    entry->finished = true;
    outputs.finished.insert_or_assign(entry->temporary, entry);
    return true;
}

#ifdef _WIN32
bool remove_file(const NativePath& path) {
    return DeleteFileW(path.c_str()) != 0;
}
#else
bool remove_file(const NativePath& path) {
    return ::unlink(path.c_str()) == 0;
}
#endif

#ifdef _WIN32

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

// Writes into a temporary file beside the output and moves it over the output when closed (or,
// while outputs are held, leaves it to wait for the run's end); a sink dropped before that
// removes its temporary file.
class FileSink final : public ByteSink {
  public:
    FileSink(HANDLE handle, PendingEntry entry) : file_(handle), entry_(entry) {}
    ~FileSink() override {
        if (!done_) {
            HANDLE handle = file_.release();
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
            remove_file(entry_->temporary);
            remove_pending(entry_);
        }
    }

    Result<void> write(const char* data, std::size_t size) override {
        while (size > 0) {
            DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
            DWORD written = 0;
            if (!WriteFile(file_.get(), data, chunk, &written, nullptr)) return last_os_error();
            // Success with nothing written would loop for ever.
            if (written == 0) return std::unexpected(os_error(ERROR_WRITE_FAULT));
            data += written;
            size -= written;
        }
        return {};
    }

    Result<void> close() override {
        HANDLE handle = file_.release();
        if (handle != INVALID_HANDLE_VALUE && !CloseHandle(handle)) return last_os_error();
        if (finish_pending(entry_)) {
            done_ = true;
            return {};
        }
        if (!MoveFileExW(entry_->temporary.c_str(), entry_->target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return last_os_error();
        }
        done_ = true;
        remove_pending(entry_);
        return {};
    }

  private:
    Handle file_;
    PendingEntry entry_;
    bool done_ = false;  // moved into place, or held
};

// Other programs may keep the file open, for reading or writing, while we read it.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<std::string> read_file(std::string_view path, std::size_t limit = SIZE_MAX) {
    Handle file(CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ, share_all, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return last_os_error();
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return not_a_regular_file(path);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) size.QuadPart = 0;
    return read_all(static_cast<std::size_t>(size.QuadPart), limit,
                    [&](char* data, std::size_t room, ErrorCode& code) -> std::ptrdiff_t {
                        const DWORD chunk =
                            room > 0x40000000 ? 0x40000000 : static_cast<DWORD>(room);
                        DWORD got = 0;
                        if (ReadFile(file.get(), data, chunk, &got, nullptr)) return got;
                        code = GetLastError();
                        return code == ERROR_BROKEN_PIPE ? 0 : -1;  // a pipe's writer finished
                    });
}

Result<std::unique_ptr<ByteSink>> create_sink(std::string_view path) {
    std::wstring target = wide_from_utf8(path);
    // An earlier file that cannot be written (read-only, a directory) is reported as opening it
    // would report it, before anything is written.
    Handle existing(CreateFileW(target.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing.valid()) {
        DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) return std::unexpected(os_error(code));
    }
    std::wstring temporary = wide_from_utf8(temporary_path(path));
    DeleteFileW(temporary.c_str());  // left by a run that was killed
    const PendingGuard guard;        // the console handler waits until the file is listed
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_os_error();
    PendingEntry entry =
        add_pending({std::move(temporary), std::move(target), std::string(path), false});
    return std::make_unique<FileSink>(file, entry);
}

std::optional<FileIdentity> identity_of(std::string_view path) {
    // No access rights needed to ask; backup semantics let a directory be opened as well.
    Handle file(CreateFileW(wide_from_utf8(path).c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

#else

// Writes into a temporary file beside the output and renames it over the output when closed
// (or, while outputs are held, leaves it to wait for the run's end); a sink dropped before that
// removes its temporary file. The rename replaces whatever stands at the output's name, a link
// included, and never writes through it.
class FileSink final : public ByteSink {
  public:
    FileSink(int fd, PendingEntry entry) : fd_(fd), entry_(entry) {}
    ~FileSink() override {
        if (fd_ >= 0) ::close(fd_);
        if (!done_) {
            remove_file(entry_->temporary);
            remove_pending(entry_);
        }
    }

    Result<void> write(const char* data, std::size_t size) override {
        while (size > 0) {
            auto written = ::write(fd_, data, size);
            if (written < 0) {
                if (errno == EINTR) continue;
                return last_os_error();
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return {};
    }

    Result<void> close() override {
        int fd = fd_;
        fd_ = -1;
        if (fd >= 0 && ::close(fd) != 0) return last_os_error();
        if (finish_pending(entry_)) {
            done_ = true;
            return {};
        }
        if (::rename(entry_->temporary.c_str(), entry_->target.c_str()) != 0) {
            return last_os_error();
        }
        done_ = true;
        remove_pending(entry_);
        return {};
    }

  private:
    int fd_;
    PendingEntry entry_;
    bool done_ = false;  // renamed into place, or held
};

Result<std::string> read_file(std::string_view path, std::size_t limit = SIZE_MAX) {
    std::string name = system_path(path);
    // Not blocking: a FIFO must not wait for a writer before it is refused.
    int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return last_os_error();
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        int code = errno;
        ::close(fd);
        return std::unexpected(os_error(code));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        // A directory keeps the system's own words for it.
        if (S_ISDIR(info.st_mode)) return std::unexpected(os_error(EISDIR));
        return not_a_regular_file(path);
    }
    Result<std::string> text =
        read_all(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0, limit,
                 [&](char* data, std::size_t room, ErrorCode& code) -> std::ptrdiff_t {
                     for (;;) {
                         const auto got = ::read(fd, data, room);
                         if (got >= 0) return got;
                         if (errno != EINTR) {
                             code = errno;
                             return -1;
                         }
                     }
                 });
    ::close(fd);
    return text;
}

Result<std::unique_ptr<ByteSink>> create_sink(std::string_view path) {
    std::string name = system_path(path);
    // An earlier file that cannot be written (read-only, a directory) is reported as opening it
    // would report it, before anything is written.
    int existing = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (existing >= 0) {
        ::close(existing);
    } else if (errno != ENOENT) {
        return last_os_error();
    }
    std::string temporary = temporary_path(name);
    // Created afresh, never opened through whatever stands at its name: one left by a run that
    // was killed is removed first. A signal waits until the file is on the list it cleans up.
    const PendingGuard guard;
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = ::open(temporary.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) {
        fd = ::open(temporary.c_str(), flags, 0666);
    }
    if (fd < 0) return last_os_error();
    PendingEntry entry =
        add_pending({std::move(temporary), std::move(name), std::string(path), false});
    return std::make_unique<FileSink>(fd, entry);
}

std::optional<FileIdentity> identity_of(std::string_view path) {
    std::string name = system_path(path);
    struct stat info{};
    if (::stat(name.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

#endif

#ifdef _WIN32

std::optional<std::vector<std::string>> list_of(std::string_view path) {
    std::wstring pattern = wide_from_utf8(path.empty() ? std::string_view(".") : path);
    pattern += L"\\*";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<std::string> names;
    do {
        std::string name = utf8_from_wide(found.cFileName);
        if (name != "." && name != "..") names.push_back(std::move(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool move_file(const NativePath& from, const NativePath& to) {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Ctrl-C, Ctrl-Break or a closed console: the temporary files go, and the process ends as the
// console would have ended it. It waits while the held outputs take their places.
BOOL WINAPI on_console_event(DWORD) {
    EnterCriticalSection(&PendingGuard::section());  // never left: the process ends here
    PendingOutputs& outputs = pending();
    for (const PendingOutput& file : outputs.files) remove_file(file.temporary);
    if (outputs.holding && !outputs.settled) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), interrupted_line.data(),
                  static_cast<DWORD>(interrupted_line.size()), &written, nullptr);
    }
    ExitProcess(STATUS_CONTROL_C_EXIT);
}
#else

std::optional<std::vector<std::string>> list_of(std::string_view path) {
    const std::string name = path.empty() ? std::string(".") : system_path(path);
    DIR* folder = ::opendir(name.c_str());
    if (folder == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
    }
    ::closedir(folder);
    return names;
}

bool move_file(const NativePath& from, const NativePath& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// SIGINT, SIGTERM or SIGHUP: the temporary files go, and the process ends by the signal. The
// list is consistent here: it changes only while these signals wait.
extern "C" void on_interrupt(int signal_number) {
    PendingOutputs& outputs = pending();
    for (const PendingOutput& file : outputs.files) remove_file(file.temporary);
    if (outputs.holding && !outputs.settled) {
        (void)!::write(2, interrupted_line.data(), interrupted_line.size());
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}
#endif

}  // namespace

Result<std::string> DiskFileSystem::read_text(std::string_view path) {
    Result<std::string> text = read_file(path);
    if (text && !is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
    return text;
}

Result<std::string> DiskFileSystem::read_text_start(std::string_view path, std::size_t bytes) {
    // One byte more than asked tells whether the file goes on.
    Result<std::string> text = read_file(path, bytes == SIZE_MAX ? bytes : bytes + 1);
    if (!text) return text;
    cut_text(*text, bytes);
    if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
    return text;
}

Result<std::string> DiskFileSystem::read_bytes(std::string_view path) {
    return read_file(path);
}

Result<std::unique_ptr<OutputStream>> DiskFileSystem::create_output(std::string_view path) {
    Result<std::unique_ptr<ByteSink>> sink = create_sink(path);
    if (!sink) return std::unexpected(std::move(sink.error()));
    return std::make_unique<OutputStream>(std::move(*sink));
}

std::optional<FileIdentity> DiskFileSystem::identity(std::string_view path) {
    return identity_of(path);
}

}  // namespace ambimod

namespace ambimod {

std::optional<std::vector<std::string>> DiskFileSystem::list_folder(std::string_view path) {
    return list_of(path);
}

void DiskFileSystem::hold_outputs() {
    const PendingGuard guard;
    pending().holding = true;
}

Result<void> DiskFileSystem::place_held_outputs(std::vector<std::string>& placed) {
    // A signal waits until every copy stands in its place, or the first that cannot has failed.
    const PendingGuard guard;
    PendingOutputs& outputs = pending();
    Result<void> outcome;
    for (auto file = outputs.files.begin(); file != outputs.files.end();) {
        if (!file->finished) {
            ++file;
            continue;
        }
        if (outcome && !move_file(file->temporary, file->target)) {
            outcome = fail(file->output + ": " + last_os_error().error().message);
        }
        if (outcome) {
            placed.push_back(file->output);
        } else {
            remove_file(file->temporary);
        }
        file = outputs.files.erase(file);
    }
    outputs.finished.clear();
    outputs.holding = false;
    outputs.settled = true;
    return outcome;
}

void DiskFileSystem::discard_held_outputs() {
    const PendingGuard guard;
    PendingOutputs& outputs = pending();
    std::erase_if(outputs.files, [](const PendingOutput& file) {
        if (file.finished) remove_file(file.temporary);
        return file.finished;
    });
    outputs.finished.clear();
    outputs.holding = false;
    outputs.settled = true;
}

void remove_outputs_on_interrupt() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    PendingGuard::handled = true;
    struct sigaction action{};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
#endif
}

}  // namespace ambimod
