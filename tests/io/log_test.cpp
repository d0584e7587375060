/*
 * Checks which records the log lets through for a given setting and how a shown record is written.
 * The log's setting and capture target outlive a single call, so the tests hold a CapturedLog,
 * which sets both up and puts the default back when its scope ends.
 */
#include "io/log.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ambimod {
namespace {

// Starts the log with a setting and captures its lines; restores the default log at the end.
class CapturedLog {
  public:
    explicit CapturedLog(const char* setting) {
        start_log(setting, false);
        capture_log(&lines);
    }
    // The log holds the address of `lines`, so the capture has to end here, while the string still
    // exists.
    ~CapturedLog() {
        capture_log(nullptr);
        start_log(nullptr, false);
    }
    // A copy would own a string the log does not write to, and its destructor would end the
    // capture for the first object.
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string lines;
};

TEST(Log, TheMostSpecificFilterDecides) {
    struct Case {
        const char* setting;
        const char* module;
        LogLevel level;
        bool shown;
    };
    // Showing debug tells a rejected setting from one that was read: "info,ambi-mod=off" shows it,
    // so its valid "info" part is dropped too. "WARN" hides info, so the case of a level does not
    // matter.
    const Case cases[] = {
        {nullptr, "ambimod", LogLevel::debug, true},  // unset: debug
        {nullptr, "ambimod", LogLevel::trace, false},
        {"warn", "ambimod", LogLevel::warn, true},
        {"warn", "ambimod", LogLevel::info, false},
        {"WARN", "ambimod::qc", LogLevel::info, false},
        {"nonsense", "ambimod", LogLevel::debug, true},  // invalid: debug
        {"nonsense", "ambimod", LogLevel::trace, false},
        {"info,ambi-mod=off", "ambimod", LogLevel::debug, true},
        {"off", "ambimod", LogLevel::error, false},
        // A module filter holds for the module and its "::" children, not for names it prefixes.
        {"info,ambimod=off", "ambimod", LogLevel::error, false},
        {"info,ambimod=off", "ambimod::qc", LogLevel::error, false},
        {"info,ambimod::q=off", "ambimod::qc", LogLevel::error, true},
        {"info,ambim=off", "ambimod", LogLevel::error, true},
        {"info,ambimod::qc=off", "ambimod", LogLevel::error, true},
        // The longer module path wins whatever the order; among equals the later one wins.
        {"ambimod::qc=trace,ambimod=off", "ambimod::qc", LogLevel::trace, true},
        {"ambimod=off,error", "ambimod", LogLevel::error, false},
        {"ambimod=off,ambimod=info", "ambimod", LogLevel::info, true},
        {"ambimod=info,ambimod=off", "ambimod", LogLevel::error, false},
        {"info,off", "ambimod", LogLevel::error, false},
    };
    for (const Case& c : cases) {
        CapturedLog log(c.setting);
        log_line(c.level, c.module, "message");
        EXPECT_EQ(!log.lines.empty(), c.shown)
            << (c.setting ? c.setting : "(unset)") << " " << c.module << " " << log.lines;
    }
}

TEST(Log, RecordIsOneLineWithLevelAndModule) {
    CapturedLog log("trace");
    log_error("ambimod", "a");
    log_warn("ambimod::qc", "b c");
    log_info("ambimod", "d");
    log_line(LogLevel::debug, "ambimod", "e");
    log_line(LogLevel::trace, "ambimod", "f");
    // Even under "trace", the most open setting used here, a record given the level off leaves no
    // line.
    log_line(LogLevel::off, "ambimod", "never");
    {
        // Silence lasts for this scope only and overrides the filter, which would let an error
        // through.
        LogSilence silence;
        log_error("ambimod", "silenced");
    }
    EXPECT_EQ(log.lines,
              "ERROR [ambimod] a\nWARN [ambimod::qc] b c\nINFO [ambimod] d\nDEBUG [ambimod] e\n"
              "TRACE [ambimod] f\n");
}

}  // namespace
}  // namespace ambimod
