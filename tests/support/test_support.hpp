#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>

#include "io/wide_text.hpp"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ambimod::testing {

/// A fresh directory under the system's temporary directory, removed again at the end.
class TempDir {
  public:
    TempDir() {
#ifdef _WIN32
        static unsigned counter = 0;
        std::string stem = "ambimod-" + std::to_string(GetCurrentProcessId()) + "-";
        do {
            path_ = std::filesystem::temp_directory_path() / (stem + std::to_string(++counter));
        } while (!std::filesystem::create_directory(path_));
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "ambimod-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
#endif
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string shell_quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

/// A small valid mesh: one right-hand bone, one pose, one triangle.
inline const std::string small_mesh =
    "version 1\r\nnodes\r\n0 \"ValveBiped.Bip01_R_Hand\" -1\r\nend\r\nskeleton\r\ntime 0\r\n"
    "0 1 2 3 0 0 0\r\nend\r\ntriangles\r\nskin\r\n0 1 2 3 0 0 1 0 0\r\n0 4 5 6 0 0 1 1 0\r\n"
    "0 7 8 9 0 0 1 0 1\r\nend\r\n";

/// The log lines a run writes as it starts on each of the paths, in order.
inline std::string processing(const std::vector<std::string>& paths) {
    std::string lines;
    for (const std::string& path : paths) lines += "INFO [ambimod] Processing " + path + "\n";
    return lines;
}

/// The file name of the built binary, which help and usage texts show as the program's name.
inline std::string program_file_name() {
    return std::filesystem::path(AMBIMOD_BINARY).filename().string();
}

/// What went wrong when the program opened a file, for the system's own wording of it.
enum class OsFailure { missing_file, missing_directory, directory };

/// The operating system's text that ends the error report of such a failure, as the program
/// words it: the system's description and " (os error N)".
inline std::string os_error_text(OsFailure failure) {
#ifdef _WIN32
    DWORD code = failure == OsFailure::missing_file        ? ERROR_FILE_NOT_FOUND
                 : failure == OsFailure::missing_directory ? ERROR_PATH_NOT_FOUND
                                                           : ERROR_ACCESS_DENIED;
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = utf8_from_wide({buffer, length});
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text + " (os error " + std::to_string(code) + ")";
#else
    return failure == OsFailure::directory ? "Is a directory (os error 21)"
                                           : "No such file or directory (os error 2)";
#endif
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

#ifdef _WIN32

/// One word of a Windows command line, quoted so that the C runtime splits it back exactly.
inline std::wstring windows_quote(const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

/// A prefix of NAME=value words as environment settings; false for anything a POSIX shell
/// would have to run.
inline bool parse_assignments(const std::string& prefix,
                              std::vector<std::pair<std::string, std::string>>& assignments) {
    std::size_t pos = 0;
    while (pos < prefix.size()) {
        if (prefix[pos] == ' ') {
            ++pos;
            continue;
        }
        std::size_t end = prefix.find(' ', pos);
        std::string word = prefix.substr(pos, end - pos);
        pos = end == std::string::npos ? prefix.size() : end;
        std::size_t equals = word.find('=');
        if (equals == 0 || equals == std::string::npos) return false;
        for (std::size_t i = 0; i < equals; ++i) {
            unsigned char c = static_cast<unsigned char>(word[i]);
            if (!std::isalnum(c) && c != '_') return false;
        }
        if (word.find_first_of("'\"$;|&<>`\\*?()") != std::string::npos) return false;
        assignments.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    }
    return true;
}

inline HANDLE inheritable_file(const std::filesystem::path& path, DWORD access, DWORD creation) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

/// Runs `command_line` (the program's path first) in `directory` with standard output and error
/// in files; standard input is the NUL device. The exit status, or -1 when it could not start.
inline int run_windows_process(const std::wstring& program, std::wstring command_line,
                               const std::filesystem::path& directory,
                               const std::filesystem::path& out, const std::filesystem::path& err) {
    HANDLE input = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE output = inheritable_file(out, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE error = inheritable_file(err, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    std::wstring working_directory = directory.wstring();
    int status = -1;
    if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       working_directory.c_str(), &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(input);
    CloseHandle(output);
    CloseHandle(error);
    return status;
}

#endif

/// Runs the built binary in `directory` with the given arguments; `prefix` is put in front of the
/// command (environment assignments, `ulimit`, ...). On Windows only environment assignments
/// (NAME=value words) can be given: guard tests that need more with AMBIMOD_NEEDS_POSIX_SHELL().
inline RunResult run_ambimod(const std::filesystem::path& directory,
                             const std::vector<std::string>& arguments,
                             const std::string& prefix = "") {
    std::filesystem::path out = directory / ".stdout";
    std::filesystem::path err = directory / ".stderr";
    RunResult result;
#ifdef _WIN32
    std::vector<std::pair<std::string, std::string>> assignments;
    if (!parse_assignments(prefix, assignments)) {
        ADD_FAILURE() << "needs a POSIX shell: " << prefix;
        return result;
    }
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
    for (const auto& [name, value] : assignments) {
        std::wstring wide_name = wide_from_utf8(name);
        std::optional<std::wstring> old;
        if (DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0); size > 0) {
            old.emplace(size, L'\0');
            old->resize(GetEnvironmentVariableW(wide_name.c_str(), old->data(), size));
        }
        saved.emplace_back(wide_name, std::move(old));
        SetEnvironmentVariableW(wide_name.c_str(), wide_from_utf8(value).c_str());
    }
    std::wstring program = std::filesystem::absolute(AMBIMOD_BINARY).wstring();
    std::wstring command_line = windows_quote(program);
    for (const std::string& argument : arguments) {
        command_line += L" " + windows_quote(wide_from_utf8(argument));
    }
    result.status = run_windows_process(program, command_line, directory, out, err);
    for (const auto& [name, value] : saved) {
        SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }
#else
    std::string command = "cd " + shell_quote(directory.string()) + " && " + prefix + " " +
                          shell_quote(AMBIMOD_BINARY);
    for (const std::string& argument : arguments) command += " " + shell_quote(argument);
    command +=
        " > " + shell_quote(out.string()) + " 2> " + shell_quote(err.string()) + " < /dev/null";
    int raw = std::system(("sh -c " + shell_quote(command)).c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    result.out = read_file(out);
    result.err = read_file(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

}  // namespace ambimod::testing

/// Skips the test where its run needs a POSIX shell or POSIX-only behaviour.
#ifdef _WIN32
#define AMBIMOD_NEEDS_POSIX_SHELL() GTEST_SKIP() << "needs a POSIX shell"
#else
#define AMBIMOD_NEEDS_POSIX_SHELL() static_cast<void>(0)
#endif

// The end-to-end tests live in this namespace: the helpers they all use, and std::filesystem,
// by their short names.
namespace ambimod::e2e {

namespace fs = std::filesystem;
using testing::os_error_text;
using testing::OsFailure;
using testing::processing;
using testing::read_file;
using testing::run_ambimod;
using testing::small_mesh;
using testing::TempDir;
using testing::write_file;

}  // namespace ambimod::e2e
