#include "run/driver.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "dmx/mirror.hpp"
#include "geometry/bone_frames.hpp"
#include "geometry/face_names.hpp"
#include "geometry/line_rules.hpp"
#include "geometry/model_context.hpp"
#include "geometry/numbers.hpp"
#include "io/ascii.hpp"
#include "io/case_lookup.hpp"
#include "io/file_kind.hpp"
#include "io/log.hpp"
#include "io/os_error.hpp"
#include "io/path.hpp"
#include "qc/macros.hpp"
#include "qc/mirror.hpp"
#include "qc/qc.hpp"
#include "run/model_gathering.hpp"
#include "run/work_queue.hpp"
#include "smd/mirror.hpp"
#include "smd/smd.hpp"
#include "vrd/mirror.hpp"
#include "vrd/vrd.hpp"

namespace ambimod {
namespace {

using PathSet = std::unordered_set<std::string, PathHash, PathEqual>;
using IdentitySet = std::unordered_set<FileIdentity, FileIdentityHash>;

// Paths and, where the file exists, their identities: two paths name the same file when they
// are equal as paths or when both exist with the same identity.
struct FileSet {
    PathSet paths;
    IdentitySet files;

    void add(const std::string& path, const std::optional<FileIdentity>& identity) {
        paths.insert(path);
        if (identity) files.insert(*identity);
    }
    bool names(const std::string& path, const std::optional<FileIdentity>& identity) const {
        return paths.contains(path) || (identity && files.contains(*identity));
    }
};

// A script read and mirrored; `references` are the files its commands name, the files of
// command i from `first_reference[i]` to `first_reference[i + 1]`.
struct MirroredScript {
    QcFile script;
    /// Or, for a script that a $model block includes, the lines of the block it holds.
    std::optional<std::vector<std::string>> block_lines;
    QcReferences references;
    std::vector<std::size_t> first_reference = {};
    std::vector<QcSpan> block_spans = {};  ///< where each of `block_lines` was read
};

// Everything a run remembers, so that it never overwrites one of its inputs and never reads one
// of its own outputs. Lookups are by hash: a run over thousands of files stays linear.
class Run {
  public:
    Run(const RunSettings& settings, FileSystem& files) : settings_(settings), files_(files) {}

    // In extended mode every copy waits until the whole run has succeeded: a run that ends
    // with an error leaves nothing new behind. One that only reports files it could not mirror
    // has mirrored the rest.
    Result<void> all() {
        if (extended()) files_.hold_outputs();
        Result<void> outcome = mirror_all();
        if (extended() && !outcome) {
            files_.discard_held_outputs();
            log_info(driver_module, "Nothing was written");
            return outcome;
        }
        if (extended()) {
            std::vector<std::string> placed;
            if (Result<void> done = files_.place_held_outputs(placed); !done) {
                log_warn(driver_module, placed.empty()
                                            ? std::string("Nothing was written")
                                            : "Written before the failure: " + join_paths(placed));
                return done;
            }
        }
        if (!outcome) return outcome;
        if (!not_mirrored_.empty()) {
            return fail(std::to_string(not_mirrored_.size()) +
                        " file(s) were not mirrored, the first: " + not_mirrored_.front());
        }
        return {};
    }

  private:
    Result<void> mirror_all() {
        look_ahead();
        if (extended() && model_.face.any && !face_plane_exact(settings_.plane)) {
            log_warn(qc_module,
                     "the face is mirrored exactly only across x = 0: its names, splits, eye "
                     "angles and flex rules are kept as written");
        }
        enqueue(settings_.input_path);
        while (!queue_.empty()) {
            QueuedPath next = queue_.take();
            if (taken_.paths.contains(next.path)) continue;
            if (Result<void> done = process(next.path); !done) return done;
        }
        return {};
    }

    static std::string join_paths(const std::vector<std::string>& paths) {
        std::string joined;
        for (const std::string& path : paths)
            joined.append(joined.empty() ? "" : ", ").append(path);
        return joined;
    }

