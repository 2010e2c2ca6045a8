/*
 * Checks FitToMemory, which picks the character groups each font keeps so that the output fits a
 * capacity. The first test builds random jobs, works out the word count of every possible choice
 * from ProjectOutput, and requires the fit to reach the same best rank as that exhaustive search.
 * The second uses a small hand-built image where the right answer can be worked out by hand. Word
 * counts are compared with capacities in bytes throughout, at four bytes a word.
 */
#include "generate/Fit.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>

namespace qx {
namespace {

// How good a choice is: fonts keeping digits, upper, lower and special codes, then the smaller output.
using TRank = std::tuple<int, int, int, int, std::int64_t>;

// Tuples compare left to right, so one more font with digits beats any gain further along, and
// size only settles ties in all four counts. Only the chosen fonts are counted.
TRank RankOf(const TPerFont<TFontOptions>& options, const std::vector<int>& chosen, std::int64_t totalWords)
{
    // Negated so that a greater rank always means a better choice, smaller outputs included.
    TRank r{0, 0, 0, 0, -totalWords};
    for (const int i : chosen) {
        const TFontOptions& o = options[static_cast<std::size_t>(i)];
        std::get<0>(r) += o.IncNumbers;
        std::get<1>(r) += o.IncUpper;
        std::get<2>(r) += o.IncLower;
        std::get<3>(r) += o.IncSpecial;
    }
    return r;
}

TEST(FitToMemory, EqualsExhaustiveSearchOnRandomJobs)
{
    std::mt19937 rng(4099);
    for (int round = 0; round < 25; ++round) {
        test::TRandomJob job = test::RandomJob(rng);
        TEditorState& s = job.State;
        // Up to four fonts to choose for; the others are fixed at their options.
        TPerFont<bool> fixed{};
        std::vector<int> chosen;
        for (int i = 1; i <= FontCount; ++i) {
            // A quarter of the fonts are fixed at random, and all the rest once four are chosen,
            // which bounds the search. Unused or small fonts can stay unfixed here, yet the fit
            // must still leave them alone.
            fixed[i] = std::uniform_int_distribution<int>(0, 3)(rng) == 0 || chosen.size() == 4;
            if (s.FontUsed[i] && s.BigFont[i] && !fixed[i])
                chosen.push_back(i);
        }
        // Most fonts to choose for name codes of their own, which the fit chooses around: adds and drops
        // in the groups, whole groups dropped or added code by code.
        for (const int i : chosen) {
            TCodeChoice& codes = s.Choice[i].Codes;
            // Kind 0 drops a whole group, 1 adds one, 2 marks six random codes and 3 leaves the
            // font without codes of its own.
            const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
            const TCharGroup& g = CharGroups[rng() % CharGroups.size()];
            for (int c = 0; c < CodeCount && kind < 2; ++c)
                if (g.Holds(c))
                    codes.Set(c, kind == 0 ? TCodeMark::Drop : TCodeMark::Add);
            for (int n = kind == 2 ? 6 : 0; n > 0; --n)
                codes.Set(std::uniform_int_distribution<int>(32, 255)(rng),
                          rng() % 2 ? TCodeMark::Add : TCodeMark::Drop);
        }

        // Every choice. Each font's words under each of its 16 choices come from the projection of
        // the whole job; the rest of the output does not change with them.
        auto optionsOf = [](unsigned bits) {
            // The highest bit is digits and the next upper case, so bits 12 (binary 1100) keeps
            // those two groups only.
            return TFontOptions{(bits & 8u) != 0, (bits & 4u) != 0, (bits & 2u) != 0, (bits & 1u) != 0};
        };
        const TProjection asIs = ProjectOutput(s);
        // Becomes the words no choice can change: with a total of 1000 and chosen fonts of 300 and
        // 200, 500 remain.
        std::int64_t rest = asIs.TotalWords;
        std::vector<std::array<std::int64_t, 16>> fontWords(chosen.size());
        for (std::size_t f = 0; f < chosen.size(); ++f) {
            const auto font = static_cast<std::size_t>(chosen[f]);
            // Fonts are numbered from 1, but the projection's list starts at 0.
            rest -= asIs.Fonts[font - 1].WordsAfter;
            for (unsigned bits = 0; bits < 16; ++bits) {
                TEditorState t = s;
                t.Choice[font].Groups = optionsOf(bits);
                fontWords[f][bits] = ProjectOutput(t).Fonts[font - 1].WordsAfter;
            }
        }
        // Four bits per font: four fonts give 65536 combinations. With no font chosen there is
        // still one, so the list is never empty.
        const std::size_t combos = std::size_t{1} << (4 * chosen.size());
        std::vector<std::pair<TRank, std::int64_t>> all; // each choice's rank and words
        for (std::size_t combo = 0; combo < combos; ++combo) {
            TPerFont<TFontOptions> options = GroupsOf(s.Choice);
            std::int64_t words = rest;
            for (std::size_t f = 0; f < chosen.size(); ++f) {
                // Font f owns bits 4f to 4f+3: combo 0x2C gives the first chosen font 12 and the
                // second 2.
                const auto bits = static_cast<unsigned>(combo >> (4 * f)) & 15u;
                options[static_cast<std::size_t>(chosen[f])] = optionsOf(bits);
                words += fontWords[f][bits];
            }
            all.emplace_back(RankOf(options, chosen, words), words);
        }
        std::int64_t smallest = all.front().second, largest = all.front().second;
        for (const auto& [rank, words] : all)
            smallest = std::min(smallest, words), largest = std::max(largest, words);

        // Capacities below the smallest output, at it, between, and at the largest.
        const std::int64_t between = std::uniform_int_distribution<std::int64_t>(smallest, largest)(rng);
        // The first capacity is one word too small for every choice, so the fit must fail; each of
        // the others admits at least one choice.
        for (const std::int64_t capacityWords : {smallest - 1, smallest, between, largest}) {
            if (capacityWords <= 0)
                continue;
            const auto capacity = static_cast<std::uint64_t>(capacityWords) * 4;
            // Stays empty when no choice fits, which is also the expected value of Fits.
            std::optional<TRank> bestRank;
            for (const auto& [rank, words] : all)
                if (words <= capacityWords && (!bestRank || rank > *bestRank))
                    bestRank = rank;

            s.Choice.Capacity = capacity;
            const TFitResult fit = FitToMemory(s, fixed);
            ASSERT_EQ(fit.Fits, bestRank.has_value()) << "round " << round;
            ASSERT_EQ(fit.Chosen, chosen) << "the fonts it chose for: used, big and not fixed";
            // The options are applied to a copy and projected again, so the fit's own projection
            // is checked against an independent one.
            TEditorState fitted = s;
            SetGroups(fitted.Choice, fit.Options);
            const TProjection p = ProjectOutput(fitted);
            EXPECT_EQ(p.Memory.Capacity, capacity) << "the fitted job keeps its capacity";
            EXPECT_EQ(fit.Projection.TotalWords, p.TotalWords);
            EXPECT_EQ(fit.Projection.Memory.Fits, fit.Fits);
            for (int i = 1; i <= FontCount; ++i) {
                if (std::find(chosen.begin(), chosen.end(), i) == chosen.end()) {
                    ASSERT_EQ(fit.Options[i], s.Choice[i].Groups) << "font " << i << " is not the fit's to choose";
                }
                ASSERT_EQ(fit.Projection.Fonts[static_cast<std::size_t>(i - 1)].Choice.Codes, s.Choice[i].Codes)
                    << "the fit never changes a font's own codes";
            }
            // Ranks are compared, not options, because different choices may tie and any of them
            // is right.
            if (bestRank)
                ASSERT_EQ(RankOf(fit.Options, chosen, p.TotalWords), *bestRank)
                    << "round " << round << " capacity " << capacity;
            else
                ASSERT_EQ(p.TotalWords, smallest) << "nothing fits: the smallest output";
        }
    }
}

TEST(FitToMemory, DigitsInOneMoreFontOutrankAnyNumberOfUpperCase)
{
    // Two big fonts: digits of font 1 cost 10 rows, upper case of font 2 costs 1 row per letter; the
    // space of each is always kept.
    test::TImageBuilder b;
    b.AllEntries(1).Entry(1, 1, 2, 0);
    // The function gives each code's rows: 10 for a digit, 1 for the space, 0 for no glyph. Digits
    // take 100 rows in all, against 26 for the upper case of font 2.
    b.Font(1, "A", 12, 0, [](int c) { return c >= 48 && c <= 57 ? 10 : c == 32; });
    b.Font(2, "B", 12, 12 * 100, [](int c) { return c >= 65 && c <= 90 ? 1 : c == 32; });
    TEditorState s;
    s.QxImage = b.Build();
    s.FontUsed[1] = s.FontUsed[2] = s.BigFont[1] = s.BigFont[2] = true;
    const TFontOptions none{false, false, false, false};
    const std::int64_t spaces = ProjectFontWords(s, 1, none) + ProjectFontWords(s, 2, none);
    const std::int64_t digitsWords =
        ProjectFontWords(s, 1, TFontOptions{true, false, false, false}) - ProjectFontWords(s, 1, none);
    const std::int64_t upperWords =
        ProjectFontWords(s, 2, TFontOptions{false, true, false, false}) - ProjectFontWords(s, 2, none);
    // The tight case below relies on this: one word short of the digits must still leave room for
    // the upper case.
    ASSERT_GT(digitsWords, upperWords);

    const auto fitIn = [&](std::uint64_t capacity) {
        s.Choice.Capacity = capacity;
        return FitToMemory(s, {});
    };
    // Exactly enough for the digits. Groups without glyphs are free and still count, so digits in
    // both fonts with upper case in one (2, 1) beats digits in one with upper case in both (1, 2).
    const TFitResult fit = fitIn(static_cast<std::uint64_t>(spaces + digitsWords) * 4);
    EXPECT_TRUE(fit.Fits);
    EXPECT_TRUE(fit.Options[1].IncNumbers);
    EXPECT_FALSE(fit.Options[2].IncUpper);
    EXPECT_TRUE(fit.Options[1].IncLower && fit.Options[1].IncSpecial) << "groups without glyphs cost nothing";

    const TFitResult tight = fitIn(static_cast<std::uint64_t>(spaces + digitsWords - 1) * 4);
    EXPECT_TRUE(tight.Fits);
    EXPECT_FALSE(tight.Options[1].IncNumbers);
    EXPECT_TRUE(tight.Options[2].IncUpper) << "without room for the digits, upper case comes next";

    // Four bytes is a single word, less than the two spaces need. Even the free groups are
    // expected to be off here.
    const TFitResult over = fitIn(4);
    EXPECT_FALSE(over.Fits);
    EXPECT_EQ(over.Projection.TotalWords, spaces) << "nothing fits: the smallest output";
    EXPECT_EQ(over.Options[1], none);
    EXPECT_EQ(over.Options[2], none);
}

} // namespace
} // namespace qx
