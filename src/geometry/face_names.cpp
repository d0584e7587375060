/*
 * Collects the names that a model's face lines declare and uses them to rewrite names, flex rules
 * and shape comments for the mirrored copy. gather_face_lines fills a FaceNames, adding to what is
 * already there, and the mirroring functions only read it. A twin is accepted only once it has
 * been declared, so the lines of every `$model` block must be gathered before the first name is
 * mirrored; otherwise a name whose twin comes later stays unexchanged. Names are stored in lower
 * case and lowered again for each lookup, while the text given back keeps its own letter case.
 */
#include "geometry/face_names.hpp"

#include <cstddef>
#include <string>
#include <utility>

#include "geometry/line_rules.hpp"
#include "geometry/numbers.hpp"
#include "geometry/side_names.hpp"
#include "io/ascii.hpp"

namespace ambimod {
namespace {

const std::unordered_set<std::string>& set_of(FaceSet set, const FaceNames& names) {
    switch (set) {
        case FaceSet::eyeballs:
            return names.eyeballs;
        case FaceSet::descriptors:
            return names.descriptors;
        case FaceSet::controllers:
            break;
    }
    return names.controllers;
}

// "flexcontroller group [range a b] name… [range a b] name…": a range holds for the names
// after it.
void gather_controllers(const std::vector<std::string>& words, FaceNames& names) {
    // Words 0 and 1 are the keyword and the group, so names start at word 2. In "flexcontroller
    // eyes range -45 45 look" the word at 2 sets the range to {-45, 45}, `i` moves to 4, and the
    // loop goes on with "look" at 5.
    std::array<float, 2> range = {0.0f, 1.0f};
    for (std::size_t i = 2; i < words.size(); ++i) {
        // Without two words after it, "range" is taken as a controller name.
        if (equals_ignoring_case(words[i], "range") && i + 2 < words.size()) {
            const Result<float> low = read_number(words[i + 1]);
            const Result<float> high = read_number(words[i + 2]);
            // Bounds that are not both numbers leave the earlier range in force, yet both words
            // are skipped and do not become names.
            if (low && high) range = {*low, *high};
            i += 2;
            continue;
        }
        std::string name = lower_ascii(words[i]);
        names.ranges.insert_or_assign(name, range);
        names.controllers.insert(std::move(name));
    }
}

// "flexpair N s …" names N+"R" and N+"L"; with s = 0 and no split option, N alone.
void gather_pair(const std::vector<std::string>& words, FaceNames& names) {
    const std::string n = lower_ascii(words[1]);
    bool split = true;
    if (words.size() >= 3) {
        const Result<float> s = read_number(words[2]);
        // A value that is not a number counts as a split, the same as a missing one.
        split = !s || *s != 0.0f;
    }
    for (std::size_t i = 3; i < words.size(); ++i) {
        if (equals_ignoring_case(words[i], "split")) split = true;
    }
    if (!split) {
        names.descriptors.insert(n);
        return;
    }
    names.descriptors.insert(n + "r");
    names.descriptors.insert(n + "l");
    names.pair_halves.insert_or_assign(n + "r", n + "l");
    names.pair_halves.insert_or_assign(n + "l", n + "r");
}

bool is_identifier_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_identifier_start(c) || is_digit(c);
}

// Gives `pos` back when no identifier character stands there, so callers get an empty name. A
// leading digit is accepted here; only the expression loop of mirrored_flex_rule tests the first
// character.
std::size_t identifier_end(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_identifier_char(text[pos])) ++pos;
    return pos;
}

// The target of a rule line "%target = …": the identifier after the '%'.
std::string_view rule_target(std::string_view line) {
    const std::size_t start = skip_blanks(line, 1);
    return line.substr(start, identifier_end(line, start) - start);
}

// Compares whole parts, so a part that merely contains "tilt" does not count.
bool has_sideways_part(std::string_view name) {
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_name_part_separator(name[end])) ++end;
        const std::string part = lower_ascii(name.substr(start, end - start));
        if (part == "rightleft" || part == "leftright" || part == "sideways" || part == "tilt") {
            return true;
        }
        // Ends up past `name.size()` after the last part, which stops the loop.
        start = end + 1;
    }
    return false;
}

// `pos` must lie inside the text. A single '/' is no comment start.
bool is_comment_start(std::string_view text, std::size_t pos) {
    return text[pos] == ';' || text[pos] == '#' || text.substr(pos, 2) == "//";
}

}  // namespace

void gather_face_lines(const std::vector<std::string>& lines, FaceNames& names) {
    for (const std::string& line : lines) {
        if (line.starts_with('%')) {
            const std::string_view target = rule_target(line);
            if (!target.empty()) names.descriptors.insert(lower_ascii(target));
            // The line counts as a face line even when no target name could be read.
            names.any = true;
            continue;
        }
        const std::vector<std::string> words = word_list(line).words;
        if (words.empty()) continue;
        const std::string key = lower_ascii(words[0]);
        if (key == "defaultflex") {
            names.descriptors.insert("default");
        } else if (key == "localvar") {
            for (std::size_t i = 1; i < words.size(); ++i) {
                names.descriptors.insert(lower_ascii(words[i]));
            }
        } else if (words.size() < 2) {
            // Stands after the two keywords that are accepted without a second word; the branches
            // below read words[1].
            continue;
        } else if (key == "eyeball") {
            names.eyeballs.insert(lower_ascii(words[1]));
        } else if (key == "eyelid") {
            const std::string lid = lower_ascii(words[1]);
            // The empty suffix adds the lid's own name.
            for (const char* derived : {"", "_lowerer", "_neutral", "_raiser"}) {
                names.descriptors.insert(lid + derived);
            }
        } else if (key == "flex") {
            names.descriptors.insert(lower_ascii(words[1]));
        } else if (key == "flexpair") {
            gather_pair(words, names);
        } else if (key == "mouth" && words.size() >= 3) {
            names.descriptors.insert(lower_ascii(words[2]));
        } else if (key == "flexcontroller") {
            gather_controllers(words, names);
        } else if (key != "spherenormals") {
            // Reached by unknown keywords and by a "mouth" line of fewer than three words, which
            // leave `any` as it was. "spherenormals" declares no name but does set it.
            continue;
        }
        names.any = true;
    }
}

