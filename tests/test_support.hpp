/*
 * Lets tests run the built binary through a POSIX shell in a scratch directory and look at what it
 * did. A test makes the directory, puts input files in it, runs the program there and gets back
 * its exit status and both output streams. The streams pass through two files in that directory,
 * which are deleted before the result is returned.
 */
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace ambimod::testing {

/// A fresh directory under the system's temporary directory, removed again at the end.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ambimod-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        // A test may have taken away permissions on the directory; without them its entries could
        // not be deleted. Errors are ignored because a destructor must not throw.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the directory while the other object still used it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes can be read back at
    // once.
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
            // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs the built binary in `directory` with the given arguments; `prefix` is put in front of the
/// command (environment assignments, `ulimit`, ...).
inline RunResult run_ambimod(const std::filesystem::path& directory,
                             const std::vector<std::string>& arguments,
                             const std::string& prefix = "") {
    std::filesystem::path out = directory / ".stdout";
    std::filesystem::path err = directory / ".stderr";
    // `prefix` stays unquoted so that the shell interprets it.
    std::string command = "cd " + shell_quote(directory.string()) + " && " + prefix + " " +
                          shell_quote(AMBIMOD_BINARY);
    for (const std::string& argument : arguments) command += " " + shell_quote(argument);
    command +=
        " > " + shell_quote(out.string()) + " 2> " + shell_quote(err.string()) + " < /dev/null";
    // The second quoting keeps the whole command one argument of `sh -c`.
    int raw = std::system(("sh -c " + shell_quote(command)).c_str());
    RunResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(out);
    result.err = read_file(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

}  // namespace ambimod::testing
