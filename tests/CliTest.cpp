// qxfont as a user runs it: exit status, what it prints, what it writes.
#include "formats/QxImage.h"
#include "sample/SampleJob.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <sys/wait.h>

namespace qx {
namespace {

struct TRun {
    int status = -1;
    std::string out;
    std::string err;
};

TRun Qxfont(const std::string& args, const test::TTempDir& scratch)
{
    const auto errFile = scratch.Path().parent_path() / (scratch.Path().filename().string() + ".err");
    const std::string command = std::string("'") + QXFONT_PATH + "' " + args + " 2>'" + errFile.string() + "'";
    TRun r;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        r.out.append(buf, n);
    const int rc = pclose(pipe);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    const auto err = test::ReadFile(errFile);
    r.err.assign(err.begin(), err.end());
    std::filesystem::remove(errFile);
    return r;
}

std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

struct CliTest : ::testing::Test {
    test::TTempDir dir;
    std::filesystem::path qx;

    void SetUp() override { qx = WriteSampleJob(dir.Path(), 64 * 1024); }
};

TEST_F(CliTest, InfoShowsTheAnalysis)
{
    const TRun r = Qxfont("info " + Quote(qx), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Large"), std::string::npos);
    EXPECT_NE(r.out.find("   -2  yes"), std::string::npos) << "the negative start is shown as such\n" << r.out;

    const TRun j = Qxfont("info " + Quote(qx) + " --json", dir);
    ASSERT_EQ(j.status, 0) << j.err;
    const auto doc = nlohmann::json::parse(j.out);
    ASSERT_EQ(doc["fonts"].size(), 16u);
    EXPECT_EQ(doc["fonts"][10]["name"], "Large");
    EXPECT_EQ(doc["fonts"][10]["start"], -2);
    EXPECT_EQ(doc["fonts"][10]["big"], true);
    EXPECT_EQ(doc["bitmaps"].size(), 3u);
}

TEST_F(CliTest, LongLatin1NamesKeepTheirRowsWhole)
{
    test::TImageBuilder b;
    b.UniformFont(1, std::string(79, '\xE9'), 1, 0).UniformFont(2, "Next", 1, 0);
    const auto job = test::WriteJob(dir, b.Build(), test::CountingWords(256), "names");
    const TRun r = Qxfont("info " + Quote(job), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string e79;
    for (int k = 0; k < 79; ++k)
        e79 += "\xC3\xA9";
    EXPECT_NE(r.out.find("\n   1  " + e79 + "  yes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n   2  Next  "), std::string::npos) << r.out;
}

TEST_F(CliTest, GenerateWritesThePairAndDryRunWritesNothing)
{
    const TRun dry = Qxfont("generate " + Quote(qx) + " --dry-run", dir);
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("Memory usage: "), std::string::npos);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"demo.fnt", "demo.qx"}));

    const TRun r = Qxfont("generate " + Quote(qx), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"demo.fnt", "demo.qx", "demo_t.fnt", "demo_t.lock", "demo_t.qx"}));
    const auto bytes = std::filesystem::file_size(dir / "demo_t.fnt");
    EXPECT_NE(r.out.find("Memory usage: " + std::to_string(bytes) + " bytes of 32505856 (0%)"), std::string::npos)
        << r.out;
    EXPECT_EQ(dry.out.substr(0, dry.out.find("Dry run")), r.out.substr(0, r.out.find("Wrote")));
}

TEST_F(CliTest, KeepByIndexOrByNameGivesTheSameOutput)
{
    ASSERT_EQ(Qxfont("generate " + Quote(qx) + " --keep 11=digits,lower --keep 13=none", dir).status, 0);
    const auto byIndex = test::ReadFile(dir / "demo_t.fnt");
    const TRun r = Qxfont("generate " + Quote(qx) + " --keep Large=lower,digits --keep Ticker=none", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::ReadFile(dir / "demo_t.fnt"), byIndex);
    EXPECT_NE(r.out.find("digits,lower"), std::string::npos) << r.out;

    ASSERT_EQ(Qxfont("generate " + Quote(qx) + " --keep 11=all", dir).status, 0);
    EXPECT_GT(test::ReadFile(dir / "demo_t.fnt").size(), byIndex.size());

    const TRun notBig = Qxfont("generate " + Quote(qx) + " --keep 1=none --dry-run", dir);
    EXPECT_EQ(notBig.status, 0);
    EXPECT_NE(notBig.err.find("note: font 1 (Tiny) is not big; --keep has no effect on it"), std::string::npos)
        << notBig.err;
}

TEST_F(CliTest, OverCapacityIsWrittenAndSaidWithExitThree)
{
    // Bitmaps of 8192 x 992 and 1 x 1 words: one word over the target's memory.
    test::TImageBuilder b;
    b.UniformFont(1, "Tiny", 1, 0, 0).Bitmap(0, 0, 8192, 992).Bitmap(1, 0, 1, 1);
    const auto big = test::WriteJob(dir, b.Build(), test::CountingWords(8192 * 992), "big");
    const TRun r = Qxfont("generate " + Quote(big), dir);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("Memory usage: 32505860 bytes of 32505856 (100%) does not fit"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "big_t.qx"));
}

TEST_F(CliTest, ErrorsAndUsageErrors)
{
    struct Case {
        std::string args;
        int status;
        std::string err; // a part of what stderr says
    };
    const std::string missing = (dir / "missing.qx").string();
    const Case cases[] = {
        {"info " + Quote(dir / "missing.qx"), 1, "qxfont: " + missing + ": File not found"},
        {"generate " + Quote(qx) + " --keep 11=cursive", 2, "unknown group \"cursive\""},
        {"generate " + Quote(qx) + " --keep 11", 2, "--keep takes FONT=GROUPS"},
        {"generate " + Quote(qx) + " --keep Nonesuch=all", 2, "--keep names font \"Nonesuch\""},
        {"generate", 2, "usage: qxfont"},
        {"frobnicate", 2, "usage: qxfont"},
        {"", 2, "usage: qxfont"},
    };
    for (const auto& c : cases) {
        const TRun r = Qxfont(c.args, dir);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
    }
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"demo.fnt", "demo.qx"}));

    const TRun help = Qxfont("generate --help", dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--keep 13=none"), std::string::npos);
}

} // namespace
} // namespace qx
