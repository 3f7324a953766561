// Cutting the Corvex stream into frames, replies and stray bytes.
#include "instruments/corvex/stream_split.h"

#include <gtest/gtest.h>

namespace selkora {
namespace {

using Kind = StreamPiece::Kind;

// Piece holds owned strings, so results can be compared with == and printed by the test framework.
struct Piece {
    Kind kind;
    std::string match;
    std::string body;
    bool operator==(const Piece&) const = default;
};

// The kind prints as its integer value, and the brackets make empty or whitespace-only fields
// visible.
std::ostream& operator<<(std::ostream& out, const Piece& piece) {
    return out << static_cast<int>(piece.kind) << " [" << piece.match << "] [" << piece.body << "]";
}

// The splitter knows four line-ended frame headers and asks the callback for fixed lengths. Only
// "MRDDI4" has one: 46 bytes, counted from the start of the header.
StreamSplitter splitter() {
    return StreamSplitter({"MRDYLZ1001", "MRDYDZ1001", "MRDYLZ1002", "MRDYDZ1002"},
                          [](std::string_view header) -> std::optional<std::size_t> {
                              if (header == "MRDDI4")
                                  return 46;
                              return std::nullopt;
                          });
}

// `used` counts the bytes consumed; the rest of the buffer is what a caller keeps for the next
// read.
std::pair<std::vector<Piece>, std::string> split(const std::string& buffer) {
    std::vector<StreamPiece> pieces;
    const std::size_t used = splitter().split(buffer, pieces);
    std::vector<Piece> out;
    for (const auto& piece : pieces)
        out.push_back({piece.kind, std::string(piece.match), std::string(piece.body)});
    return {out, buffer.substr(used)};
}

TEST(StreamSplitter, DecodesWholeFramesAndKeepsAnUnfinishedReply) {
    const auto [pieces, rest] =
        split("MRDYLZ1001,1,2\r\nMRDYDZ1002,3,4\r\nCorvex> get cfg\r\nSENSTYPE x\r\n");
    // Line frames end at their CR LF. The prompt and its command have no status yet, so they stay
    // unconsumed together with the line after them.
    EXPECT_EQ(pieces, (std::vector<Piece>{{Kind::frame, "MRDYLZ1001", ",1,2\r\n"},
                                          {Kind::frame, "MRDYDZ1002", ",3,4\r\n"}}));
    EXPECT_EQ(rest, "Corvex> get cfg\r\nSENSTYPE x\r\n");
}

TEST(StreamSplitter, EndsAFrameAtItsOwnEndAndGivesWhatFollowsAsStray) {
    const auto [pieces, rest] = split("junk\r\nMRDYLZ1001,1\r\n$Ok \r\nMRDYLZ1003,5\r\nMRDYL");
    // "MRDYLZ1003" is not in the header list, yet it still becomes a frame, matched on the shorter
    // "MRDYLZ" with the digits kept in the body.
    EXPECT_EQ(pieces, (std::vector<Piece>{{Kind::stray, "", "junk\r\n"},
                                          {Kind::frame, "MRDYLZ1001", ",1\r\n"},
                                          {Kind::stray, "", "$Ok \r\n"},
                                          {Kind::frame, "MRDYLZ", "1003,5\r\n"}}));
    // The trailing "MRDYL" could still grow into a header, so it is kept.
    EXPECT_EQ(rest, "MRDYL");
}

TEST(StreamSplitter, CutsARepliesAtItsStatusAndKeepsAPromptWithoutOne) {
    auto [pieces, rest] = split("Corvex> set A 1\r\n$Ok \r\nCMC <- log\r\nCorvex> ");
    // A prompt piece runs from "Corvex> " through its status line. The bytes after it are stray,
    // and a bare prompt at the end waits.
    EXPECT_EQ(pieces, (std::vector<Piece>{{Kind::prompt, "Corvex> ", "set A 1\r\n$Ok \r\n"},
                                          {Kind::stray, "", "CMC <- log\r\n"}}));
    EXPECT_EQ(rest, "Corvex> ");
    // A reply cut by a frame goes as it is; its status comes later as stray bytes.
    std::tie(pieces, rest) = split("Corvex> get X\r\nMRDYLZ1001,1\r\n$Ok 5\r\n");
    EXPECT_EQ(pieces, (std::vector<Piece>{{Kind::prompt, "Corvex> ", "get X\r\n"},
                                          {Kind::frame, "MRDYLZ1001", ",1\r\n"}}));
    EXPECT_EQ(rest, "$Ok 5\r\n");
}

TEST(StreamSplitter, HandsTheLineToADownload) {
    // After a dump command everything following the prompt goes into the piece, even bytes that
    // start like a frame header, so the download gets the data and nothing is kept.
    const auto [pieces, rest] = split("Corvex> dump * 0:\\\\a.txt\r\n00FFMRD");
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].body, "dump * 0:\\\\a.txt\r\n00FFMRD");
    EXPECT_EQ(rest, "");
}

TEST(StreamSplitter, CutsFixedLengthFramesFromTheStartOfTheirMatch) {
    std::string quillet = "MRDDI4" + std::string("0001") + std::string(36, 'M');
    // Offset 20 lies inside the 36 filler bytes, so the frame still comes to 46 bytes.
    quillet.replace(20, 8, "Corvex> "); // binary content that looks like a prompt
    ASSERT_EQ(quillet.size(), 46u);
    auto [pieces, rest] = split(quillet + "xyMRDYLZ1001,1\r\n");
    // The frame body is everything after the six-byte header, prompt-like bytes included; only
    // after the frame does the search go on, so "xy" is stray.
    EXPECT_EQ(pieces, (std::vector<Piece>{{Kind::frame, "MRDDI4", quillet.substr(6)},
                                          {Kind::stray, "", "xy"},
                                          {Kind::frame, "MRDYLZ1001", ",1\r\n"}}));
    EXPECT_EQ(rest, "");
    // Thirty of the 46 bytes are not enough, so nothing is cut and all of them are kept.
    std::tie(pieces, rest) = split(quillet.substr(0, 30));
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(rest, quillet.substr(0, 30));
}

TEST(StreamSplitter, WaitsWhenNothingMatches) {
    // A whole status line before a partial prompt still yields no piece; all the bytes wait for
    // more input.
    const auto [pieces, rest] = split("$Ok \r\nCorv");
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(rest, "$Ok \r\nCorv");
}

} // namespace
} // namespace selkora
