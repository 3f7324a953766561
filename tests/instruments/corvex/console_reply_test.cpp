// The Corvex console's replies: lines, statuses, log lines, pieces cut by frames, listings.
#include "instruments/corvex/console_reply.h"

#include <gtest/gtest.h>

namespace selkora {
namespace {

// Ok matches in any case with any trailing text. An error status needs a code after the colon, so
// "$Error: x" counts as no status. A line without the leading '$', or an empty line, is no status
// either.
TEST(ConsoleReply, JudgesStatusLines) {
    const std::vector<std::pair<std::string, ReplyStatus>> cases = {
        {"$Ok ", ReplyStatus::ok},
        {"$OK 1001", ReplyStatus::ok},
        {"$Error: (12)", ReplyStatus::error},
        {"$ERROR: 3", ReplyStatus::error},
        {"$Error: x", ReplyStatus::none},
        {"Ok", ReplyStatus::none},
        {"", ReplyStatus::none},
    };
    // Streaming the line names the failing case in the message.
    for (const auto& [line, status] : cases)
        EXPECT_EQ(status_of(line), status) << line;
}

TEST(ConsoleReply, FindsTheStatusTerminator) {
    // The result is the offset just past the CRLF that ends the status line: "get cfg\r\n" is 9
    // bytes, "A 1\r\n" 5 and "$Ok \r\n" 6, giving 20. In the second case 3 + 13 gives 16, with a
    // lower-case "$error" accepted.
    EXPECT_EQ(status_terminator_end("get cfg\r\nA 1\r\n$Ok \r\nCorvex> "), 20u);
    EXPECT_EQ(status_terminator_end("x\r\n$error: (2)\r\nrest"), 16u);
    // A status with nothing after its CRLF, one with no CRLF, and an error with no code all give
    // nullopt.
    EXPECT_EQ(status_terminator_end("get X\r\n$Ok 5\r\n"), std::nullopt);
    EXPECT_EQ(status_terminator_end("set A 1\r\n$Ok "), std::nullopt);
    EXPECT_EQ(status_terminator_end("$Error: \r\n"), std::nullopt);
}

// Blank lines give nothing. From a log line only the part from a command word onward is kept, as
// "CMC <- stop" becomes "stop", and a log line with no command word, such as "SpecBrd ready", is
// dropped.
TEST(ConsoleReply, KeepsLogLinesOnlyFromTheirCommandWord) {
    const auto lines = reply_lines("\r\nCMC <- stop\r\nSpecBrd ready\r\nSpecBrd DAQstop done\r\n"
                                   "ERROR in get and set cfg\r\nplain\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"stop", "set cfg", "plain"}));
}

// Matching ignores case but needs the word at the very start; a leading space fails.
TEST(ConsoleReply, RecognisesCommandWordsInAnyCase) {
    for (const char* line : {"cal 64 5", "START", "stop", "Get cfg", "set A 1", "list", "DUMP *"})
        EXPECT_TRUE(begins_with_command_word(line)) << line;
    for (const char* line : {"$Ok ", "SENSTYPE x", " get"})
        EXPECT_FALSE(begins_with_command_word(line)) << line;
}

// An echo that ends a piece with no status is held (pending) and completes with the next piece's
// status, giving the reply its command and status.
TEST(ReplyAssembler, JoinsAnEchoAndAStatusThatCameApart) {
    ReplyAssembler assembler;
    ConsoleReply reply;
    EXPECT_EQ(assembler.take("set FRMSBDSN 1002\r\n", reply), ReplyAssembler::Outcome::pending);
    EXPECT_EQ(assembler.take("$Ok \r\n", reply), ReplyAssembler::Outcome::complete);
    EXPECT_EQ(reply.command, "set FRMSBDSN 1002");
    EXPECT_EQ(reply.status, "$Ok ");
    // The pending echo is used once.
    EXPECT_EQ(assembler.take("$Ok \r\n", reply), ReplyAssembler::Outcome::no_status);
    EXPECT_EQ(assembler.last_line(), "$Ok ");
}

// The held echo goes first, so the reply has 4 lines: the echo, two parameter lines and the
// status.
TEST(ReplyAssembler, PutsThePendingEchoBeforeTheRestOfALongReply) {
    ReplyAssembler assembler;
    ConsoleReply reply;
    assembler.take("get cfg\r\n", reply);
    EXPECT_EQ(assembler.take("SENSTYPE CorvexRadiometer\r\nFRMPRTSN 1001\r\n$Ok \r\n", reply),
              ReplyAssembler::Outcome::complete);
    EXPECT_EQ(reply.lines.size(), 4u);
    EXPECT_EQ(reply.command, "get cfg");
}

// A piece of CRLFs only is empty. Text without a status is no status, and so is a status with no
// echo held before it.
TEST(ReplyAssembler, SaysWhenAPieceIsEmptyOrHasNoStatus) {
    ReplyAssembler assembler;
    ConsoleReply reply;
    EXPECT_EQ(assembler.take("\r\n\r\n", reply), ReplyAssembler::Outcome::empty);
    EXPECT_EQ(assembler.take("garbage", reply), ReplyAssembler::Outcome::no_status);
    EXPECT_EQ(assembler.take("$Ok \r\n", reply), ReplyAssembler::Outcome::no_status);
}

// listing_of takes the path from the "DIR name is" line and counts only the File and Dir rows as
// entries. The echo, the column header, the count line and the status are not entries.
TEST(ListingReply, TakesThePathAndTheEntryLines) {
    ConsoleReply reply;
    reply.lines = {"list",
                   "DIR name is 0:\\\\",
                   "Type\tSize\tDate\tName",
                   "File\t512\t2021-10-27 12:51:14\tCONFIG.BCK",
                   "Dir\t0\t2021-10-27 12:51:14\tDATA",
                   "2 entries",
                   "$Ok "};
    const auto listing = listing_of(reply);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->path, "0:\\\\");
    EXPECT_EQ(listing->entries.size(), 2u);
    // Without the "DIR name is" line there is no listing.
    reply.lines[1] = "no such folder";
    EXPECT_FALSE(listing_of(reply));
}

} // namespace
} // namespace selkora
