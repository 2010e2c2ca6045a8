// qxfont info and qxfont generate fed every kind of input that the import or Generate refuses: each
// ends with exit status 1, the one message "qxfont: FILE: message" on stderr, and no file written.
#include "support/Fixtures.h"

#include "formats/QxImage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace qx::test {
namespace {

// Runs the qxfont program through the shell on jobs written to a temporary directory, then checks
// its exit status, both of its outputs and what the directory holds. One good base job serves all
// cases: a case changes the image or the bytes of the files, and its expected message is filled in
// with that run's paths. A test of its own proves that the unchanged job goes through, so a
// refusal comes from the change. The captured output goes to a second directory, because the
// listing of the job's directory is itself checked.
struct TRun {
    // -1 means that no exit status was obtained. It equals neither 0 nor 1, so such a run fails
    // whichever check it meets.
    int Status = -1;
    std::string Out;
    std::string Err;
};

std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

std::string ReadText(const std::filesystem::path& file)
{
    const auto bytes = ReadFile(file);
    return std::string(bytes.begin(), bytes.end());
}

// Runs qxfont with its output kept apart from the job's directory.
TRun Qxfont(const std::string& args, const TTempDir& scratch)
{
    // The shell's > empties out and err first, so a scratch directory can serve several runs and
    // holds the last one's output.
    const std::string command =
        Quote(QXFONT_PATH) + " " + args + " >" + Quote(scratch / "out") + " 2>" + Quote(scratch / "err");
    const int rc = std::system(command.c_str());
    TRun r;
    // std::system returns a wait status, not the exit status. WEXITSTATUS may be applied only
    // where WIFEXITED holds, and -1 means that no child could be started.
    r.Status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.Out = ReadText(scratch / "out");
    r.Err = ReadText(scratch / "err");
    return r;
}

// The base job goes through. Font 1 "Body" (2 words a row, one row a glyph, words 0..511) is used by
// tables 1, 3 and 4; font 2 "Banner" (12 words a row, words 512..3583) is big and used by table 2;
// bitmap entry 4 holds 6 x 7 words at word 3600.
TQxImage BaseImage()
{
    TImageBuilder b;
    // 256 glyphs of one row of 2 words fill words 0 to 511, so code c starts at word 2 * c. The
    // expected messages rest on this: code 69 starts at 138.
    b.UniformFont(1, "Body", 2, 0, 1);
    for (int e = 1; e <= FontRefEntryCount; ++e)
        b.Entry(2, e, 2, 0x01);
    // 256 glyphs of 12 words from word 512 end at 512 + 3072 = 3584, the end that the message
    // about the short font data file names.
    b.UniformFont(2, "Banner", 12, 512, 1);
    // With zero rows a glyph these fonts take no words, so none of them can be what a case is
    // refused for.
    for (int i = 3; i <= FontCount; ++i)
        b.UniformFont(i, "Unused", 1, 0, 0);
    // Ends at word 3600 + 6 * 7 = 3642.
    b.Bitmap(4, 3600, 6, 7);
    return b.Build();
}
// Must be at least 3642, the end of the bitmap, or the base job would not go through. The message
// about the bitmap made too large names this number, so both change together.
constexpr std::size_t BaseFntWords = 3650;

struct TCase {
    std::string Name;
    bool ImportRefuses; // info refuses it too; otherwise only generate does
    std::function<void(TQxImage&)> Image;
    // The files as written: the QX file's bytes and the font data file's bytes, changed in place.
    std::function<void(std::vector<std::uint8_t>& qx, std::vector<std::uint8_t>& fnt)> Files;
    // The font data file is then not written at all; Files still runs on its bytes, without
    // effect.
    bool FntMissing = false;
    // The message after "qxfont: ", with {qx} and {fnt} standing for the files' paths.
    std::string Message;
};

std::string Expand(std::string text, const std::filesystem::path& qx, const std::filesystem::path& fnt)
{
    for (const auto& [key, value] : {std::pair{std::string("{qx}"), qx.string()}, {"{fnt}", fnt.string()}})
        for (std::size_t p; (p = text.find(key)) != std::string::npos;)
            text.replace(p, key.size(), value);
    return text;
}

const std::vector<TCase>& Cases()
{
    // Stands in where a case leaves the image alone. Each case calls both functions, and calling
    // an empty std::function throws.
    const auto noImage = [](TQxImage&) {};
    const auto noFiles = [](std::vector<std::uint8_t>&, std::vector<std::uint8_t>&) {};
    // The numbers in the messages follow from the base job. Moving the offset of code 66 to 133
    // leaves code 65 the words 130 to 132, 3 words in rows of 2. In font 2, code 48 starts at 512
    // + 48 * 12 = 1088 and the next offset becomes 1105, so it has 17 words. A bitmap of 100 x 7
    // ends at 3600 + 700 = 4300. The 3 bytes after word 3641 make no whole word, so the file
    // counts as 3641 words.
    static const std::vector<TCase> cases = {
        {"QX file too short", true, noImage, [](auto& qx, auto&) { qx.resize(1000); }, false,
         "{qx}: not a QX file: it has 1000 bytes, a QX file has 21568"},
        {"QX file empty", true, noImage, [](auto& qx, auto&) { qx.clear(); }, false,
         "{qx}: not a QX file: it has 0 bytes, a QX file has 21568"},
        {"QX file too long", true, noImage, [](auto& qx, auto&) { qx.push_back(0); }, false,
         "{qx}: not a QX file: it has 21569 bytes, a QX file has 21568"},
        {"font number 16 in a text entry", true, [](TQxImage& im) { im.SetFontNumber(3, 4, 16); }, noFiles, false,
         "{qx}: text table 3, entry 4 names font number 16; font numbers run from 0 to 15"},
        {"font number 255 in a text entry", true, [](TQxImage& im) { im.SetFontNumber(4, 10, 255); }, noFiles, false,
         "{qx}: text table 4, entry 10 names font number 255; font numbers run from 0 to 15"},
        {"font data file missing", true, noImage, noFiles, true, "{fnt}: Font data file not found"},

        {"used font with row width 0", false, [](TQxImage& im) { im.SetRowWords(1, 0); }, noFiles, false,
         "{qx}: font 1 (Body): its row width is 0 words; it must be at least 1"},
        {"used font with a negative row width", false, [](TQxImage& im) { im.SetRowWords(1, -3); }, noFiles, false,
         "{qx}: font 1 (Body): its row width is -3 words; it must be at least 1"},
        {"offsets that decrease", false, [](TQxImage& im) { im.SetGlyphOffset(1, 70, 100); }, noFiles, false,
         "{qx}: font 1 (Body): the offset of code 70 (100) is below that of code 69 (138)"},
        {"negative first offset", false, [](TQxImage& im) { im.SetGlyphOffset(1, 0, -2); }, noFiles, false,
         "{qx}: font 1 (Body): its first glyph offset -2 is negative"},
        {"kept glyph not whole rows", false, [](TQxImage& im) { im.SetGlyphOffset(1, 66, 133); }, noFiles, false,
         "{qx}: font 1 (Body), code 65: the glyph has 3 words, not a whole number of rows of 2 words"},
        {"kept glyph of a big font not whole rows", false,
         [](TQxImage& im) { im.SetGlyphOffset(2, 49, 512 + 49 * 12 + 5); }, noFiles, false,
         "{qx}: font 2 (Banner), code 48: the glyph has 17 words, not a whole number of rows of 12 words"},
        {"font ending beyond the font data file", false, noImage, [](auto&, auto& fnt) { fnt.resize(4 * 3000); }, false,
         "{fnt}: Read beyond end of file: font 2 (Banner) ends at word 3584, the file holds 3000 words"},
        {"bitmap ending beyond the font data file", false, [](TQxImage& im) { im.SetBitmapA(4, 100); }, noFiles, false,
         "{fnt}: Read beyond end of file: bitmap entry 4 ends at word 4300, the file holds 3650 words"},
        {"bitmap with a negative offset", false, [](TQxImage& im) { im.SetBitmapOffset(4, -1); }, noFiles, false,
         "{qx}: bitmap entry 4: its offset -1 is negative"},
        {"trailing part-word where the last word should be", false, noImage,
         [](auto&, auto& fnt) { fnt.resize(4 * 3641 + 3); }, false,
         "{fnt}: Read beyond end of file: bitmap entry 4 ends at word 3642, the file holds 3641 words"},
    };
    return cases;
}

TEST(CliInvalidInput, BaseJobGoesThrough)
{
    TTempDir dir;
    TTempDir scratch;
    const auto qx = WriteJob(dir, BaseImage(), CountingWords(BaseFntWords));
    EXPECT_EQ(Qxfont("info " + Quote(qx), scratch).Status, 0);
    const TRun r = Qxfont("generate " + Quote(qx), scratch);
    EXPECT_EQ(r.Status, 0) << r.Err;
    // A run that succeeds adds three files beside its input, the lock file among them. The refused
    // runs below must not leave even that one.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"job.fnt", "job.qx", "job_t.fnt", "job_t.lock", "job_t.qx"}));
}

TEST(CliInvalidInput, EveryRefusedInputExitsOneAndWritesNothing)
{
    for (const TCase& c : Cases()) {
        std::vector<std::string> commands = {"generate", "generate --dry-run", "generate --json"};
        // Put in front, so that info runs before generate. For the other cases info is not tried,
        // as it does not refuse them.
        if (c.ImportRefuses)
            commands.insert(commands.begin(), {"info", "info --json"});
        for (const std::string& command : commands) {
            SCOPED_TRACE(c.Name + ": qxfont " + command);
            // New directories for each command, so a file left by one run cannot show up in the
            // next one's listing.
            TTempDir dir;
            TTempDir scratch;
            TQxImage image = BaseImage();
            c.Image(image);
            // Copied after the image was changed and before the bytes are, since a case may do
            // either. This copy is also what the file is compared with after the run.
            std::vector<std::uint8_t> qxBytes(image.Raw().begin(), image.Raw().end());
            std::vector<std::uint8_t> fntBytes = WordsToBytes(CountingWords(BaseFntWords));
            c.Files(qxBytes, fntBytes);
            const auto qx = dir / "job.qx";
            const auto fnt = dir / "job.fnt";
            WriteFile(qx, qxBytes);
            if (!c.FntMissing)
                WriteFile(fnt, fntBytes);
            // Taken once the inputs are written, so it also fits the case without a font data
            // file, where it lists job.qx alone.
            const auto before = dir.Files();

            const TRun r = Qxfont(command + " " + Quote(qx), scratch);
            EXPECT_EQ(r.Status, 1);
            // One line, or one wrapped onto indented lines where it is wider than 80 columns.
            std::string err = r.Err;
            // Each line break with its two spaces becomes one space, which undoes the wrapping and
            // lets a message be compared whatever the length of the temporary path.
            for (std::size_t at; (at = err.find("\n  ")) != std::string::npos;)
                err.replace(at, 3, " ");
            EXPECT_EQ(err, "qxfont: " + Expand(c.Message, qx, fnt) + "\n");
            if (command.find("--json") == std::string::npos) {
                EXPECT_EQ(r.Out, "");
            } else {
                // The error as a JSON object as well.
                const auto doc = nlohmann::json::parse(r.Out);
                EXPECT_EQ(doc["schema"], 1);
                const std::string message = doc["error"]["message"];
                // The JSON message must be the tail of the line on stderr. std::min keeps the
                // start within the string when the message is longer than that line, so the check
                // fails instead of substr throwing.
                EXPECT_EQ(err.substr(err.size() - std::min(err.size(), message.size() + 1)), message + "\n");
            }
            // Holds for a dry run and for JSON output too: no output, temporary or lock file stays
            // behind.
            EXPECT_EQ(dir.Files(), before);
            EXPECT_EQ(ReadFile(qx), qxBytes);
        }
    }
}

} // namespace
} // namespace qx::test
