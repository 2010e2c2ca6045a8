// Writes the seed corpora: for qxfont-fuzz, the sample job cut down to a small size, jobs shaped like
// the tests' fixtures, and one job for each kind of input that the import or Generate refuses; for
// qxfont-fuzz-streams, runs of every stream operation with buffers small and large; for qxfont-fuzz-job,
// job files as the writer makes them and with each kind of fault.
//
//   qxfont-fuzz-corpus DIR [STREAMS_DIR [JOB_DIR]]
#include "FuzzInput.h"

#include "job/JobFile.h"
#include "sample/SampleJob.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

using namespace qx;
using namespace qx::fuzz;

namespace {

using TBytes = std::vector<std::uint8_t>;

struct TJob {
    TQxImage Image;
    std::vector<std::uint32_t> Words;
};

TBytes Bytes(const std::vector<std::uint32_t>& words)
{
    TBytes out;
    for (const auto w : words)
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
    return out;
}

std::vector<std::uint32_t> Counting(std::size_t n)
{
    std::vector<std::uint32_t> w(n);
    for (std::size_t k = 0; k < n; ++k)
        w[k] = 0x01000000u * static_cast<std::uint32_t>(k % 251) + static_cast<std::uint32_t>(k);
    return w;
}

void AllEntries(TQxImage& image, int font, std::uint8_t offset = 0)
{
    for (int t = 1; t <= FontRefTableCount; ++t)
        for (int e = 1; e <= FontRefEntryCount; ++e) {
            image.SetFontNumber(t, e, static_cast<std::uint8_t>(font - 1));
            image.SetOffsetByte(t, e, offset);
        }
}

// Every font gets `rows(font, code)` rows of its width, laid back to back from `first`; returns the end.
std::int32_t LayFonts(TQxImage& image, std::int32_t first, const std::function<int(int, int)>& rows)
{
    std::int32_t pos = first;
    for (int i = 1; i <= FontCount; ++i) {
        for (int c = 0; c < 256; ++c) {
            image.SetGlyphOffset(i, c, pos);
            pos += image.RowWords(i) * rows(i, c);
        }
        image.SetGlyphOffset(i, 256, pos);
    }
    return pos;
}

void SetWidths(TQxImage& image, std::int32_t w)
{
    for (int i = 1; i <= FontCount; ++i) {
        image.SetRowWords(i, w);
        image.SetFontName(i, "Font" + std::to_string(i));
    }
}

// The sample job with its fonts cut to one row for the printable codes below 128, and small bitmaps.
TJob SmallSample(std::uint32_t seed)
{
    TJob job;
    job.Image = MakeSampleJob(0, seed).Image;
    std::int32_t pos = LayFonts(job.Image, 0, [](int, int c) { return c >= 32 && c < 128 ? 1 : 0; });
    for (int k = 0; k < BitmapCount; ++k)
        if (job.Image.BitmapPresent(k)) {
            pos += 3;
            job.Image.SetBitmapOffset(k, pos);
            job.Image.SetBitmapA(k, static_cast<std::uint16_t>(4 + k));
            job.Image.SetBitmapB(k, 3);
            pos += (4 + k) * 3;
        }
    job.Words = Counting(static_cast<std::size_t>(pos) + 5);
    return job;
}

// Font 1 used, all widths 1, glyph c one word at 100 + c; no bitmaps.
TJob OneWordGlyphs()
{
    TJob job;
    SetWidths(job.Image, 1);
    AllEntries(job.Image, 1);
    LayFonts(job.Image, 0, [](int, int) { return 0; });
    for (int c = 0; c <= 256; ++c)
        job.Image.SetGlyphOffset(1, c, 100 + c);
    job.Words = Counting(400);
    return job;
}

// One used font of width w with the given offset byte in every entry (a big font when w plus the start
// column passes 9, or when the byte is above 0x40), two rows per glyph, and a bitmap behind it.
TJob BigFont(std::int32_t w, std::uint8_t offsetByte, int font = 3)
{
    TJob job;
    SetWidths(job.Image, 2);
    job.Image.SetRowWords(font, w);
    AllEntries(job.Image, font, 0x02);
    job.Image.SetOffsetByte(1, 1, offsetByte);
    job.Image.SetOffsetByte(2, 1, 0x05);
    const std::int32_t end = LayFonts(job.Image, 7, [font](int i, int c) { return i == font && c >= 30 ? 2 : 0; });
    job.Image.SetBitmapPresent(2, 1);
    job.Image.SetBitmapOffset(2, end + 1);
    job.Image.SetBitmapA(2, 5);
    job.Image.SetBitmapB(2, 3);
    job.Words = Counting(static_cast<std::size_t>(end) + 20);
    return job;
}

// All sixteen fonts used, one row each, widths 1..16.
TJob AllFontsUsed()
{
    TJob job;
    for (int i = 1; i <= FontCount; ++i) {
        job.Image.SetRowWords(i, i);
        job.Image.SetFontName(i, std::string(static_cast<std::size_t>(i), static_cast<char>('a' + i)));
    }
    int n = 0;
    for (int t = 1; t <= FontRefTableCount; ++t)
        for (int e = 1; e <= FontRefEntryCount; ++e, ++n) {
            job.Image.SetFontNumber(t, e, static_cast<std::uint8_t>(n % FontCount));
            job.Image.SetOffsetByte(t, e, static_cast<std::uint8_t>(n % 5 == 0 ? 0xC0 + n : n % 7));
        }
    const std::int32_t end = LayFonts(job.Image, 0, [](int, int c) { return c % 3 == 0 ? 1 : 0; });
    job.Words = Counting(static_cast<std::size_t>(end));
    return job;
}

class TWriter {
public:
    explicit TWriter(std::string dir) : dir_(std::move(dir)) {}

