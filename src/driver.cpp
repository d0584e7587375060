/*
 * Works through a queue of files: each path is taken, skipped if already seen, and sent by its
 * extension to the SMD or the QC pipeline. A script's commands append further paths to the same
 * queue, so the loop in run() ends only when no script has named anything new. RunState keeps, by
 * spelling and by file identity, what was taken, what is waiting and what was written, and is
 * asked before a file is read or an output created. A pipeline's error ends the run, while an
 * unknown extension is logged and passed over.
 */
#include "driver.hpp"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "file_io.hpp"
#include "log.hpp"
#include "path.hpp"
#include "qc.hpp"
#include "qc_mirror.hpp"
#include "smd.hpp"
#include "smd_mirror.hpp"
#include "utf8.hpp"
#include "work_queue.hpp"

namespace ambimod {
namespace {

using PathSet = std::unordered_set<std::string, PathHash, PathEqual>;
using PathCounts = std::unordered_map<std::string, std::size_t, PathHash, PathEqual>;
using IdentityCounts = std::unordered_map<FileIdentity, std::size_t, FileIdentityHash>;

// Everything a run remembers, so that it never overwrites one of its inputs and never reads one
// of its own outputs. Lookups are by hash: a run over thousands of files stays linear.
struct RunState {
    // After a push here, enqueue_from must run before the next take(), or waiting_identities falls
    // out of step with the queue.
    WorkQueue queue;
    PathSet seen;                // every path taken from the queue
    IdentityCounts taken_files;  // their identities, where the file exists
    // A count, not a set: a path queued twice still waits after its first entry is taken.
    PathCounts waiting;          // paths still in the queue
    IdentityCounts waiting_files;
    // The identity each queue entry had when it was queued, in queue order, so that taking it
    // gives back exactly what queueing it counted.
    std::deque<std::optional<FileIdentity>> waiting_identities;
    PathSet written;  // outputs of this run
    std::unordered_set<FileIdentity, FileIdentityHash> written_files;

    // Counts the entries from first_new to the end of the queue. The caller notes the queue's
    // length before pushing and passes it here, so that nothing is counted twice: with 5 entries
    // before a script and 7 after it, indices 5 and 6 are counted.
    void enqueue_from(std::size_t first_new) {
        for (std::size_t i = first_new; i < queue.paths.size(); ++i) {
            const std::string& path = queue.paths[i];
            ++waiting[path];
            std::optional<FileIdentity> id = file_identity(path);
            if (id) ++waiting_files[*id];
            waiting_identities.push_back(id);
        }
    }

    // Takes the next path and undoes what enqueue_from counted for it. The front of
    // waiting_identities belongs to this path only as long as both queues run first in, first out.
    std::string take() {
        std::string path = queue.take();
        auto entry = waiting.find(path);
        if (entry != waiting.end() && --entry->second == 0) waiting.erase(entry);
        std::optional<FileIdentity> id = waiting_identities.front();
        waiting_identities.pop_front();
        if (id) {
            auto file = waiting_files.find(*id);
            if (file != waiting_files.end() && --file->second == 0) waiting_files.erase(file);
        }
        return path;
    }

    // Fails when output is a path already taken or still waiting. The spelling is tried first; the
    // identity then catches an input reached by another spelling or a hard link, which needs the
    // output to exist already.
    Result<void> check_output(const std::string& output) const {
        bool input = seen.contains(output) || waiting.contains(output);
        if (!input) {
            if (auto id = file_identity(output)) {
                input = taken_files.contains(*id) || waiting_files.contains(*id);
            }
        }
        if (input) {
            return fail("Refusing to overwrite " + output + ", which this run reads as input");
        }
        return {};
    }

    Result<void> check_input(const std::string& path, const std::optional<FileIdentity>& id) const {
        bool ours = written.contains(path) || (id && written_files.contains(*id));
        if (ours) return fail("Refusing to read " + path + ", which this run wrote");
        return {};
    }

