// qxfont: the QX Font Editor's job from a terminal.
#include "Keep.h"
#include "editor/Import.h"
#include "formats/QxError.h"
#include "generate/Generate.h"
#include "sample/SampleJob.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <iomanip>
#include <iostream>
#include <sstream>

namespace {

using nlohmann::json;
using namespace qx;

constexpr int ExitDone = 0;
constexpr int ExitError = 1;
constexpr int ExitUsage = 2;
constexpr int ExitOverCapacity = 3;
constexpr int ExitLockBusy = 5;

// A start byte as the signed start it stands for.
int SignedStart(std::uint8_t start) { return IsNegativeStart(start) ? start - 256 : start; }

// Pads a UTF-8 text with spaces to `width` characters (names may hold characters of two bytes).
std::string Pad(std::string s, std::size_t width)
{
    std::size_t chars = 0;
    for (const char ch : s)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)
            ++chars;
    if (chars < width)
        s.append(width - chars, ' ');
    return s;
}

// Right-aligns a number in `width` columns.
template <typename T>
std::string Num(T value, int width)
{
    std::ostringstream o;
    o << std::setw(width) << value;
    return o.str();
}

int PrintError(const std::string& file, const std::string& message)
{
    std::cerr << "qxfont: " << (file.empty() ? "" : file + ": ") << message << "\n";
    return ExitError;
}

int PrintError(const QxError& e)
{
    // Messages that already name their file are printed as they stand.
    const std::string described = e.Describe();
    std::cerr << "qxfont: " << described << "\n";
    return ExitError;
}

// ---- info ----

int RunInfo(const std::string& qxFile, bool asJson)
{
    TEditorState state;
    const TImportResult imported = ImportQxFile(state, qxFile);
    const TQxImage& image = state.QxImage;

    json fonts = json::array();
    std::int64_t totalWords = 0;
    std::ostringstream text;
    text << "QX file:        " << state.QxFileName << "\nFont data file: " << state.FntFileName << "\n\n";
    text << "Font  Name                  Used  Start  Big  RowWords  Glyphs       Words        Bytes\n";
    for (int i = 1; i <= FontCount; ++i) {
        int glyphs = 0;
        for (int c = 0; c < 256; ++c)
            if (image.GlyphOffset(i, c + 1) > image.GlyphOffset(i, c))
                ++glyphs;
        const std::int64_t words = std::int64_t{image.GlyphOffset(i, 256)} - image.GlyphOffset(i, 0);
        if (state.FontUsed[i])
            totalWords += words;
        const std::string name = Latin1ToUtf8(image.FontName(i));
        fonts.push_back({{"index", i},
                         {"name", name},
                         {"used", state.FontUsed[i]},
                         {"start", SignedStart(state.FontStart[i])},
                         {"big", state.BigFont[i]},
                         {"rowWords", image.RowWords(i)},
                         {"glyphs", glyphs},
                         {"words", words},
                         {"bytes", words * 4}});
        text << Num(i, 4) << "  " << Pad(name, 20) << "  " << Pad(state.FontUsed[i] ? "yes" : "no", 4) << "  "
             << Num(SignedStart(state.FontStart[i]), 5) << "  " << Pad(state.BigFont[i] ? "yes" : "no", 3) << "  "
             << Num(image.RowWords(i), 8) << "  " << Num(glyphs, 6) << "  " << Num(words, 10) << "  "
             << Num(words * 4, 11) << "\n";
    }

    json bitmaps = json::array();
    text << "\nBitmap  A x B           Offset       Words\n";
    for (int k = 0; k < BitmapCount; ++k) {
        if (!image.BitmapPresent(k))
            continue;
        const std::int64_t words = std::int64_t{image.BitmapA(k)} * image.BitmapB(k);
        totalWords += words;
        bitmaps.push_back({{"entry", k},
                           {"a", image.BitmapA(k)},
                           {"b", image.BitmapB(k)},
                           {"offset", image.BitmapOffset(k)},
                           {"words", words}});
        text << Num(k, 6) << "  " << Pad(std::to_string(image.BitmapA(k)) + " x " + std::to_string(image.BitmapB(k)), 12)
             << "  " << Num(image.BitmapOffset(k), 10) << "  " << Num(words, 10) << "\n";
    }
    if (bitmaps.empty())
        text << "(none)\n";
    text << "\nUsed fonts and bitmaps: " << totalWords << " words, " << totalWords * 4 << " bytes\n";
    for (const auto& w : imported.Warnings)
        text << "warning: " << w << "\n";

    if (asJson) {
        json out = {{"qx", state.QxFileName},   {"fnt", state.FntFileName},
                    {"fonts", fonts},           {"bitmaps", bitmaps},
                    {"totalWords", totalWords}, {"totalBytes", totalWords * 4},
                    {"warnings", imported.Warnings}};
        std::cout << out.dump(2) << "\n";
    } else {
        std::cout << text.str();
    }
    return ExitDone;
}

