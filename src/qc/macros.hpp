#pragma once

// Macros of compile scripts: `$definemacro name param… \\` with the lines it continues, and the
// calls that the compiler replaces by the body with each `$param$` filled in.

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geometry/model_context.hpp"
#include "qc/qc.hpp"

namespace ambimod {

struct NamedMacro {
    std::string name;  ///< as written
    Macro macro;
};

/// The macro a `$definemacro` command defines as the extended reader keeps it (`verbatim`); none
/// when it names none.
std::optional<NamedMacro> read_macro(const QcCommand& definition);

/// The body with each `$parameter$` replaced by the argument in its place, in one pass (an
/// argument's own text is never searched again). `arguments` has one entry per parameter.
std::string substitute(const Macro& macro, const std::vector<std::string>& arguments);

/// Replaces every call of a macro (a command named like one of `macros`) by the commands of its
/// expansion, read by extended rules; calls inside an expansion are expanded too. A call with
/// another number of arguments than its macro's parameters, with a block, whose expansion does
/// not read, that calls a macro being expanded, or that comes once the script's expansions have
/// made 2^18 commands (nested ones counted at each level: macros calling others several times
/// grow exponentially), stays as read with a warning. The commands of an expansion take the
/// call's place (`QcPlace::expansion`); a call that expands to none joins
/// `QcFile::vanished_calls`. The names of the macros expanded join `expanded` when given.
void expand_macro_calls(QcFile& script, const Macros& macros,
                        std::unordered_set<std::string>* expanded = nullptr);

}  // namespace ambimod
