/*
 * Turns the setting's text into a mode, rejecting anything but the accepted spellings.
 */
#include "io/mode.hpp"

#include <string>
#include <string_view>

namespace ambimod {

Result<Mode> mode_from_setting(const char* value) {
    // Must come first: building a string_view from a null pointer is undefined.
    if (value == nullptr) return Mode::classic;
    const std::string_view text(value);
    if (text.empty() || text == "0") return Mode::classic;
    if (text == "1") return Mode::extended;
    return fail("AMBIMOD_EXTENDED must be 0 or 1, not \"" + std::string(text) + "\"");
}

}  // namespace ambimod
