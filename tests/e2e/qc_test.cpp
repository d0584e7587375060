// Runs the built binary on compile scripts: whole models, failures, and scripts that would make
// a run loop or destroy its own inputs.
#include <gtest/gtest.h>

#include "io/path.hpp"
#include "support/test_support.hpp"

namespace ambimod::e2e {
namespace {

// References join the script's directory with the platform's separator.
const std::string sep(1, native_separator);

// Copying a directory onto an existing one merges its contents, so examples/pistol lands at pistol
// inside the temporary directory, without an examples level.
void copy_tree(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Runs on a copy because each mirrored file is written beside its source, which would otherwise be
// the source tree. The comparisons are exact, so the order of the log, the quoting and the number
// formatting are all pinned here.
TEST(QcRun, MirrorsTheExampleModel) {
    TempDir dir;
    copy_tree(fs::path(AMBIMOD_SOURCE_DIR) / "examples", dir.path());
    auto result = run_ambimod(dir.path(), {"pistol/v_pistol.qc"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The log shows the queue order: the script, then its references as they are listed, and the
    // meshes of sequences.qci only after that include has been taken up. Only the joint between
    // directory and reference uses the platform's separator; the slash inside anims/idle.smd stays
    // as written.
    EXPECT_EQ(result.err,
              processing({"pistol/v_pistol.qc", "pistol" + sep + "hands_ref.smd",
                          "pistol" + sep + "silencer_ref.smd", "pistol" + sep + "pistol_phys.smd",
                          "pistol" + sep + "sequences.qci", "pistol" + sep + "anims/idle.smd",
                          "pistol" + sep + "anims/fire.smd", "pistol" + sep + "anims/draw.smd"}));
    // The compiled model's name gains a left_handed folder before the file name as well as the _l
    // suffix, unlike the mesh and include references, which only take the suffix.
    const std::string model_name = "weapons" + sep + "left_handed" + sep + "v_pistol_l.mdl";
    // Rewritten commands have their arguments quoted and end in a space before the CR LF. The
    // strings "-0" and "10.000001" are deliberate parts of the comparison: a change in how angles
    // are calculated or printed shows up here.
    EXPECT_EQ(
        read_file(dir / "pistol/v_pistol_l.qc"),
        "$modelname \"" + model_name + "\" \r\n" +
            "$cdmaterials \"models/weapons/v_pistol\" \r\n"
            "$body \"hands\" \"hands_ref_l.smd\" \r\n"
            "$bodygroup \"silencer\" {\r\n    blank\r\n    studio \"silencer_ref_l.smd\"\r\n}\r\n"
            "$collisionmodel \"pistol_phys_l.smd\" {\r\n    $mass 2\r\n}\r\n"
            "$bonemerge \"ValveBiped.Bip01_L_Hand\" \r\n"
            "$attachment \"muzzle\" \"ValveBiped.Bip01_L_Hand\" \"12\" \"1.5\" \"-3\" "
            "\"rotate\" \"-0\" \"10.000001\" \"180\" \r\n"
            "$attachment \"eject\" \"ValveBiped.weapon_bone\" \"2\" \"0.5\" \"-1\" \r\n"
            "$include \"sequences_l.qci\" \r\n");
    // The idle sequence refers to idle_anim, the name defined by $animation above it, so it takes
    // no suffix. The fire and draw sequences name files and do. In the copy the whole path is
    // written with the platform's separator, even where the log kept a slash.
    EXPECT_EQ(read_file(dir / "pistol/sequences_l.qci"),
              "$animation \"idle_anim\" \"anims" + sep + "idle_l.smd\" \r\n" +
                  "$sequence \"idle\" \"idle_anim\" \"loop\" \"fps\" \"30\" \r\n" +
                  "$sequence \"fire\" \"anims" + sep + "fire_l.smd\" \"fps\" \"30\" {\r\n" +
                  "    { event 5001 0 \"1\" }\r\n}\r\n" + "$sequence \"draw\" {\r\n    \"anims" +
                  sep + "draw_l.smd\"\r\n    fps 30\r\n}\r\n");
    for (const char* copy : {"hands_ref_l.smd", "silencer_ref_l.smd", "pistol_phys_l.smd",
                             "anims/idle_l.smd", "anims/fire_l.smd", "anims/draw_l.smd"}) {
        EXPECT_TRUE(fs::exists(dir / "pistol" / copy)) << copy;
    }
}

// A script's copy is written before its references are opened, so m_l.qc stays behind when the
// first mesh turns out to be missing. The run stops at that error and never reaches later.smd,
// although that mesh is valid.
TEST(QcRun, MissingMeshEndsTheRunAfterTheScriptCopy) {
    TempDir dir;
    write_file(dir / "m.qc", "$body a missing\r\n$body b later\r\n");
    write_file(dir / "later.smd", small_mesh);
    auto result = run_ambimod(dir.path(), {"m.qc"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, processing({"m.qc", "missing.smd"}) + "Error: " +
                              testing::os_error_text(testing::OsFailure::missing_file) + "\n");
    EXPECT_TRUE(fs::exists(dir / "m_l.qc"));
    EXPECT_FALSE(fs::exists(dir / "later_l.smd"));
}

// The whole script is converted before its copy is written or any reference is processed. The
// offset "two" therefore stops the run with neither m_l.qc nor first_l.smd on disk, even though
// the $body line comes before the bad one.
TEST(QcRun, BadAttachmentWritesNothingForTheScript) {
    TempDir dir;
    write_file(dir / "m.qc", "$body a first\r\n$attachment x bone 1 two 3\r\n$body b second\r\n");
    write_file(dir / "first.smd", small_mesh);
    auto result = run_ambimod(dir.path(), {"m.qc"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, processing({"m.qc"}) +
                              "Error: Could not parse offset in $attachment command\n\n"
                              "Caused by:\n    invalid float literal\n");
    EXPECT_FALSE(fs::exists(dir / "m_l.qc"));
    EXPECT_FALSE(fs::exists(dir / "first_l.smd"));
}

// Too few arguments is a warning, not an error: the status stays 0 and the copy is still written.
// Unchanged refers to the arguments; the line itself is still reprinted with quotes and the
// trailing space.
TEST(QcRun, ShortCommandsWarnAndStayUnchanged) {
    TempDir dir;
    write_file(dir / "m.qc", "$body only\r\n$sequence\r\n");
    auto result = run_ambimod(dir.path(), {"m.qc"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, processing({"m.qc"}) +
                              "WARN [ambimod::qc] $body command is missing arguments\n"
                              "WARN [ambimod::qc] $sequence command is missing arguments\n");
    EXPECT_EQ(read_file(dir / "m_l.qc"), "$body \"only\" \r\n$sequence \r\n");
}

// An include that was already taken up is not queued again, which is what ends these cycles. In
// the second script ./b.qci is a different spelling of b.qci, so it is processed once more, but
// its own includes then add nothing new to the queue.
TEST(QcRun, ScriptsThatIncludeThemselvesOrEachOtherEnd) {
    TempDir dir;
    write_file(dir / "self.qc", "$include self.qc\r\n$body a m\r\n");
    write_file(dir / "a.qc", "$include b.qci\r\n");
    write_file(dir / "b.qci", "$include a.qc\r\n$include ./b.qci\r\n");
    write_file(dir / "m.smd", small_mesh);
    auto self = run_ambimod(dir.path(), {"self.qc"});
    EXPECT_EQ(self.status, 0) << self.err;
    EXPECT_EQ(self.err, processing({"self.qc", "m.smd"}));
    auto pair = run_ambimod(dir.path(), {"a.qc"});
    EXPECT_EQ(pair.status, 0) << pair.err;
    EXPECT_EQ(pair.err, processing({"a.qc", "b.qci", "./b.qci"}) + "");
}

TEST(QcRun, NeverFeedsOnItsOwnOutput) {
    TempDir dir;
    // The part includes the mirrored copy of its parent, which would grow generation after
    // generation: a_l.qc, a_l_l.qc, ...
    // Named as an input before the run starts, it is never written.
    write_file(dir / "a.qc", "$include part.qci\r\n");
    write_file(dir / "part.qci", "$include a_l.qc\r\n");
    auto result = run_ambimod(dir.path(), {"a.qc"});
    EXPECT_EQ(result.status, 1);
    // The log stops at a.qc although the clashing name stands only in part.qci, so references are
    // followed through includes before the first copy is written.
    EXPECT_EQ(result.err, processing({"a.qc"}) +
                              "Error: Refusing to overwrite a_l.qc, which this run reads as "
                              "input\n");
    // This also sets up the second half: a_l.qc must not exist yet, or the other spelling could be
    // matched to it from the start.
    EXPECT_FALSE(fs::exists(dir / "a_l.qc"));
    // Spelt another way, it is only known as the same file once it exists: it is not read.
    fs::create_directory(dir / "sub");
    // The sub directory has to exist for sub/../a_l.qc to resolve on POSIX systems. This time
    // a_l.qc does get written, and the refusal comes when the queue reaches it as input.
    write_file(dir / "part.qci", "$include sub/../a_l.qc\r\n");
    result = run_ambimod(dir.path(), {"a.qc"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, processing({"a.qc", "part.qci", "sub/../a_l.qc"}) +
                              "Error: Refusing to read sub/../a_l.qc, which this run wrote\n");
    EXPECT_FALSE(fs::exists(dir / "a_l_l.qc"));
}

// In each case the copy of glove.smd would be glove_l.smd, which the second $body line names as an
// input by its plain name, by a detour through sub, or through a link.
TEST(QcRun, NeverOverwritesOneOfItsInputs) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"$body a glove\r\n$body b glove_l\r\n",
         "Error: Refusing to overwrite glove_l.smd, which this run reads as input\n"},
        {"$body a glove\r\n$body b sub/../glove_l\r\n",  // another spelling of the same file
         "Error: Refusing to overwrite glove_l.smd, which this run reads as input\n"},
        {"$body a glove\r\n$body b alias\r\n",  // a link to it
         "Error: Refusing to overwrite glove_l.smd, which this run reads as input\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir / "m.qc", c.script);
        write_file(dir / "glove.smd", small_mesh);
        write_file(dir / "glove_l.smd", "the user's own left glove");
        fs::create_directory(dir / "sub");
        std::error_code no_links;  // Windows allows links only to privileged users
        fs::create_symlink("glove_l.smd", dir / "alias.smd", no_links);
        // Only the alias case needs the link, so the other two still run where links cannot be
        // created.
        if (no_links && std::string_view(c.script).find("alias") != std::string_view::npos)
            continue;
        auto result = run_ambimod(dir.path(), {"m.qc"});
        EXPECT_EQ(result.status, 1) << c.script;
        EXPECT_TRUE(result.err.ends_with(c.message)) << result.err;
        // These bytes are not a valid mesh. Getting the refusal rather than a parse error shows
        // that the clash is found before the second mesh is parsed.
        EXPECT_EQ(read_file(dir / "glove_l.smd"), "the user's own left glove");
    }
}

// The kind is judged by extension before the file is opened: head.dmx does not exist, yet the
// message is about its extension. In the default mode the run carries on with m.smd and still ends
// with status 0.
TEST(QcRun, OtherFileKindsAreSkipped) {
    TempDir dir;
    write_file(dir / "m.qc", "$model head head.dmx\r\n$body b m\r\n");
    write_file(dir / "m.smd", small_mesh);
    auto result = run_ambimod(dir.path(), {"m.qc"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, processing({"m.qc", "head.dmx"}) +
                              "ERROR [ambimod] Did not recognize input file extension, don't know "
                              "what to do with head.dmx\n" +
                              processing({"m.smd"}));
}

TEST(QcRun, ReferencesResolveAgainstTheScriptDirectory) {
    TempDir dir;
    write_file(dir / "my model/m.qc", "$include parts\\body.qci\r\n");
    write_file(dir / "my model/parts/body.qci", "$body b meshes\\m\r\n");
    write_file(dir / "my model/meshes/m.smd", small_mesh);
    auto result = run_ambimod(dir.path(), {"my model/m.qc"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(dir / "my model/parts/body_l.qci"));
    EXPECT_TRUE(fs::exists(dir / "my model/meshes/m_l.smd"));
    EXPECT_EQ(read_file(dir / "my model/parts/body_l.qci"),
              "$body \"b\" \"meshes" + sep + "m_l.smd\" \r\n");
}

TEST(QcRun, ParseErrorsNameTheirLineInExtendedModeOnly) {
    TempDir dir;
    write_file(dir / "m.qc", "$body a \"fire\"\n");
    write_file(dir / "fire.smd", "version 1\nskeleton\ntime 0\n0 1e 0 0 0 0 0\nend\n");
    write_file(dir / "open.qc", "$a\r\n$b {\r\n");
    const std::string extended = "AMBIMOD_EXTENDED=1";
    auto smd = run_ambimod(dir.path(), {"m.qc"}, extended);
    EXPECT_EQ(smd.status, 1);
    EXPECT_EQ(smd.err, processing({"m.qc", "fire.smd"}) + "INFO [ambimod] Nothing was written\n" +
                           "Error: fire.smd, line 4: Could not parse SMD file: Float\n");
    auto qc = run_ambimod(dir.path(), {"open.qc"}, extended);
    EXPECT_EQ(qc.status, 1);
    EXPECT_EQ(qc.err, processing({"open.qc"}) + "INFO [ambimod] Nothing was written\n" +
                          "Error: open.qc, line 2: Could not parse QC file: End of file\n");
    // The same script in the default mode gives neither file name nor line, and no note about what
    // was written.
    auto classic = run_ambimod(dir.path(), {"open.qc"});
    EXPECT_EQ(classic.status, 1);
    EXPECT_EQ(classic.err,
              processing({"open.qc"}) + "Error: Could not parse QC file: End of file\n");
}

}  // namespace
}  // namespace ambimod::e2e