    bool extended() const { return settings_.mode == Mode::extended; }

    void enqueue(const std::string& path) {
        std::string stored = stored_path(path);
        if (stored != path && told_.insert(path).second) {
            log_info(driver_module,
                     "Taking " + stored + " for " + path + ", whose name differs only in case");
        }
        std::optional<FileIdentity> identity = identity_of_input(stored);
        queue_.push(std::move(stored), identity);
    }

    // Extended mode: a file that does not exist as named but whose name differs only in case
    // from exactly one file is that file, as on Windows, where scripts are written. Its copy is
    // named after it; the script that names it keeps its own spelling.
    std::string stored_path(const std::string& path) {
        return extended() ? stored_file(path).path : path;
    }

    struct StoredFile {
        std::string path;
        std::optional<FileIdentity> identity;
    };

    const StoredFile& stored_file(const std::string& path) {
        auto known = stored_.find(path);
        if (known != stored_.end()) return known->second;
        StoredFile stored{path, files_.identity(path)};
        if (!stored.identity) {
            std::vector<std::string> found = find_ignoring_case(files_, path);
            if (found.size() == 1) {
                stored.path = std::move(found.front());
                stored.identity = files_.identity(stored.path);
            }
        }
        return stored_.try_emplace(path, std::move(stored)).first->second;
    }

    // Two or more files whose names differ from the missing one only in case: none is taken.
    Result<void> check_stored(const std::string& path) {
        std::vector<std::string> found = find_ignoring_case(files_, path);
        if (found.size() < 2) return {};
        std::string names;
        for (const std::string& file : found) names.append(names.empty() ? "" : ", ").append(file);
        return at(path, Error{os_error(ENOENT).message +
                                  ", and more than one name differs from "
                                  "it only in case: " +
                                  names,
                              {}});
    }

    // A file the look-ahead found is still the same file: no output may replace it. A path
    // that named no file then is looked up again, as the run may have made one under another
    // spelling.
    std::optional<FileIdentity> identity_of_input(const std::string& path) {
        auto known = ahead_identities_.find(path);
        if (known != ahead_identities_.end()) return known->second;
        return files_.identity(path);
    }

    Result<void> process(const std::string& path) {
        const std::optional<FileIdentity> identity = files_.identity(path);
        taken_.add(path, identity);
        log_info(driver_module, "Processing " + path);
        const FileKind kind = file_kind(path, settings_.mode);
        if (kind == FileKind::unrecognised) {
            log_error(driver_module,
                      "Did not recognize input file extension, don't know what to do with " + path);
            if (extended()) not_mirrored_.push_back(path);
            return {};
        }
        if (written_.names(path, identity)) {
            return fail("Refusing to read " + path + ", which this run wrote");
        }
        if (extended() && !identity) {
            if (Result<void> checked = check_stored(path); !checked) return checked;
        }
        try {
            switch (kind) {
                case FileKind::qc:
                    return run_qc_pipeline(path);
                case FileKind::vrd:
                    return run_vrd_pipeline(path);
                case FileKind::dmx:
                    return run_dmx_pipeline(path);
                default:
                    return run_smd_pipeline(path, kind);
            }
        } catch (const std::bad_alloc&) {
            // Nothing was written half: an output only takes the place of its file once complete.
            return fail("out of memory while reading " + path);
        }
    }

    // In extended mode an error names the file it concerns, and the line where it has one.
    Result<void> at(const std::string& path, Error error) const {
        if (extended() && !error.message.starts_with(path)) {
            std::string where = path;
            if (error.line > 0) where += ", line " + std::to_string(error.line);
            error.message = where + ": " + error.message;
        }
        return std::unexpected(std::move(error));
    }

