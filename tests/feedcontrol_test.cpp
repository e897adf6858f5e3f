// The feed's control values: telnet framing, the START checks and a new connection's reset of
// the decoder's partial line.
// SPDX-License-Identifier: MIT
#include "feed/decoder.h"
#include "feed/startstop.h"
#include "feed/telnet.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace rizuzez;
namespace fs = std::filesystem;

namespace {

// Turns a list of byte values into a string, one char per value, so telnet codes such as 255 can
// be written next to plain text.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s += static_cast<char>(v);
    }
    return s;
}

// The telnet command codes and the two option codes the cases need; NOP is a command that carries
// nothing and must vanish from the data.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240,
              NOP = 241, TTYPE = 24, ECHO = 1;

// One telnet scenario: the reads are fed in order to a single filter, and the data and replies are
// compared only after the last read.
struct TelnetCase {
    const char* name;
    std::vector<std::string> reads; // what arrives, read by read
    std::string data;               // the plain text handed on
    std::string replies;            // what goes back
};

// Each case runs on a fresh filter. The cases fix these rules: a doubled IAC yields one 255 data
// byte. A DO for the terminal-type option is accepted with WILL, and a SEND subnegotiation for it
// gets the fixed reply. Any other DO or WILL is refused with WONT or DONT, and only the first
// time. WONT and DONT get no answer. A sequence may be cut at any byte between reads. Inside a
// subnegotiation an IAC is escaped by doubling.
const TelnetCase TelnetCases[] = {
    {"PlainTextPassesUntouched", {"MSG,3,1\r\n", "MSG,1\r\n"}, "MSG,3,1\r\nMSG,1\r\n", ""},
    {"EscapedIacIsADataByte", {"a" + bytes({IAC, IAC}) + "b"}, "a" + bytes({255}) + "b", ""},
    {"NopRemoved", {"ab" + bytes({IAC, NOP}) + "cd"}, "abcd", ""},
    {"TerminalTypeRequestIsAccepted",
     {bytes({IAC, DO, TTYPE}) + "x"},
     "x",
     bytes({IAC, WILL, TTYPE})},
    {"TerminalTypeSendAnsweredDumb",
     {bytes({IAC, SB, TTYPE, 1, IAC, SE}) + "MSG"},
     "MSG",
     TelnetFilter::terminalTypeReply()},
    {"OtherOptionsRefusedOnce",
     {bytes({IAC, DO, ECHO, IAC, WILL, ECHO, IAC, DO, ECHO, IAC, WILL, ECHO})},
     "",
     bytes({IAC, WONT, ECHO, IAC, DONT, ECHO})},
    {"WontAndDontNeedNoAnswer", {bytes({IAC, WONT, ECHO, IAC, DONT, ECHO}) + "z"}, "z", ""},
    {"RepeatedTerminalTypeRequestAnsweredOnce",
     {bytes({IAC, DO, TTYPE, IAC, DO, TTYPE})},
     "",
     bytes({IAC, WILL, TTYPE})},
    {"SequenceSplitAcrossEveryByte",
     {"MS", bytes({IAC}), bytes({SB}), bytes({TTYPE}), bytes({1}), bytes({IAC}), bytes({SE}), "G,",
      bytes({IAC}), bytes({DO}), bytes({TTYPE}), "3"},
     "MSG,3",
     TelnetFilter::terminalTypeReply() + bytes({IAC, WILL, TTYPE})},
    {"IacAtTheEndOfARead",
     {"ab" + bytes({IAC}), bytes({IAC}) + "c"},
     "ab" + bytes({255}) + "c",
     ""},
    {"SubnegotiationWithEscapedIac", {bytes({IAC, SB, 99, IAC, IAC, 7, IAC, SE}) + "ok"}, "ok", ""},
};

class Telnet : public ::testing::TestWithParam<TelnetCase> {};