std::string mirrored_face_name(std::string_view name, FaceSet set, const FaceNames& names) {
    const std::string lower = lower_ascii(name);
    // Pair halves come first because N need not end in anything that twin_name takes for a side. A
    // key of pair_halves ends in "r" or "l", so the name has a last character, and the final 'r'
    // of the chain below is reached only from 'l'. "AU10CR" is found as "au10cr" and comes out as
    // "AU10CL".
    if (set == FaceSet::descriptors && names.pair_halves.contains(lower)) {
        // The last letter is the side: 'R' ↔ 'L' in its own letter case.
        std::string twin(name);
        char& side = twin.back();
        side = side == 'R' ? 'L' : side == 'L' ? 'R' : side == 'r' ? 'l' : 'r';
        return twin;
    }
    std::string twin = twin_name(name);
    if (twin != name && set_of(set, names).contains(lower_ascii(twin))) return twin;
    return std::string(name);
}

bool is_signed_controller(std::string_view name, const FaceNames& names) {
    const auto range = names.ranges.find(lower_ascii(name));
    if (range == names.ranges.end()) return false;
    const auto [low, high] = range->second;
    // The bounds must be exact opposites: -45 to 45 passes, while the default 0 to 1 fails because
    // 0 is not -1. Asking for high > 0 keeps out the range 0 0 and a reversed one such as 45 -45.
    return high > 0.0f && low == -high && has_sideways_part(name);
}

// Copies the line from left to right: each branch of the loop appends what it consumes and moves
// `pos` past it, so blanks, operators and numbers come through unchanged.
MirroredRule mirrored_flex_rule(std::string_view line, const FaceNames& names) {
    MirroredRule rule;
    if (!line.starts_with('%')) {
        rule.text = line;
        return rule;
    }
    std::string& out = rule.text;
    out.reserve(line.size() + 8);
    // The target, then the expression: "%name" reads a descriptor, a bare name a controller.
    const std::size_t target = skip_blanks(line, 1);
    const std::size_t target_end = identifier_end(line, target);
    out.append(line.substr(0, target));
    out.append(
        mirrored_face_name(line.substr(target, target_end - target), FaceSet::descriptors, names));
    std::size_t pos = target_end;
    while (pos < line.size()) {
        const char c = line[pos];
        // Tested before names, so that words inside a comment are not exchanged.
        if (is_comment_start(line, pos)) {
            out.append(line.substr(pos));
            break;
        }
        if (c == '%') {
            const std::size_t start = skip_blanks(line, pos + 1);
            const std::size_t end = identifier_end(line, start);
            // Keeps the '%' and the blanks after it. If no identifier follows, `pos` still moves
            // past the '%', so the loop goes on.
            out.append(line.substr(pos, start - pos));
            out.append(
                mirrored_face_name(line.substr(start, end - start), FaceSet::descriptors, names));
            pos = end;
        } else if (is_identifier_start(c)) {
            const std::size_t end = identifier_end(line, pos);
            const std::string_view name = line.substr(pos, end - pos);
            pos = end;
            // The functions "max" and "min" have no twin: they stay as any such name does.
            std::string mirrored = mirrored_face_name(name, FaceSet::controllers, names);
            // A controller that the rule reads twice is listed twice.
            if (mirrored != name) rule.swapped_controllers.push_back(mirrored);
            // The range of the name as written decides, not its twin's. The parentheses keep the
            // sign with the name after another operator: for a signed head_tilt without a twin, "a
            // - head_tilt" becomes "a - (-head_tilt)".
            if (is_signed_controller(name, names)) {
                out.append("(-").append(mirrored).append(")");
            } else {
                out.append(mirrored);
            }
        } else {
            // Numbers are digits and points only, copied as they stand: the name in "0.5e"
            // is "e".
            out.push_back(c);
            ++pos;
        }
    }
    return rule;
}

// Changes only the span between the blanks after '#' and the trailing blanks; blanks inside it
// belong to the name. With the pair AU10C declared, " # AU10CR " gives hash 1, start 3 and end 9,
// and becomes " # AU10CL ".
std::string mirrored_shape_comment(std::string_view rest_of_line, const FaceNames& names) {
    const std::size_t hash = skip_blanks(rest_of_line, 0);
    if (hash == rest_of_line.size() || rest_of_line[hash] != '#') return std::string(rest_of_line);
    const std::size_t start = skip_blanks(rest_of_line, hash + 1);
    std::size_t end = rest_of_line.size();
    while (end > start && is_blank(rest_of_line[end - 1])) --end;
    if (end == start) return std::string(rest_of_line);
    std::string out(rest_of_line.substr(0, start));
    out.append(
        mirrored_face_name(rest_of_line.substr(start, end - start), FaceSet::descriptors, names));
    out.append(rest_of_line.substr(end));
    return out;
}

bool face_plane_exact(const MirrorPlane& plane) {
    // The sign and size of `a` do not matter, and a -0 in the other values compares equal to 0.
    return plane.a != 0.0f && plane.b == 0.0f && plane.c == 0.0f && plane.d == 0.0f;
}

}  // namespace ambimod
