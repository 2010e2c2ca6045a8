#include "Glyphs.h"

#include "editor/Segments.h"
#include "formats/FontData.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QX_SEGMENT_SSE2 1
#endif

namespace qx {

namespace {

constexpr std::uint32_t TailBits = SegmentTailBits;
constexpr std::uint32_t TailMask = (std::uint32_t{1} << TailBits) - 1;
constexpr std::uint32_t FreshTailShift = 20; // a tail that reads a fresh word at shift s leaves 20 - s
constexpr std::size_t FullZeros = SegmentWords - SegmentDataWords - 1; // zeros after a full segment's tail

// The high bits of the carried word that a data or tail word at shift s starts with.
constexpr std::uint32_t CarriedBits(std::uint32_t carry, std::uint32_t s) { return s != 0 ? carry >> (32 - s) : 0; }

// A source that reads zeros and a sink that drops what it is given: the row walk below run on them gives a row's
// output length.
struct TZeroSource {
    std::uint32_t ReadWord() { return 0; }
    void Skip(std::int64_t) {}
};
struct TDiscardSink {
    void WriteWord(std::uint32_t) {}
    void WriteZeros(std::size_t) {}
};

// One row of the conversion, word by word: the reference that the planned conversion below must match
// word for word. The column counter is 8 bits wide and wraps: a start column of 10..15 gives a first
// segment of (9 - StartCol) mod 256 data words, that is the whole row for rows up to 250 words. Every
// row starts at shift 0 with nothing carried. Returns the words written.
template <typename Source, typename Sink>
std::int32_t ConvertRow(const TConvState& st, std::int32_t rowWords, Source& in, Sink& out)
{
    std::uint8_t col = st.StartCol;
    std::int64_t left = std::int64_t{rowWords} - st.SkipCount;
    std::int64_t chunk = std::min<std::int64_t>(static_cast<std::uint8_t>(SegmentDataWords - st.StartCol), left);
    // A skip count beyond the row drops only the row's own words, so the next row stays aligned.
    in.Skip(std::min<std::int64_t>(st.SkipCount, rowWords));

    std::uint32_t carry = 0;
    std::uint32_t s = 0;
    std::int64_t written = 0;
    while (left > 0) {
        left -= chunk;
        for (std::int64_t k = 0; k < chunk; ++k) {
            const std::uint32_t high = CarriedBits(carry, s);
            carry = in.ReadWord();
            out.WriteWord(high | (carry << s));
        }
        col = static_cast<std::uint8_t>(col + chunk);
        written += chunk;

        std::uint32_t tail = CarriedBits(carry, s) & TailMask;
        if (s > TailBits) {
            s -= TailBits;
        } else {
            std::uint32_t w = 0;
            if (left > 0) {
                w = in.ReadWord();
                --left;
            } else {
                col = SegmentWords - 1; // the row ends with this tail word
            }
            carry = w;
            tail = (tail | (w << s)) & TailMask;
            s = FreshTailShift - s; // this drops part of the freshly read word
        }

        const std::uint8_t fill = static_cast<std::uint8_t>(SegmentWords - col);
        if (fill > 0) {
            out.WriteWord(tail);
            out.WriteZeros(fill - 1u);
        }
        written += fill;

        col = 0;
        chunk = std::min<std::int64_t>(left, SegmentDataWords);
    }
    // Bits still held in the carry when a row ends are not written.
    return static_cast<std::int32_t>(written);
}

// ---- The planned conversion ----
//
// A row that starts at shift 0 (every row of a glyph does) has a layout that depends only on its width,
// start column and skip count: where each segment's data words come from, at what shift, where its tail
// comes from and how many zeros follow. A plan records that layout once; rows held whole in the reader's
// buffer are then converted step by step, each step a fixed-shift loop that the compiler vectorises, over
// a batch of rows at a time.

// Where a segment's tail word comes from.
enum class TTail : std::uint8_t {
    Carry, // the carried word alone (shift above 12)
    Fresh, // the carried word and a freshly read one
    End,   // the carried word alone, and the row ends here
};

struct TStep;
// Converts one segment of `rows` rows: rows are `inStride` words apart in the input, `outStride` in the output.
using TStepKernel = void (*)(const TStep& step, const std::uint32_t* in, std::size_t inStride, std::uint32_t* out,
                             std::size_t outStride, std::size_t rows);

// One segment of a planned row. Offsets are from the row's first input and output word.
struct TStep {
    std::uint32_t In = 0;    // the segment's first data word in the input row
    std::uint32_t Out = 0;   // its first output word
    std::uint32_t Data = 0;  // data words
    std::uint32_t Zeros = 0; // zero words after the tail
    std::uint32_t Shift = 0;
    TTail Tail = TTail::End;
    bool WritesTail = true; // false only when the segment's data words already reach column 16
    TStepKernel Kernel = nullptr;
};

// Rows wider than this are converted word by word; no real font comes near it.
constexpr std::int32_t MaxPlannedRowWords = 1024;
// Every segment but a row's first and last takes nine input words or more.
constexpr std::size_t MaxPlannedSteps = MaxPlannedRowWords / SegmentDataWords + 3;

template <std::uint32_t S>
inline void DataWords(const std::uint32_t* in, std::uint32_t* out, std::size_t n)
{
    if constexpr (S == 0) {
        for (std::size_t j = 0; j < n; ++j)
            out[j] = in[j];
    } else {
        // The word before a shifted segment's first data word is always the row's previous input word.
        const std::uint32_t* carried = in - 1;
        for (std::size_t j = 0; j < n; ++j)
            out[j] = (carried[j] >> (32 - S)) | (in[j] << S);
    }
}

// The tail word of a segment whose data words end just before `end`.
template <std::uint32_t S, TTail K>
inline std::uint32_t TailWord(const std::uint32_t* end)
{
    std::uint32_t t = 0;
    if constexpr (S != 0)
        t = end[-1] >> (32 - S);
    if constexpr (K == TTail::Fresh)
        t |= end[0] << S;
    return t & TailMask;
}

// A lane of a vector of segment words whose tail is at lane `tail`: whole data words before it, the
// tail's 12 bits, nothing after.
constexpr int LaneMask(std::size_t lane, std::size_t tail)
{
    return lane < tail ? -1 : lane == tail ? static_cast<int>(TailMask) : 0;
}

// n clamped to [0, most].
constexpr std::size_t Clamp(std::ptrdiff_t n, std::size_t most)
{
    return n < 0 ? 0 : static_cast<std::size_t>(n) > most ? most : static_cast<std::size_t>(n);
}

// A segment whose counts are all fixed: D data words at shift S, the tail, then Z zeros (T = D + 1 + Z
// words). Every full segment is one (D 9, Z 6), and so are a row's first segment after a start column
// (shift 0, a fresh tail, six zeros) and the short ones after it that real fonts have.
//
// Output word n of the segment is data (n < D), the tail (n == D) or zero; data word n takes the high bits
// of input word n - 1 and the low ones of word n, and the tail is the same word at n == D with the fresh
// input word only where it has one, cut to 12 bits. With SSE2 vectors, each group of four output words is
// made in one vector from the input words it needs and stored at once: a full segment is four stores,
// where words one at a time take seven. (AVX2 makes it two, and was no faster: the stores wait for the
// output's cache lines either way.) No input word outside those the tail and the data take is read, so
// the last row of a batch never reads past the reader's buffer.
template <std::uint32_t S, TTail K, std::size_t D, std::size_t Z>
void FixedSegmentWords(const TStep& step, const std::uint32_t* in, std::size_t inStride, std::uint32_t* out,
                       std::size_t outStride, std::size_t rows)
{
    in += step.In;
    out += step.Out;
    for (std::size_t r = 0; r < rows; ++r, in += inStride, out += outStride) {
        DataWords<S>(in, out, D);
        out[D] = TailWord<S, K>(in + D);
        std::fill_n(out + D + 1, Z, 0u);
    }
}

#ifdef QX_SEGMENT_SSE2
// Input words p[0, N) in a vector's low lanes, the others zero; no other word is read.
template <std::size_t N>
inline __m128i LoadLanes(const std::uint32_t* p)
{
    const auto* v = reinterpret_cast<const __m128i*>(p);
    if constexpr (N == 0)
        return _mm_setzero_si128();
    else if constexpr (N == 1)
        return _mm_cvtsi32_si128(static_cast<int>(p[0]));
    else if constexpr (N == 2)
        return _mm_loadl_epi64(v);
    else if constexpr (N == 3)
        return _mm_unpacklo_epi64(_mm_loadl_epi64(v), _mm_cvtsi32_si128(static_cast<int>(p[2])));
    else
        return _mm_loadu_si128(v);
}

// A vector's low N lanes stored at p[0, N).
template <std::size_t N>
inline void StoreLanes(std::uint32_t* p, __m128i v)
{
    auto* o = reinterpret_cast<__m128i*>(p);
    if constexpr (N >= 4) {
        _mm_storeu_si128(o, v);
    } else {
        if constexpr (N >= 2)
            _mm_storel_epi64(o, v);
        if constexpr (N == 1)
            p[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
        if constexpr (N == 3)
            p[2] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
    }
}

// Output words [4Q, 4Q + 4) of a fixed segment of T words, stored up to word T.
template <std::uint32_t S, std::size_t D, std::size_t Fresh, std::size_t T, std::size_t Q>
inline void StoreQuad(const std::uint32_t* in, std::uint32_t* out)
{
    constexpr std::size_t first = 4 * Q;
    constexpr std::size_t stored = Clamp(static_cast<std::ptrdiff_t>(T - first), 4);
    if constexpr (first > D) {
        StoreLanes<stored>(out + first, _mm_setzero_si128());
    } else {
        // Lane n takes input word n (data words and a fresh tail) and, when shifted, word n - 1 (up to
        // the tail); the lanes beyond stay zero.
        __m128i v = LoadLanes<Clamp(static_cast<std::ptrdiff_t>(D + Fresh - first), 4)>(in + first);
        if constexpr (S != 0)
            v = _mm_or_si128(
                _mm_slli_epi32(v, S),
                _mm_srli_epi32(LoadLanes<Clamp(static_cast<std::ptrdiff_t>(D + 1 - first), 4)>(in + first - 1),
                               32 - S));
        if constexpr (D < first + 4) {
            constexpr std::size_t t = D - first;
            v = _mm_and_si128(v, _mm_setr_epi32(LaneMask(0, t), LaneMask(1, t), LaneMask(2, t), LaneMask(3, t)));
        }
        StoreLanes<stored>(out + first, v);
    }
}

template <std::uint32_t S, std::size_t D, std::size_t Fresh, std::size_t T, std::size_t... Q>
inline void StoreQuads(const std::uint32_t* in, std::uint32_t* out, std::index_sequence<Q...>)
{
    (StoreQuad<S, D, Fresh, T, Q>(in, out), ...);
}

template <std::uint32_t S, TTail K, std::size_t D, std::size_t Z>
void FixedSegmentSse2(const TStep& step, const std::uint32_t* in, std::size_t inStride, std::uint32_t* out,
                      std::size_t outStride, std::size_t rows)
{
    constexpr std::size_t t = D + 1 + Z;
    in += step.In;
    out += step.Out;
    for (std::size_t r = 0; r < rows; ++r, in += inStride, out += outStride)
        StoreQuads<S, D, K == TTail::Fresh, t>(in, out, std::make_index_sequence<(t + 3) / 4>{});
}
#endif

// The fixed segment's kernel made with `vectors`.
template <std::uint32_t S, TTail K, std::size_t D, std::size_t Z>
TStepKernel FixedSegment(TConversionVectors vectors)
{
    static_assert(D >= 1 && D + 1 + Z <= SegmentWords);
#ifdef QX_SEGMENT_SSE2
    if (vectors == TConversionVectors::Sse2)
        return FixedSegmentSse2<S, K, D, Z>;
#endif
    (void)vectors;
    return FixedSegmentWords<S, K, D, Z>;
}

// Any other segment: a row's first segment after a start column, or its last one.
template <std::uint32_t S, TTail K>
void PartSegment(const TStep& step, const std::uint32_t* in, std::size_t inStride, std::uint32_t* out,
                 std::size_t outStride, std::size_t rows)
{
    in += step.In;
    out += step.Out;
    const std::size_t n = step.Data;
    const std::size_t zeros = step.Zeros;
    const bool writesTail = step.WritesTail;
    for (std::size_t r = 0; r < rows; ++r, in += inStride, out += outStride) {
        DataWords<S>(in, out, n);
        if (!writesTail)
            continue;
        out[n] = TailWord<S, K>(in + n);
        std::fill_n(out + n + 1, zeros, 0u);
    }
}

template <std::size_t... D>
TStepKernel StartSegmentFor(std::size_t data, TConversionVectors vectors, std::index_sequence<D...>)
{
    TStepKernel kernel = nullptr;
    ((data == D + 1 ? (kernel = FixedSegment<0, TTail::Fresh, D + 1, FullZeros>(vectors), 0) : 0), ...);
    return kernel;
}

// A short segment after the first, with its counts fixed: D data words, then either a tail from the carry
// and zeros up to column 16, or the tail that ends the row.
template <std::uint32_t S, TTail K, std::size_t... D>
TStepKernel ShortSegmentFor(std::size_t data, TConversionVectors vectors, std::index_sequence<D...>)
{
    TStepKernel kernel = nullptr;
    ((data == D + 1 ? (kernel = FixedSegment < S, K, D + 1, K == TTail::Carry ? SegmentWords - D - 2 : 0 > (vectors), 0)
                    : 0),
     ...);
    return kernel;
}

// The fixed kernel for a short segment after a row's first, if there is one.
TStepKernel ShortSegmentFor(const TStep& step, TConversionVectors vectors)
{
    using TCounts = std::make_index_sequence<SegmentDataWords - 1>;
    if (step.Data < 1 || step.Data >= SegmentDataWords || !step.WritesTail)
        return nullptr;
    if (step.Tail == TTail::Carry && step.Shift == FreshTailShift && step.Zeros == SegmentWords - step.Data - 1)
        return ShortSegmentFor<FreshTailShift, TTail::Carry>(step.Data, vectors, TCounts{});
    if (step.Tail == TTail::End && step.Zeros == 0 && step.Shift == 8)
        return ShortSegmentFor<8, TTail::End>(step.Data, vectors, TCounts{});
    if (step.Tail == TTail::End && step.Zeros == 0 && step.Shift == TailBits)
        return ShortSegmentFor<TailBits, TTail::End>(step.Data, vectors, TCounts{});
    return nullptr;
}

template <std::uint32_t S>
TStepKernel KernelFor(TTail tail, bool full, TConversionVectors vectors)
{
    switch (tail) {
    case TTail::Carry:
        return full ? FixedSegment<S, TTail::Carry, SegmentDataWords, FullZeros>(vectors)
                    : PartSegment<S, TTail::Carry>;
    case TTail::Fresh:
        return full ? FixedSegment<S, TTail::Fresh, SegmentDataWords, FullZeros>(vectors)
                    : PartSegment<S, TTail::Fresh>;
    case TTail::End: break;
    }
    return PartSegment<S, TTail::End>; // never full: the row ends at column 15
}

TStepKernel KernelFor(std::uint32_t shift, TTail tail, bool full, TConversionVectors vectors)
{
    switch (shift) {
    case 0: return KernelFor<0>(tail, full, vectors);
    case 8: return KernelFor<8>(tail, full, vectors);
    case 12: return KernelFor<12>(tail, full, vectors);
    default: return KernelFor<FreshTailShift>(tail, full, vectors);
    }
}

// The layout of a row of a given shape, worked out by the same walk as ConvertRow.
struct TRowPlan {
    std::int32_t RowWords = -1;
    std::uint8_t StartCol = 0, SkipCount = 0;
    TConversionVectors Vectors = TConversionVectors::None;
    std::uint32_t OutWords = 0;
    std::size_t StepCount = 0;
    std::array<TStep, MaxPlannedSteps> Steps{};

    bool Fits(std::int32_t w, std::uint8_t startCol, std::uint8_t skipCount, TConversionVectors vectors) const noexcept
    {
        return RowWords == w && StartCol == startCol && SkipCount == skipCount && Vectors == vectors;
    }
};

void BuildPlan(TRowPlan& plan, std::int32_t rowWords, std::uint8_t startCol, std::uint8_t skipCount,
               TConversionVectors vectors)
{
    plan.RowWords = rowWords;
    plan.StartCol = startCol;
    plan.SkipCount = skipCount;
    plan.Vectors = vectors;
    plan.StepCount = 0;
    std::uint8_t col = startCol;
    std::int64_t left = std::int64_t{rowWords} - skipCount;
    std::int64_t chunk = std::min<std::int64_t>(static_cast<std::uint8_t>(SegmentDataWords - startCol), left);
    std::uint32_t pos = std::min<std::uint32_t>(skipCount, static_cast<std::uint32_t>(rowWords));
    std::uint32_t out = 0;
    std::uint32_t s = 0;
    while (left > 0) {
        TStep& step = plan.Steps[plan.StepCount++];
        left -= chunk;
        step.In = pos;
        step.Out = out;
        step.Data = static_cast<std::uint32_t>(chunk);
        step.Shift = s;
        pos += step.Data;
        out += step.Data;
        col = static_cast<std::uint8_t>(col + chunk);
        if (s > TailBits) {
            step.Tail = TTail::Carry;
            s -= TailBits;
        } else if (left > 0) {
            step.Tail = TTail::Fresh;
            ++pos;
            --left;
            s = FreshTailShift - s;
        } else {
            step.Tail = TTail::End;
            col = SegmentWords - 1;
        }
        const std::uint8_t fill = static_cast<std::uint8_t>(SegmentWords - col);
        step.WritesTail = fill > 0;
        step.Zeros = fill > 0 ? fill - 1u : 0;
        out += fill;
        const bool full = step.Data == SegmentDataWords && step.WritesTail && step.Zeros == FullZeros;
        step.Kernel = KernelFor(step.Shift, step.Tail, full, vectors);
        if (step.Shift == 0 && step.Tail == TTail::Fresh && step.WritesTail && step.Zeros == FullZeros &&
            step.Data >= 1 && step.Data < SegmentDataWords)
            step.Kernel = StartSegmentFor(step.Data, vectors, std::make_index_sequence<SegmentDataWords - 1>{});
        else if (const TStepKernel kernel = plan.StepCount > 1 ? ShortSegmentFor(step, vectors) : nullptr)
            step.Kernel = kernel;
        col = 0;
        chunk = std::min<std::int64_t>(left, SegmentDataWords);
    }
    plan.OutWords = out;
}

#ifdef QX_SEGMENT_SSE2
constexpr TConversionVectors BuildVectors = TConversionVectors::Sse2;
#else
constexpr TConversionVectors BuildVectors = TConversionVectors::None;
#endif

thread_local std::optional<TConversionVectors> ChosenVectors;

// The plan of the row shape last converted on this thread: fonts convert many glyphs of one shape in turn.
const TRowPlan& PlanFor(std::int32_t rowWords, std::uint8_t startCol, std::uint8_t skipCount)
{
    thread_local TRowPlan plan;
    const TConversionVectors vectors = ChosenVectors.value_or(BuildVectors);
    if (!plan.Fits(rowWords, startCol, skipCount, vectors))
        BuildPlan(plan, rowWords, startCol, skipCount, vectors);
    return plan;
}

// Rows converted per batch: enough to spread the cost of each step's call, few enough that a batch's
// input and output stay in the first-level cache.
constexpr std::size_t BatchWords = 4096;

// ---- The bits the conversion drops ----
//
// A plan says, segment by segment, which input word each output word is made of and at what shift: data
// word n of a step at shift S takes the low 32 - S bits of input word In + n and the high S bits of the
// word before it; the tail takes 12 bits from the word before the step's end (bits 32 - S up) and, when
// fresh, the low 12 - S bits of the next one. An input bit none of these take is lost.

// Wide masks fold: beyond this width a row is its reduced row (of this width or less) with one period of
// the steady pattern (20 input words: a segment at shift 8 and one at shift 12, each with a fresh tail)
// repeated. The first segment (a start column up to 0x40, a skip up to 191 words) has settled long before
// FoldWord, and a row's end starts long after FoldWord + FoldPeriod.
constexpr std::int32_t FoldRowWords = MaxPlannedRowWords;
constexpr std::int64_t FoldWord = 512;
constexpr std::int64_t FoldPeriod = 20;

// The bits of each input word that some output word takes, by the plan of a row of `keep.size()` words.
void KeptBits(const TRowPlan& plan, std::vector<std::uint32_t>& keep)
{
    for (std::size_t k = 0; k < plan.StepCount; ++k) {
        const TStep& step = plan.Steps[k];
        const std::uint32_t s = step.Shift;
        for (std::uint32_t n = 0; n < step.Data; ++n) {
            keep[step.In + n] |= ~std::uint32_t{0} >> s;
            if (s != 0)
                keep[step.In + n - 1] |= ~std::uint32_t{0} << (32 - s);
        }
        if (!step.WritesTail)
            continue;
        if (s != 0)
            keep[step.In + step.Data - 1] |= TailMask << (32 - s);
        if (step.Tail == TTail::Fresh)
            keep[step.In + step.Data] |= TailMask >> s;
    }
}

// The mask of the row shape the pass converts on this thread (a font's glyphs all have one shape).
const TLostBitMask& LostBitMaskFor(std::int32_t rowWords, std::uint8_t startCol, std::uint8_t skipCount)
{
    thread_local TLostBitMask mask;
    if (!mask.Fits(rowWords, startCol, skipCount))
        mask = TLostBitMask(rowWords, startCol, skipCount);
    return mask;
}

// A reader of one row that notes the set bits the mask says are lost.
struct TCheckedSource {
    TFntReader& In;
    const TLostBitMask& Mask;
    std::int64_t Next = 0; // the row's word the next read returns
    std::uint32_t Lost = 0;

    std::uint32_t ReadWord()
    {
        const std::uint32_t w = In.ReadWord();
        Lost |= w & Mask.At(Next++);
        return w;
    }
    void Skip(std::int64_t n)
    {
        In.Skip(n);
        Next += n;
    }
};

// One row word by word, counted in `copy` when it loses set bits. Returns the words it wrote.
std::int32_t ConvertCheckedRow(const TConvState& state, std::int32_t rowWords, TFntReader& in, TFntWriter& out,
                               const TLostBitMask& mask, TGlyphCopy& copy)
{
    TCheckedSource source{in, mask};
    const std::int32_t words = ConvertRow(state, rowWords, source, out);
    if (source.Lost != 0)
        ++copy.LostRows;
    return words;
}

} // namespace

TLostBitMask::TLostBitMask(std::int32_t rowWords, std::uint8_t startCol, std::uint8_t skipCount)
    : rowWords_(rowWords), startCol_(startCol), skipCount_(skipCount)
{
    if (rowWords <= 0)
        return;
    std::int32_t reduced = rowWords;
    if (rowWords > FoldRowWords) {
        periods_ = (std::int64_t{rowWords} - FoldRowWords + FoldPeriod - 1) / FoldPeriod;
        reduced = static_cast<std::int32_t>(rowWords - periods_ * FoldPeriod);
    }
    auto plan = std::make_unique<TRowPlan>();
    BuildPlan(*plan, reduced, startCol, skipCount, TConversionVectors::None);
    std::vector<std::uint32_t> keep(static_cast<std::size_t>(reduced), 0);
    KeptBits(*plan, keep);
    words_.assign(keep.size(), 0);
    // The words a negative start drops are cropped, not lost.
    for (std::size_t j = std::min<std::size_t>(skipCount, keep.size()); j < keep.size(); ++j) {
        words_[j] = ~keep[j];
        if (words_[j] != 0)
            entries_.push_back({static_cast<std::uint32_t>(j), words_[j]});
    }
}

std::uint32_t TLostBitMask::At(std::int64_t word) const
{
    if (periods_ == 0 || word < FoldWord)
        return words_[static_cast<std::size_t>(word)];
    if (word >= FoldWord + periods_ * FoldPeriod)
        return words_[static_cast<std::size_t>(word - periods_ * FoldPeriod)];
    return words_[static_cast<std::size_t>(FoldWord + (word - FoldWord) % FoldPeriod)];
}

bool TLostBitMask::Loses(const std::uint32_t* row) const
{
    std::uint32_t lost = 0;
    if (periods_ == 0) {
        for (const TEntry& e : entries_)
            lost |= row[e.Word] & e.Bits;
        return lost != 0;
    }
    for (const TEntry& e : entries_) {
        const std::int64_t j = e.Word;
        if (j < FoldWord) {
            lost |= row[j] & e.Bits;
            continue;
        }
        if (j < FoldWord + FoldPeriod)
            for (std::int64_t t = 0; t < periods_; ++t)
                lost |= row[j + t * FoldPeriod] & e.Bits;
        lost |= row[j + periods_ * FoldPeriod] & e.Bits;
    }
    return lost != 0;
}

std::int64_t TLostBitMask::CountLosing(const std::uint32_t* rows, std::size_t stride, std::size_t count) const
{
    std::int64_t losing = 0;
    if (periods_ != 0) {
        for (std::size_t r = 0; r < count; ++r, rows += stride)
            losing += Loses(rows) ? 1 : 0;
        return losing;
    }
    // Most shapes lose bits in one word or two: those loops are unrolled.
    const TEntry* const first = entries_.data();
    const TEntry* const last = first + entries_.size();
    switch (entries_.size()) {
    case 0: return 0;
    case 1:
        for (std::size_t r = 0; r < count; ++r, rows += stride)
            losing += (rows[first[0].Word] & first[0].Bits) != 0 ? 1 : 0;
        return losing;
    case 2:
        for (std::size_t r = 0; r < count; ++r, rows += stride)
            losing += ((rows[first[0].Word] & first[0].Bits) | (rows[first[1].Word] & first[1].Bits)) != 0 ? 1 : 0;
        return losing;
    default: break;
    }
    for (std::size_t r = 0; r < count; ++r, rows += stride) {
        std::uint32_t lost = 0;
        for (const TEntry* e = first; e != last; ++e)
            lost |= rows[e->Word] & e->Bits;
        losing += lost != 0 ? 1 : 0;
    }
    return losing;
}

std::vector<TConversionVectors> AvailableConversionVectors()
{
    std::vector<TConversionVectors> available{TConversionVectors::None};
    if (BuildVectors != TConversionVectors::None)
        available.push_back(BuildVectors);
    return available;
}

void UseConversionVectors(std::optional<TConversionVectors> vectors) { ChosenVectors = vectors; }

void SkipGlyph(TConvState& state, std::int64_t n) { state.FntIn->Skip(n); }

TGlyphCopy ConvertGlyphRows(TConvState& state, std::int32_t rowWords, std::int64_t rows)
{
    TGlyphCopy copy{0, rowWords};
    const auto row = [&](std::int32_t words) {
        copy.Words += words;
        copy.LastRowWords = words;
    };
    TFntReader& in = *state.FntIn;
    TFntWriter& out = *state.FntOut;
    std::int64_t r = 0;
    if (rows <= 0 || rowWords <= 0)
        return copy;
    // Rows are checked for lost bits only when asked, and only for shapes that lose any.
    static const TLostBitMask NoMask;
    const TLostBitMask& mask = state.CountLostRows ? LostBitMaskFor(rowWords, state.StartCol, state.SkipCount) : NoMask;
    if (rowWords > MaxPlannedRowWords) {
        for (; r < rows; ++r)
            row(mask.Any() ? ConvertCheckedRow(state, rowWords, in, out, mask, copy)
                           : ConvertRow(state, rowWords, in, out));
        return copy;
    }
    // Every row reads exactly rowWords words. Batches of rows held whole in the
    // reader's buffer go straight into the writer's by the plan; a row that does not fit the buffers, or
    // meets the end of the file, goes word by word.
    const TRowPlan& plan = PlanFor(rowWords, state.StartCol, state.SkipCount);
    const auto inWords = static_cast<std::size_t>(rowWords);
    const std::size_t outWords = plan.OutWords;
    const std::size_t batchRows = std::max<std::size_t>(1, BatchWords / (inWords + outWords));
    while (r < rows) {
        auto batch = static_cast<std::size_t>(std::min<std::int64_t>(rows - r, static_cast<std::int64_t>(batchRows)));
        // Rows that end within the writer's block, so that its write moves at most one row's overflow.
        batch = std::max<std::size_t>(1, std::min(batch, out.BlockRoom() / std::max<std::size_t>(outWords, 1)));
        const std::uint32_t* src = in.Peek(batch * inWords);
        std::uint32_t* dst = src != nullptr ? out.Reserve(batch * outWords) : nullptr;
        if (dst == nullptr && batch > 1) { // small buffers, or the file ends within the batch
            batch = 1;
            src = in.Peek(inWords);
            dst = src != nullptr ? out.Reserve(outWords) : nullptr;
        }
        if (dst == nullptr) {
            row(mask.Any() ? ConvertCheckedRow(state, rowWords, in, out, mask, copy)
                           : ConvertRow(state, rowWords, in, out));
            ++r;
            continue;
        }
        if (mask.Any())
            copy.LostRows += mask.CountLosing(src, inWords, batch);
        for (std::size_t k = 0; k < plan.StepCount; ++k) {
            const TStep& step = plan.Steps[k];
            step.Kernel(step, src, inWords, dst, outWords, batch);
        }
        in.Advance(batch * inWords);
        out.Commit(batch * outWords);
        copy.Words += static_cast<std::int64_t>(batch * outWords);
        copy.LastRowWords = static_cast<std::int32_t>(outWords);
        r += static_cast<std::int64_t>(batch);
    }
    return copy;
}

std::int64_t ConvertedRowWords(std::int32_t rowWords, std::uint8_t startCol, std::uint8_t skipCount)
{
    TConvState st;
    st.StartCol = startCol;
    st.SkipCount = skipCount;
    TZeroSource in;
    TDiscardSink out;
    return ConvertRow(st, rowWords, in, out);
}

TGlyphCopy CopyGlyph(TConvState& st, const TEditorState& editor, int font, std::int64_t rows)
{
    const auto index = static_cast<std::size_t>(font);
    const TStartByte start{editor.FontStart.at(index)};
    st.StartCol = start.StartCol();
    st.SkipCount = start.SkipCount();
    const std::int32_t w = editor.QxImage.RowWords(font);
    if (editor.BigFont.at(index))
        return ConvertGlyphRows(st, w, rows);
    const TGlyphCopy copy{std::int64_t{w} * rows, w};
    st.FntOut->CopyFrom(*st.FntIn, copy.Words);
    return copy;
}

} // namespace qx
