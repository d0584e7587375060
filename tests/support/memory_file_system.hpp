#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/file_system.hpp"
#include "io/output_stream.hpp"
#include "io/path.hpp"
#include "io/utf8.hpp"

namespace ambimod::testing {

/// Files in memory for runs of the driver. Names are compared as the disk would resolve them
/// ('/' and '\' separate, "." and ".." components resolved); `link` gives a file a second name.
/// An output becomes a new file under its name only when its stream is finished, as on disk.
class MemoryFileSystem final : public FileSystem {
  public:
    /// A stream created from now on fails a write once it has taken this many bytes.
    std::optional<std::size_t> fail_writes_after;

    /// Every path read as bytes (not as text), in the order read.
    std::vector<std::string> byte_reads;

    /// Held outputs from this one on (0: the first) fail to take their place.
    std::optional<std::size_t> fail_place_at;

    void add(std::string_view path, std::string text) {
        names_[canonical(path)] = contents_.size();
        contents_.push_back(std::move(text));
    }

    void link(std::string_view alias, std::string_view target) {
        names_[canonical(alias)] = names_.at(canonical(target));
    }

    std::optional<std::string> contents(std::string_view path) const {
        auto entry = names_.find(canonical(path));
        if (entry == names_.end()) return std::nullopt;
        return contents_[entry->second];
    }

    /// Every name that holds a file, for checking that nothing else was written.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& [name, file] : names_) all.push_back(name);
        return all;
    }

    Result<std::string> read_text(std::string_view path) override {
        Result<std::string> text = read(path);
        if (text && !is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
        return text;
    }

    Result<std::string> read_bytes(std::string_view path) override {
        byte_reads.emplace_back(path);
        return read(path);
    }

    Result<std::unique_ptr<OutputStream>> create_output(std::string_view path) override {
        return std::make_unique<OutputStream>(
            std::make_unique<Sink>(*this, std::string(path), fail_writes_after));
    }

    std::optional<FileIdentity> identity(std::string_view path) override {
        auto entry = names_.find(canonical(path));
        if (entry == names_.end()) return std::nullopt;
        return FileIdentity{1, entry->second};
    }

    std::optional<std::vector<std::string>> list_folder(std::string_view path) override {
        std::string folder = canonical(path);
        if (!folder.empty() && !names_.contains(folder)) {
            bool any = false;
            for (const auto& [name, file] : names_) any = any || name.starts_with(folder + "/");
            if (!any) return std::nullopt;
        }
        std::vector<std::string> entries;
        for (const auto& [name, file] : names_) {
            if (!name.starts_with(folder + "/")) continue;
            std::string entry = name.substr(folder.size() + 1);
            entry = entry.substr(0, entry.find('/'));
            if (entries.empty() || entries.back() != entry) entries.push_back(std::move(entry));
        }
        return entries;
    }

    void hold_outputs() override { holding_ = true; }

    Result<void> place_held_outputs(std::vector<std::string>& placed) override {
        Result<void> outcome;
        for (auto& [path, text] : held_) {
            if (fail_place_at && placed.size() == *fail_place_at) {
                outcome = fail(path + ": Permission denied (os error 13)");
                break;
            }
            add(path, std::move(text));
            placed.push_back(path);
        }
        held_.clear();
        holding_ = false;
        return outcome;
    }

    void discard_held_outputs() override {
        held_.clear();
        holding_ = false;
    }

    /// Outputs that wait for the run's end.
    std::size_t held() const { return held_.size(); }

  private:
    void finish_output(std::string path, std::string text) {
        if (!holding_) {
            add(path, std::move(text));
            return;
        }
        std::erase_if(held_, [&](const auto& held) { return held.first == path; });
        held_.emplace_back(std::move(path), std::move(text));
    }

    Result<std::string> read(std::string_view path) const {
        std::optional<std::string> bytes = contents(path);
        if (!bytes) return fail("No such file or directory (os error 2)");
        return *bytes;
    }

    class Sink final : public ByteSink {
      public:
        Sink(MemoryFileSystem& files, std::string path, std::optional<std::size_t> limit)
            : files_(files), path_(std::move(path)), limit_(limit) {}

        Result<void> write(const char* data, std::size_t size) override {
            if (limit_ && text_.size() + size > *limit_) {
                return fail("No space left on device (os error 28)");
            }
            text_.append(data, size);
            return {};
        }

        Result<void> close() override {
            files_.finish_output(std::move(path_), std::move(text_));
            return {};
        }

      private:
        MemoryFileSystem& files_;
        std::string path_;
        std::optional<std::size_t> limit_;
        std::string text_;
    };

    static std::string canonical(std::string_view path) {
        std::vector<std::string_view> parts;
        std::size_t pos = 0;
        while (pos <= path.size()) {
            std::size_t end = pos;
            while (end < path.size() && !is_separator(path[end])) ++end;
            std::string_view part = path.substr(pos, end - pos);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            pos = end + 1;
        }
        std::string joined;
        for (std::string_view part : parts) joined.append("/").append(part);
        return joined;
    }

    std::map<std::string, std::size_t> names_;  // name → file
    std::vector<std::string> contents_;         // file → bytes
    bool holding_ = false;
    std::vector<std::pair<std::string, std::string>> held_;  // output, bytes
};

}  // namespace ambimod::testing
