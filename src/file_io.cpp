#include "file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "path.hpp"
#include "utf8.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace ambimod {
namespace {

Error os_error(int code) {
    return Error{std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")",
                 {}};
}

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
                if (errno == EINTR) continue;
                return std::unexpected(os_error(errno));
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return {};
    }

    Result<void> close() override {
        int fd = fd_;
        fd_ = -1;
        if (fd >= 0 && ::close(fd) != 0) return std::unexpected(os_error(errno));
        return {};
    }

private:
    int fd_;
};

}  // namespace

Result<std::string> read_text(std::string_view path) {
    std::string name = system_path(path);
    int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) return std::unexpected(os_error(errno));
    std::string text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        text.resize(static_cast<std::size_t>(info.st_size));
    }
    std::size_t have = 0;
    while (true) {
        if (have == text.size()) text.resize(text.size() + 65536);  // grew, or size unknown
        auto got = ::read(fd, text.data() + have, text.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            return std::unexpected(os_error(code));
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    text.resize(have);
    ::close(fd);
    if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

Result<std::unique_ptr<OutputStream>> create_output(std::string_view path) {
    std::string name = system_path(path);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return std::unexpected(os_error(errno));
    return std::make_unique<OutputStream>(std::make_unique<FileSink>(fd));
}

std::optional<FileIdentity> file_identity(std::string_view path) {
    std::string name = system_path(path);
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace ambimod
