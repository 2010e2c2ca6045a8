/*
 * Checks how a font's choice of characters is parsed, written back, expanded to codes and layered
 * from several sources. Two helpers feed one spec through the command line's parser and through a
 * job file's text, each cutting off the words that name its source, so one table can demand the
 * same result or message from both. Two randomized tests compare a choice with its text form, and
 * the set of kept codes with the answers for single codes. The last two tests apply a carried
 * choice, a job file, command line options and texts, and look at which of them decides.
 */
#include "editor/Choice.h"
#include "formats/QxError.h"
#include "job/JobFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qx {
namespace {

// The flags stand in the order digits, upper, lower, special; the table below relies on it where
// \"+lower\" gives {true, true, true, false}.
constexpr TFontOptions Digits{true, false, false, false};
// An empty initializer takes the struct's own defaults, which the table shows to be the same as
// \"digits,upper\".
constexpr TFontOptions Defaults{};

// Drops are set after adds, so a code named in both lists ends as a drop.
TCodeChoice Codes(std::initializer_list<int> add, std::initializer_list<int> drop = {})
{
    TCodeChoice codes;
    for (const int c : add)
        codes.Set(c, TCodeMark::Add);
    for (const int c : drop)
        codes.Set(c, TCodeMark::Drop);
    return codes;
}

// Both ends belong to the range. The choice comes in by value and goes out changed, so calls can
// be stacked, with a later range overwriting the marks of an earlier one where they overlap.
TCodeChoice Range(int first, int last, TCodeMark mark, TCodeChoice codes = {})
{
    for (int c = first; c <= last; ++c)
        codes.Set(c, mark);
    return codes;
}

// A list as --keep takes it, or the fault: what the command line's parser makes of "8=SPEC".
struct TParsed {
    std::optional<TKeepSpec> Spec;
    std::string Fault; // the message after what names the source ("--keep 8=x: ", "line 5: ")
};

TParsed FromCommandLine(const std::string& spec)
{
    // The font index 8 is only there to make a whole argument; the tests look at the spec. A
    // rejected spec comes back as the message without its \"--keep 8=...: \" prefix, and an
    // exception of another type than std::invalid_argument ends the test.
    const std::string arg = "8=" + spec;
    try {
        return {ParseKeepArg(arg).Spec, {}};
    } catch (const std::invalid_argument& e) {
        const std::string message = e.what();
        const std::string prefix = "--keep " + arg + ": ";
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
        return {std::nullopt, message.substr(prefix.size())};
    }
}

// The same items as a job file's `keep` list, one string an item.
TParsed FromJobFile(const std::string& spec)
{
    std::string list;
    for (const std::string& item : KeepSpecItems(spec))
        list += (list.empty() ? "" : ", ") + TomlBasicString(item);
    try {
        const TJobFile job =
            ParseJobFile("version = 2\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = [" + list + "]\n", "demo.qxjob");
        EXPECT_EQ(job.Fonts.size(), 1u);
        return {job.Fonts.at(0).Spec, {}};
    } catch (const QxError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("line 5: ", 0), 0u) << message;
        return {std::nullopt, message.substr(std::string("line 5: ").size())};
    }
}

