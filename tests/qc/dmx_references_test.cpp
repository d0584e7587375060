// Scripts that name DMX meshes and animations (extended mode): every command that takes a model
// file queues the .dmx and names its copy in the reference's own form; a name without an
// extension is the file the compiler takes (.smd before .dmx); $pushd, $popd and $addsearchdir
// move where model files are looked up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/model_context.hpp"
#include "io/log.hpp"
#include "io/output_stream.hpp"
#include "qc/mirror.hpp"
#include "qc/qc.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_text.hpp"

namespace ambimod {
namespace {

using Strings = std::vector<std::string>;
using testing::crlf;
using testing::native;

// What one pass over a script leaves behind, kept together so that a case can compare all of it:
// the rewritten text, the files to mirror next, the files left alone, and whatever was logged on
// the way.
struct Mirrored {
    std::string script;
    // Filled in the order the script names the files, with repeats kept: the first case lists
    // ref.dmx four times because four commands refer to it.
    Strings queued;
    Strings not_mirrored;
    std::string log;
};

// The script mirrored command by command, as a run mirrors it, with base directory "base".
Mirrored mirror_script(const std::string& text, testing::MemoryFileSystem& files, Mode mode) {
    // Line ends become CRLF before parsing, and the expected copies go through the same
    // conversion, so the cases can be written with plain line feeds.
    Result<QcFile> script = parse_qc(crlf(text), mode);
    EXPECT_TRUE(script) << script.error().message;
    // EXPECT_TRUE records a failure and carries on, so this return is what keeps a failed parse
    // from being dereferenced below.
    if (!script) return {};
    ModelContext model;
    // One object serves the whole script: what $pushd, $popd and $addsearchdir change here has to
    // persist for the commands after them. The context holds its address, so it must outlive the
    // loop.
    ModelFileDirectories directories;
    const bool extended = mode == Mode::extended;
    // Classic mode passes null for both the model and the directories, so a $pushd there has no
    // lookup state to change.
    const QcMirrorContext context{
        MirrorPlane{1, 0, 0, 0},          "base", mode, &files, extended ? &model : nullptr,
        extended ? &directories : nullptr};
    // Taken from the whole script before the loop, because the loop rewrites the commands in place
    // and a command may refer to a name from another one.
    const AnimationNames names = collect_animation_names(*script);
    QcReferences references;
    Mirrored out;
    capture_log(&out.log);
    // Order matters, since a directory command affects the lookups after it. The commands are
    // taken by reference, so write_qc below prints the changed script.
    for (QcCommand& command : script->commands) {
        Result<void> done = mirror_qc_command(command, context, names, references);
        EXPECT_TRUE(done) << done.error().message;
    }
    // Capture ends before the result leaves the function, because the log was given the address of
    // a member of this local object.
    capture_log(nullptr);
    StringSink sink;
    OutputStream stream(sink);
    EXPECT_TRUE(write_qc(stream, *script));
    EXPECT_TRUE(stream.finish());
    out.script = std::move(sink.text);
    out.queued = std::move(references.to_mirror);
    out.not_mirrored = std::move(references.not_mirrored);
    return out;
}

// The cases share one set of files but no other state: mirror_script builds new directories and
// references on every call, so a $pushd left open in one case does not reach the next.
TEST(DmxReferences, ScriptLinesWithTheirCopiesAndQueuedFiles) {
    testing::MemoryFileSystem files;
    // The files are empty, as the cases turn on which paths exist. "both" exists in both kinds and
    // "ref" as a .dmx alone, while "none", "missing" and "gone" do not exist. Jump is a .dmx in
    // the base directory but an .smd in the search directory, which sets the two lookup rules
    // against each other.
    for (const char* path :
         {"base/ref.dmx", "base/phys.dmx", "base/lod1.dmx", "base/both.smd", "base/both.dmx",
          "base/blend2.dmx", "base/anims/idle.dmx", "base/anims/walk.smd", "base/part.qci",
          "base/dmx/animation/RunN.dmx", "base/dmx/animation/Jump.smd", "base/Jump.dmx",
          "base/dmx/animation/Walk2.dmx"}) {
        files.add(path, "");
    }
    struct Case {
        const char* name;
        std::string script;
        std::string copy;
        Strings queued;
        // These defaults let a case leave out its last fields. Leaving them out still checks
        // something: such a case expects no file left unmirrored and an empty log.
        Mode mode = Mode::extended;
        Strings not_mirrored = {};
        std::string log = {};
    };
    // In the search directory case, "animation/" is added while dmx is current, so it stays base,
    // dmx, animation after the $popd. Jump then resolves to the .smd there although base/Jump.dmx
    // is in the current directory, because both places are tried for an .smd first. In the $pushd
    // case the second $popd has nothing to leave, and ref.dmx is still found in base. In the blend
    // case "missing" stays as written, whereas the unfound first file of a command is taken as an
    // .smd.
    const Case cases[] = {
        {"every command that names a model file, with and without the extension",
         "$body b \"ref.dmx\"\n$model m ref\n$bodygroup g {\nstudio \"ref.dmx\"\n}\n"
         "$lod 10 {\nreplacemodel ref \"lod1\"\n}\n$collisionmodel \"phys.dmx\"\n"
         "$collisionjoints phys\n$sequence idle \"anims/idle.dmx\" fps 30\n"
         "$sequence s {\n\"anims/idle\"\n}\n$animation a anims\\idle\n",
         "$body \"b\" \"ref_l.dmx\" \n$model \"m\" \"ref_l\" \n$bodygroup \"g\" {\n"
         "    studio \"ref_l.dmx\"\n}\n$lod \"10\" {\n    replacemodel ref_l \"lod1_l\"\n}\n"
         "$collisionmodel \"phys_l.dmx\" \n$collisionjoints \"phys_l\" \n"
         // A reference keeps its separators, whichever it writes.
         "$sequence \"idle\" \"anims/idle_l.dmx\" \"fps\" \"30\" \n$sequence \"s\" {\n"
         "    \"anims/idle_l\"\n}\n$animation \"a\" \"anims\\idle_l\" \n",
         {native("base|ref.dmx"), native("base|ref.dmx"), native("base|ref.dmx"),
          native("base|ref.dmx"), native("base|lod1.dmx"), native("base|phys.dmx"),
          native("base|phys.dmx"), native("base|anims/idle.dmx"), native("base|anims/idle.dmx"),
          native("base|anims\\idle.dmx")}},
        {"without an extension the .smd before the .dmx; with neither, the .smd",
         "$body b both\n$body c none\n",
         "$body \"b\" \"both_l\" \n$body \"c\" \"none_l\" \n",
         {native("base|both.smd"), native("base|none.smd")}},
        {"a further file of a blend that exists as a .dmx only",
         "$sequence s \"anims/idle\" \"blend2\" \"missing\" blend X 0 1\n",
         "$sequence \"s\" \"anims/idle_l\" \"blend2_l\" \"missing\" \"blend\" \"X\" \"0\" \"1\" \n",
         {native("base|anims/idle.dmx"), native("base|blend2.dmx")}},
        {"$pushd enters a directory below the current one, $popd leaves it; $include stays",
         "$pushd \"anims\"\n$sequence idle \"idle\"\n$sequence walk walk.smd\n"
         "$include \"part.qci\"\n$popd\n$body b ref\n$popd\n$body c ref.dmx\n",
         "$pushd \"anims\" \n$sequence \"idle\" \"idle_l\" \n$sequence \"walk\" \"walk_l.smd\" \n"
         "$include \"part_l.qci\" \n$popd \n$body \"b\" \"ref_l\" \n$popd \n"
         "$body \"c\" \"ref_l.dmx\" \n",
         {native("base|anims|idle.dmx"), native("base|anims|walk.smd"), native("base|part.qci"),
          native("base|ref.dmx"), native("base|ref.dmx")}},
        {"$addsearchdir: the current directory first, every .smd before any .dmx",
         "$pushd dmx\n$pushd animation\n$sequence deep \"RunN\"\n$popd\n"
         "$addsearchdir \"animation/\"\n$popd\n$sequence run \"RunN\"\n"
         "$sequence jump Jump\n$sequence walk \"Walk2.dmx\"\n$sequence ref ref\n"
         "$sequence gone gone\n",
         "$pushd \"dmx\" \n$pushd \"animation\" \n$sequence \"deep\" \"RunN_l\" \n$popd \n"
         "$addsearchdir \"animation/\" \n$popd \n$sequence \"run\" \"RunN_l\" \n"
         "$sequence \"jump\" \"Jump_l\" \n$sequence \"walk\" \"Walk2_l.dmx\" \n"
         "$sequence \"ref\" \"ref_l\" \n$sequence \"gone\" \"gone_l\" \n",
         {native("base|dmx|animation|RunN.dmx"), native("base|dmx|animation/RunN.dmx"),
          native("base|dmx|animation/Jump.smd"), native("base|dmx|animation/Walk2.dmx"),
          native("base|ref.dmx"), native("base|gone.smd")}},
        {"a kind that is not mirrored stays, with its warning",
         "$body b head.obj\n$sequence s anims/idle.vrm\n",
         "$body \"b\" \"head.obj\" \n$sequence \"s\" \"anims/idle.vrm\" \n",
         {},
         Mode::extended,
         {native("base|head.obj"), native("base|anims/idle.vrm")},
         testing::qc_warning("$body command names head.obj, a kind of file that is not mirrored") +
             testing::qc_warning(
                 "$sequence command names anims/idle.vrm, a kind of file that is not mirrored")},
        {"classic: a name without an extension is an .smd, and $pushd changes nothing",
         "$pushd anims\n$body b ref\n$sequence s \"idle.dmx\"\n",
         "$pushd \"anims\" \n$body \"b\" \"ref_l.smd\" \n$sequence \"s\" \"idle_l.dmx\" \n",
         {native("base|ref.smd"), native("base|idle.dmx")},
         Mode::classic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mirrored out = mirror_script(c.script, files, c.mode);
        EXPECT_EQ(out.script, crlf(c.copy));
        EXPECT_EQ(out.queued, c.queued);
        EXPECT_EQ(out.not_mirrored, c.not_mirrored);
        // The whole log is compared, so an unexpected message fails a case even when its script
        // and queue are right.
        EXPECT_EQ(out.log, c.log);
    }
}

}  // namespace
}  // namespace ambimod
