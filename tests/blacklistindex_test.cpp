// The blacklist index answers exactly as a search of the blacklist text does.
// SPDX-License-Identifier: MIT
#include "feed/blacklistindex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace rizuzez;

namespace {

// Every substring of the text of up to eight bytes, a few strings that are not in it, and
// IDs of every length around six: each must be answered as std::string::find answers.
void expectSameAsSearch(const std::string& text, const std::vector<std::string>& extra) {
    const BlacklistIndex index(text);
    std::vector<std::string> ids = extra;
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (std::size_t n = 0; n <= 8 && i + n <= text.size(); ++n) {
            ids.push_back(text.substr(i, n));
        }
    }
    for (const std::string& id : ids) {
        EXPECT_EQ(index.contains(id), text.find(id) != std::string::npos)
            << "id '" << id << "' in '" << text << "'";
    }
}

TEST(BlacklistIndex, AnswersAsASearchOfTheText) {
    const std::vector<std::string> notThere = {"4CA1D5",  "400C7E",  "00C7D ", "",      "4",
                                               "400C7D0", "ABCDEFG", "ZZZZZZ", "400c7d"};
    const std::string texts[] = {
        "",
        "400C7D",
        "400C",
        "400C7D  //THE FAMOUS G-STRI, THE MOTHER OF ALL SPIKES\r\n",
        "3C65A1\r\nABCDEF BAD ONE\r\n400C7D\r\n",
        "3C65\r\nA1BCDE\r\n,,,,,,\r\n\r\n",             // IDs cut by line breaks are not in it
        "AB,CDEF,GHIJKL,MN\r\nOP\rQRSTUV\nWX",          // commas and lone breaks
        std::string("40\0C7D\xff\x80 41", 12) + "\r\n", // any byte at all
    };
    // Each alone (searched), and again followed by enough text to be indexed, so that windows
    // also run from it into what follows.
    const std::string filler = "//" + std::string(BlacklistIndex::IndexedFrom, 'Q') + "\r\n";
    for (const std::string& t : texts) {
        expectSameAsSearch(t, notThere);
        expectSameAsSearch(t + filler, notThere);
    }
}

TEST(BlacklistIndex, ManyEntriesAndReassignment) {
    std::mt19937 rng(7);
    const char hex[] = "0123456789ABCDEF";
    std::string text;
    std::vector<std::string> listed, unlisted;
    for (int i = 0; i < 20000; ++i) {
        std::string id;
        for (int k = 0; k < 6; ++k) {
            id += hex[rng() % 16];
        }
        (i % 2 ? unlisted : listed).push_back(id);
        if (i % 2 == 0) {
            text += id + (i % 3 ? "  //SOME COMMENT\r\n" : "\r\n");
        }
    }
    BlacklistIndex index;
    index = text;
    EXPECT_TRUE(index == text);
    for (const std::string& id : listed) {
        ASSERT_TRUE(index.contains(id)) << id;
    }
    for (const std::string& id : unlisted) {
        ASSERT_EQ(index.contains(id), text.find(id) != std::string::npos) << id;
    }
    index = "ABCDEF\r\n";
    EXPECT_FALSE(index.contains(listed.front()));
    EXPECT_TRUE(index.contains("ABCDEF"));
}

// Random bytes, half the largest blacklist read: enough windows for more buckets than the
// fewest, so fewer hash bits below them. Every window is found, and random
// IDs are answered as the search answers them.
TEST(BlacklistIndex, RandomBytesAtTheLargestSize) {
    std::mt19937 rng(11);
    std::string text(2u << 20, '\0');
    for (char& c : text) {
        c = static_cast<char>(rng());
    }
    const BlacklistIndex index(text);
    for (std::size_t i = 0; i + 6 <= text.size(); i += 7) {
        const std::string_view id(text.data() + i, 6);
        if (id.find_first_of(",\r\n") == std::string_view::npos) {
            ASSERT_TRUE(index.contains(id)) << "window at " << i;
        }
    }
    for (int k = 0; k < 300; ++k) {
        std::string id(6, '\0');
        for (char& c : id) {
            c = static_cast<char>(rng());
        }
        ASSERT_EQ(index.contains(id), text.find(id) != std::string::npos) << k;
    }
}

} // namespace
