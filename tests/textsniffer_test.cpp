// SPDX-License-Identifier: MIT
// The text check of a recording's first megabyte.
#include "feed/textsniffer.h"

#include <gtest/gtest.h>

#include <string>

using namespace rizuzez;

TEST(TextSniffer, TellsTextFromBinary) {
    // A full window of 0x80 bytes, so the text appended after it lies beyond what the sniffer
    // examines.
    const std::string mb(TextSniffer::WindowBytes, '\x80');
    struct Case {
        const char* name;
        std::string bytes;
        bool text;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"sbs_line_crlf", "MSG,3,,,4CA2D6,,,,,,,37000,,,52.1,4.5,,,,,,0\r\n", true},
        {"last_line_without_break", "MSG,8,,,4CA2D6", true},
        {"text_after_binary_start", std::string("\x01\xff\x00\n", 4) + "MSG,1\n", true},
        {"only_line_breaks", "\r\n\n\r\n", false},
        {"samples", std::string("\x7f\x80\x81\n\x00\x02\n", 7), false},
        {"text_beyond_the_first_megabyte", mb + "\nMSG,3\n", false},
    };
    for (const Case& c : cases) {
        // Each sample is fed once whole and once in seven-byte pieces; both verdicts have to
        // match, so where the chunks split the bytes changes nothing.
        TextSniffer whole, pieces;
        whole.feed(c.bytes);
        for (std::size_t i = 0; i < c.bytes.size(); i += 7) {
            pieces.feed(std::string_view(c.bytes).substr(i, 7));
        }
        EXPECT_EQ(whole.looksLikeText(), c.text) << c.name;
        EXPECT_EQ(pieces.looksLikeText(), c.text) << c.name << " in pieces";
    }
}
