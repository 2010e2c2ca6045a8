#pragma once

#include <cstdint>

namespace qx {

class TFntReader;
class TFntWriter;

// The Generate pass's I/O and row-conversion context.
struct TConvState {
    std::uint8_t StartCol = 0;  // column of the first data word of each row's first segment
    std::uint8_t SkipCount = 0; // input words dropped at the start of each glyph row
    TFntWriter* FntOut = nullptr;
    TFntReader* FntIn = nullptr;
    // Count the rows of each converted glyph that hold a set bit the conversion drops (TLostBitMask).
    bool CountLostRows = false;
};

} // namespace qx
