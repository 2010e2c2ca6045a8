// Throughput of the row conversion and of the whole Generate pass, on memory streams so that the disk
// does not count. Items are input words: the conversion's figure is input words per second.

#include "editor/Import.h"
#include "formats/FileSystem.h"
#include "formats/FontData.h"
#include "generate/Generate.h"
#include "generate/Glyphs.h"
#include "sample/SampleJob.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace qx;

// An output that keeps only its size, so the benchmark measures the conversion and not a growing vector.
class TCountingOutput final : public TByteOutput {
public:
    void Write(const void* src, std::size_t n) override
    {
        benchmark::DoNotOptimize(src);
        bytes_ += n;
    }
    void Close() override {}
    const std::filesystem::path& Name() const override { return name_; }
    std::uint64_t Bytes() const noexcept { return bytes_; }

private:
    std::uint64_t bytes_ = 0;
    std::filesystem::path name_ = "bench output";
};

std::vector<std::uint8_t> RandomWords(std::size_t words)
{
    std::vector<std::uint8_t> bytes(words * 4);
    std::uint64_t x = 0x243F6A8885A308D3ull;
    for (std::size_t k = 0; k < words; ++k) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        const auto w = static_cast<std::uint32_t>(x >> 32);
        std::memcpy(bytes.data() + k * 4, &w, 4);
    }
    return bytes;
}

// ConvertGlyphRows over `KiB` of input (4 MiB from memory, or 32 KiB that stays in the cache as a run's
// reads leave it) made of rows of W words, with a start column and skip count.
void ConvertRows(benchmark::State& state)
{
    const auto w = static_cast<std::int32_t>(state.range(0));
    const auto startCol = static_cast<std::uint8_t>(state.range(1));
    const auto skipCount = static_cast<std::uint8_t>(state.range(2));
    const std::int64_t rows = (state.range(3) << 8) / w;
    const auto inputWords = static_cast<std::size_t>(rows * w);
    const std::vector<std::uint8_t> bytes = RandomWords(inputWords);

    TMemoryInput input(bytes.data(), bytes.size());
    TCountingOutput output;
    TFntReader in(input);
    TFntWriter out(output);
    TConvState st;
    st.FntIn = &in;
    st.FntOut = &out;
    st.StartCol = startCol;
    st.SkipCount = skipCount;
    for (auto _ : state) {
        in.Rewind();
        const TGlyphCopy copy = ConvertGlyphRows(st, w, rows);
        out.Flush();
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputWords));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(inputWords) * 4);
    state.counters["out/in"] = static_cast<double>(out.WordsWritten()) /
                               (static_cast<double>(inputWords) * static_cast<double>(state.iterations()));
}
BENCHMARK(ConvertRows)
    ->ArgNames({"W", "col", "skip", "KiB"})
    ->ArgsProduct({{12}, {0, 3}, {0}, {32, 4096}})
    ->ArgsProduct({{8}, {2}, {0}, {32, 4096}})
    ->ArgsProduct({{20, 40}, {0}, {0}, {32, 4096}})
    ->Args({40, 0, 2, 4096})
    ->Unit(benchmark::kMicrosecond);

// The whole pass on a sample job of `MiB` of font data held in memory: all fonts' glyphs, the
// conversion of the big ones and the bitmaps. Items are the input file's words.
void GeneratePassOnSample(benchmark::State& state)
{
    const auto mib = static_cast<std::uint64_t>(state.range(0));
    const TSampleJob job = MakeSampleJob(mib << 20);

    TEditorState proto;
    ImportQxImage(proto, job.Image, "bench.qx");

    TMemoryInput input(job.Fnt.data(), job.Fnt.size(), "bench.fnt");
    std::uint64_t outWords = 0;
    for (auto _ : state) {
        TCountingOutput output;
        TFntReader in(input);
        TFntWriter out(output);
        const TGenerateResult result = GeneratePass(proto, ProjectOutput(proto), in, out);
        out.Finish();
        outWords = result.OutWords;
        benchmark::DoNotOptimize(outWords);
    }
    const auto inWords = static_cast<std::int64_t>(job.Fnt.size() / 4);
    state.SetItemsProcessed(state.iterations() * inWords);
    state.SetBytesProcessed(state.iterations() * inWords * 4);
    state.counters["out_MiB"] = static_cast<double>(outWords * 4) / (1 << 20);
}
BENCHMARK(GeneratePassOnSample)->ArgName("MiB")->Arg(31)->Unit(benchmark::kMillisecond);

// The projection of the output on the same full job: every font's size and the total, from the image
// and the options alone, as the window works it out on every click.
void ProjectOutputOnSample(benchmark::State& state)
{
    const TSampleJob job = MakeSampleJob(std::uint64_t{31} << 20);
    TEditorState editor;
    ImportQxImage(editor, job.Image, "bench.qx");
    for (auto _ : state) {
        const TProjection p = ProjectOutput(editor);
        benchmark::DoNotOptimize(p.TotalWords);
    }
}
BENCHMARK(ProjectOutputOnSample)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