TEST(KeepSpec, TheCommandLineAndTheJobFileReadEverySpecAlike)
{
    struct Case {
        std::string spec;
        TFontOptions groups; // what a font on its defaults keeps
        TCodeChoice codes;
        std::string fault; // the message starts with it; empty: accepted
    };
    // The later item on a code wins.
    TCodeChoice laterWins = Range(0x80, 0xFF, TCodeMark::Drop);
    // Set after the range, so 0xE9 goes from Drop to Add while the rest of 0x80 to 0xFF stays
    // dropped, as the last item of \"all,-0x80-0xFF,+0xE9\" asks.
    laterWins.Set(0xE9, TCodeMark::Add);
    TFontOptions lowerNotUpper = Defaults;
    lowerNotUpper.IncLower = true;
    lowerNotUpper.IncUpper = false;
    const Case cases[] = {
        {"digits,upper", Defaults, {}, ""},
        {"DIGITS,Upper", Defaults, {}, ""},
        {"digits,digits", Digits, {}, ""}, // the same thing said twice
        {"none", TFontOptions::None(), {}, ""},
        {"all", TFontOptions::All(), {}, ""},
        {"+lower,-upper", lowerNotUpper, {}, ""},
        {"+lower,+lower", TFontOptions{true, true, true, false}, {}, ""},
        {"-all,+digits", Digits, {}, ""}, // in order
        {"+0x3A", Defaults, Codes({0x3A}), ""},
        {"58", Defaults, Codes({0x3A}), ""},
        {"none,+58", TFontOptions::None(), Codes({0x3A}), ""},
        {"digits,+':'", Digits, Codes({0x3A}), ""},
        {"+','", Defaults, Codes({0x2C}), ""},
        {"-'A'-'Z'", Defaults, Range('A', 'Z', TCodeMark::Drop), ""},
        {"+'-'-'/'", Defaults, Range('-', '/', TCodeMark::Add), ""},
        {"+'\xC3\xA9'", Defaults, Codes({0xE9}), ""},
        {"all,-0x80-0xFF,+0xE9", TFontOptions::All(), laterWins, ""},
        {"digts",
         {},
         {},
         "unknown group \"digts\"; the groups are digits, upper, lower, special, all and none, beside "
         "codes as in +0x3A, -128-255 or +':'; did you mean digits?"},
        {"+uper,-lower", {}, {}, "unknown group \"+uper\"; the groups are"},
        {"cursive", {}, {}, "unknown group \"cursive\"; the groups are"},
        {",+58",
         {},
         {},
         "an empty item (a comma too many?); expected a group (digits, upper, lower, special, all and "
         "none) or codes"},
        {"digits,,upper", {}, {}, "an empty item"},
        {"digits,", {}, {}, "an empty item"},
        {"none,digits", {}, {}, "none keeps no group, so it goes alone"},
        {"all,none", {}, {}, "none keeps no group, so it goes alone"},
        {"+lower,-lower", {}, {}, "lower is both added and dropped"},
        {"+lower,upper", {}, {}, "give every group a + or a -"},
        {"digits,-upper", {}, {}, "give every group a + or a -"},
        {"+5", {}, {}, "in \"+5\", \"5\" names the control code 5, which is never kept"},
        {"+0x100", {}, {}, "in \"+0x100\", \"0x100\" names a code past 255"},
        {"+'ab'", {}, {}, "in \"+'ab'\", \"'ab'\" does not hold one character of U+0020 to U+00FF"},
        {"+'\xE2\x82\xAC'", {}, {}, "in \"+'\xE2\x82\xAC'\", \"'\xE2\x82\xAC'\" does not hold one character"},
        {"'Z'-'A'", {}, {}, "in \"'Z'-'A'\", \"'Z'-'A'\" is a range that runs backwards"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const TParsed line = FromCommandLine(c.spec);
        const TParsed job = FromJobFile(c.spec);
        // A non-empty fault means both sources must refuse the spec. The command line's message is
        // checked against the table by its beginning, and the job file's must then equal it in
        // full, so a table row may give just the start of a long message.
        if (!c.fault.empty()) {
            EXPECT_FALSE(line.Spec);
            // The suggestion comes after the list of groups, beyond the part of the message the
            // table compares, so it is looked for separately.
            if (c.spec == "+uper,-lower") {
                EXPECT_NE(line.Fault.find("; did you mean +upper?"), std::string::npos) << line.Fault;
            }
            EXPECT_EQ(line.Fault.rfind(c.fault, 0), 0u) << line.Fault;
            EXPECT_EQ(job.Fault, line.Fault) << "the same message from both";
            continue;
        }
        ASSERT_TRUE(line.Spec) << line.Fault;
        ASSERT_TRUE(job.Spec) << job.Fault;
        EXPECT_EQ(*job.Spec, *line.Spec);
        // A spec with signs, such as \"+lower\", is relative, so its groups are worked out from
        // the defaults of a font; a plain list such as \"digits,upper\" gives the groups outright.
        EXPECT_EQ(line.Spec->GroupsFrom(DefaultGroups(false)), c.groups);
        EXPECT_EQ(line.Spec->Codes, c.codes);
    }
}

TEST(KeepSpec, AFontsChoiceAsASpecGivesItAgain)
{
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated. Adding
    // or removing a draw changes the choices of all later rounds.
    std::mt19937 rng(3634);
    for (int round = 0; round < 200; ++round) {
        TFontChoice choice;
        for (const TCharGroup& g : CharGroups)
            SetKeeps(choice.Groups, g, rng() % 2 == 0);
        for (int k = 0; k < static_cast<int>(rng() % 12); ++k) {
            // The first code lies in 32 to 255 and the last is capped at 255, so no control code
            // or code out of range is marked. A start of 250 with a length of 19 gives 250 to 255.
            const int first = 32 + static_cast<int>(rng() % 224);
            const int last = std::min(255, first + static_cast<int>(rng() % 20));
            choice.Codes = Range(first, last, rng() % 2 == 0 ? TCodeMark::Add : TCodeMark::Drop, choice.Codes);
        }
        const std::string spec = KeepSpecText(choice);
        SCOPED_TRACE(spec);
        const TKeepSpec again = ParseKeepArg("8=" + spec).Spec;
        EXPECT_EQ(again.GroupsFrom(DefaultGroups(false)), choice.Groups);
        // The text must name its groups outright: were it written relative to the defaults,
        // reading it from the other set of defaults would give other groups.
        EXPECT_EQ(again.GroupsFrom(DefaultGroups(true)), choice.Groups) << "a list that names its groups";
        EXPECT_EQ(again.Codes, choice.Codes);
    }
    EXPECT_EQ(KeepSpecText(TFontChoice{TFontOptions::None(), Codes({58}), {}, {}, false, {}}), "none,+0x3A");
}

TEST(KeepSpec, TheCodesAFontKeepsAtATimeAreThoseItKeepsOneByOne)
{
    std::mt19937 rng(3636);
    for (int round = 0; round < 300; ++round) {
        TFontChoice choice;
        for (const TCharGroup& g : CharGroups)
            SetKeeps(choice.Groups, g, rng() % 2 == 0);
        for (int c = 0; c < CodeCount; ++c) {
            // One code in sixteen is added and one dropped on average; the others are left to
            // their group, so marks and groups both get to decide.
            const unsigned pick = rng() % 16;
            choice.Codes.Set(c, pick == 0 ? TCodeMark::Add : pick == 1 ? TCodeMark::Drop : TCodeMark::None);
            if (rng() % 8 == 0)
                choice.TextCodes.set(static_cast<std::size_t>(c));
        }
        choice.FromText = rng() % 2 == 0;
        for (const bool big : {false, true}) {
            // The set computed in one go is held against the single-code question for each code,
            // with the same choice taken once as a big font's and once as another's.
            const TCodeSet kept = KeptCodes(big, choice);
            for (int c = 0; c < CodeCount; ++c)
                ASSERT_EQ(kept.test(static_cast<std::size_t>(c)), KeepsCode(big, choice, c))
                    << "round " << round << ", code " << c << (big ? ", big" : "");
        }
        if (!choice.FromText && choice.TextCodes.none()) {
            for (int c = 0; c < CodeCount; ++c)
                ASSERT_EQ(KeepsCode(true, choice, c), KeepsCode(true, choice.Groups, choice.Codes, c));
        }
    }
}

TEST(ChoiceSources, ApplyInOrderTheJobFileThenTheCommandLine)
{
    // Fonts 2, 8 and 13 are used, and of these 8 and 13 are big. The carried choice differs from
    // the defaults in both big fonts and in the capacity, so each later step shows whether it was
    // kept or replaced.
    TChoiceFonts fonts;
    fonts.Used[2] = fonts.Used[8] = fonts.Used[13] = true;
    fonts.Big[8] = fonts.Big[13] = true;
    TJobChoice carried; // what the previous job left
    carried[8].Groups = TFontOptions::All();
    carried[13].Codes = Codes({0x41});
    carried.Capacity = 4096;

    // No job file: the choice carries over; --keep replaces a font's.
    TChoiceSources sources;
    sources.CommandLine.Fonts[13] = ParseKeepArg("13=none,+58").Spec;
    TJobChoice choice = ApplyChoiceSources(carried, fonts, sources);
    EXPECT_EQ(choice[8].Groups, TFontOptions::All());
    EXPECT_EQ(choice[13].Groups, TFontOptions::None());
    EXPECT_EQ(choice[13].Codes, Codes({0x3A})) << "--keep replaces the font's codes too";
    EXPECT_EQ(choice.Capacity, 4096u);

    // A job file: every font starts on its defaults and the capacity is the file's; --capacity over it.
    TChoiceLayer file;
    file.Fonts[8] = ParseKeepArg("8=+lower").Spec;
    file.Capacity = 8192;
    // Once a job file is present the carried choice no longer counts: font 8 gets lower on top of
    // the defaults, not on top of the carried \"all\". The entry for font 13 from the command line
    // is still in `sources` and applies again.
    sources.JobFile = file;
    choice = ApplyChoiceSources(carried, fonts, sources);
    EXPECT_EQ(choice[8].Groups, (TFontOptions{true, true, true, false}));
    EXPECT_EQ(choice[13].Codes, Codes({0x3A}));
    EXPECT_EQ(choice.Capacity, 8192u);
    sources.CommandLine.Capacity = 1024;
    sources.CommandLine.Fonts[8] = ParseKeepArg("8=+0x3A").Spec; // from the defaults, not from the file's
    choice = ApplyChoiceSources(carried, fonts, sources);
    EXPECT_EQ(choice.Capacity, 1024u);
    EXPECT_EQ(choice[8].Groups, Defaults);
    EXPECT_EQ(choice[8].Codes, Codes({0x3A}));
    TChoiceSources emptyFile;
    // The layer is present but holds nothing, which is not the same as no job file: without one,
    // the carried choice would have come through.
    emptyFile.JobFile.emplace();
    EXPECT_EQ(ApplyChoiceSources(carried, fonts, emptyFile), DefaultChoice())
        << "an empty job file puts every font on its defaults, the capacity on the usual one";
}

TEST(ChoiceSources, ATextOfTheJobMakesEveryUsedFontKeepExactlyItsCharacters)
{
    TChoiceFonts fonts;
    fonts.Used[2] = fonts.Used[8] = true;
    fonts.Big[8] = true;
    TCodeSet clock;
    for (const char c : std::string("0123456789:"))
        clock.set(static_cast<unsigned char>(c));
    TChoiceSources sources;
    sources.CommandLine.Texts = std::vector<TTextSource>{{"clock.txt"}};
    sources.CommandLine.Fonts[8] = ParseKeepArg("8=+0x41").Spec;
    // The text's characters are handed in by name beside the sources, so this call needs no file
    // on disk.
    const TJobChoice choice = ApplyChoiceSources(DefaultChoice(), fonts, sources, {{"clock.txt", clock}});
    EXPECT_EQ(TextSourcesOf(sources), (std::vector<TTextSource>{{"clock.txt"}}));
    for (const int font : {2, 8}) {
        SCOPED_TRACE(font);
        EXPECT_TRUE(choice[font].FromText);
        TCodeSet expected = clock;
        // The item for font 8 is added to the text's characters, while the default groups
        // contribute nothing: 'B', for one, is not expected.
        if (font == 8)
            expected.set(0x41);
        EXPECT_EQ(KeptCodes(fonts.Big[font], choice[font]), expected) << "whether big or not";
    }
    EXPECT_FALSE(choice[3].FromText) << "a font no entry uses";
}

} // namespace
} // namespace qx
