#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "io/output_stream.hpp"

namespace ambimod::testing {

/// A sink that takes `limit` bytes in all (none by default) and then fails every write, as a
/// full disk does. It keeps the bytes it took and counts what it was asked to do.
class FailingSink final : public ByteSink {
  public:
    explicit FailingSink(std::size_t limit = 0) : limit_(limit) {}
    Result<void> write(const char* data, std::size_t size) override {
        sizes.push_back(size);
        if (text.size() + size > limit_) {
            ++failures;
            return fail("No space left on device (os error 28)");
        }
        text.append(data, size);
        return {};
    }
    Result<void> close() override {
        ++closes;
        return {};
    }

    std::string text;                // the bytes taken
    std::vector<std::size_t> sizes;  // the size of every write, failed ones too
    int failures = 0;
    int closes = 0;

  private:
    std::size_t limit_;
};

}  // namespace ambimod::testing