    void Add(const std::string& name, const THeader& header, const TQxImage& image, const TBytes& fnt)
    {
        const TBytes bytes = EncodeInput(header, image, fnt);
        const std::string path = dir_ + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + path);
        ++count_;
    }
    void Add(const std::string& name, const THeader& header, const TJob& job)
    {
        Add(name, header, job.Image, Bytes(job.Words));
    }
    int Count() const { return count_; }

private:
    std::string dir_;
    int count_ = 0;
};

// Stream operations: opcode and argument, as qxfont-fuzz-streams reads them.
void AddStreams(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    struct TSeed {
        std::uint8_t ReaderBuffer, WriterBuffer;
        std::uint16_t FileBytes;
    };
    const std::vector<TSeed> seeds = {{0, 0, 1200}, {2, 4, 1203}, {63, 7, 4000}, {0xFF, 0xFF, 1202}, {9, 0xFF, 0}};
    int n = 0;
    for (const auto& seed : seeds) {
        TBytes bytes = {seed.ReaderBuffer, seed.WriterBuffer, static_cast<std::uint8_t>(seed.FileBytes),
                        static_cast<std::uint8_t>(seed.FileBytes >> 8)};
        auto op = [&](std::uint8_t code, std::uint16_t arg) {
            bytes.push_back(code);
            bytes.push_back(static_cast<std::uint8_t>(arg));
            bytes.push_back(static_cast<std::uint8_t>(arg >> 8));
        };
        for (std::uint16_t round = 0; round < 3; ++round) {
            op(0, 0);
            op(1, static_cast<std::uint16_t>(16 + 5 * round)); // skip
            op(3, static_cast<std::uint16_t>(7 + round));      // take
            op(4, static_cast<std::uint16_t>(0x0300 + 20));    // peek 20, use 3
            op(5, static_cast<std::uint16_t>(4 + 30));         // copy 30
            op(6, 0x1234);
            op(7, 17);                                      // zeros
            op(8, static_cast<std::uint16_t>(0x0500 + 16)); // reserve 16, commit 5
            op(9, 40);                                      // words
            op(2, 0);                                       // rewind
            op(1, 16 + 290);                                // skip to near the end
            op(5, 4 + 20);                                  // copy across the end of small files
            op(2, 0);
            op(10, static_cast<std::uint16_t>(0x3000 + 3 * 64 + 11 + round)); // 3 rows of 12.., start column 3
            op(10, static_cast<std::uint16_t>(0x5000 + 0x0400 + 39));         // 5 rows of 40, skip
            op(10, static_cast<std::uint16_t>(0xF000 + 19));                  // 15 rows of 20, to the end
        }
        const std::string path = dir + "/streams-" + std::to_string(n++);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + path);
    }
}