// Replies build up in one string across reads, since filter appends to it, while each call's
// returned data is appended here; cutting a sequence between reads must change neither total.
TEST_P(Telnet, FiltersAndAnswers) {
    const TelnetCase& c = GetParam();
    TelnetFilter filter;
    std::string data, replies;
    for (const std::string& r : c.reads) {
        data += filter.filter(r, replies);
    }
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(replies, c.replies);
}

// The case name becomes the test's name, so names must stay letters, digits and underscores as
// googletest requires.
INSTANTIATE_TEST_SUITE_P(Feed, Telnet, ::testing::ValuesIn(TelnetCases),
                         [](const auto& p) { return std::string(p.param.name); });

// With no IAC in the chunk, the returned data starts at the chunk's own first byte, which shows
// the plain path hands back a view of the input rather than a copy.
TEST(Telnet, PlainChunkIsHandedBackWithoutCopy) {
    TelnetFilter filter;
    std::string replies;
    const std::string chunk = "MSG,3,1,1,4CA1D5\r\n";
    EXPECT_EQ(filter.filter(chunk, replies).data(), chunk.data());
}

// A subnegotiation that never sees IAC SE is abandoned once it runs past MaxSubnegotiation bytes;
// the bound of 20 leaves room for at most 12 stray bytes besides the final 7-byte line, which must
// arrive whole.
TEST(Telnet, UnterminatedSubnegotiationGivesUpAndDataFlowsAgain) {
    TelnetFilter filter;
    std::string replies, data;
    data += filter.filter(bytes({IAC, SB, 99}), replies);
    data += filter.filter(std::string(TelnetFilter::MaxSubnegotiation + 10, 'x'), replies);
    data += filter.filter("MSG,3\r\n", replies);
    EXPECT_EQ(data.substr(data.size() - 7), "MSG,3\r\n");
    EXPECT_LT(data.size(), 20u);
}

// Feeds a full terminal-type request plus a lone IAC, so at the reset the filter holds both a
// partial command and a remembered answer.
TEST(Telnet, ResetForgetsAPartialSequenceAndTheNegotiation) {
    TelnetFilter filter;
    std::string replies;
    (void)filter.filter(bytes({IAC, DO, TTYPE, IAC}), replies);
    filter.reset();
    replies.clear();
    // After the reset, the lone DO is no longer the second half of a command, so it comes through
    // as data.
    EXPECT_EQ(std::string(filter.filter(bytes({DO}) + "x", replies)), bytes({DO}) + "x");
    (void)filter.filter(bytes({IAC, DO, TTYPE}), replies);
    // Answered again although it was accepted before the reset; without a reset a repeat gets no
    // reply, as the repeated-request case shows.
    EXPECT_EQ(replies, bytes({IAC, WILL, TTYPE}));
}

// One START check: the latitude and longitude as typed, the decimal separator in force, and the
// expected problem and home position.
struct StartCase {
    const char* name;
    const char* lat;
    const char* lon;
    char sep;
    StartProblem problem;
    double homeLat, homeLon;
};

// An empty field gives MissingHome. Text that does not read as a number leaves -999 in its place,
// and the other coordinate is still read. The latitude is reported before the longitude. The text
// -999 itself counts as unreadable. A point is still read under a comma separator. No range is
// checked, so 123 passes.
const StartCase StartCases[] = {
    {"Valid", "52.5", "-1.25", '.', StartProblem::None, 52.5, -1.25},
    {"PointReadInCommaLocale", "52.5", "4,5", ',', StartProblem::None, 52.5, 4.5},
    {"EmptyLatitude", "", "4", '.', StartProblem::MissingHome, 0, 0},
    {"EmptyLongitude", "52", "", '.', StartProblem::MissingHome, 0, 0},
    {"LatitudeNotANumberKeepsBothValues", "abc", "4", '.', StartProblem::BadLatitude, -999, 4},
    {"LongitudeNotANumber", "52", "abc", '.', StartProblem::BadLongitude, 52, -999},
    {"BothBadLatitudeFirst", "x", "y", '.', StartProblem::BadLatitude, -999, -999},
    {"MinusNineNineNineIsUnreadable", "-999", "4", '.', StartProblem::BadLatitude, -999, 4},
    {"LatitudeOffTheGlobeAccepted", "123", "4", '.', StartProblem::None, 123, 4},
    {"PolesAndDateLine", "-90", "180", '.', StartProblem::None, -90, 180},
};

