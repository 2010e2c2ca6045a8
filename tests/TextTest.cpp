// The one escaping function every printed path and name goes through, in text and in JSON.
#include "formats/Text.h"
#include "Report.h"
#include "generate/Projection.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace qx {
namespace {

// A string as the JSON report carries it: the value of one field, quotes and all.
std::string AsJson(const std::string& text)
{
    const std::string doc = DumpJson(nlohmann::ordered_json{{"v", text}});
    const std::string key = "\"v\": ";
    const auto at = doc.find(key) + key.size();
    return doc.substr(at, doc.rfind('"') + 1 - at);
}

TEST(EscapeControls, C0DelAndC1AreEscapedInTextAndInJson)
{
    struct Case {
        std::string in, text, json;
    };
    const Case cases[] = {
        {"plain name.qx", "plain name.qx", "\"plain name.qx\""},
        {"a\x1B[31mred", "a\\x1B[31mred", "\"a\\u001b[31mred\""}, // ESC starts a terminal's sequence
        {"bell\x07", "bell\\x07", "\"bell\\u0007\""},
        {std::string("nul\0x", 5), "nul\\x00x", "\"nul\\u0000x\""},
        {"cr\rlf\ntab\tbs\bff\f", "cr\\x0Dlf\\x0Atab\\x09bs\\x08ff\\x0C",
         "\"cr\\u000dlf\\u000atab\\u0009bs\\u0008ff\\u000c\""},
        {"back\\n", "back\\n", "\"back\\\\n\""}, // a backslash before an n is no line feed
        {"del\x7F", "del\\x7F", "\"del\\u007f\""},
        {"nel\xC2\x85", "nel\\x85", "\"nel\\u0085\""},
        {"csi\xC2\x9B"
         "2J",
         "csi\\x9B2J", "\"csi\\u009b2J\""},                       // U+009B: CSI, as ESC [ is
        {"\xC2\x80\xC2\x9F", "\\x80\\x9F", "\"\\u0080\\u009f\""}, // both ends of C1
        // The controls of bidirectional text: "evil\u202Egpj.qx" would show as "evilxq.jpg".
        {"evil\xE2\x80\xAEgpj.qx", "evil\\u202Egpj.qx", "\"evil\\u202egpj.qx\""},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202A\\u202B\\u202C\\u202D",
         "\"\\u202a\\u202b\\u202c\\u202d\""},
        {"\xE2\x81\xA6i\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066i\\u2067\\u2068\\u2069",
         "\"\\u2066i\\u2067\\u2068\\u2069\""},
        {"lrm\xE2\x80\x8Erlm\xE2\x80\x8F alm\xD8\x9C", "lrm\\u200Erlm\\u200F alm\\u061C",
         "\"lrm\\u200erlm\\u200f alm\\u061c\""},
        // Not controls: kept as they are (the neighbours of the bidirectional ones too).
        {"nbsp\xC2\xA0\xC3\xA9", "nbsp\xC2\xA0\xC3\xA9", "\"nbsp\xC2\xA0\xC3\xA9\""},
        {"\xE2\x80\xA8\xF0\x9F\x98\x80", "\xE2\x80\xA8\xF0\x9F\x98\x80", "\"\xE2\x80\xA8\xF0\x9F\x98\x80\""},
        {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xE2\x80\x8D\xD8\x9B",
         "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xE2\x80\x8D\xD8\x9B",
         "\"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xE2\x80\x8D\xD8\x9B\""},
        {"quote\"back\\", "quote\"back\\", "\"quote\\\"back\\\\\""},
        // Bytes that are not UTF-8: shown as bytes in text, the replacement character in JSON.
        {"lone\x9B", "lone\\x9B", "\"lone\xEF\xBF\xBD\""},
        {"cut\xC2", "cut\\xC2", "\"cut\xEF\xBF\xBD\""},
        {"latin1 \xE9t\xE9", "latin1 \\xE9t\\xE9", "\"latin1 \xEF\xBF\xBDt\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeControls(c.in), c.text) << c.text;
        EXPECT_EQ(AsJson(c.in), c.json) << c.text;
        if (c.json.find("\xEF\xBF\xBD") == std::string::npos) {
            EXPECT_EQ(nlohmann::json::parse(AsJson(c.in)).get<std::string>(), c.in)
                << "JSON keeps the text exact: " << c.text;
        }
    }
    // Overlong forms and surrogates are not characters either.
    EXPECT_EQ(EscapeControls("\xC0\x9B"), "\\xC0\\x9B");
    EXPECT_EQ(EscapeControls("\xED\xA0\x80"), "\\xED\\xA0\\x80");
    EXPECT_EQ(EscapeControls("\xF4\x90\x80\x80"), "\\xF4\\x90\\x80\\x80");
}

// The report's JSON text holds exactly what its document holds, indented or on one line, with the names'
// controls escaped as in any other JSON the tool prints.
TEST(ReportJsonText, HoldsTheDocumentIndentedOrOnOneLine)
{
    std::mt19937 rng(30);
    test::TRandomJob random = test::RandomJob(rng);
    random.State.QxImage.SetFontName(3, "esc\x1B[31m del\x7F");
    const TJobReport report = MakeReport("info", random.State, ProjectOutput(random.State));
    const nlohmann::ordered_json doc = ReportJson(report);
    const std::string pretty = ReportJsonText(report);
    const std::string compact = ReportJsonText(report, true);
    EXPECT_EQ(nlohmann::ordered_json::parse(pretty), doc);
    EXPECT_EQ(nlohmann::ordered_json::parse(compact), doc);
    EXPECT_EQ(compact.find('\n'), compact.size() - 1) << "one line";
    EXPECT_NE(pretty.find("\"name\": \"esc\\u001b[31m del\\u007f\""), std::string::npos);
    EXPECT_NE(pretty.find("\n    {\n      \"index\": 1,\n"), std::string::npos) << "a font a member a line";
    EXPECT_NE(pretty.find("\n        {\"code\": "), std::string::npos) << "a code a line";
}

} // namespace
} // namespace qx