    // Call this once the output exists: a path without a file behind it has no identity to record.
    void note_written(const std::string& output) {
        written.insert(output);
        if (auto id = file_identity(output)) written_files.insert(*id);
    }
};

template <class Model, class Writer>
Result<void> write_output(RunState& state, const std::string& output, const Model& model,
                          Writer writer) {
    // Must come before create_output, which empties an existing file: an input would be gone
    // before it could be refused.
    if (auto checked = state.check_output(output); !checked) return checked;
    auto stream = create_output(output);
    if (!stream) return std::unexpected(stream.error());
    Result<void> written = writer(**stream, model);
    // The stream is finished (flushed and closed) whether or not the writer succeeded.
    Result<void> finished = (*stream)->finish();
    state.note_written(output);
    // The writer's error is the earlier one and takes precedence; an error from finishing is
    // returned when the writer itself succeeded.
    if (!written) return written;
    return finished;
}

Result<void> run_smd_pipeline(RunState& state, const std::string& path, const MirrorPlane& plane) {
    // Worked out first, so that a path with no output name fails before the file is read.
    auto output = output_path(path, "smd");
    if (!output) return std::unexpected(output.error());
    auto text = read_text(path);
    if (!text) return std::unexpected(text.error());
    auto model = parse_smd(*text);
    if (!model) return std::unexpected(model.error());
    text->clear();
    text->shrink_to_fit();  // the model holds what is needed; halves the peak memory
    mirror_smd_in_place(*model, plane);
    return write_output(state, *output, *model, write_smd);
}

Result<void> run_qc_pipeline(RunState& state, const std::string& path, const MirrorPlane& plane,
                             std::string_view base_directory) {
    auto output = output_path(path, "qc");
    if (!output) return std::unexpected(output.error());
    auto text = read_text(path);
    if (!text) return std::unexpected(text.error());
    auto script = parse_qc(*text);
    if (!script) return std::unexpected(script.error());
    // Gathered from the whole script before the loop changes its first command.
    AnimationNames names = collect_animation_names(*script);
    std::size_t first_new = state.queue.paths.size();
    for (QcCommand& command : script->commands) {
        Result<void> mirrored =
            mirror_qc_command(command, plane, base_directory, state.queue, names);
        if (!mirrored) return mirrored;
    }
    // Must precede write_output, whose check has to know the files just queued: a script that
    // names its own output as an input is refused here, with nothing overwritten.
    state.enqueue_from(first_new);
    return write_output(state, *output, *script, write_qc);
}

}  // namespace

FileKind file_kind(std::string_view path) {
    std::string_view extension;
    if (!file_extension(path, extension) || !is_valid_utf8(extension)) {
        return FileKind::unrecognised;
    }
    std::string lower(extension);
    for (char& c : lower) {
        // 32 is the distance from 'A' (65) to 'a' (97). Bytes outside A to Z, including those of
        // multi-byte characters, stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (lower == "smd") return FileKind::smd;
    if (lower == "qc" || lower == "qci") return FileKind::qc;
    return FileKind::unrecognised;
}

Result<void> run(const MirrorPlane& plane, std::string_view input_path,
                 std::string_view base_directory) {
    RunState state;
    state.queue.push(std::string(input_path));
    state.enqueue_from(0);
    while (!state.queue.empty()) {
        std::string path = state.take();
        // A duplicate is dropped only after take() has lowered its counts, so the waiting tables
        // stay right.
        if (state.seen.contains(path)) continue;
        // Recorded before the pipeline runs: take() has removed the path from the waiting tables,
        // and without this entry an output of the same name would pass check_output. Files skipped
        // below for their extension are protected too.
        state.seen.insert(path);
        std::optional<FileIdentity> id = file_identity(path);
        if (id) ++state.taken_files[*id];
        log_info(driver_module, "Processing " + path);
        FileKind kind = file_kind(path);
        if (kind == FileKind::unrecognised) {
            log_error(driver_module,
                      "Did not recognize input file extension, don't know what to do with " + path);
            continue;
        }
        if (auto checked = state.check_input(path, id); !checked) return checked;
        Result<void> done = kind == FileKind::smd
                                ? run_smd_pipeline(state, path, plane)
                                : run_qc_pipeline(state, path, plane, base_directory);
        if (!done) return done;
    }
    return {};
}

}  // namespace ambimod