// ---- generate ----

int RunGenerate(const std::string& qxFile, const std::vector<std::string>& keeps, bool dryRun, bool asJson,
                TOutputOptions outputs)
{
    std::vector<TKeepArg> parsed;
    try {
        for (const auto& k : keeps)
            parsed.push_back(ParseKeep(k));
    } catch (const std::invalid_argument& e) {
        std::cerr << "qxfont: " << e.what() << "\n";
        return ExitUsage;
    }

    TEditorState state;
    const TImportResult imported = ImportQxFile(state, qxFile);
    std::vector<std::string> notes = imported.Warnings;
    for (const auto& k : parsed) {
        const auto font = ResolveKeepFont(state.QxImage, k.Font);
        if (!font) {
            std::cerr << "qxfont: " << qxFile << ": --keep names font \"" << k.Font
                      << "\", which is neither an index 1..16 nor a font's name in this file\n";
            return ExitUsage;
        }
        if (!state.BigFont[*font])
            notes.push_back(FontLabel(state.QxImage, *font) + " is not big; --keep has no effect on it");
        state.FontOptions[*font] = k.Options;
    }

    outputs.OnWaiting = [&] {
        std::cerr << "qxfont: " << qxFile << ": waiting for another run on this job to finish\n";
    };
    const TGenerateResult result = Generate(state, {}, RealFileSystem(), dryRun, outputs);
    const TMemoryUsage& m = result.Memory;

    json fonts = json::array();
    std::ostringstream text;
    text << "Font  Name                  Big  Kept                        Words before  Words after\n";
    for (const TFontReport& f : result.Fonts) {
        if (!f.Used)
            continue;
        const std::string kept = f.Big ? GroupsText(f.Options) : "all";
        fonts.push_back({{"index", f.Font},
                         {"name", f.Name},
                         {"big", f.Big},
                         {"kept", kept},
                         {"wordsBefore", f.WordsBefore},
                         {"wordsAfter", f.WordsAfter}});
        text << Num(f.Font, 4) << "  " << Pad(f.Name, 20) << "  " << Pad(f.Big ? "yes" : "no", 3) << "  "
             << Pad(kept, 26) << "  " << Num(f.WordsBefore, 12) << "  " << Num(f.WordsAfter, 11) << "\n";
    }
    text << "\nMemory usage: " << m.Bytes << " bytes of " << MemoryCapacity << " (" << m.Percent << "%)"
         << (m.Fits ? "" : " does not fit") << "\n";
    if (dryRun)
        text << "Dry run: nothing written.\n";
    else
        text << "Wrote " << result.FntOutName << "\n      " << result.QxOutName << "\n";

    if (asJson) {
        json out = {{"qx", state.QxFileName},
                    {"fnt", state.FntFileName},
                    {"fonts", fonts},
                    {"memory", {{"bytes", m.Bytes}, {"capacity", MemoryCapacity}, {"percent", m.Percent}, {"fits", m.Fits}}},
                    {"dryRun", dryRun},
                    {"notes", notes}};
        if (!dryRun)
            out["outputs"] = {{"fnt", result.FntOutName}, {"qx", result.QxOutName}};
        std::cout << out.dump(2) << "\n";
    } else {
        for (const auto& n : notes)
            std::cerr << "qxfont: note: " << n << "\n";
        std::cout << text.str();
    }
    return m.Fits ? ExitDone : ExitOverCapacity;
}

// ---- sample ----

