#include "qc/macros.hpp"

#include <cstddef>
#include <string_view>
#include <utility>

#include "geometry/line_rules.hpp"
#include "io/ascii.hpp"
#include "io/log.hpp"

namespace ambimod {
namespace {

// A line without the "\\" that continues it onto the next (blanks after it allowed).
std::string_view without_continuation(std::string_view line) {
    std::string_view kept = line;
    while (!kept.empty() && is_blank(kept.back())) kept.remove_suffix(1);
    if (!kept.ends_with("\\\\")) return line;
    kept.remove_suffix(2);
    return kept;
}

void warn_kept(const QcCommand& call, std::string_view why) {
    log_warn(qc_module, "$" + call.name + " " + std::string(why) + ": the call is kept as written");
}

std::string count_text(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

// Commands that the calls of one script may expand to in all. Macros that call others several
// times grow exponentially with their depth; beyond this a call stays as read.
constexpr std::size_t expansion_budget = std::size_t{1} << 18;

class Expander {
  public:
    Expander(const Macros& macros, std::unordered_set<std::string>* expanded)
        : macros_(macros), expanded_(expanded) {}

    // `vanished`, when given, receives the places of calls that expand to no command.
    std::vector<QcCommand> expand(std::vector<QcCommand>&& commands,
                                  std::vector<QcPlace>* vanished = nullptr) {
        std::vector<QcCommand> out;
        out.reserve(commands.size());
        for (QcCommand& command : commands) {
            std::optional<QcFile> expansion = call(command);
            if (!expansion) {
                out.push_back(std::move(command));
                continue;
            }
            if (expansion->commands.empty() && vanished != nullptr) {
                vanished->push_back(std::move(command.place));
            }
            for (QcCommand& part : expansion->commands) out.push_back(std::move(part));
        }
        return out;
    }

  private:
    // The commands of a call's expansion, their own calls expanded; none when `command` is no
    // call or stays as read.
    std::optional<QcFile> call(const QcCommand& command) {
        if (!command.verbatim.empty()) return std::nullopt;  // a definition
        const std::string key = lower_ascii(command.name);
        const auto found = macros_.find(key);
        if (found == macros_.end()) return std::nullopt;
        const Macro& macro = found->second;
        if (command.args.size() != macro.parameters.size()) {
            warn_kept(command, "has " + count_text(command.args.size()) + ", its macro takes " +
                                   std::to_string(macro.parameters.size()));
            return std::nullopt;
        }
        if (!command.block.empty()) {
            warn_kept(command, "calls a macro with a block");
            return std::nullopt;
        }
        if (produced_ >= expansion_budget) {
            warn_kept(command, "expands past " + std::to_string(expansion_budget) +
                                   " commands in this script");
            return std::nullopt;
        }
        for (const std::string& open : open_) {
            if (open == key) {
                warn_kept(command, "calls a macro inside its own expansion");
                return std::nullopt;
            }
        }
        Result<QcFile> expansion = parse_qc(substitute(macro, command.args), Mode::extended);
        if (!expansion) {
            warn_kept(command, "expands to text that does not read as script lines");
            return std::nullopt;
        }
        open_.push_back(key);
        expansion->commands = expand(std::move(expansion->commands));
        open_.pop_back();
        // Its commands stand where the call stood.
        for (QcCommand& part : expansion->commands) {
            part.place = {command.place.begin, command.place.end, {}, {}, true};
        }
        produced_ += expansion->commands.size();
        if (expanded_ != nullptr) expanded_->insert(key);
        return std::move(*expansion);
    }

    const Macros& macros_;
    std::unordered_set<std::string>* expanded_;
    std::vector<std::string> open_;  // the macros whose expansion is being read
    std::size_t produced_ = 0;       // commands of the expansions so far
};

}  // namespace

std::optional<NamedMacro> read_macro(const QcCommand& definition) {
    std::string_view text = definition.verbatim;
    std::size_t line_end = text.find("\r\n");
    const std::string_view head = text.substr(0, line_end);
    WordList words = word_list(without_continuation(head));
    if (words.words.empty()) return std::nullopt;
    NamedMacro named{std::move(words.words.front()), {}};
    named.macro.parameters.assign(std::make_move_iterator(words.words.begin() + 1),
                                  std::make_move_iterator(words.words.end()));
    // The reader keeps only lines that the one before continues, so every line after the head
    // belongs to the body.
    while (line_end != std::string_view::npos) {
        const std::size_t start = line_end + 2;
        line_end = text.find("\r\n", start);
        if (start > 2 + head.size()) named.macro.body += "\r\n";
        named.macro.body += without_continuation(text.substr(start, line_end - start));
    }
    return named;
}

std::string substitute(const Macro& macro, const std::vector<std::string>& arguments) {
    const std::string_view body = macro.body;
    std::string out;
    out.reserve(body.size());
    std::size_t pos = 0;
    while (pos < body.size()) {
        const std::size_t dollar = body.find('$', pos);
        if (dollar == std::string_view::npos) break;
        out.append(body, pos, dollar - pos);
        pos = dollar + 1;
        out += '$';
        for (std::size_t i = 0; i < macro.parameters.size(); ++i) {
            const std::string& parameter = macro.parameters[i];
            if (parameter.empty() || body.substr(pos, parameter.size()) != parameter ||
                body.substr(pos + parameter.size(), 1) != "$") {
                continue;
            }
            out.pop_back();
            out += arguments[i];
            pos += parameter.size() + 1;
            break;
        }
    }
    out.append(body, pos);
    return out;
}

void expand_macro_calls(QcFile& script, const Macros& macros,
                        std::unordered_set<std::string>* expanded) {
    if (macros.empty()) return;
    script.commands =
        Expander(macros, expanded).expand(std::move(script.commands), &script.vanished_calls);
}

}  // namespace ambimod
