#include "Glyphs.h"

#include "formats/FontData.h"

#include <algorithm>
#include <cstring>

namespace qx {

namespace {

constexpr std::uint8_t SegmentDataWords = 9;
constexpr std::uint8_t SegmentWords = 16;
constexpr std::uint32_t TailMask = 0xFFF; // the tail word carries 12 bits
constexpr std::uint8_t TailBits = 12;

// A source that reads zeros and a sink that only counts: the row walk below run on them gives a row's
// output length.
struct TZeroSource {
    std::uint32_t ReadWord() { return 0; }
    void Skip(std::int64_t) {}
};
struct TCountingSink {
    std::int64_t Count = 0;
    void WriteWord(std::uint32_t) { ++Count; }
    void WriteZeros(std::size_t n) { Count += static_cast<std::int64_t>(n); }
};

// A row held in the reader's buffer and room for its output in the writer's: the row walk below run
// on them needs no buffer checks per word.
struct TRunSource {
    const std::uint32_t* P;
    std::uint32_t ReadWord() { return *P++; }
    void Skip(std::int64_t n) { P += n; }
};
// The sink may write up to RunSlack words past the row's end (the writer's buffer has room for them;
// they are not committed), so that a segment's zeros take a few fixed-size stores.
constexpr std::size_t RunSlack = SegmentWords;
struct TRunSink {
    std::uint32_t* P;
    void WriteWord(std::uint32_t w) { *P++ = w; }
    void WriteZeros(std::size_t n)
    {
        if (n <= RunSlack) {
            std::uint32_t zeros[RunSlack] = {};
            std::memcpy(P, zeros, sizeof zeros);
            P += n;
            return;
        }
        std::memset(P, 0, n * 4); // only with start columns beyond a segment
        P += n;
    }
};

// One row of the conversion. The column counter is 8 bits wide and wraps: a start column of 10..15
// gives a first segment of (9 - StartCol) mod 256 data words, that is the whole row for rows up to 250
// words.
template <typename Source, typename Sink>
void ConvertRow(TConvState& st, std::int32_t rowWords, Source& in, Sink& out)
{
    st.OutRowWords = 0;
    std::uint8_t col = st.StartCol;
    std::int64_t left = std::int64_t{rowWords} - st.SkipCount;
    std::int64_t chunk = std::min<std::int64_t>(static_cast<std::uint8_t>(SegmentDataWords - st.StartCol), left);
    // A skip count beyond the row drops only the row's own words, so the next row stays aligned.
    in.Skip(std::min<std::int64_t>(st.SkipCount, rowWords));

    std::uint32_t carry = st.Carry;
    std::uint32_t s = st.BitShift;
    std::int64_t written = 0;
    while (left > 0) {
        left -= chunk;
        for (std::int64_t k = 0; k < chunk; ++k) {
            const std::uint32_t high = s != 0 ? carry >> (32 - s) : 0;
            carry = in.ReadWord();
            out.WriteWord(high | (carry << s));
        }
        col = static_cast<std::uint8_t>(col + chunk);
        written += chunk;

        std::uint32_t tail = (s != 0 ? carry >> (32 - s) : 0) & TailMask;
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
            s = 20 - s; // the next segment's shift; this drops part of the freshly read word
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
    st.OutRowWords = static_cast<std::int32_t>(written);
    st.WordsWritten += written;
    // Bits still held in the carry when a row ends are not written.
    st.BitShift = 0;
    st.Carry = 0;
}

} // namespace

void SkipGlyph(TConvState& state, std::int64_t n) { state.FntIn->Skip(n); }

void ConvertGlyphRows(TConvState& state, std::int32_t rowWords, std::int64_t rows)
{
    state.WordsWritten = 0;
    TFntReader& in = *state.FntIn;
    TFntWriter& out = *state.FntOut;
    std::int64_t r = 0;
    if (rows > 0 && rowWords > 0 && state.BitShift != 0) {
        ConvertRow(state, rowWords, in, out); // a first row that starts shifted
        ++r;
    }
    if (r >= rows || rowWords <= 0) {
        for (; r < rows; ++r)
            ConvertRow(state, rowWords, in, out);
        return;
    }
    // Every row now starts at shift 0 and reads exactly rowWords words, and its output length depends only
    // on the row geometry: convert each row straight from the reader's buffer into the writer's. A row
    // that does not fit the buffers, or meets the end of the file, goes word by word.
    const auto inWords = static_cast<std::size_t>(rowWords);
    std::int64_t outWords = -1; // worked out once a row fits the reader's buffer
    for (; r < rows; ++r) {
        const std::uint32_t* src = in.Peek(inWords);
        if (src != nullptr && outWords < 0)
            outWords = ConvertedRowWords(rowWords, state.StartCol, state.SkipCount);
        std::uint32_t* dst = src != nullptr ? out.Reserve(static_cast<std::size_t>(outWords) + RunSlack) : nullptr;
        if (dst == nullptr) {
            ConvertRow(state, rowWords, in, out);
            continue;
        }
        TRunSource runIn{src};
        TRunSink runOut{dst};
        ConvertRow(state, rowWords, runIn, runOut);
        in.Advance(inWords);
        out.Commit(static_cast<std::size_t>(outWords));
    }
}

std::int64_t ConvertedRowWords(std::int32_t rowWords, std::uint8_t startCol, std::uint8_t skipCount)
{
    TConvState st;
    st.StartCol = startCol;
    st.SkipCount = skipCount;
    TZeroSource in;
    TCountingSink out;
    ConvertRow(st, rowWords, in, out);
    return out.Count;
}

void CopyGlyph(TEditorState& editor, int font, std::int64_t rows)
{
    TConvState& st = editor.ConvState;
    const TStartByte start{editor.FontStart.at(static_cast<std::size_t>(font))};
    st.StartCol = start.StartCol();
    st.SkipCount = start.SkipCount();
    if (start.Negative())
        editor.QxImage.SetStartClear(font, 0);
    st.Carry = 0;
    st.BitShift = 0;
    const std::int32_t w = editor.QxImage.RowWords(font);
    st.OutRowWords = w;
    st.WordsWritten = std::int64_t{w} * rows;
    if (editor.BigFont.at(static_cast<std::size_t>(font)))
        ConvertGlyphRows(st, w, rows);
    else
        st.FntOut->CopyFrom(*st.FntIn, st.WordsWritten);
}

} // namespace qx
