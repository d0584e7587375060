#pragma once

#include <string>
#include <string_view>

namespace ambimod {

enum class LogLevel { off, error, warn, info, debug, trace };

inline constexpr std::string_view driver_module = "ambimod";
inline constexpr std::string_view qc_module = "ambimod::qc";

/// Starts the log on standard error. `setting` is the value of AMBIMOD_LOG (nullptr when unset):
/// a level word, or comma-separated filters, each a level word or "module=level". An invalid
/// setting falls back to "debug".
void start_log(const char* setting, bool colour);

/// Writes one record as a whole line: "LEVEL [module] message" and LF.
void log_line(LogLevel level, std::string_view module, std::string_view message);

inline void log_error(std::string_view module, std::string_view message) {
    log_line(LogLevel::error, module, message);
}
inline void log_warn(std::string_view module, std::string_view message) {
    log_line(LogLevel::warn, module, message);
}
inline void log_info(std::string_view module, std::string_view message) {
    log_line(LogLevel::info, module, message);
}

/// Tests: send every record line to `capture` instead of standard error (nullptr restores).
void capture_log(std::string* capture);

/// While one exists, no record is written: work done ahead of time stays silent, and the run
/// logs it when it does that work itself.
class LogSilence {
  public:
    LogSilence();
    ~LogSilence();
    LogSilence(const LogSilence&) = delete;
    LogSilence& operator=(const LogSilence&) = delete;
};

}  // namespace ambimod
