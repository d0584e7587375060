// The keyvalues2 encoding: quoted tokens and the brackets between them. The reader keeps every
// token's place, so the bytes between tokens (blanks, line ends, comments) are written back as
// they were. Nested elements are read with a stack of their own, not by recursion, so no depth
// of nesting can overflow the call stack.

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dmx/dmx.hpp"
#include "dmx/internal.hpp"
#include "geometry/numbers.hpp"

namespace ambimod {

using namespace dmx_detail;

namespace {

std::size_t line_at(std::string_view bytes, std::size_t offset) {
    return 1 + static_cast<std::size_t>(std::count(
                   bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Splits the text after the header into tokens.
Result<void> tokenize(DmxFile& file, std::size_t start) {
    const std::string_view bytes = file.bytes;
    std::size_t pos = start;
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if (is_blank(c)) {
            ++pos;
        } else if (c == '/' && pos + 1 < bytes.size() && bytes[pos + 1] == '/') {
            // Stops on the line end itself, leaving it to the next pass. A comment on the last
            // line may lack one, and then runs to the end of the bytes.
            const std::size_t end = bytes.find('\n', pos);
            pos = end == std::string_view::npos ? bytes.size() : end;
        } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ',') {
            // Brackets and commas are tokens of size 1, which is how TextReader::is tells them
            // from quoted text.
            file.tokens.push_back({static_cast<std::uint32_t>(pos), 1});
            ++pos;
        } else if (c == '"') {
            // A backslash skips the character after it, so an escaped quote does not close the
            // string. For `"a\"b"` at position 0, `end` goes 1, 2, 4, 5 and the token has size 6.
            std::size_t end = pos + 1;
            while (end < bytes.size() && bytes[end] != '"') end += bytes[end] == '\\' ? 2 : 1;
            // The skip of two can carry `end` one past the size, so the test is not for equality.
            // The line reported is the one where the string opens.
            if (end >= bytes.size()) {
                return std::unexpected(
                    read_error("a quoted string is not closed", line_at(bytes, pos)));
            }
            // The token includes both quotes. A quoted bracket thus has size 3 and an empty string
            // size 2, so neither can pass for a bracket token.
            file.tokens.push_back(
                {static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(end + 1 - pos)});
            pos = end + 1;
        } else {
            std::string what = "unexpected character '";
            what += c;
            what += "' (everything but brackets and commas is quoted)";
            return std::unexpected(read_error(std::move(what), line_at(bytes, pos)));
        }
    }
    return {};
}

// The type a keyvalues2 attribute type name stands for; 0 when it names an element type.
std::uint8_t type_code(std::string_view name) {
    // Code 0 stays free to mean that no type has this name.
    for (std::uint8_t code = 1; code <= 28; ++code) {
        if (dmx_type_name(static_cast<DmxType>(code)) == name) return code;
    }
    // Element ids share the code of `time`, so the code alone cannot tell them apart. The reader
    // passes a separate flag to valid_value for that.
    if (name == "elementid") return static_cast<std::uint8_t>(DmxType::time);
    if (name == "elementid_array") return static_cast<std::uint8_t>(DmxType::time_array);
    return 0;
}

// Whether a value text holds what its type needs: so many numbers, hex digits, …
bool valid_value(DmxType item, std::string_view text, bool element_id) {
    // The switch settles some types at once; the others set how many words are needed and whether
    // they must be integers, which the loop then checks.
    std::size_t numbers = 0;
    bool integers = false;
    switch (item) {
        case DmxType::string:
            return true;
        case DmxType::time:
            // An element id is free text here, while a real time value must be one number.
            if (element_id) return true;
            numbers = 1;
            break;
        case DmxType::binary:
            // Blanks between digits are allowed, and empty text passes as a value of no bytes.
            return std::all_of(text.begin(), text.end(), [](char c) {
                return is_blank(c) || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                       (c >= 'A' && c <= 'F');
            });
        case DmxType::int32:
        case DmxType::boolean:
            numbers = 1;
            integers = true;
            break;
        case DmxType::color:
            numbers = 4;
            integers = true;
            break;
        default:
            numbers = dmx_float_components(item);
            break;
    }
    // Runs one step beyond the last number to make sure nothing follows. For a type of three
    // numbers, `1 2 3` passes, `1 2` fails on the empty word at i = 2, and `1 2 3 4` fails at i =
    // 3.
    for (std::size_t i = 0; i <= numbers; ++i) {
        const Word word = nth_word(text, i);
        if (i == numbers) return word.size == 0;
        const std::string_view w = text.substr(word.offset, word.size);
        if (w.empty()) return false;
        if (integers) {
            // The match must cover the whole word, so an integer with other characters after it is
            // refused.
            const IntegerToken token = match_int32(w);
            if (!token.ok || token.length != w.size()) return false;
        } else if (!read_number(w)) {
            return false;
        }
    }
    return true;
}

// Turns the token list into elements, attributes, strings and references of the file. read()
// drives it: each step looks at the top frame, consumes tokens from `next_` and may push or pop
// one frame. Unfinished attributes and array items wait in scratch lists and move to the file when
// their element or array closes. An object reads one file once.
class TextReader {
  public:
    explicit TextReader(DmxFile& file) : file_(file), bytes_(file.bytes) {}

    Result<void> read() {
        // An open frame keeps the loop going after the last token, so that the step itself reports
        // a missing bracket as the end of the file. A step either consumes a token or fails, so
        // the loop ends.
        while (next_ < file_.tokens.size() || !stack_.empty()) {
            const bool ok = stack_.empty()                        ? top_level()
                            : stack_.back().kind == element_frame ? element_body()
                                                                  : array_item();
            if (!ok) return std::unexpected(std::move(error_));
        }
        // Input with nothing but blanks and comments yields no tokens and gets here without an
        // error.
        if (file_.elements.empty()) {
            return std::unexpected(
                read_error("the file holds no element", line_at(bytes_, bytes_.size())));
        }
        // Has to wait until the end, because an element may refer to an id that is defined later
        // in the file.
        return resolve_references();
    }

  private:
    enum FrameKind { element_frame, array_frame };
    // One open element or one open element array. Nested frames add their scratch entries above
    // those of the frames around them, so closing a frame means taking the entries from `start` on
    // and cutting the list back. `start` counts in `attributes_` for an element and in `items_`
    // for an array.
    struct Frame {
        FrameKind kind;
        DmxElementIndex element;  // element_frame: the element read
        std::size_t start;        // where its attributes or items begin in the scratch lists
        std::size_t attribute;    // array_frame: the attribute in `attributes_`
    };

    // Returns false so that a step can record its error and leave in one statement; read() then
    // hands out `error_`. A token index past the end is allowed and stands for the end of the
    // file.
    bool error(std::string what, std::size_t token) {
        const std::size_t offset =
            token < file_.tokens.size() ? file_.tokens[token].offset : bytes_.size();
        error_ = read_error(std::move(what), line_at(bytes_, offset));
        return false;
    }

    // The text still has its quotes; callers that want the content apply unquoted(). The index
    // must be in range, which is() and quoted() test first.
    std::string_view text(std::size_t token) const {
        const DmxToken& t = file_.tokens[token];
        return bytes_.substr(t.offset, t.size);
    }

    bool is(std::size_t token, char c) const {
        return token < file_.tokens.size() && text(token).size() == 1 && text(token)[0] == c;
    }

    bool quoted(std::size_t token) const {
        return token < file_.tokens.size() && text(token)[0] == '"';
    }

    // The next token, which must be a quoted string.
    bool take_quoted(std::size_t& token, const char* what) {
        // The index is set even when the call fails, but `next_` moves on success alone, so an
        // error refers to the token that was found instead.
        token = next_;
        if (!quoted(token)) {
            return error(
                std::string("expected ") + what +
                    (token < file_.tokens.size() ? ", found " + std::string(text(token))
                                                 : std::string(", found the end of the file")),
                token);
        }
        ++next_;
        return true;
    }

    bool take(char c) {
        if (is(next_, c)) {
            ++next_;
            return true;
        }
        std::string what = "expected '";
        what += c;
        what += '\'';
        what += next_ < file_.tokens.size() ? ", found " + std::string(text(next_))
                                            : std::string(", found the end of the file");
        return error(std::move(what), next_);
    }

    // Adds an entry to the file's strings and returns its index. Text without escapes is not
    // copied: for `"hip"` at offset 40 the entry is offset 41, size 3. Text with a backslash is
    // unescaped into the pool, and `in_pool` tells which of the two the offset refers to.
    std::uint32_t add_string(std::size_t token) {
        const std::string_view inner = unquoted(text(token));
        DmxString s;
        s.where = static_cast<std::uint32_t>(token);
        if (inner.find('\\') == std::string_view::npos) {
            s.text_offset = file_.tokens[token].offset + 1;
            s.text_size = static_cast<std::uint32_t>(inner.size());
        } else {
            // The pool size is noted before unescape() appends, and the growth gives the unescaped
            // length.
            s.text_offset = static_cast<std::uint32_t>(file_.pool.size());
            unescape(inner, file_.pool);
            s.text_size = static_cast<std::uint32_t>(file_.pool.size() - s.text_offset);
            s.in_pool = true;
        }
        file_.strings.push_back(s);
        return static_cast<std::uint32_t>(file_.strings.size() - 1);
    }

    // Starts an element whose type token has been read; the '{' is next.
    bool open_element(std::size_t type_token, DmxElementIndex& index) {
        // Pushes to both `elements` and `stack_`, so references into either that a caller still
        // holds are invalid afterwards. Callers go on with indices.
        if (!take('{')) return false;
        DmxElement element;
        element.type = add_string(type_token);
        // Elements are numbered in the order they open, so a parent comes before the elements
        // nested in it, and the first top-level element gets index 0.
        file_.elements.push_back(element);
        index = static_cast<DmxElementIndex>(file_.elements.size() - 1);
        stack_.push_back({element_frame, index, attributes_.size(), 0});
        return true;
    }

    // The file may hold several top-level elements in a row; read() comes back here whenever the
    // stack is empty.
    bool top_level() {
        std::size_t type = 0;
        DmxElementIndex index = 0;
        return take_quoted(type, "an element type") && open_element(type, index);
    }

    // Handles either the closing bracket or one attribute. An inline element or an element array
    // is merely opened here; later steps read its content, which is what replaces recursion.
    bool element_body() {
        Frame& frame = stack_.back();
        if (is(next_, '}')) {
            ++next_;
            DmxElement& element = file_.elements[static_cast<std::size_t>(frame.element)];
            // The attributes are copied out now, in one piece, because nested elements close
            // earlier and have already added theirs. Written directly, a parent's run would be
            // broken up by its children, and `first_attribute` with a count could not describe it.
            element.first_attribute = static_cast<std::uint32_t>(file_.attributes.size());
            element.attribute_count = static_cast<std::uint32_t>(attributes_.size() - frame.start);
            file_.attributes.insert(file_.attributes.end(),
                                    attributes_.begin() + static_cast<std::ptrdiff_t>(frame.start),
                                    attributes_.end());
            attributes_.resize(frame.start);
            stack_.pop_back();
            return true;
        }
        // Copied out of the frame, since the reference is lost once another frame is pushed.
        const DmxElementIndex owner = frame.element;
        std::size_t name = 0;
        std::size_t type = 0;
        if (!take_quoted(name, "an attribute name or '}'") ||
            !take_quoted(type, "an attribute type")) {
            return false;
        }
        const std::string_view name_text = unquoted(text(name));
        const std::string_view type_text = unquoted(text(type));
        DmxElement& element = file_.elements[static_cast<std::size_t>(owner)];
        // An element's id is kept as a token index in `element.id` and does not become an
        // attribute.
        if (name_text == "id" && type_text == "elementid") {
            std::size_t id = 0;
            if (!take_quoted(id, "an element id")) return false;
            if (element.id != dmx_none) return error("element has a second \"id\"", id);
            element.id = static_cast<std::uint32_t>(id);
            const std::string_view guid = unquoted(text(id));
            // An empty id is not registered, so several elements may have one. For other ids
            // emplace() reports an existing key, and a repeat is refused because a reference to it
            // would be ambiguous.
            if (!guid.empty() && !ids_.emplace(guid, owner).second) {
                return error("element id " + std::string(guid) + " is used twice", id);
            }
            return true;
        }
        // The first string called `name` becomes the element's name. A second one, or one of
        // another type, goes on as an ordinary attribute.
        if (name_text == "name" && type_text == "string" && element.name == dmx_none) {
            std::size_t value = 0;
            if (!take_quoted(value, "a name")) return false;
            element.name = add_string(value);
            return true;
        }
        DmxAttribute attribute;
        attribute.name = add_string(name);
        const std::uint8_t code = type_code(type_text);
        // Any unknown type name is taken for an element type, so a misspelt type shows up as a
        // missing '{' in open_element.
        if (code == 0) {
            // An element written inline: the type token names its type.
            attribute.type = DmxType::element;
            attribute.value = static_cast<std::uint32_t>(file_.references.size());
            file_.references.push_back(0);
            const std::size_t slot = file_.references.size() - 1;
            // Must come before open_element, which records the size of `attributes_` as the start
            // of the child. Added later, this attribute would be counted as one of the child's
            // own.
            attributes_.push_back(attribute);
            DmxElementIndex child = 0;
            if (!open_element(type, child)) return false;
            file_.references[slot] = child;
            return true;
        }
        attribute.type = static_cast<DmxType>(code);
        const DmxType item = dmx_item_type(attribute.type);
        if (attribute.type == DmxType::element) {
            std::size_t value = 0;
            if (!take_quoted(value, "an element id")) return false;
            attribute.value = static_cast<std::uint32_t>(file_.references.size());
            // Holds a coded token index for now; resolve_references() puts the element index in
            // its place.
            file_.references.push_back(reference_to(value));
            attributes_.push_back(attribute);
            return true;
        }
        if (attribute.type == DmxType::element_array) {
            if (!take('[')) return false;
            attributes_.push_back(attribute);
            // The attribute's value and count are filled in when array_item() meets the ']'. The
            // frame keeps an index and not a pointer, because nested elements make `attributes_`
            // grow and may move it.
            stack_.push_back({array_frame, owner, items_.size(), attributes_.size() - 1});
            return true;
        }
        // True for `elementid` and `elementid_array`, which type_code() has mapped to the time
        // types.
        const bool element_id = type_text.starts_with("elementid");
        if (!dmx_is_array(attribute.type)) {
            std::size_t value = 0;
            if (!take_quoted(value, "a value")) return false;
            if (!value_item(attribute, item, value, element_id)) return false;
            // A string's value is its index in the file's strings, set by value_item(); for other
            // scalars it is the index of the value's token.
            attribute.value =
                item == DmxType::string ? attribute.value : static_cast<std::uint32_t>(value);
            attributes_.push_back(attribute);
            return true;
        }
        if (!take('[')) return false;
        attribute.count = 0;
        // A string array starts at the next string to be added, and its items follow one another
        // there. Other arrays start at the token after '['. Commas are tokens too, so those items
        // lie two apart: with the first at token 12, the second is at 14.
        attribute.value = item == DmxType::string ? static_cast<std::uint32_t>(file_.strings.size())
                                                  : static_cast<std::uint32_t>(next_);
        while (!is(next_, ']')) {
            // A comma must be followed by another item, so `["1",]` fails at the ']'.
            if (attribute.count > 0 && !take(',')) return false;
            std::size_t value = 0;
            if (!take_quoted(value, "an array item or ']'")) return false;
            // value_item() overwrites `value` for strings. Working on a copy keeps the attribute
            // at the first string of the array.
            DmxAttribute scratch = attribute;
            if (!value_item(scratch, item, value, element_id)) return false;
            ++attribute.count;
        }
        ++next_;
        attributes_.push_back(attribute);
        return true;
    }

    // Checks one value token; a string becomes one of the file's strings.
    bool value_item(DmxAttribute& attribute, DmxType item, std::size_t token, bool element_id) {
        // Strings need no check of their content.
        if (item == DmxType::string) {
            attribute.value = add_string(token);
            return true;
        }
        if (!valid_value(item, unquoted(text(token)), element_id)) {
            return error("not a valid " + std::string(dmx_type_name(item)) +
                             " value: " + std::string(text(token)),
                         token);
        }
        return true;
    }

    // References by id are resolved once every element is read; until then they hold the id's
    // token as -3 - token.
    DmxElementIndex reference_to(std::size_t token) {
        if (unquoted(text(token)).empty()) return dmx_null;
        // Token 7 becomes -10, and -3 - (-10) gives 7 back. The sum is done in 64 bits before it
        // is narrowed.
        return static_cast<DmxElementIndex>(-3 - static_cast<std::int64_t>(token));
    }

    // Handles the closing bracket or one item of an element array. Items are gathered in `items_`
    // and copied out together at the end, because arrays nested in them add references of their
    // own in the meantime.
    bool array_item() {
        Frame& frame = stack_.back();
        if (is(next_, ']')) {
            ++next_;
            DmxAttribute& attribute = attributes_[frame.attribute];
            attribute.value = static_cast<std::uint32_t>(file_.references.size());
            attribute.count = static_cast<std::uint32_t>(items_.size() - frame.start);
            file_.references.insert(file_.references.end(),
                                    items_.begin() + static_cast<std::ptrdiff_t>(frame.start),
                                    items_.end());
            items_.resize(frame.start);
            stack_.pop_back();
            return true;
        }
        if (items_.size() > frame.start && !take(',')) return false;
        std::size_t type = 0;
        if (!take_quoted(type, "an array item or ']'")) return false;
        // The word `element` followed by a quoted token is a reference by id. Followed by '{' it
        // is read as the type name of an inline element.
        if (unquoted(text(type)) == "element" && quoted(next_)) {
            items_.push_back(reference_to(next_++));
            return true;
        }
        // Takes the item's place in the array before the child opens, so the child's own arrays
        // stack above it. `frame` must not be used after open_element, which pushes to the stack.
        items_.push_back(0);
        const std::size_t slot = items_.size() - 1;
        DmxElementIndex child = 0;
        if (!open_element(type, child)) return false;
        items_[slot] = child;
        return true;
    }

    Result<void> resolve_references() {
        for (DmxElementIndex& reference : file_.references) {
            // Element indices and dmx_null are left as they are; coded tokens are -3 or lower.
            if (reference > -3) continue;
            const auto token = static_cast<std::size_t>(-3 - static_cast<std::int64_t>(reference));
            const std::string_view guid = unquoted(text(token));
            const auto found = ids_.find(guid);
            // The error points to the line of the reference, found through its token.
            if (found == ids_.end()) {
                return std::unexpected(
                    read_error("element id " + std::string(guid) + " names no element of the file",
                               line_at(bytes_, file_.tokens[token].offset)));
            }
            reference = found->second;
        }
        return {};
    }

    DmxFile& file_;
    std::string_view bytes_;
    std::size_t next_ = 0;
    // The innermost open frame is last; empty between top-level elements.
    std::vector<Frame> stack_;
    std::vector<DmxAttribute> attributes_;  // of the elements still open
    std::vector<DmxElementIndex> items_;    // of the element arrays still open
    // The keys are views of the file's text, not copies, so the bytes must stay in place while the
    // reader runs.
    std::unordered_map<std::string_view, DmxElementIndex> ids_;
    Error error_;
};

}  // namespace

namespace dmx_detail {

// `start` is the offset just after the header. The whole text is split first, so a bad character
// or an unclosed string is reported before any error of structure, wherever it stands in the file.
Result<void> read_keyvalues2(DmxFile& file, std::size_t start) {
    Result<void> tokens = tokenize(file, start);
    if (!tokens) return tokens;
    return TextReader(file).read();
}

}  // namespace dmx_detail

}  // namespace ambimod