    // The steps every pipeline opens with: the output's name, and the input's text (or, for a
    // binary format, its bytes as stored). In extended mode the text's line ends are normalised,
    // and `ends` tells how it was stored.
    struct Input {
        std::string output;
        std::string text;
        LineEnds ends = {};
    };

    // A script's copy is its text as stored with words put in: it needs every CR normalising
    // adds.
    enum class Content { text, script, bytes };

    Result<Input> open_input(const std::string& path, std::string_view default_extension,
                             Content content = Content::text) {
        Result<std::string> output = output_path(path, default_extension);
        if (!output) return std::unexpected(std::move(output.error()));
        Result<std::string> text =
            content != Content::bytes ? files_.read_text(path) : read_bytes(path);
        if (!text) return std::unexpected(at(path, std::move(text.error())).error());
        LineEnds ends;
        if (extended() && content != Content::bytes) {
            ends = normalise_line_ends(*text, content == Content::script);
        }
        return Input{std::move(*output), std::move(*text), std::move(ends)};
    }

    // The bytes of a binary file: those the look-ahead kept when it is the run's first file.
    Result<std::string> read_bytes(const std::string& path) {
        if (kept_input_ && path == settings_.input_path) {
            std::string bytes = std::move(*kept_input_);
            kept_input_.reset();
            return bytes;
        }
        return files_.read_bytes(path);
    }

    Result<void> check_output(const std::string& output) const {
        const std::optional<FileIdentity> identity = files_.identity(output);
        const bool input = taken_.names(output, identity) || queue_.holds(output) ||
                           (identity && queue_.holds(*identity)) || ahead_.names(output, identity);
        if (input) {
            return fail("Refusing to overwrite " + output + ", which this run reads as input");
        }
        return {};
    }

    template <class Model, class Writer>
    Result<void> write_output(const std::string& output, const Model& model, Writer writer) {
        if (Result<void> checked = check_output(output); !checked) return checked;
        auto stream = files_.create_output(output);
        if (!stream) return at(output, std::move(stream.error()));
        if (Result<void> written = writer(**stream, model); !written) {
            return at(output, std::move(written.error()));
        }
        if (Result<void> finished = (*stream)->finish(); !finished) {
            return at(output, std::move(finished.error()));
        }
        // The identity of the file that is now in place.
        written_.add(output, files_.identity(output));
        return {};
    }

    // Meshes, animations and flex files (whose vertex frames go with the mesh) mirror alike.
    Result<void> run_smd_pipeline(const std::string& path, FileKind kind) {
        const bool flex = kind == FileKind::vta;
        Result<Input> input = open_input(path, flex ? "vta" : "smd");
        if (!input) return std::unexpected(std::move(input.error()));
        auto model =
            flex ? parse_vta(input->text, settings_.mode) : parse_smd(input->text, settings_.mode);
        if (!model) return at(path, std::move(model.error()));
        model->line_ends = input->ends;
        input->text.clear();
        input->text.shrink_to_fit();  // the model holds what is needed; halves the peak memory
        mirror_smd_in_place(*model, settings_.plane, extended() ? &model_ : nullptr);
        return write_output(input->output, *model, write_smd);
    }

    // Helper bones: named and placed by the bones of the whole model.
    Result<void> run_vrd_pipeline(const std::string& path) {
        Result<Input> input = open_input(path, "vrd");
        if (!input) return std::unexpected(std::move(input.error()));
        Result<VrdFile> helpers = parse_vrd(input->text);
        if (!helpers) return at(path, std::move(helpers.error()));
        VrdFile copy = mirror_vrd(*helpers, model_);
        copy.line_ends = input->ends;
        return write_output(input->output, copy, write_vrd);
    }

    // A DMX file keeps its encoding and every byte the mirror does not change.
    Result<void> run_dmx_pipeline(const std::string& path) {
        Result<Input> input = open_input(path, "dmx", Content::bytes);
        if (!input) return std::unexpected(std::move(input.error()));
        Result<std::string> copy = mirror_dmx(std::move(input->text), settings_.plane, model_);
        if (!copy) return at(path, std::move(copy.error()));
        return write_output(input->output, *copy, [](OutputStream& out, const std::string& bytes) {
            return out.write(bytes);
        });
    }

