// Telnet command stripping with the replies it owes, and the reconnect pauses of the service.
// SPDX-License-Identifier: MIT
#include "feed/reconnect.h"
#include "feed/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rizuzez;

namespace {

// Each value goes in as one char, so 255 becomes the 0xff byte the filter looks for.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (const int v : values) {
        s += static_cast<char>(v);
    }
    return s;
}

// Telnet command bytes and option numbers as they travel on the wire.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240,
              NOP = 241, TTYPE = 24, ECHO = 1, SGA = 3;

struct TelnetCase {
    const char* name;
    std::vector<std::string> chunks; // delivered one after the other
    std::string data;                // all plain data handed on
    std::string replies;             // all replies produced
};

TEST(Telnet, StripsCommandsAndAnswers) {
    const std::string line = "MSG,3,1,1,4CA1D5,1,,,,,,35000,,,51.5,-0.1,,,,,,\r\n";
    // The server's request for the terminal type: a subnegotiation of TTYPE with the value 1.
    const std::string ttypeSend = bytes({IAC, SB, TTYPE, 1, IAC, SE});
    // In "other_options_refused_once" ECHO gets one WONT and SGA one DONT; the repeated DO ECHO
    // and the DONT and WONT that follow draw no further replies. In
    // "overlong_subnegotiation_gives_up" the 'z' bytes are dropped and the line after them passes.
    const TelnetCase cases[] = {
        {"plain_text_untouched", {line, line}, line + line, ""},
        {"terminal_type_offered_and_sent",
         {bytes({IAC, DO, TTYPE}) + line, ttypeSend},
         line,
         bytes({IAC, WILL, TTYPE}) + TelnetFilter::terminalTypeReply()},
        {"other_options_refused_once",
         {bytes({IAC, DO, ECHO, IAC, WILL, SGA, IAC, DO, ECHO, IAC, DONT, ECHO, IAC, WONT, SGA}) +
          line},
         line,
         bytes({IAC, WONT, ECHO, IAC, DONT, SGA})},
        {"command_inside_a_line", {"MSG,3,1" + bytes({IAC, NOP}) + ",1"}, "MSG,3,1,1", ""},
        {"escaped_data_byte",
         {"a" + bytes({IAC, IAC}) + "b"},
         "a\xff"
         "b",
         ""},
        {"sequence_cut_by_chunks",
         {"ab" + bytes({IAC}), bytes({DO}), bytes({TTYPE}) + "cd" + bytes({IAC, SB, TTYPE}),
          bytes({1, IAC}), bytes({SE}) + "ef"},
         "abcdef",
         bytes({IAC, WILL, TTYPE}) + TelnetFilter::terminalTypeReply()},
        {"other_subnegotiation_ignored",
         {bytes({IAC, SB, 31, 0, 80, 0, 24, IAC, SE}) + "x"},
         "x",
         ""},
        {"overlong_subnegotiation_gives_up",
         {bytes({IAC, SB, 99}) + std::string(TelnetFilter::MaxSubnegotiation, 'z') + line},
         line,
         ""},
        {"malformed_subnegotiation_end", {bytes({IAC, SB, TTYPE, 1, IAC, NOP}) + "x"}, "x", ""},
        // A 255 not followed by a command byte is line noise: it alone goes, the next byte is
        // data whatever it is.
        {"stray_byte_before_a_point", {"52" + bytes({IAC}) + ".04"}, "52.04", ""},
        {"stray_byte_before_a_digit", {"4.2" + bytes({IAC}) + "21"}, "4.221", ""},
        {"stray_byte_before_a_line_break", {"1" + bytes({IAC}) + "\r\n"}, "1\r\n", ""},
        {"stray_byte_at_a_chunk_end", {"5" + bytes({IAC}), "2.0"}, "52.0", ""},
        {"stray_byte_before_the_highest_non_command", {bytes({IAC, 239})}, bytes({239}), ""},
        {"stray_bytes_in_a_row_pair_as_data",
         {bytes({IAC, IAC, IAC}) + "7"},
         bytes({IAC}) + "7",
         ""},
    };
    // A fresh filter for each case, fed the chunks in order. What each call returns is copied into
    // `data` before the next call, and the replies build up across all the chunks.
    for (const TelnetCase& c : cases) {
        TelnetFilter f;
        std::string data, replies;
        for (const std::string& chunk : c.chunks) {
            data += std::string(f.filter(chunk, replies));
        }
        EXPECT_EQ(data, c.data) << c.name;
        EXPECT_EQ(replies, c.replies) << c.name;
    }
}

TEST(Telnet, ResetForgetsPartialSequenceAndAnsweredOptions) {
    TelnetFilter f;
    std::string replies;
    // The trailing IAC is held back, waiting for its command byte in a later chunk.
    EXPECT_EQ(f.filter(bytes({IAC, DO, TTYPE, IAC}), replies), "");
    f.reset(); // a new connection: the dangling IAC does not eat its first byte
    replies.clear();
    EXPECT_EQ(f.filter(bytes({IAC, DO, TTYPE}) + "MSG", replies), "MSG");
    // The option is answered again, so reset also forgot that TTYPE had been accepted.
    EXPECT_EQ(replies, bytes({IAC, WILL, TTYPE}));
}

// Starting at 1 second, each pause doubles until 64 would exceed the 60-second cap; reset starts
// the series over at 1.
TEST(Reconnect, PausesDoubleUpToAMinuteAndStartOverAfterAGoodConnection) {
    ReconnectBackoff b;
    std::vector<int> pauses;
    for (int i = 0; i < 9; ++i) {
        pauses.push_back(b.nextPauseSeconds());
    }
    EXPECT_EQ(pauses, (std::vector<int>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    b.reset();
    EXPECT_EQ(b.nextPauseSeconds(), 1);
    EXPECT_EQ(b.nextPauseSeconds(), 2);
}

} // namespace