class Start : public ::testing::TestWithParam<StartCase> {};

TEST_P(Start, ChecksAndValues) {
    const StartCase& c = GetParam();
    const StartValues v = checkStart({c.lat, c.lon, c.sep});
    EXPECT_EQ(v.problem, c.problem);
    // With MissingHome the returned coordinates carry no promised value, so only the problem is
    // compared.
    if (c.problem != StartProblem::MissingHome) {
        EXPECT_DOUBLE_EQ(v.homeLat, c.homeLat);
        EXPECT_DOUBLE_EQ(v.homeLon, c.homeLon);
    }
}

INSTANTIATE_TEST_SUITE_P(Feed, Start, ::testing::ValuesIn(StartCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Start, ProblemTexts) {
    EXPECT_STREQ(startProblemText(StartProblem::MissingHome),
                 "Please add a valid SBS Home Position");
    EXPECT_STREQ(startProblemText(StartProblem::BadLatitude),
                 "Please check your SBS Home Latitude");
    EXPECT_STREQ(startProblemText(StartProblem::BadLongitude),
                 "Please check your SBS Home Longitude");
    // None has an empty text, so a caller can show the result without checking the problem first.
    EXPECT_STREQ(startProblemText(StartProblem::None), "");
}

// createLogIfMissing makes an empty file, leaves an existing one as it is, and reports false when
// the file's folder does not exist.
TEST(Start, LogFileCreatedOnceAndNeverTruncated) {
    const rizuzez::testing::TempDir dir;
    const std::string log = (dir / "rizuzez1.log").string();
    EXPECT_TRUE(createLogIfMissing(log));
    EXPECT_EQ(fs::file_size(log), 0u);
    std::ofstream(log, std::ios::app) << "kept\r\n";
    EXPECT_TRUE(createLogIfMissing(log));
    // Six bytes: the four letters and CR LF appended between the calls survive the second call.
    EXPECT_EQ(fs::file_size(log), 6u);
    EXPECT_FALSE(createLogIfMissing((dir / "missing" / "rizuzez1.log").string()));
}

// A STOP and START made while a chunk of the old connection is being decoded: the old
// connection's unfinished last line must not run into the new connection's first line.
TEST(Decoder, ResetFromInsideAHookWaitsForTheOldConnectionsChunks) {
    // On the first recorded position the sink starts a new connection from inside the hook, while
    // the outer processChunk is still working through the old chunk. The new chunk begins
    // mid-line, so it could only form a message if the old trailing "MSG," were glued to it.
    struct ResetSink final : FeedSink {
        Decoder* dec = nullptr;
        int recorded = 0;
        void positionRecorded() override {
            if (++recorded == 1) {
                dec->resetPendingLine(); // new connection made here
                dec->processChunk("3,1,1,4CA1D6,1,,,,,,38000,,,52.2,5.3,,,0,0,0,0\r\n");
            }
        }
    };
    Coverage cov;
    Decoder dec(cov);
    dec.setHome(52.0, 5.0);
    ResetSink sink;
    sink.dec = &dec;
    // The sink reaches the decoder through a raw pointer, so both must outlive the processChunk
    // call below.
    dec.setSink(&sink);
    // The old connection's chunk ends inside a line ("MSG,"), the new one begins mid-line.
    dec.processChunk("MSG,3,1,1,4CA1D5,1,,,,,,38000,,,52.1,5.1,,,0,0,0,0\r\nMSG,");
    EXPECT_EQ(dec.totalMsgs, 1); // "MSG," + "3,1,..." would have made a second position
    EXPECT_EQ(sink.recorded, 1);
}

} // namespace