    // How a script is read: by the run, or by the look-ahead, which gathers what the script
    // tells about the model the first time it reads it and notes the macros its calls expand.
    enum class Reading { run, ahead_first, ahead_again };

    // Reads and mirrors the script at `path`; nothing is queued or written here. In extended
    // mode a macro call is mirrored as the commands it expands to, and the script looks up model
    // files where the command that includes it did. `place` is the script's place in the script
    // tree, when the look-ahead gathers it.
    Result<MirroredScript> mirror_script(const std::string& path, const std::string& text,
                                         Reading reading = Reading::run,
                                         const ScriptPlace& place = {}) {
        if (extended() && block_scripts_.contains(path)) {
            // What the block declared before is known once the look-ahead is over.
            const auto start = block_starts_.find(path);
            return mirror_block_script(
                path, text, reading,
                start != block_starts_.end() ? start->second : FaceLineStart{});
        }
        auto script = parse_qc(text, settings_.mode);
        if (!script) return std::unexpected(std::move(script.error()));
        // Numbers with characters after them are read as the compilers read them.
        std::optional<CompilerNumbers> numbers;
        if (extended()) numbers.emplace();
        if (extended()) {
            if (reading == Reading::ahead_first) gather_script(*script, model_, place);
            expand_macro_calls(*script, model_.macros,
                               reading == Reading::run ? nullptr : &model_.called_macros);
        }
        MirroredScript mirrored{std::move(*script), std::nullopt, {}};
        const AnimationNames names = collect_animation_names(mirrored.script);
        ModelFileDirectories directories = directories_of(path);
        const QcMirrorContext context = script_context(directories, reading);
        for (QcCommand& command : mirrored.script.commands) {
            mirrored.first_reference.push_back(mirrored.references.to_mirror.size());
            Result<void> done = mirror_qc_command(command, context, names, mirrored.references);
            if (!done) return std::unexpected(std::move(done.error()));
        }
        mirrored.first_reference.push_back(mirrored.references.to_mirror.size());
        note_included_scripts(mirrored.references, reading);
        if (numbers) warn_compiler_numbers(path, text, numbers->words);
        return mirrored;
    }

    // Each word read by the number it begins with, with the lines where it stands.
    static void warn_compiler_numbers(const std::string& path, std::string_view text,
                                      const std::vector<std::string>& words) {
        for (const std::string& word : words) {
            std::vector<std::size_t> lines;
            for (std::size_t at = text.find(word); at != std::string_view::npos;
                 at = text.find(word, at + 1)) {
                const std::size_t after = at + word.size();
                if ((at > 0 && is_word_character(text[at - 1])) ||
                    (after < text.size() && is_word_character(text[after]))) {
                    continue;
                }
                const std::size_t line = line_number(text, at);
                if (lines.empty() || lines.back() != line) lines.push_back(line);
            }
            std::string where = path;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                where += (i == 0 ? lines.size() == 1 ? ", line " : ", lines " : ", ") +
                         std::to_string(lines[i]);
            }
            log_warn(qc_module, where + ": \"" + word + "\" is read as the number " +
                                    float_text(*leading_number(word)) +
                                    ", as the compilers read it");
        }
    }

    static bool is_word_character(char c) {
        return !(is_blank(c) || c == '"' || c == '{' || c == '}' || c == '\r' || c == '\n');
    }

