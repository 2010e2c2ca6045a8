#pragma once

// The layout of one fuzz input, shared by the fuzz target and the seed corpus generator:
//
//   bytes 0..15     header (below)
//   next 21568      the QX file's bytes; a shorter input gives a shorter QX file, which the import
//                   refuses
//   the rest        the font data file
//
// Header:
//   0..7   the options of the 16 fonts, four bits each (font 1 in the low nibble of byte 0):
//          bit k the k-th character group of CharGroups (bit 0 digits, 1 upper, 2 lower, 3 special)
//   8      the font data reader's buffer size in words (see BufferWords)
//   9      the font data writer's buffer size in words
//   10     bit 0: earlier outputs are already on disk; bit 1: the QX file is cut to the length
//          in bytes 12..13; bit 2: a dry run as well
//   11     0x80 + k: the (k + 1)-th file operation of the Generate on files fails (k below 32);
//          below 0x80: none fails
//   12..13 the QX file's length (little-endian) when byte 10 bit 1 is set
//   14..15 reserved

#include "editor/EditorState.h"
#include "formats/QxImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx::fuzz {

inline constexpr std::size_t HeaderSize = 16;

struct THeader {
    std::array<TFontOptions, FontCount + 1> Options{}; // 1..16
    std::uint8_t ReaderBuffer = 0;
    std::uint8_t WriterBuffer = 0;
    bool OldOutputs = false;
    bool CutQx = false;
    bool DryRun = false;
    std::uint8_t FailAt = 0; // 1..32; 0: none
    std::uint16_t QxLength = 0;
};

// A buffer size byte as words: small sizes put buffer edges inside glyphs and rows; 0xC0 and above
// give the size a real run uses.
inline std::size_t BufferWords(std::uint8_t b) { return b >= 0xC0 ? std::size_t{1} << 16 : std::size_t{1} + b % 64; }

inline THeader DecodeHeader(const std::uint8_t* h)
{
    THeader out;
    for (int i = 1; i <= FontCount; ++i) {
        const unsigned bits = (h[(i - 1) / 2] >> (4 * ((i - 1) % 2))) & 0x0F;
        for (std::size_t k = 0; k < CharGroups.size(); ++k)
            SetKeeps(out.Options[i], CharGroups[k], (bits >> k & 1u) != 0);
    }
    out.ReaderBuffer = h[8];
    out.WriterBuffer = h[9];
    out.OldOutputs = (h[10] & 1) != 0;
    out.CutQx = (h[10] & 2) != 0;
    out.DryRun = (h[10] & 4) != 0;
    out.FailAt = h[11] >= 0x80 ? static_cast<std::uint8_t>((h[11] & 0x1F) + 1) : 0;
    out.QxLength = static_cast<std::uint16_t>(h[12] | h[13] << 8);
    return out;
}

inline std::array<std::uint8_t, HeaderSize> EncodeHeader(const THeader& in)
{
    std::array<std::uint8_t, HeaderSize> h{};
    for (int i = 1; i <= FontCount; ++i) {
        const TFontOptions& o = in.Options[i];
        unsigned bits = 0;
        for (std::size_t k = 0; k < CharGroups.size(); ++k)
            bits |= (Keeps(o, CharGroups[k]) ? 1u : 0u) << k;
        h[(i - 1) / 2] = static_cast<std::uint8_t>(h[(i - 1) / 2] | bits << (4 * ((i - 1) % 2)));
    }
    h[8] = in.ReaderBuffer;
    h[9] = in.WriterBuffer;
    h[10] = static_cast<std::uint8_t>((in.OldOutputs ? 1 : 0) | (in.CutQx ? 2 : 0) | (in.DryRun ? 4 : 0));
    h[11] = in.FailAt == 0 ? 0 : static_cast<std::uint8_t>(0x80 | ((in.FailAt - 1) & 0x1F));
    h[12] = static_cast<std::uint8_t>(in.QxLength);
    h[13] = static_cast<std::uint8_t>(in.QxLength >> 8);
    return h;
}

inline std::vector<std::uint8_t> EncodeInput(const THeader& header, const TQxImage& image,
                                             const std::vector<std::uint8_t>& fnt)
{
    const auto h = EncodeHeader(header);
    std::vector<std::uint8_t> out(h.begin(), h.end());
    out.insert(out.end(), image.Raw().begin(), image.Raw().end());
    out.insert(out.end(), fnt.begin(), fnt.end());
    return out;
}

} // namespace qx::fuzz