int RunSample(const std::string& dir, double mib, TSampleShape shape)
{
    if (!(mib > 0 && mib <= 1024)) {
        std::cerr << "qxfont: --size takes a size in MiB from 0 to 1024\n";
        return ExitUsage;
    }
    const auto qx = WriteSampleJob(dir, static_cast<std::uint64_t>(mib * 1024 * 1024), shape);
    std::cout << "Wrote " << qx.string() << "\n      " << FntFileNameFor(qx.string()) << "\n";
    return ExitDone;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"qxfont: prepares the fonts of a QX configuration for its target, as the QX Font Editor "
                 "window does.",
                 "qxfont"};
    app.require_subcommand(1);
    app.footer("Run 'qxfont COMMAND --help' for a command's options and examples.\n"
               "Exit status: 0 done, 1 error (nothing written), 2 usage error, 3 written but over the "
               "target's 31 MiB, 5 --no-wait and another run holds the job's lock.");

    std::string qxFile;
    bool asJson = false;

    auto* info = app.add_subcommand("info", "Show the fonts and bitmaps of a QX file and what the import finds.");
    info->add_option("FILE.qx", qxFile, "the QX file; its font data file FILE.fnt must be beside it")->required();
    info->add_flag("--json", asJson, "print one JSON object");
    info->footer("Example:\n  qxfont info job.qx\n  qxfont info job.qx --json");

    std::vector<std::string> keeps;
    bool dryRun = false;
    auto* gen = app.add_subcommand("generate", "Write the compacted pair FILE_t.fnt and FILE_t.qx.");
    gen->add_option("FILE.qx", qxFile, "the QX file; its font data file FILE.fnt must be beside it")->required();
    gen->add_option("--keep", keeps,
                    "FONT=GROUPS: the character groups a big font keeps. FONT is an index 1..16 or the font's "
                    "exact name; GROUPS is a comma list of digits, upper, lower, special, or all, or none. "
                    "Big fonts not named keep digits and upper case.")
        ->type_name("FONT=GROUPS");
    gen->add_flag("--dry-run", dryRun, "compute and print everything, write no file");
    gen->add_flag("--json", asJson, "print one JSON object");
    bool noSync = false;
    bool noWait = false;
    gen->add_flag("--no-sync", noSync,
                  "do not flush the outputs to disk: faster, but a power cut may leave them empty or missing "
                  "(for throwaway outputs)");
    gen->add_flag("--no-wait", noWait,
                  "fail at once (exit 5) when another run on the same job is writing its outputs, instead of "
                  "waiting for it");
    gen->footer("Examples:\n"
                "  qxfont generate job.qx                         big fonts keep digits and upper case\n"
                "  qxfont generate job.qx --keep 11=digits,upper,lower\n"
                "  qxfont generate job.qx --keep \"Large=all\"      by the font's name\n"
                "  qxfont generate job.qx --keep 13=none --keep 15=digits --dry-run");

    std::string dir;
    double mib = 1.0;
    auto* sample = app.add_subcommand("sample", "Write a sample job, DIR/demo.qx and DIR/demo.fnt.");
    sample->add_option("DIR", dir, "the folder to write it to (created if needed)")->required();
    sample->add_option("--size", mib, "size of the font data in MiB (default 1)");
    std::string shape = "sample";
    sample->add_option("--shape", shape, "sample (default), or widths: ten used fonts of row widths 1 to 40 words")
        ->check(CLI::IsMember({"sample", "widths"}));
    sample->footer("Example:\n  qxfont sample /tmp/demo && qxfont generate /tmp/demo/demo.qx");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "qxfont: " << e.what() << "\n"
                  << "usage: qxfont info FILE.qx [--json]\n"
                  << "       qxfont generate FILE.qx [--keep FONT=GROUPS]... [--dry-run] [--json] [--no-sync]\n"
                  << "                       [--no-wait]\n"
                  << "       qxfont sample DIR [--size MIB]\n"
                  << "Run 'qxfont --help' for more.\n";
        return ExitUsage;
    }

    try {
        if (info->parsed())
            return RunInfo(qxFile, asJson);
        if (gen->parsed())
            return RunGenerate(qxFile, keeps, dryRun, asJson, TOutputOptions{!noSync, !noWait, {}});
        return RunSample(dir, mib, shape == "widths" ? TSampleShape::Widths : TSampleShape::Sample);
    } catch (const QxLockBusy& e) {
        PrintError(e);
        return ExitLockBusy;
    } catch (const QxError& e) {
        return PrintError(e);
    } catch (const std::exception& e) {
        return PrintError(qxFile, e.what());
    }
}