    // A script that a $model block includes: the block's lines after those before the include.
    Result<MirroredScript> mirror_block_script(const std::string& path, const std::string& text,
                                               Reading reading, const FaceLineStart& start) {
        std::vector<QcSpan> spans;
        Result<std::vector<std::string>> lines = parse_qc_block_lines(text, &spans);
        if (!lines) return std::unexpected(std::move(lines.error()));
        CompilerNumbers numbers;
        BlockScriptDeclarations declarations;
        if (reading == Reading::ahead_first) {
            gather_face_lines(*lines, model_.face);
            FaceNames own;
            gather_face_lines(*lines, own);
            declarations.controllers = std::move(own.controllers);
        }
        MirroredScript mirrored{{}, std::move(*lines), {}, {}, std::move(spans)};
        ModelFileDirectories directories = directories_of(path);
        Result<void> done =
            mirror_qc_block_lines(*mirrored.block_lines, script_context(directories, reading),
                                  start, mirrored.references);
        if (!done) return std::unexpected(std::move(done.error()));
        if (reading == Reading::ahead_first) {
            for (const auto& [included, before] : mirrored.references.block_scripts) {
                declarations.included.push_back(stored_path(included));
            }
            block_declarations_.try_emplace(path, std::move(declarations));
        }
        // As one command, for the places of the scripts it names.
        mirrored.first_reference = {0, mirrored.references.to_mirror.size()};
        note_included_scripts(mirrored.references, reading);
        warn_compiler_numbers(path, text, numbers.words);
        return mirrored;
    }

    // Where a script looks up model files first: where the $include naming it left them.
    ModelFileDirectories directories_of(const std::string& path) const {
        auto inherited = script_directories_.find(path);
        return inherited != script_directories_.end() ? inherited->second : ModelFileDirectories{};
    }

    // The look-ahead's warnings are silenced: only the run's own reading spends a warning given
    // once.
    QcMirrorContext script_context(ModelFileDirectories& directories, Reading reading) {
        return {settings_.plane,
                settings_.base_directory,
                settings_.mode,
                &files_,
                extended() ? &model_ : nullptr,
                extended() ? &directories : nullptr,
                extended() && reading == Reading::run ? &warned_once_ : nullptr};
    }

    // The first script that includes another decides how that one is read.
    void note_included_scripts(const QcReferences& references, Reading reading) {
        for (const auto& [included, where] : references.included_scripts) {
            script_directories_.try_emplace(stored_path(included), where);
        }
        for (const auto& [included, start] : references.block_scripts) {
            block_scripts_.insert(stored_path(included));
            if (reading == Reading::run) block_starts_.try_emplace(stored_path(included), start);
        }
    }

    Result<void> run_qc_pipeline(const std::string& path) {
        Result<Input> input = open_input(path, "qc", Content::script);
        if (!input) return std::unexpected(std::move(input.error()));
        Result<MirroredScript> mirrored = mirror_script(path, input->text);
        if (!mirrored) return at(path, std::move(mirrored.error()));
        for (std::string& reference : mirrored->references.to_mirror) {
            enqueue(std::move(reference));
        }
        for (std::string& reference : mirrored->references.not_mirrored) {
            not_mirrored_.push_back(std::move(reference));
        }
        if (!extended() || !settings_.scripts_as_read) {
            if (mirrored->block_lines) {
                return write_output(input->output, *mirrored->block_lines, write_qc_block_lines);
            }
            return write_output(input->output, mirrored->script, write_qc);
        }
        // The copy keeps the layout of the text it was read from.
        const QcSource source{input->text, input->ends};
        return write_output(input->output, *mirrored,
                            [&source](OutputStream& out, const MirroredScript& copy) {
                                if (!copy.block_lines) {
                                    return write_qc_as_read(out, copy.script, source);
                                }
                                return write_qc_block_lines_as_read(out, *copy.block_lines,
                                                                    copy.block_spans, source);
                            });
    }

