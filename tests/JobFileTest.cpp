/*
 * Pins how a job file is read, matched against an imported job, applied to it and written back,
 * along with the words of its error messages. Text goes through ParseJobFile to a TJobFile;
 * MatchJob compares that with an editor state, and ApplyJob or ApplyJobStrictly puts the result
 * into the state. On the way back, JobFromState collects the state's choices and JobFileText turns
 * them into text, so several tests run the whole circle and compare both ends. Cases without files
 * on disk share the in-memory job from Editor(); the rest work in a temporary folder. Exact
 * wording and line numbers are part of what is checked, so a changed message needs its expectation
 * changed too.
 */
#include "job/JobFile.h"
#include "editor/ChoiceTexts.h"
#include "editor/Import.h"
#include "formats/QxError.h"
#include "formats/Text.h"
#include "generate/OutputFiles.h"
#include "job/JobChoices.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <filesystem>
#include <random>
#include <sstream>

namespace qx {
namespace {

// The four flags stand in the order digits, upper case, lower case, special characters, the order
// in which the groups are also written to a keep list.
const TFontOptions None{false, false, false, false};
const TFontOptions DigitsUpperLower{true, true, true, false};
const TFontOptions All{true, true, true, true};

// An imported job in memory: fonts 8 ("Large") and 13 ("Größe") are big, font 2 ("Small") is not.
TEditorState Editor()
{
    TEditorState state;
    // No file is opened under this path. Its last part is what mismatch messages and the header
    // line show, as in "named "Large" in demo.qx".
    state.QxFileName = "/jobs/demo.qx";
    state.QxImage.SetFontName(2, "Small");
    state.QxImage.SetFontName(8, "Large");
    // The literal is split because a hex escape takes in as many hex digits as follow: in one
    // piece, \xDFe would be read as a single value too large for a char.
    state.QxImage.SetFontName(13, "Gr\xF6\xDF"
                                  "e"); // Latin-1 in the image
    state.QxImage.SetFontName(15, "Ctl\x01\x7F");
    // Font 15 is big as well, so an untouched state has three big fonts for JobFromState to list:
    // 8, 13 and 15.
    state.BigFont[8] = state.BigFont[13] = state.BigFont[15] = true;
    // Font 2 counts as used although it is not big, which is why texts and dropped codes can still
    // apply to it.
    state.FontUsed[2] = state.FontUsed[8] = state.FontUsed[13] = state.FontUsed[15] = true;
    return state;
}

TEST(JobFile, ReadsTheChoicesOfValidFiles)
{
    struct Case {
        const char* what;
        std::string text;
        // The last number of a font entry is the line of its [[font]] header, counted from 1.
        TJobFile expected;
    };
    const Case cases[] = {
        {"full",
         "# Choices for demo.qx (QX Font Editor)\nversion = 1\ncapacity = 32505856 # the default\n\n"
         "[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"digits\", \"upper\", \"lower\"]\n",
         {32505856, {{8, "Large", TKeepSpec::Listing(DigitsUpperLower), 5}}}},
        {"no capacity, empty keep, fonts out of order",
         "version = 1\n[[font]]\nindex = 13\nname = \"x\"\nkeep = []\n[[font]]\nindex = 8\nname = \"Large\"\n"
         "keep = [\"special\"]\n",
         {std::nullopt,
          {{8, "Large", TKeepSpec::Listing({false, false, false, true}), 6}, {13, "x", TKeepSpec::Listing(None), 2}}}},
        {"CRLF line ends and a byte-order mark",
         "\xEF\xBB\xBFversion = 1\r\n\r\n[[font]]\r\nindex = 8\r\nname = \"Large\"\r\nkeep = [\"digits\"]\r\n",
         {std::nullopt, {{8, "Large", TKeepSpec::Listing({true, false, false, false}), 3}}}},
        {"a UTF-8 name",
         "version = 1\n[[font]]\nindex = 13\nname = \"Gr\xC3\xB6\xC3\x9F"
         "e\"\nkeep = [\"upper\", \"digits\"]\n",
         {std::nullopt,
          {{13,
            "Gr\xC3\xB6\xC3\x9F"
            "e",
            TKeepSpec::Listing({true, true, false, false}), 2}}}},
        {"a name with control bytes, escaped",
         "version = 1\n[[font]]\nindex = 15\nname = \"Ctl\\u0001\\u007F\"\nkeep = []\n",
         {std::nullopt, {{15, "Ctl\x01\x7F", TKeepSpec::Listing(None), 2}}}},
        {"inline tables and hex",
         "version = 1\ncapacity = 0x100\nfont = [{index = 1, name = \"\", keep = []}]\n",
         {256, {{1, "", TKeepSpec::Listing(None), 3}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TJobFile job = ParseJobFile(c.text, "demo.qxjob");
        EXPECT_EQ(job, c.expected);
        // The sizes must agree before the loop indexes both lists, hence ASSERT. Line gets its own
        // check because equality of job files does not cover it: the version 2 test compares equal
        // fonts that stand on different lines.
        ASSERT_EQ(job.Fonts.size(), c.expected.Fonts.size());
        for (std::size_t k = 0; k < job.Fonts.size(); ++k)
            EXPECT_EQ(job.Fonts[k].Line, c.expected.Fonts[k].Line);
    }
}

TEST(JobFile, EachFaultNamesTheFileTheLineAndTheFault)
{
    const std::string font8 = "[[font]]\nindex = 8\nname = \"Large\"\nkeep = []\n";
    struct Case {
        std::string text;
        const char* message; // the message starts with it
    };
    const Case cases[] = {
        {"version = 1\nversoin = 2\n", "line 2: unknown key \"versoin\""},
        {"version = 1\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = []\nkept = []\n",
         "line 6: unknown key \"kept\" in [[font]]"},
        {"version = 3\n", "line 1: version 3 is not one this program reads (it reads versions 1 and 2)"},
        {"version = \"1\"\n", "line 1: version must be a whole number"},
        {font8, "line 1: no version"},
        {"", "line 1: no version"},
        {"version = 1\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"digits\", \"numbers\"]\n",
         "line 5: unknown group \"numbers\"; the groups are digits, upper, lower, special, all and none"},
        {"version = 1\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"all\", \"none\"]\n",
         "line 5: none keeps no group, so it goes alone"},
        {"version = 1\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"+lower\", \"upper\"]\n",
         "line 5: give every group a + or a -"},
        {"version = 1\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"+lower\", \"-Lower\"]\n",
         "line 5: lower is both added and dropped"},
        {"version = 1\ncapacity = \"31MB\"\n", "line 2: capacity must be a positive number of bytes"},
        {"version = 1\ncapacity = \"1023\"\n", "line 2: capacity must be a positive number of bytes"},
        {"version = 1\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = \"digits\"\n", "line 5: keep must be a list"},
        {"version = 1\n[[font]]\nindex = 0\nname = \"Large\"\nkeep = []\n",
         "line 3: index must be a font index from 1 to 16"},
        {"version = 1\n[[font]]\nindex = 17\nname = \"Large\"\nkeep = []\n", "line 3: index must be a font index"},
        {"version = 1\n[[font]]\nindex = 8.0\nname = \"Large\"\nkeep = []\n", "line 3: index must be a font index"},
        {"version = 1\n" + font8 + "\n" + font8, "line 7: font 8 is listed twice (first on line 2)"},
        {"version = 1\n[[font]]\nindex = 8\nkeep = []\n", "line 2: [[font]] without name"},
        {"version = 1\n[[font]]\nname = \"Large\"\nkeep = []\n", "line 2: [[font]] without index"},
        {"version = 1\n[[font]]\nindex = 8\nname = 8\nkeep = []\n", "line 4: name must be a string"},
        {"version = 1\ncapacity = 1001\n", "line 2: capacity must be a positive number of bytes, a multiple of 4"},
        {"version = 1\ncapacity = -4\n", "line 2: capacity must be a positive"},
        {"version = 1\nfont = 3\n", "line 2: font must be a list of [[font]] tables"},
        {"version = 1\n[font]\nindex = 8\n", "line 2: font must be a list"},
        {"version = 1\nkeep = [\"digits\"\n", "line 2: "},       // a TOML syntax error
        {"version = 1\nname = \"bad \xFF byte\"\n", "line 2: "}, // not UTF-8
        {"version = 1\nname = \"bell \x07\"\n", "line 2: "},     // a raw control byte
        {"version = 1\nversion = 1\n", "line 2: "},              // a key defined twice
        {"version = 1\n\xC3\xA9 = 1\n", "line 2: "},             // a character toml++ 3.3 took for unreachable
        {"version = 1\n\xE3\x80\x80\xE3\x80\x81\n", "line 2: "},
        // codes
        {"version = 1\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = []\nadd = [58]\n",
         "line 2: codes (add, drop, or codes in keep) need version = 2 (this file says version = 1)"},
        {"version = 1\n[[font]]\nindex = 8\nname = \"Large\"\n", "line 2: [[font]] without keep"},
        {"version = 2\n[[font]]\nindex = 8\nname = \"Large\"\n", "line 2: [[font]] without keep"},
        {"version = 2\n[[font]]\nindex = 8\nname = \"Large\"\nadd = [31]\n",
         "line 5: add: \"31\" names the control code 31, which is never kept"},
        {"version = 2\n[[font]]\nindex = 8\nname = \"Large\"\ndrop = [\"0x80-0x100\"]\n",
         "line 5: drop: \"0x80-0x100\" names a code past 255"},
        {"version = 2\n[[font]]\nindex = 8\nname = \"Large\"\ndrop = [\"0x46-0x41\"]\n",
         "line 5: drop: \"0x46-0x41\" is a range that runs backwards"},
        {"version = 2\n[[font]]\nindex = 8\nname = \"Large\"\ndrop = [\"colon\"]\n",
         "line 5: drop: \"colon\" is not a code"},
        {"version = 2\n[[font]]\nindex = 8\nname = \"Large\"\ndrop = [\"0x80\\tF\"]\n",
         "line 5: drop: \"0x80\\x09F\" is not a code"}, // a control character is escaped
        {"version = 2\n[[font]]\nindex = 8\nname = \"Large\"\ndrop = [58.0]\n", "line 5: drop must list codes"},
        {"version = 2\n[[font]]\nindex = 8\nname = \"Large\"\ndrop = 58\n", "line 5: drop must be a list of codes"},
        {"version = 2\n[[font]]\nindex = 8\nname = \"Large\"\nadd = [\"48-57\"]\ndrop = [\"0x35\"]\n",
         "line 6: code 0x35 is both added and dropped"},
        // texts
        {"version = 1\ntext = \"strings.txt\"\n", "line 2: text must be a list of text files"},
        {"version = 1\ntext = [\"\"]\n", "line 2: text must list text files by name"},
        {"version = 1\ntext = [3]\n", "line 2: text must list text files by name"},
        {"version = 1\ntextEncoding = \"utf-16\"\n", "line 2: textEncoding must be utf-8 or latin-1"},
        {"version = 1\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"@\"]\n", "line 5: \"@\" names no file"},
        {"version = 1\ntexts = []\n", "line 2: unknown key \"texts\"; a job file holds version, capacity, text, "
                                      "textEncoding and [[font]] tables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseJobFile(c.text, "/jobs/demo.qxjob");
            // Reached when the parser threw nothing; without it, a faulty text that is accepted
            // would pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const QxError& e) {
            // The path is kept apart from the message: what() starts with the line number, and
            // Describe() puts the file in front.
            EXPECT_EQ(e.File(), "/jobs/demo.qxjob");
            // With a start position of 0, rfind can match nowhere but at the beginning, so this is
            // a prefix test that does not search the rest.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
            // The cast matters where char is signed: a byte of 0x80 or more would be negative and
            // fail the comparison, although it is no control character.
            for (const char ch : std::string(e.what()))
                EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "the message is safe on a terminal: " << e.what();
        }
    }
}

// The job file takes the words --keep and --capacity take: all, none, +group and -group, names without
// regard to case, and sizes with a unit.
TEST(JobFile, TakesTheWordsOfTheCommandLine)
{
    struct Case {
        std::string keep;
        TFontOptions kept;
    };
    // Starts as digits and upper case; CharGroups[2], lower case, goes in and CharGroups[1], upper
    // case, goes out. That leaves digits and lower case, the same as "+lower" and "-upper" applied
    // to the defaults.
    TFontOptions lowerNotUpper{}; // the defaults, digits and upper case, changed
    SetKeeps(lowerNotUpper, CharGroups[2], true);
    SetKeeps(lowerNotUpper, CharGroups[1], false);
    // The third case lists digits and upper case, which is also what a default TFontOptions holds,
    // so an empty initializer is its expected value.
    const Case cases[] = {
        {R"(["all"])", TFontOptions::All()},
        {R"(["none"])", TFontOptions::None()},
        {R"(["Digits", "UPPER"])", TFontOptions{}},
        {R"(["+lower", "-upper"])", lowerNotUpper},
        {R"(["-all", "+digits"])",
         [] {
             // "-all" first clears the defaults, then "+digits" puts one group back. SetKeeps
             // changes its argument in place, so the value is built in a lambda called on the
             // spot.
             TFontOptions o = TFontOptions::None();
             SetKeeps(o, CharGroups[0], true);
             return o;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        const TJobFile job =
            ParseJobFile("version = 1\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = " + c.keep + "\n", "x.qxjob");
        // Indexing Fonts[0] below needs an entry, so the test stops here if the font was not read.
        ASSERT_EQ(job.Fonts.size(), 1u);
        // Words with a sign change a starting set, so the spec yields groups once it is given one.
        // A plain list, all or none gives the same result whatever the start.
        EXPECT_EQ(job.Fonts[0].Spec.GroupsFrom(DefaultGroups(false)), c.kept);
    }
    // The texts are TOML values as they stand in the file: a plain integer needs no quotes, a size
    // with a unit has to be a string. 31 MiB is 31 * 1048576 = 32505856, which is also 0x1F00000,
    // and 512 KiB is 512 * 1024 = 524288. The first entry spells out the pair type, from which the
    // type of the whole list is deduced.
    for (const auto& [text, bytes] : {std::pair<std::string, std::uint64_t>{"32505856", 32505856},
                                      {"\"31MiB\"", 32505856},
                                      {"\"31 MiB\"", 32505856},
                                      {"\"0x1F00000\"", 0x1F00000},
                                      {"\"512KiB\"", 524288}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseJobFile("version = 1\ncapacity = " + text + "\n", "x.qxjob").Capacity, bytes);
    }
}

TEST(JobFile, MatchAppliesTheListedFontsAndListsMismatchesAndFontsNotBig)
{
    // Covers the outcomes for a font in one job: listed and matching (15), listed under another
    // name (8), listed but not big (2), and big but not listed (13).
    TEditorState state = Editor();
    state.Choice[8].Groups = state.Choice[13].Groups = All; // carried over from another job: the file replaces them
    const TJobFile job = ParseJobFile("version = 1\ncapacity = 1024\n"
                                      "[[font]]\nindex = 2\nname = \"Small\"\nkeep = []\n"
                                      "[[font]]\nindex = 8\nname = \"Big\"\nkeep = []\n"
                                      "[[font]]\nindex = 15\nname = \"Ctl\\u0001\\u007F\"\nkeep = [\"lower\"]\n",
                                      "demo.qxjob");
    const TJobMatch match = MatchJob(job, state);
    EXPECT_EQ(match.Choices.Capacity, 1024u);
    ASSERT_EQ(match.Mismatches.size(), 1u);
    EXPECT_EQ(match.Mismatches[0], "line 7: font 8 is named \"Large\" in demo.qx, not \"Big\"");
    ASSERT_EQ(match.Notes.size(), 1u);
    EXPECT_EQ(match.Notes[0], "line 3: font 2 (Small) is not big; its choice has no effect");

    ApplyJob(state, match);
    EXPECT_EQ(state.Choice[8].Groups, TFontOptions{}) << "a mismatch gets the defaults, never the file's guess";
    EXPECT_EQ(state.Choice[13].Groups, TFontOptions{}) << "a big font the file does not list gets the defaults";
    // The escapes in the file decode to the bytes 0x01 and 0x7F held in the image, so the names
    // agree and the file's choice is taken.
    EXPECT_EQ(state.Choice[15].Groups, (TFontOptions{false, false, true, false}));
    EXPECT_TRUE(match.Listed[15]);
    // A table in the file is not enough to be listed: font 8 has one, but its name did not match.
    EXPECT_FALSE(match.Listed[8]);
    EXPECT_EQ(state.Capacity(), 1024u) << "the file's capacity is the job's";

    // The state still holds the 1024 from the first job. Applying a file without a capacity has to
    // clear it, after which Capacity() falls back to MemoryCapacity.
    ApplyJob(state, MatchJob(ParseJobFile("version = 1\n", "demo.qxjob"), state));
    EXPECT_EQ(state.Choice.Capacity, std::nullopt) << "a file that names none puts the job back on the usual one";
    EXPECT_EQ(state.Capacity(), MemoryCapacity);
}

// The strict form takes the whole file or none of it: one mismatched name throws before a single
// choice is stored.
TEST(JobFile, StrictlyAMismatchIsAnErrorAndChangesNothing)
{
    TEditorState state = Editor();
    state.Choice[13].Groups = All;
    const TJobFile job = ParseJobFile("version = 1\n[[font]]\nindex = 13\nname = \"Gr\u00F6\u00DFe\"\nkeep = []\n"
                                      "[[font]]\nindex = 8\nname = \"Big\"\nkeep = []\n",
                                      "demo.qxjob");
    try {
        ApplyJobStrictly(state, job, "/jobs/demo.qxjob");
        ADD_FAILURE() << "accepted";
    } catch (const QxError& e) {
        EXPECT_EQ(e.Describe(), "/jobs/demo.qxjob: line 6: font 8 is named \"Large\" in demo.qx, not \"Big\"");
    }
    // Font 13 matched and the file gives it an empty keep, so finding its old choice shows that
    // nothing was applied in part.
    EXPECT_EQ(state.Choice[13].Groups, All);
    TJobFile matching = job;
    // The text lists font 13 first, but parsed fonts are held in index order, so begin() is font
    // 8.
    matching.Fonts.erase(matching.Fonts.begin()); // font 8, the mismatch
    // With the mismatch gone the same call succeeds, returns the match and applies the choice.
    EXPECT_TRUE(ApplyJobStrictly(state, matching, "demo.qxjob").Listed[13]);
    EXPECT_EQ(state.Choice[13].Groups, None);
}

TEST(JobFile, MismatchMessagesAreSafeOnATerminal)
{
    TEditorState state = Editor();
    const TJobFile job = ParseJobFile("version = 1\n[[font]]\nindex = 15\nname = \"Ctl\\u001b[31m\"\nkeep = []\n", "j");
    const TJobMatch match = MatchJob(job, state);
    ASSERT_EQ(match.Mismatches.size(), 1u);
    // Both names are escaped, the image's as well as the file's, since either can hold control
    // bytes.
    EXPECT_EQ(match.Mismatches[0], "line 2: font 15 is named \"Ctl\\x01\\x7F\" in demo.qx, not \"Ctl\\x1B[31m\"");
}

// The job file quotes names itself, as toml++'s own writer quotes a string value: every character up to
// U+02FF and the line separators, alone and among others, and random names of those characters.
TEST(JobFile, QuotesStringsAsTomlPlusPlusWritesThem)
{
    // Encodes one code point as UTF-8 by hand. Shifts bind tighter than & and |, so the
    // expressions need few brackets. For 0x20AC, the top four bits give 0xE2, the next six 0x82
    // and the last six 0xAC. Surrogates are not checked for, and none are in the list below.
    const auto utf8 = [](char32_t cp) {
        std::string s;
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | cp >> 6);
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | cp >> 12);
            s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | cp >> 18);
            s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return s;
    };
    // Lets toml++ write a table with one key and cuts off "name = ", which leaves the quoted
    // value. Passing this one flag replaces the formatter's default flags: non-ASCII characters
    // stay as they are, and neither literal nor multi-line strings are used, so the result is a
    // double-quoted string on one line.
    const auto reference = [](const std::string& s) {
        std::ostringstream out;
        out << toml::toml_formatter{toml::table{{"name", s}}, toml::format_flags::allow_unicode_strings};
        return out.str().substr(std::string("name = ").size());
    };
    // Code points 0 to 0x2FF cover the one-byte and many of the two-byte encodings, including the
    // control characters, the quote and the backslash.
    std::vector<char32_t> chars;
    for (char32_t cp = 0; cp <= 0x2FF; ++cp)
        chars.push_back(cp);
    // Adds the two Unicode line separators and code points that take three and four bytes, up to
    // the highest one, 0x10FFFF.
    for (const char32_t cp : {0x2028, 0x2029, 0x20AC, 0xFFFD, 0x10000, 0x10FFFF})
        chars.push_back(cp);
    // The list starts with one element, the empty name, which has to come out as a pair of quotes.
    std::vector<std::string> names{""};
    for (const char32_t cp : chars) {
        names.push_back(utf8(cp));
        // Between two letters a character is neither first nor last, so an escape must also end
        // correctly before ordinary text.
        names.push_back("a" + utf8(cp) + "b");
    }
    // The fixed seed gives the same names on each run, so a failure can be repeated. The
    // remainders below are used in place of a standard distribution, whose results may differ
    // between libraries.
    std::mt19937 rng(20270103);
    for (int k = 0; k < 500; ++k) {
        std::string name;
        // The length is drawn once, from 0 to 11, and counted down.
        for (int n = static_cast<int>(rng() % 12); n > 0; --n)
            name += utf8(chars[rng() % chars.size()]);
        names.push_back(name);
    }
    // ASSERT stops at the first difference, as one wrong rule would otherwise fail for a great
    // many names. The name is escaped before it is printed because it may hold control bytes.
    for (const std::string& name : names)
        ASSERT_EQ(TomlBasicString(name), reference(name)) << EscapeControls(name);
}

TEST(JobFile, WritesStableBytesThatReadBackTheSame)
{
    TEditorState state = Editor();
    state.Choice[8].Groups = DigitsUpperLower;
    state.Choice[13].Groups = None;
    state.Choice[15].Groups = All;
    state.Choice.Capacity = 32505856;
    // Font 2 does not appear in the result: it is not big and has no codes or texts of its own.
    // Fonts 8, 13 and 15 appear even where their keep is empty.
    const TJobFile job = JobFromState(state);
    const std::string text = JobFileText(job, "demo.qx");
    EXPECT_EQ(text, "# Choices for demo.qx (QX Font Editor)\n"
                    "version = 1\n"
                    "capacity = 32505856\n"
                    "\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"digits\", \"upper\", \"lower\"]\n"
                    "\n[[font]]\nindex = 13\nname = \"Gr\xC3\xB6\xC3\x9F"
                    "e\"\nkeep = []\n"
                    "\n[[font]]\nindex = 15\nname = \"Ctl\\u0001\\u007F\"\nkeep = [\"digits\", \"upper\", \"lower\", "
                    "\"special\"]\n");
    EXPECT_EQ(ParseJobFile(text, "demo.qxjob"), job);

    TJobFile reversed = job;
    // The order held in memory must not reach the file, or saving the same choices twice could
    // give different bytes.
    std::reverse(reversed.Fonts.begin(), reversed.Fonts.end());
    EXPECT_EQ(JobFileText(reversed, "demo.qx"), text) << "fonts in index order, whatever the order held";
    state.Choice.Capacity.reset();
    EXPECT_EQ(JobFileText(JobFromState(state), "demo.qx").find("capacity"), std::string::npos)
        << "a job that names no capacity records none";

    // The header holds any file name and the file stays readable.
    for (const std::string name : {"de\nmo.qx", "d\xE9mo.qx", "d\xC3\xA9mo.qx"})
        EXPECT_EQ(ParseJobFile(JobFileText(job, name), "demo.qxjob"), job) << name;
}

// Codes make a file version 2: every big font with its groups and codes, a font that is not big with its
// codes alone; it reads back the same, and its choices apply: codes of fonts it does not list are cleared,
// a font that is not big gets its drops (with a note when it also names groups or adds).
// The job file records texts, not their codes: paths relative to its folder, read back whole, written
// back relative where the file is within the folder. Texts need no new version: an older reader refuses
// the key it does not know rather than misreading it.
TEST(JobFile, RecordsTextsRelativeToItsFolder)
{
    // The relative names are resolved against /jobs, the folder of the job file, so
    // "../other/menu.txt" becomes /other/menu.txt. The encoding word is taken without regard to
    // case, and the second "strings.txt" is dropped.
    const TJobFile job = ParseJobFile("version = 1\ntextEncoding = \"Latin-1\"\ntext = [\"strings.txt\", "
                                      "\"../other/menu.txt\", \"/etc/clock.txt\", \"strings.txt\"]\n"
                                      "[[font]]\nindex = 2\nname = \"Small\"\ntext = [\"t/small.txt\"]\n"
                                      "[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"digits\", \"@add.txt\"]\n",
                                      "/jobs/demo.qxjob");
    const std::vector<TTextSource> texts{{"/jobs/strings.txt"}, {"/other/menu.txt"}, {"/etc/clock.txt"}};
    EXPECT_EQ(job.Texts, texts) << "each once";
    EXPECT_EQ(job.TextEncoding, TTextEncoding::Latin1);
    ASSERT_EQ(job.Fonts.size(), 2u);
    EXPECT_EQ(job.Fonts[0].Spec.Texts, (std::vector<TTextSource>{{"/jobs/t/small.txt"}}));
    EXPECT_FALSE(job.Fonts[0].HasKeep) << "a font's text is a choice of its own";
    // An @ in a keep list marks a file name. It goes to AddTexts, beside the groups, and not to
    // Texts, which holds what a text key lists.
    EXPECT_EQ(job.Fonts[1].Spec.AddTexts, (std::vector<TTextSource>{{"/jobs/add.txt"}}));

#ifndef _WIN32 // (a whole path there has a drive)
    // Files below /jobs are written relative to it, files elsewhere with their whole path. The
    // "../other/menu.txt" that was read therefore comes back as "/other/menu.txt": another
    // spelling, but equal once parsed.
    const std::string text = JobFileText(job, "demo.qx", "/jobs");
    EXPECT_EQ(text, "# Choices for demo.qx (QX Font Editor)\nversion = 1\ntextEncoding = \"latin-1\"\n"
                    "text = [\"strings.txt\", \"/other/menu.txt\", \"/etc/clock.txt\"]\n"
                    "\n[[font]]\nindex = 2\nname = \"Small\"\ntext = [\"t/small.txt\"]\n"
                    "\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"digits\", \"@add.txt\"]\n");
    EXPECT_EQ(ParseJobFile(text, "/jobs/demo.qxjob"), job);
#endif

    // Applied: every used font keeps the job's texts; font 2, not big, its own too; the capacity stays.
    TEditorState state = Editor();
    const TJobMatch match = MatchJob(job, state);
    // Font 2 is not big but gets no note, because its text has an effect. Notes[0] is evaluated
    // when the check fails, and then the list has an entry; on success the empty list is not
    // indexed.
    EXPECT_TRUE(match.Notes.empty()) << match.Notes[0];
    // ApplyJob is handed decoded texts and reads no files here, so these paths need not exist. The
    // job's other two texts are left out of the map and add nothing to the codes expected below.
    TDecodedTexts decoded{{"/jobs/strings.txt", DecodeText("AB", TTextEncoding::Latin1, "s")},
                          {"/jobs/t/small.txt", DecodeText("s", TTextEncoding::Latin1, "s")},
                          {"/jobs/add.txt", DecodeText("+", TTextEncoding::Latin1, "s")}};
    ApplyJob(state, match, decoded);
    EXPECT_TRUE(state.Choice[2].FromText);
    // The codes are a union: the job's text gives A and B, and the font's own text adds s.
    EXPECT_EQ(state.Choice[2].TextCodes, decoded["/jobs/strings.txt"] | decoded["/jobs/t/small.txt"]);
    // A text named in a keep list joins the job's texts in the same way, giving A, B and +.
    EXPECT_EQ(state.Choice[8].TextCodes, decoded["/jobs/strings.txt"] | decoded["/jobs/add.txt"]);
    EXPECT_EQ(state.Choice.TextEncoding, TTextEncoding::Latin1);
    // Fonts 13 and 15 are not in the file and still count as unchanged. In the text written below
    // they have an empty keep, while the version 2 test, which has no texts, writes digits and
    // upper for untouched big fonts.
    EXPECT_FALSE(ChoicesDiffer(state, job));
    // And written back from the editor as it was read.
#ifndef _WIN32
    EXPECT_EQ(JobFileText(JobFromState(state), "demo.qx", "/jobs"),
              "# Choices for demo.qx (QX Font Editor)\nversion = 1\ntextEncoding = \"latin-1\"\n"
              "text = [\"strings.txt\", \"/other/menu.txt\", \"/etc/clock.txt\"]\n"
              "\n[[font]]\nindex = 2\nname = \"Small\"\ntext = [\"t/small.txt\"]\n"
              "\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"digits\", \"@add.txt\"]\n"
              "\n[[font]]\nindex = 13\nname = \"Gr\xC3\xB6\xC3\x9F"
              "e\"\nkeep = []\n"
              "\n[[font]]\nindex = 15\nname = \"Ctl\\u0001\\u007F\"\nkeep = []\n");
#endif
}

// A text the job file names that cannot be read is an error naming the job file and the text.
TEST(JobFile, ATextItNamesThatCannotBeReadNamesBothFiles)
{
    test::TTempDir dir;
    TChoiceSources sources;
    // The name points into the fresh temporary folder, where no such file was created. emplace()
    // makes an empty job file in the optional and returns it, so its texts can be set at once.
    sources.JobFile.emplace().Texts = std::vector<TTextSource>{{dir / "none.txt"}};
    try {
        ReadChoiceTexts(RealFileSystem(), sources, TTextEncoding::Utf8, dir / "demo.qxjob");
        ADD_FAILURE() << "read";
    } catch (const QxError& e) {
        // The fault belongs to the job file, the place where the name has to be corrected; the
        // text's own path follows inside the message.
        EXPECT_EQ(e.File(), dir / "demo.qxjob");
        EXPECT_EQ(e.Describe(),
                  (dir / "demo.qxjob").string() + ": text " + (dir / "none.txt").string() + ": File not found");
    }
    // The same text given on the command line is its own fault.
    sources.JobFile.reset();
    // The job file was reset first, which leaves the command line as the one source of the text.
    // The job file's path is still passed, but the error does not blame it.
    sources.CommandLine.Texts = std::vector<TTextSource>{{dir / "none.txt"}};
    try {
        ReadChoiceTexts(RealFileSystem(), sources, TTextEncoding::Utf8, dir / "demo.qxjob");
        ADD_FAILURE() << "read";
    } catch (const QxError& e) {
        EXPECT_EQ(e.File(), dir / "none.txt");
    }
}

TEST(JobFile, VersionTwoCarriesCodesAndReadsBackTheSame)
{
    TEditorState state = Editor();
    state.Choice[8].Groups = TFontOptions{true, false, false, false};
    state.Choice[8].Codes.Set(0x3A, TCodeMark::Add);
    // An int counter is needed: an unsigned char would wrap from 0xFF to 0 and the loop would not
    // end. The unbroken run is written as one range, "0x80-0xFF".
    for (int c = 0x80; c <= 0xFF; ++c)
        state.Choice[8].Codes.Set(c, TCodeMark::Drop);
    // 0x41 and 0x43 are not neighbours, so they stay two entries. 0x42 is left free for the change
    // made further down.
    state.Choice[2].Codes.Set(0x41, TCodeMark::Drop);
    state.Choice[2].Codes.Set(0x43, TCodeMark::Drop);
    const TJobFile job = JobFromState(state);
    const std::string text = JobFileText(job, "demo.qx");
    // Marking codes is enough to raise the version to 2. Font 2 is now listed, with its drops and
    // no keep line, while big fonts without codes appear with their default groups.
    EXPECT_EQ(text, "# Choices for demo.qx (QX Font Editor)\n"
                    "version = 2\n"
                    "\n[[font]]\nindex = 2\nname = \"Small\"\ndrop = [\"0x41\", \"0x43\"]\n"
                    "\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"digits\"]\nadd = [\"0x3A\"]\n"
                    "drop = [\"0x80-0xFF\"]\n"
                    "\n[[font]]\nindex = 13\nname = \"Gr\xC3\xB6\xC3\x9F"
                    "e\"\nkeep = [\"digits\", \"upper\"]\n"
                    "\n[[font]]\nindex = 15\nname = \"Ctl\\u0001\\u007F\"\nkeep = [\"digits\", \"upper\"]\n");
    const TJobFile back = ParseJobFile(text, "demo.qxjob");
    EXPECT_EQ(back, job);
    // A missing keep differs from an empty one: font 2 makes no choice of groups, whereas keep =
    // [] chooses to keep none.
    EXPECT_FALSE(back.Fonts[0].HasKeep);
    EXPECT_EQ(JobFileText(back, "demo.qx"), text);
    // Integers and strings, hex and decimal, read as the same codes.
    EXPECT_EQ(ParseJobFile("version = 2\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"digits\"]\n"
                           "add = [58]\ndrop = [\"128-0xff\"]\n"
                           "[[font]]\nindex = 2\nname = \"Small\"\ndrop = [65, \"0X43\"]\n",
                           "demo.qxjob")
                  .Fonts,
              (std::vector<TJobFont>{back.Fonts[0], back.Fonts[1]}));

    // The final state must have no codes for font 13, so applying has to clear marks as well as
    // set them.
    TEditorState other = Editor();
    other.Choice[13].Codes.Set(0x41, TCodeMark::Drop); // carried over from another job: the file replaces it
    TJobMatch match = MatchJob(back, other);
    EXPECT_TRUE(match.Notes.empty());
    ApplyJob(other, match);
    // Font indexes start at 1, so the loop includes FontCount itself.
    for (int i = 1; i <= FontCount; ++i)
        EXPECT_EQ(other.Choice[i].Codes, state.Choice[i].Codes) << "font " << i;
    EXPECT_EQ(other.Choice[8].Groups, state.Choice[8].Groups);
    EXPECT_FALSE(ChoicesDiffer(other, back));
    other.Choice[2].Codes.Set(0x42, TCodeMark::Drop);
    EXPECT_TRUE(ChoicesDiffer(other, back)) << "a font that is not big has codes that count";
    // Without a file the comparison is with the defaults, from which the codes of fonts 2 and 8
    // differ.
    EXPECT_TRUE(ChoicesDiffer(other, std::nullopt));

    const TJobFile plainWithAdd = ParseJobFile(
        "version = 2\n[[font]]\nindex = 2\nname = \"Small\"\nkeep = []\nadd = [48]\ndrop = [49]\n", "demo.qxjob");
    // The table gives a font that is not big a keep and an add next to its drop, and that earns
    // the note. The codes are still carried over whole, 48 as added and 49 as dropped.
    match = MatchJob(plainWithAdd, other);
    ASSERT_EQ(match.Notes.size(), 1u);
    EXPECT_EQ(match.Notes[0], "line 2: font 2 (Small) is not big; of its choice only the drops have an effect");
    ASSERT_TRUE(match.Choices.Fonts[2].has_value());
    EXPECT_EQ(match.Choices.Fonts[2]->Codes, plainWithAdd.Fonts[0].Spec.Codes);
}

TEST(JobFile, ChoicesDifferFromTheFileOrFromTheDefaults)
{
    // The comparison goes by effect: choices that count for nothing are ignored, and a big font
    // missing from the file is taken to have its defaults.
    TEditorState state = Editor();
    EXPECT_FALSE(ChoicesDiffer(state, std::nullopt)) << "defaults, no file";
    state.Choice[2].Groups = None; // not big: not a choice
    EXPECT_FALSE(ChoicesDiffer(state, std::nullopt));
    state.Choice[8].Groups = All;
    EXPECT_TRUE(ChoicesDiffer(state, std::nullopt));

    const TJobFile saved = JobFromState(state);
    EXPECT_FALSE(ChoicesDiffer(state, saved));
    // Switching the flag on and off again brings the state back to unchanged, since the values are
    // compared and no record of edits decides.
    state.Choice[13].Groups.IncLower = true;
    EXPECT_TRUE(ChoicesDiffer(state, saved));
    state.Choice[13].Groups.IncLower = false;
    EXPECT_FALSE(ChoicesDiffer(state, saved));

    TJobFile listsFewer = saved;
    // Saved fonts are 8, 13 and 15 in that order, so the second entry is font 13.
    listsFewer.Fonts.erase(listsFewer.Fonts.begin() + 1); // font 13 on its defaults
    EXPECT_FALSE(ChoicesDiffer(state, listsFewer));
}

TEST(JobFile, WriteReplacesTheFileKeepingItsModeAndLeavesNothingElse)
{
    test::TTempDir dir;
    const auto qx = dir / "demo.qx";
    // The extension is replaced whatever its case, as "a/job.QX" shows below.
    const auto file = JobFileNameFor(qx);
    EXPECT_EQ(file, dir / "demo.qxjob");
    EXPECT_EQ(JobFileNameFor("a/job.QX"), "a/job.qxjob");

    // A job without a job file is an ordinary case and gives nullopt, not an error.
    EXPECT_EQ(ReadJobFileFor(RealFileSystem(), qx), std::nullopt);
    // The file has to exist before the save, so that there is a mode to carry over. Its content is
    // replaced without being parsed.
    test::WriteFile(file, {'x'});
    // rw-r----- (on Windows: not read-only, all that a file's mode says there).
    using std::filesystem::perms;
    std::filesystem::permissions(file, perms::owner_read | perms::owner_write | perms::group_read);
    // Read back from the disk, because a platform may not store every bit that was asked for.
    const perms mode = std::filesystem::status(file).permissions();

    TEditorState state = Editor();
    state.Choice[8].Groups = All;
    const TJobFile job = JobFromState(state);
    WriteJobFile(RealFileSystem(), file, job, "demo.qx");
    const std::string lock = PathText(CompanionLockFile(file).filename()); // hidden, of fixed length
    // The lock file stays after the save, and no temporary file is left next to the job file.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{lock, "demo.qxjob"}));
    EXPECT_EQ(std::filesystem::status(file).permissions(), mode);
    EXPECT_EQ(ReadJobFileFor(RealFileSystem(), qx), job);
    // Reading raw bytes shows that line ends reach the disk unchanged, on Windows too.
    const auto bytes = test::ReadFile(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), JobFileText(job, "demo.qx"));

    // A folder under the name is refused, and nothing is left beside it.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    // The directory may not be replaced by a file, and reading it must throw as well: something is
    // there, so nullopt would be the wrong answer. The listing afterwards is the same as before.
    EXPECT_THROW(WriteJobFile(RealFileSystem(), file, job, "demo.qx"), QxError);
    EXPECT_THROW(ReadJobFileFor(RealFileSystem(), qx), QxError);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{lock, "demo.qxjob"}));
}

// Saving never replaces, unasked, what the editor does not hold: a job file it could not read, or one
// changed on disk since it was read or saved. What would be lost is said; a file rewritten with the same
// choices, or only touched, loses nothing.
TEST(JobFile, SavingSaysWhatItWouldLose)
{
    test::TTempDir dir;
    test::TImageBuilder b;
    b.UniformFont(1, "Large", 12, 0);
    const auto qx = test::WriteJob(dir, b.Build(), test::CountingWords(256 * 12), "demo");
    const auto file = JobFileNameFor(qx);
    TEditorState state;
    // Import comes before Load, which takes the state to find the job it belongs to.
    ImportQxFile(state, qx);
    TJobChoices choices;
    choices.Load(state, RealFileSystem());
    EXPECT_EQ(choices.LossOnSave(state, RealFileSystem()), "") << "no file, and none now";
    choices.Save(state, RealFileSystem(), false);
    // Saving makes the new content the known one, so the window's own write is not later taken for
    // a change by someone else.
    EXPECT_EQ(choices.LossOnSave(state, RealFileSystem()), "") << "the file saved last";

    // Another program writes a capacity and another choice for font 1.
    TJobFile other = ReadJobFile(RealFileSystem(), file);
    // 2 * 1024 * 1024 is the 2097152 quoted in the warning.
    other.Capacity = 2 * 1024 * 1024;
    other.Fonts[0].Spec = TKeepSpec::Listing(All);
    // Written without going through choices, which therefore still remembers the content it saved
    // itself.
    WriteJobFile(RealFileSystem(), file, other, "demo.qx", false);
    // The warning names just what differs, here the capacity and font 1, so the user can judge the
    // loss.
    EXPECT_EQ(choices.LossOnSave(state, RealFileSystem()),
              "demo.qxjob changed on disk since this window read it. Saving replaces it: its capacity (2097152 "
              "bytes) and the choice of font 1 (Large) as written there are lost.");
    // Written back with what the editor holds: nothing is lost.
    WriteJobFile(RealFileSystem(), file, JobFromState(state), "demo.qx", false);
    EXPECT_EQ(choices.LossOnSave(state, RealFileSystem()), "");

    // A file that could not be read at the load.
    const std::string faulty = "version = 1\ncapacity = 1048576\n[[font]]\nindex = 1\nname = \"Large\"\n"
                               "keep = [\"runes\"]\n";
    // One unknown group makes the whole file unreadable, including its capacity line, which is
    // correct in itself.
    test::WriteFile(file, std::vector<std::uint8_t>(faulty.begin(), faulty.end()));
    TEditorState again;
    ImportQxFile(again, qx);
    TJobChoices unread;
    // A faulty job file does not make Load throw: it is reported as the source, and the import
    // stands.
    EXPECT_EQ(unread.Load(again, RealFileSystem()).Source, TJobLoadReport::TSource::Faulty);
    const std::string loss = unread.LossOnSave(again, RealFileSystem());
    // The parentheses hold the reason for the failed read, so the test fixes the words around it
    // and leaves the reason open.
    EXPECT_EQ(loss.rfind("demo.qxjob could not be read when the job was imported (", 0), 0u) << loss;
    // The content was not understood, so the warning speaks of kinds of choices in place of values
    // and font names.
    EXPECT_NE(loss.find("its capacity, the choices of every font it lists"), std::string::npos) << loss;
    unread.Save(again, RealFileSystem(), false);
    EXPECT_EQ(unread.LossOnSave(again, RealFileSystem()), "") << "saved: the window's own file";
}

TEST(JobFile, ATooLargeFileIsRefusedBeforeItIsRead)
{
    test::TTempDir dir;
    const auto file = dir / "big.qxjob";
    std::string text = "version = 1\n";
    // Padding with # turns the rest of the text into one long TOML comment. The content stays
    // valid, so it is the size, one byte past the limit, that has the file refused.
    text.resize(JobFileMaxBytes + 1, '#');
    test::WriteFile(file, std::vector<std::uint8_t>(text.begin(), text.end()));
    EXPECT_THROW(ReadJobFile(RealFileSystem(), file), QxError);
}

} // namespace
} // namespace qx
