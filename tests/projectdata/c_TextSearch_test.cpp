#include "c_TextSearch.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

namespace {

using kw::TTextSearch;

std::vector<int64_t> Search(const std::string& data, const std::string& text, size_t stopAfter = SIZE_MAX)
{
    std::istringstream in(data);
    TTextSearch search;
    std::vector<int64_t> hits;
    search.SetText(text);
    search.SetStream(&in);
    search.SetOnFound([&](TTextSearch&, int64_t pos, bool& stop) {
        hits.push_back(pos);
        stop = hits.size() >= stopAfter;
    });
    search.Execute();
    return hits;
}

// Every hit from the start, each search going on behind the previous hit.
std::vector<int64_t> PlainSearch(const std::string& data, const std::string& text)
{
    std::vector<int64_t> hits;
    if (text.empty()) return hits;
    for (size_t at = data.find(text); at != std::string::npos; at = data.find(text, at + text.size()))
        hits.push_back(static_cast<int64_t>(at));
    return hits;
}

TEST(TextSearch, FixedCases)
{
    const std::string ini = "[Globals]\r\nFileTyp=ObjectData\r\n";
    EXPECT_EQ(Search(ini, "[Globals]"), std::vector<int64_t>{0});
    EXPECT_TRUE(Search("", "x").empty());
    EXPECT_TRUE(Search("abc", "").empty());
    // Adjacent and overlapping candidates: hits never overlap.
    EXPECT_EQ(Search("aaaaa", "aa"), (std::vector<int64_t>{0, 2}));
    EXPECT_EQ(Search("abab", "ab"), (std::vector<int64_t>{0, 2}));
    // Stop in the first notification ends the search.
    EXPECT_EQ(Search("xaxaxa", "a", 1), std::vector<int64_t>{1});

    // Hits around the block border: ending at 4095, straddling 4096, starting at 4096.
    for (size_t at : {4090u, 4093u, 4095u, 4096u, 8191u}) {
        std::string data(9000, '.');
        data.replace(at, 6, "needle");
        EXPECT_EQ(Search(data, "needle"), std::vector<int64_t>{static_cast<int64_t>(at)}) << at;
    }
    // A text of 256 bytes and one longer than a block.
    for (size_t len : {256u, 5000u}) {
        std::string text(len, 'q');
        text.back() = 'r';
        std::string data = std::string(7000, 'q') + text + "zz" + text;
        EXPECT_EQ(Search(data, text), PlainSearch(data, text)) << len;
    }
}

TEST(TextSearch, AgreesWithPlainSearchOnRandomStreams)
{
    std::mt19937 rng(4711);
    for (int round = 0; round < 300; ++round) {
        // Few distinct bytes, so that partial matches and hits are frequent.
        const int alphabet = 2 + static_cast<int>(rng() % 3);
        auto byte = [&] { return static_cast<char>('a' + rng() % alphabet); };
        std::string text(1 + rng() % 300, '\0');
        if (round % 3 == 0) text.resize(1 + rng() % 4);
        for (char& c : text) c = byte();
        std::string data(rng() % 20000, '\0');
        for (char& c : data) c = byte();
        // Plant copies, some back to back, some on the block borders.
        for (int k = 0; k < 4 && data.size() > text.size() * 2; ++k) {
            size_t at = (k == 0) ? std::min(data.size() - 2 * text.size(), size_t{4096 - text.size() / 2})
                                 : rng() % (data.size() - 2 * text.size());
            data.replace(at, text.size(), text);
            data.replace(at + text.size(), text.size(), text);
        }
        ASSERT_EQ(Search(data, text), PlainSearch(data, text)) << "round " << round;
    }
}

}  // namespace