    // Every path the run will queue, known before the first output is created: a file that a
    // script names late must not be overwritten by an output made before it is reached. Scripts
    // are followed by the run's own reference rules, each read once; one that cannot be read,
    // parsed or mirrored is passed over here and reported by the run in its own order. Nothing
    // is logged or written. In extended mode the model context is gathered on the way: from the
    // scripts, then from the meshes they name (the first mesh of a $body, $model or studio line
    // first, as it gives the rest pose).
    void look_ahead() {
        const LogSilence silence;
        std::deque<std::string> scripts;
        PathSet read;
        PathSet gathered_scripts;
        // Each script's place in the script tree: that of the command naming it first.
        std::unordered_map<std::string, ScriptPlace, PathHash, PathEqual> places;
        places.try_emplace(settings_.input_path);
        std::vector<std::string> meshes;
        std::vector<std::string> files;
        const auto note = [&](const std::string& named) {
            const StoredFile stored =
                extended() ? stored_file(named) : StoredFile{named, files_.identity(named)};
            const std::string& path = stored.path;
            const std::optional<FileIdentity>& identity = stored.identity;
            ahead_.add(path, identity);
            if (identity) ahead_identities_.try_emplace(path, *identity);
            if (file_kind(path, settings_.mode) == FileKind::qc) scripts.push_back(path);
            files.push_back(path);
        };
        // A script read before the script that defines a macro it calls is read again once the
        // macro is known, as the run will expand the call: until every script of a pass has
        // been read knowing every macro.
        for (bool again = true; again;) {
            std::size_t fewest_macros = SIZE_MAX;  // that a script of this pass was read with
            read.clear();
            note(settings_.input_path);
            while (!scripts.empty()) {
                const std::string path = std::move(scripts.front());
                scripts.pop_front();
                if (!read.insert(path).second) continue;
                try {
                    Result<std::string> text = files_.read_text(path);
                    if (!text) continue;
                    if (extended()) normalise_line_ends(*text);
                    const bool first = gathered_scripts.insert(path).second;
                    const ScriptPlace place = places[path];
                    Result<MirroredScript> mirrored = mirror_script(
                        path, *text, first ? Reading::ahead_first : Reading::ahead_again, place);
                    fewest_macros = std::min(fewest_macros, model_.macros.size());
                    if (!mirrored) continue;
                    if (extended()) note_places(*mirrored, place, places);
                    for (const std::string& reference : mirrored->references.to_mirror) {
                        note(reference);
                    }
                    for (const std::string& mesh : mirrored->references.meshes) {
                        meshes.push_back(stored_path(mesh));
                    }
                } catch (const std::bad_alloc&) {
                    continue;  // the run meets it again and reports it
                }
            }
            again = fewest_macros < model_.macros.size();
        }
        if (!extended()) return;
        for (const auto& [path, declarations] : block_declarations_) {
            PathSet seen;
            add_declared_controllers(path, seen, model_.block_script_controllers[path]);
        }
        const bool dmx = std::any_of(files.begin(), files.end(), [&](const std::string& path) {
            return file_kind(path, settings_.mode) == FileKind::dmx;
        });
        if (dmx) note_source_compiler(model_);
        meshes.insert(meshes.end(), files.begin(), files.end());
        PathSet gathered;
        for (const std::string& path : meshes) {
            if (gathered.insert(path).second) gather_mesh_file(path);
        }
        choose_bone_reflections(model_, settings_.plane);
    }

    // The controllers a script included in a $model block declares, and those of the scripts
    // it includes in turn.
    void add_declared_controllers(const std::string& path, PathSet& seen,
                                  std::unordered_set<std::string>& controllers) const {
        auto declarations = block_declarations_.find(path);
        if (declarations == block_declarations_.end() || !seen.insert(path).second) return;
        controllers.insert(declarations->second.controllers.begin(),
                           declarations->second.controllers.end());
        for (const std::string& included : declarations->second.included) {
            add_declared_controllers(included, seen, controllers);
        }
    }

