/*
 * Drives OutputStream against a sink that notes the size of each block it is handed, so the tests
 * see how bytes are grouped as well as which bytes arrive. The helper `put` feeds pieces in
 * through write or through reserve and commit, and finish sends what is left and closes the sink.
 * Once a send has failed the error sticks: later calls report it again, and the sink is not
 * closed.
 */
#include "io/output_stream.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_sink.hpp"

namespace ambimod {
namespace {

using testing::FailingSink;
constexpr std::size_t full = OutputStream::buffer_size;

// A piece of output, given to the stream through `write` or through `reserve`/`commit`.
struct Piece {
    std::size_t size;
    bool reserved = false;
};

// Writes the pieces, each with bytes that tell it from its neighbours, and adds them to `all`;
// stops at the first failure.
Result<void> put(OutputStream& out, const std::vector<Piece>& pieces, std::string* all = nullptr) {
    std::string bytes;
    std::size_t offset = 0;
    for (const Piece& piece : pieces) {
        bytes.resize(piece.size);
        // The letters run on across pieces with a period of 23: after a piece of 10 bytes the next
        // starts at 'k'. Lost or swapped blocks therefore show, unless the shift is a multiple of
        // 23.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + (offset + i) % 23);
        offset += bytes.size();
        // Added before the piece is sent, so after a failure `all` also holds the piece that
        // failed.
        if (all != nullptr) *all += bytes;
        if (!piece.reserved) {
            if (Result<void> written = out.write(bytes); !written) return written;
            continue;
        }
        // Callers must keep reserved pieces within this limit, because the copy below has just
        // that much room.
        EXPECT_LE(piece.size, OutputStream::max_reservation);
        // Asks for the limit whatever the piece needs; commit then takes only the bytes really
        // used.
        char* room = out.reserve(OutputStream::max_reservation);
        if (room == nullptr) return std::unexpected(out.last_error());
        std::memcpy(room, bytes.data(), bytes.size());
        if (!out.commit(bytes.size())) return std::unexpected(out.last_error());
    }
    return {};
}

TEST(OutputStream, SinkGetsWholeBuffersAndTheRestAtTheEnd) {
    const std::size_t most = OutputStream::max_reservation;
    struct Case {
        std::vector<Piece> pieces;
        std::vector<std::size_t> sizes;
    };
    // Pieces of 10 and 3 * full show the grouping: the first 10 bytes and full - 10 more fill the
    // buffer, 2 * full go out in one block without being split, and 10 wait for finish. A
    // reservation may also cross the end of a buffer: full - 10 plus `most` sends one full block
    // and keeps most - 10. With no output at all the sink gets no empty block but is still closed
    // once.
    const Case cases[] = {
        {{}, {}},
        {{{1}}, {1}},
        {{{full - 1}, {1}, {1}}, {full, 1}},
        {{{full}}, {full}},
        {{{2 * full + 100}}, {2 * full, 100}},
        {{{10}, {3 * full}}, {full, 2 * full, 10}},
        {{{full - 1}, {1, true}}, {full}},
        {{{full - 10}, {most, true}, {most, true}}, {full, 2 * most - 10}},
        {std::vector<Piece>(20, {most, true}), {full, full, 20 * most - 2 * full}},
        {{{100, true}, {3 * full}, {5, true}, {full - 5}}, {full, 2 * full, full, 100}},
    };
    for (const Case& c : cases) {
        std::size_t total = 0;
        for (const Piece& piece : c.pieces) total += piece.size;
        FailingSink sink(total);  // takes exactly what is written
        OutputStream out(sink);
        std::string written;
        ASSERT_TRUE(put(out, c.pieces, &written));
        ASSERT_TRUE(out.finish());
        EXPECT_EQ(sink.sizes, c.sizes) << c.pieces.size() << " pieces";
        // Compared as a bool so that a mismatch does not print texts several buffers long.
        EXPECT_TRUE(sink.text == written) << "the bytes and their order";
        EXPECT_EQ(sink.closes, 1);
    }
}

TEST(OutputStream, ReservationAboveTheLimitIsRefused) {
    StringSink sink;
    OutputStream out(sink);
    EXPECT_NE(out.reserve(OutputStream::max_reservation), nullptr);
    EXPECT_EQ(out.reserve(OutputStream::max_reservation + 1), nullptr);
    EXPECT_EQ(out.last_error().message, "output reservation larger than the stream's buffer");
    // What the writer could not put cannot end as a complete output.
    EXPECT_FALSE(out.finish());
}

TEST(OutputStream, FailedSendStopsTheStreamAndTheSinkIsNotClosed) {
    const std::string disk_full = "No space left on device (os error 28)";
    {
        FailingSink sink(full);  // takes the first buffer only
        OutputStream out(sink);
        // The filled first buffer is accepted and the direct block of 2 * full is refused; the
        // sink notes the size of the refused block too.
        Result<void> result = put(out, {{10}, {3 * full}});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, disk_full);
        EXPECT_EQ(out.reserve(1), nullptr);
        EXPECT_EQ(out.last_error().message, disk_full);
        EXPECT_FALSE(out.write("more"));
        Result<void> finished = out.finish();
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error().message, disk_full);
        EXPECT_EQ(sink.sizes, (std::vector<std::size_t>{full, 2 * full}));  // none after it
        EXPECT_EQ(sink.closes, 0);
    }
    {
        FailingSink sink;  // fails at once
        OutputStream out(sink);
        ASSERT_TRUE(put(out, {{full - 1}}));
        // One byte is left before the buffer is full, yet two can be reserved; the failure comes
        // only when commit completes the buffer and sends it.
        char* room = out.reserve(2);
        ASSERT_NE(room, nullptr);
        std::memcpy(room, "ab", 2);
        EXPECT_FALSE(out.commit(2));
        EXPECT_EQ(out.last_error().message, disk_full);
        EXPECT_FALSE(out.finish());
        EXPECT_EQ(sink.closes, 0);
    }
    {
        FailingSink sink;  // the last, partial buffer fails
        OutputStream out(sink);
        // Ten bytes stay in the buffer, so put succeeds and the sink's failure first appears in
        // finish.
        ASSERT_TRUE(put(out, {{10}}));
        Result<void> finished = out.finish();
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error().message, disk_full);
        EXPECT_EQ(sink.sizes, std::vector<std::size_t>{10});
        EXPECT_EQ(sink.closes, 0);
    }
}

}  // namespace
}  // namespace ambimod
