// The floor for the cost of mirroring an SMD file: read the file whole, convert every number
// token to a float and back to its shortest text, copy everything else, and write the result
// through an 8192-byte buffer. Nothing is parsed, checked or transformed. A mirroring run cannot
// be cheaper than this by much, so its CPU time is measured against this program's.
//
//   conversion_floor <input> <output>
//
// A number token is a maximal run of the characters 0-9 + - . e E; a token that does not convert
// (a lone "e" in a word, say) is copied as it is.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool read_whole(const char* path, std::string& text) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return false;
    }
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t have = 0;
    while (have < text.size()) {
        const auto got = ::read(fd, text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text.resize(have);
    return true;
}

class Output {
  public:
    static constexpr std::size_t buffer_size = 8192;

    explicit Output(int fd) : fd_(fd) {}

    bool put(const char* data, std::size_t size) {
        if (size > buffer_size - used_) {
            if (!flush()) return false;
            if (size >= buffer_size) return send(data, size);
        }
        std::memcpy(buffer_ + used_, data, size);
        used_ += size;
        return true;
    }

    char* reserve(std::size_t size) {
        if (size > buffer_size - used_ && !flush()) return nullptr;
        return buffer_ + used_;
    }
    void commit(std::size_t size) { used_ += size; }

    bool flush() {
        const bool sent = send(buffer_, used_);
        used_ = 0;
        return sent;
    }

  private:
    bool send(const char* data, std::size_t size) {
        while (size > 0) {
            const auto written = ::write(fd_, data, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    int fd_;
    std::size_t used_ = 0;
    char buffer_[buffer_size];
};

constexpr std::array<bool, 256> token_characters = [] {
    std::array<bool, 256> table{};
    for (const char c : std::string_view("0123456789+-.eE")) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}();

bool in_token(char c) {
    return token_characters[static_cast<unsigned char>(c)];
}

bool convert(const std::string& text, Output& out) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* start = p;
        while (p < end && !in_token(*p)) ++p;
        if (p > start && !out.put(start, static_cast<std::size_t>(p - start))) return false;
        start = p;
        while (p < end && in_token(*p)) ++p;
        if (p == start) continue;
        float value = 0.0f;
        const auto parsed = std::from_chars(start, p, value);
        if (parsed.ec != std::errc()) {
            if (!out.put(start, static_cast<std::size_t>(p - start))) return false;
            continue;
        }
        char* room = out.reserve(32);
        if (!room) return false;
        const auto written = std::to_chars(room, room + 32, value);
        out.commit(static_cast<std::size_t>(written.ptr - room));
        if (parsed.ptr < p && !out.put(parsed.ptr, static_cast<std::size_t>(p - parsed.ptr))) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: conversion_floor <input> <output>\n", stderr);
        return 2;
    }
    std::string text;
    if (!read_whole(argv[1], text)) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "cannot create %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    Output out(fd);
    const bool written = convert(text, out) && out.flush();
    if (::close(fd) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