THeader Defaults()
{
    THeader h;
    h.ReaderBuffer = 0xFF;
    h.WriterBuffer = 0xFF;
    return h;
}

} // namespace

// Job files: every font with each set of groups as the writer makes them, names that need escapes, and
// one file for each fault the reader names.
void AddJobFiles(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    int count = 0;
    const auto add = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / (name + ".qxjob"), std::ios::binary) << text;
        ++count;
    };
    TJobFile all;
    all.Capacity = 32505856;
    for (int i = 1; i <= FontCount; ++i) {
        TFontOptions keep = TFontOptions::None();
        for (int g = 0; g < GroupCount; ++g)
            SetKeeps(keep, CharGroups[static_cast<std::size_t>(g)], ((i >> g) & 1) != 0);
        all.Fonts.push_back({i, "Font " + std::to_string(i), TKeepSpec::Listing(keep), 0});
    }
    add("every-font", JobFileText(all, "demo.qx"));
    add("escaped-name",
        JobFileText({std::nullopt, {{8, "Ctl\x01\x7F \"q\" \xC3\xA9", TKeepSpec::Listing(TFontOptions{}), 0}}},
                    "d\xE9mo.qx"));
    std::string crlf;
    for (const char ch : JobFileText(all, "demo.qx"))
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    add("crlf", crlf);
    add("inline-tables", "version = 1\ncapacity = 0x100\nfont = [{index = 1, name = \"\", keep = []}]\n");
    add("texts", "version = 1\ntextEncoding = \"latin-1\"\ntext = [\"strings.txt\", \"../a/./b.txt\", \"/x.txt\"]\n"
                 "[[font]]\nindex = 2\nname = \"Small\"\ntext = [\"s.txt\"]\n"
                 "[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"none\", \"@menu.txt\"]\n");
    add("unknown-key", "version = 1\nverison = 2\n");
    add("wrong-version", "version = 2\n");
    add("unknown-group", "version = 1\n[[font]]\nindex = 8\nname = \"Large\"\nkeep = [\"numbers\"]\n");
    add("index-outside", "version = 1\n[[font]]\nindex = 17\nname = \"Large\"\nkeep = []\n");
    add("listed-twice", "version = 1\n[[font]]\nindex = 8\nname = \"A\"\nkeep = []\n[[font]]\nindex = 8\nname = "
                        "\"B\"\nkeep = []\n");
    add("syntax", "version = 1\n[[font]\nindex = \n");
    std::printf("%d seed inputs in %s\n", count, dir.c_str());
}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s DIR [STREAMS_DIR [JOB_DIR]]\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    TWriter w(argv[1]);
    const THeader plain = Defaults();

    // Jobs that go through, with the real buffer sizes and with small ones, options on and off.
    THeader small = plain;
    small.ReaderBuffer = 2;
    small.WriterBuffer = 4;
    small.OldOutputs = true;
    small.DryRun = true;
    THeader allGroups = plain;
    for (int i = 1; i <= FontCount; ++i)
        allGroups.Options[i] = {true, true, true, true};
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        w.Add("sample-" + std::to_string(seed), plain, SmallSample(seed));
        w.Add("sample-small-buffers-" + std::to_string(seed), small, SmallSample(seed));
    }
    w.Add("sample-all-groups", allGroups, SmallSample(3));
    w.Add("one-word-glyphs", plain, OneWordGlyphs());
    w.Add("all-fonts-used", small, AllFontsUsed());
    w.Add("all-fonts-used-all-groups", allGroups, AllFontsUsed());
    for (const auto& [wide, offset] : std::vector<std::pair<std::int32_t, std::uint8_t>>{
             {6, 0xFE}, {12, 0x00}, {40, 0x00}, {4, 0x03}, {5, 0x0C}, {2, 0xFE}, {1, 0xF0}, {20, 0x41}, {10, 0x40}}) {
        w.Add("big-w" + std::to_string(wide) + "-b" + std::to_string(offset), small, BigFont(wide, offset));
        w.Add("big-w" + std::to_string(wide) + "-b" + std::to_string(offset) + "-all", allGroups,
              BigFont(wide, offset, 16));
    }

    // One failing file operation at each step of the Generate on files, with and without earlier
    // outputs to replace (the swap and its undo have more steps then).
    for (int k = 1; k <= 32; ++k) {
        THeader h = small;
        h.FailAt = static_cast<std::uint8_t>(k);
        w.Add("fail-op-" + std::to_string(k), h, OneWordGlyphs());
        h.OldOutputs = true;
        w.Add("fail-op-" + std::to_string(k) + "-replacing", h, OneWordGlyphs());
    }

    // Inputs that are refused.
    THeader cut = plain;
    cut.CutQx = true;
    cut.QxLength = 1000;
    w.Add("qx-too-short", cut, OneWordGlyphs());
    cut.QxLength = QxImageSize + 1;
    w.Add("qx-too-long", cut, OneWordGlyphs());
    {
        TJob j = OneWordGlyphs();
        j.Image.SetFontNumber(3, 4, 16);
        w.Add("font-number-16", plain, j);
    }
    {
        TJob j = OneWordGlyphs();
        j.Image.SetRowWords(1, 0);
        w.Add("row-words-0", plain, j);
        j.Image.SetRowWords(1, -3);
        w.Add("row-words-negative", plain, j);
    }
    {
        TJob j = OneWordGlyphs();
        j.Image.SetGlyphOffset(1, 70, 90);
        w.Add("offsets-decrease", plain, j);
    }
    {
        TJob j = OneWordGlyphs();
        j.Image.SetGlyphOffset(1, 0, -5);
        w.Add("first-offset-negative", plain, j);
    }
    {
        TJob j = BigFont(3, 0x00);
        j.Image.SetGlyphOffset(3, 41, j.Image.GlyphOffset(3, 41) + 1);
        w.Add("glyph-not-whole-rows", plain, j);
    }
    {
        TJob j = OneWordGlyphs();
        j.Words.resize(300);
        w.Add("font-beyond-end", plain, j);
        TBytes fnt = Bytes(OneWordGlyphs().Words);
        fnt.resize(4 * 356 + 3);
        TJob k = OneWordGlyphs();
        k.Image.SetGlyphOffset(1, 256, 357);
        w.Add("trailing-part-word", plain, k.Image, fnt);
    }
    {
        TJob j = BigFont(6, 0xFE);
        j.Image.SetBitmapA(2, 500);
        w.Add("bitmap-beyond-end", plain, j);
        j.Image.SetBitmapA(2, 5);
        j.Image.SetBitmapOffset(2, -1);
        w.Add("bitmap-negative-offset", plain, j);
    }
    w.Add("empty-image", plain, TQxImage(), TBytes{});

    std::printf("%d seed inputs in %s\n", w.Count(), argv[1]);
    if (argc >= 3)
        AddStreams(argv[2]);
    if (argc == 4)
        AddJobFiles(argv[3]);
    return 0;
}
