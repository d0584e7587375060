/*
 * Filters log records by level and module, formats those that pass as whole lines and sends them
 * to standard error or a captured string. Every call shares one LogState: start_log replaces its
 * filters and colour, capture_log its destination, and LogSilence raises a counter that mutes all
 * output. Before start_log runs, everything but trace passes, uncoloured.
 */
#include "io/log.hpp"

#include <optional>
#include <vector>

#include "io/ascii.hpp"
#include "io/standard_streams.hpp"

namespace ambimod {
namespace {

struct LogFilter {
    std::string module;  // empty: every module
    LogLevel level;
};

struct LogState {
    std::vector<LogFilter> filters{{"", LogLevel::debug}};
    bool colour = false;
    // Not owned: the string must outlive the capture, until capture_log is called with another
    // target or nullptr.
    std::string* capture = nullptr;
    // A count rather than a flag, so nested LogSilence objects keep the log mute until the last
    // one is gone.
    int silenced = 0;
};

// Built on first use, so a log call made during static initialisation still finds a constructed
// state.
LogState& state() {
    static LogState instance;
    return instance;
}

std::optional<LogLevel> level_from_word(std::string_view word) {
    const std::string lower = lower_ascii(word);
    if (lower == "off") return LogLevel::off;
    if (lower == "error") return LogLevel::error;
    if (lower == "warn") return LogLevel::warn;
    if (lower == "info") return LogLevel::info;
    if (lower == "debug") return LogLevel::debug;
    if (lower == "trace") return LogLevel::trace;
    return std::nullopt;
}

bool valid_module_path(std::string_view module) {
    if (module.empty()) return false;
    for (char c : module) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == ':';
        if (!ok) return false;
    }
    return true;
}

// One bad entry rejects the whole setting. "info,ambimod::qc=trace" gives two filters, the first
// with an empty module; "info," gives nullopt, because the empty entry after the comma is no level
// word.
std::optional<std::vector<LogFilter>> parse_filters(std::string_view setting) {
    std::vector<LogFilter> filters;
    while (true) {
        std::size_t comma = setting.find(',');
        // Without a comma, substr gets npos and takes the rest as the last entry.
        std::string_view entry = setting.substr(0, comma);
        std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            auto level = level_from_word(entry);
            if (!level) return std::nullopt;
            filters.push_back({"", *level});
        } else {
            std::string_view module = entry.substr(0, equals);
            auto level = level_from_word(entry.substr(equals + 1));
            if (!level || !valid_module_path(module)) return std::nullopt;
            filters.push_back({std::string(module), *level});
        }
        if (comma == std::string_view::npos) break;
        setting.remove_prefix(comma + 1);
    }
    return filters;
}

// The most specific filter wins: a module path entry applies to the module and its children.
LogLevel threshold(std::string_view module) {
    LogLevel level = LogLevel::debug;
    std::size_t best = 0;
    bool found = false;
    for (const LogFilter& filter : state().filters) {
        // The "::" test keeps a filter on whole path parts: "ambimod" covers "ambimod::qc" but not
        // "ambimodx".
        bool applies = filter.module.empty() || module == filter.module ||
                       (module.starts_with(filter.module) &&
                        module.substr(filter.module.size()).starts_with("::"));
        if (!applies) continue;
        // Among filters that apply, the longest module path wins, and the later one on a tie:
        // "info,warn" means warn.
        if (!found || filter.module.size() >= best) {
            level = filter.level;
            best = filter.module.size();
            found = true;
        }
    }
    return level;
}

std::string_view level_word(LogLevel level) {
    switch (level) {
        case LogLevel::error:
            return "ERROR";
        case LogLevel::warn:
            return "WARN";
        case LogLevel::info:
            return "INFO";
        case LogLevel::debug:
            return "DEBUG";
        case LogLevel::trace:
            return "TRACE";
        case LogLevel::off:
            break;
    }
    return "";
}

// Info has no colour; log_line takes the empty string as a sign to leave out the reset codes too.
std::string_view colour_code(LogLevel level) {
    switch (level) {
        case LogLevel::error:
            return "\x1b[38;5;196m";
        case LogLevel::warn:
            return "\x1b[38;5;208m";
        case LogLevel::debug:
            return "\x1b[38;5;27m";
        case LogLevel::trace:
            return "\x1b[38;5;8m";
        default:
            return "";
    }
}

}  // namespace

void start_log(const char* setting, bool colour) {
    LogState& s = state();
    s.colour = colour;
    // Reset before parsing, so an unset or invalid setting ends at debug, whatever an earlier
    // start had chosen.
    s.filters = {{"", LogLevel::debug}};
    if (setting != nullptr) {
        if (auto filters = parse_filters(setting)) s.filters = std::move(*filters);
    }
}

void log_line(LogLevel level, std::string_view module, std::string_view message) {
    LogState& s = state();
    // Levels are ordered from off to trace, so a larger value is more detailed: with threshold
    // warn, info is dropped. A threshold of off drops every record.
    if (s.silenced > 0 || level == LogLevel::off || level > threshold(module)) return;
    std::string_view colour = s.capture == nullptr && s.colour ? colour_code(level) : "";
    std::string line;
    // The 40 covers the longest frame: two 11-byte colour codes, two 4-byte resets, a 5-letter
    // level, and 5 bytes for brackets, blanks and LF.
    line.reserve(message.size() + module.size() + 40);
    if (!colour.empty()) line += colour;
    line += level_word(level);
    if (!colour.empty()) line += "\x1b[0m";
    line += " [";
    line += module;
    line += "] ";
    if (!colour.empty()) line += colour;
    line += message;
    if (!colour.empty()) line += "\x1b[0m";
    line += '\n';
    if (s.capture != nullptr) {
        *s.capture += line;
        return;
    }
    // A log line that cannot be written (a closed pipe) must never stop the work.
    (void)write_standard(2, line);
}

void capture_log(std::string* capture) {
    state().capture = capture;
}

LogSilence::LogSilence() {
    ++state().silenced;
}
LogSilence::~LogSilence() {
    --state().silenced;
}

}  // namespace ambimod