    // The place of each script a script names: that of the command naming it (the compile
    // transform depends on the order in which the compiler meets commands).
    template <class Places>
    void note_places(const MirroredScript& mirrored, const ScriptPlace& place, Places& places) {
        const std::vector<std::size_t>& starts = mirrored.first_reference;
        const std::vector<std::string>& references = mirrored.references.to_mirror;
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
            for (std::size_t r = starts[i]; r < starts[i + 1]; ++r) {
                if (file_kind(references[r], settings_.mode) != FileKind::qc) continue;
                ScriptPlace included = place;
                included.push_back(i);
                places.try_emplace(stored_path(references[r]), std::move(included));
            }
        }
    }

    // A mesh, animation or flex file's bones; one that cannot be read is passed over and
    // reported by the run in its order. In an SMD or VTA, nodes and the first frame are all the
    // context needs, and they stand at the start of the file: the whole file is read only when
    // its start does not hold them. A DMX file's elements may stand anywhere in it. A DMX given
    // on the command line is the only file gathered and the first the run takes, so its bytes
    // are kept for the run rather than read twice.
    void gather_mesh_file(const std::string& path) {
        const FileKind kind = file_kind(path, settings_.mode);
        if (kind == FileKind::dmx) {
            try {
                Result<std::string> bytes = files_.read_bytes(path);
                if (!bytes) return;
                (void)gather_dmx(*bytes, model_);
                if (path == settings_.input_path) kept_input_ = std::move(*bytes);
            } catch (const std::bad_alloc&) {
            }
            return;
        }
        if (kind != FileKind::smd && kind != FileKind::vta) return;
        constexpr std::size_t start_bytes = 65536;
        try {
            Result<SmdFile> mesh = read_rest_pose(files_.read_text_start(path, start_bytes));
            const bool cut = mesh && mesh->skeleton.empty();  // or the start held no frame
            if (!mesh || cut) mesh = read_rest_pose(files_.read_text(path));
            if (mesh) gather_mesh(*mesh, model_);
        } catch (const std::bad_alloc&) {
        }
    }

    Result<SmdFile> read_rest_pose(Result<std::string> text) const {
        if (!text) return std::unexpected(std::move(text.error()));
        normalise_line_ends(*text);
        return parse_smd_rest_pose(*text, settings_.mode);
    }

    const RunSettings& settings_;
    FileSystem& files_;
    WorkQueue queue_;
    FileSet taken_;    // every path taken from the queue
    FileSet written_;  // outputs of this run
    FileSet ahead_;    // every path the run will queue, as the look-ahead found them
    std::unordered_map<std::string, FileIdentity, PathHash, PathEqual> ahead_identities_;
    std::vector<std::string> not_mirrored_;
    // Extended mode: where the scripts that others include look up model files first, as the
    // $include that names a script first leaves it (the base directory when not here).
    std::unordered_map<std::string, ModelFileDirectories, PathHash, PathEqual> script_directories_;
    // Extended mode: the scripts that $model blocks include, and in the run what the block that
    // includes each first declared before it.
    PathSet block_scripts_;
    std::unordered_map<std::string, FaceLineStart, PathHash, PathEqual> block_starts_;
    // The look-ahead: what each of them declares itself, and the scripts it includes.
    struct BlockScriptDeclarations {
        std::unordered_set<std::string> controllers;
        std::vector<std::string> included;
    };
    std::unordered_map<std::string, BlockScriptDeclarations, PathHash, PathEqual>
        block_declarations_;
    ModelContext model_;  // extended mode: gathered by the look-ahead, then only read
    std::unordered_set<std::string> warned_once_;  // see QcMirrorContext::warned_once
    std::optional<std::string> kept_input_;        // the bytes of a DMX given on the command line
    // Extended mode: each path named, and the file it names (itself, or one whose name differs
    // only in case).
    std::unordered_map<std::string, StoredFile, PathHash, PathEqual> stored_;
    PathSet told_;  // paths whose file the log has named
};

}  // namespace

Result<void> run(const RunSettings& settings, FileSystem& files) {
    return Run(settings, files).all();
}

}  // namespace ambimod
