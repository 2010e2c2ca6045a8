#pragma once

#include "editor/EditorState.h"
#include "formats/QxImage.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <vector>

namespace qx::test {

// Builds QX images and font data for tests, in code. Every text entry starts as font number 0 with
// offset byte 0 (as in an all-zero image), so font 1 is used unless a test says otherwise.
class TImageBuilder {
public:
    TImageBuilder();

    // Points every text entry at font `index`, offset byte 0.
    TImageBuilder& AllEntries(int fontIndex, std::uint8_t offsetByte = 0);
    TImageBuilder& Entry(int table, int entry, int fontIndex, std::uint8_t offsetByte, std::uint8_t companion = 0);
    // A font whose 256 glyphs each have `rowsOf(code)` rows of `rowWords` words, laid from word `first`.
    template <typename RowsOf>
    TImageBuilder& Font(int index, const std::string& name, std::int32_t rowWords, std::int32_t first, RowsOf rowsOf)
    {
        image_.SetFontName(index, name);
        image_.SetRowWords(index, rowWords);
        std::int32_t pos = first;
        for (int c = 0; c < 256; ++c) {
            image_.SetGlyphOffset(index, c, pos);
            pos += rowWords * static_cast<std::int32_t>(rowsOf(c));
        }
        image_.SetGlyphOffset(index, 256, pos);
        return *this;
    }
    TImageBuilder& UniformFont(int index, const std::string& name, std::int32_t rowWords, std::int32_t first,
                               int rowsPerGlyph = 1);
    TImageBuilder& Bitmap(int entry, std::int32_t offset, std::uint16_t a, std::uint16_t b);
    // Fills the bytes that no field names with a recognisable pattern.
    TImageBuilder& FillUninterpreted();

    TQxImage& Image() { return image_; }
    TQxImage Build() const { return image_; }

private:
    TQxImage image_;
};

// A random job in memory: used fonts, big fonts, starts (negative ones too) and kept groups drawn at
// random, not by the analysis, now and then with codes added and dropped; widths mostly narrow, now and then past a
// thousand words; glyphs of 0..2 rows; a few bitmaps. Every used font and present bitmap lies within the font data, so
// Generate accepts the job.
struct TRandomJob {
    TEditorState State;
    std::vector<std::uint32_t> Fnt;
};
TRandomJob RandomJob(std::mt19937& rng);

// The job the output protocol's tests run: font 1 normal, font 2 big, so that the kept groups of font 2
// change both outputs and runs with different options give pairs that differ in both files; and its
// font data, every word telling where it came from.
TQxImage ProtocolJobImage();
std::vector<std::uint32_t> ProtocolJobWords();

// Expects two editor states to hold the same job: file names, image, flags, starts, list, choices (options,
// codes), capacity, the rows that lose bits, and the files as they were at import.
void ExpectSameState(const TEditorState& a, const TEditorState& b);

// Font data whose word k is k + base: every word tells where it came from.
std::vector<std::uint32_t> CountingWords(std::size_t n, std::uint32_t base = 0);
std::vector<std::uint8_t> WordsToBytes(const std::vector<std::uint32_t>& words);
std::vector<std::uint32_t> BytesToWords(const std::vector<std::uint8_t>& bytes);

// Every byte offset that a field of the image names.
std::vector<bool> InterpretedBytes();

// A fresh directory under the system's temporary folder, removed with the object.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The names of the files in it, sorted.
    std::vector<std::string> Files() const;

private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file);

// Writes image and font data as <dir>/<stem>.qx and .fnt; returns the QX path.
std::filesystem::path WriteJob(const TTempDir& dir, const TQxImage& image, const std::vector<std::uint32_t>& fnt,
                               const std::string& stem = "job");

// The longest a test waits for another thread to reach a point: far more than a loaded machine needs.
constexpr std::chrono::seconds LongestWait{60};

// Waits for `future` (a std::future or std::shared_future), at most LongestWait. A thread that never
// gets there cannot be stopped, and the test could not end while it runs: the test's process ends
// instead, failing and saying what it waited for.
template <typename TFuture>
void AwaitOrEnd(const TFuture& future, const char* what)
{
    if (future.wait_for(LongestWait) != std::future_status::ready) {
        std::fprintf(stderr, "Waited %lld s in vain for %s: the test ends here, failed.\n",
                     static_cast<long long>(LongestWait.count()), what);
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace qx::test
