#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace qx {

// Geometry of the 21568-byte configuration image. Each field's position is defined here once.
inline constexpr std::size_t QxImageSize = 21568;

inline constexpr int FontRefTableCount = 4;
inline constexpr int FontRefEntryCount = 10;

inline constexpr int BitmapCount = 10;
inline constexpr std::size_t BitmapTableStart = 3188;
inline constexpr std::size_t BitmapEntrySize = 45;

inline constexpr int FontCount = 16;
inline constexpr std::size_t FontTableStart = 3648;
inline constexpr std::size_t FontRecordSize = 1120;
inline constexpr int CodeCount = 256;                  // character codes 0..255 of a font
inline constexpr int GlyphOffsetCount = CodeCount + 1; // codes 0..255 and the font's end
inline constexpr int MaxNameLength = 79;

namespace detail {
// Where a font record's glyph offsets start (the rest of the record's layout is QxImage.cpp's own).
inline constexpr std::size_t GlyphOffsetsField = 80;

[[noreturn]] void ThrowOutOfRange(int value, int low, int high, const char* what);
[[noreturn]] void ThrowBeyondImage(std::size_t pos);

inline void CheckRange(int value, int low, int high, const char* what)
{
    if (value < low || value > high)
        ThrowOutOfRange(value, low, high, what);
}
} // namespace detail

// The QX image: a plain byte buffer whose fields are read and written in place, little-endian.
// Every accessor checks its indices; bytes that no accessor names are never touched.
class TQxImage {
public:
    using Bytes = std::array<std::uint8_t, QxImageSize>;

    // All zeros.
    TQxImage() : bytes_(std::make_unique<Bytes>()) {}
    // A copy has bytes of its own. There is no cheaper move: a moved-from image stays a whole image.
    TQxImage(const TQxImage& other) : bytes_(std::make_unique<Bytes>(*other.bytes_)) {}
    TQxImage& operator=(const TQxImage& other)
    {
        *bytes_ = *other.bytes_;
        return *this;
    }
    ~TQxImage() = default;
    // Exchanges the two images' bytes without copying them: both stay whole images.
    friend void swap(TQxImage& a, TQxImage& b) noexcept { a.bytes_.swap(b.bytes_); }

    const Bytes& Raw() const noexcept { return *bytes_; }
    Bytes& Raw() noexcept { return *bytes_; }

    // FontRefTables: table 1..4, entry 1..10.
    static std::size_t FontRefPos(int table, int entry);
    std::uint8_t OffsetByte(int table, int entry) const;
    void SetOffsetByte(int table, int entry, std::uint8_t value);
    std::uint8_t CompanionByte(int table, int entry) const;
    void SetCompanionByte(int table, int entry, std::uint8_t value);
    std::uint8_t FontNumber(int table, int entry) const;
    void SetFontNumber(int table, int entry, std::uint8_t value);

    // BitmapEntries: entry 0..9.
    static std::size_t BitmapPos(int entry);
    bool BitmapPresent(int entry) const;
    void SetBitmapPresent(int entry, std::uint8_t value);
    std::int32_t BitmapOffset(int entry) const;
    void SetBitmapOffset(int entry, std::int32_t value);
    std::uint16_t BitmapB(int entry) const;
    void SetBitmapB(int entry, std::uint16_t value);
    std::uint16_t BitmapA(int entry) const;
    void SetBitmapA(int entry, std::uint16_t value);

    // FontRecords: font index 1..16.
    static std::size_t FontPos(int font)
    {
        detail::CheckRange(font, 1, FontCount, "font");
        return FontTableStart + FontRecordSize * static_cast<std::size_t>(font - 1);
    }
    // The name's length byte as stored (it may claim more than 79 characters).
    std::uint8_t FontNameLength(int font) const;
    // The name's bytes (single-byte characters), cut at 79.
    std::string FontName(int font) const;
    void SetFontName(int font, const std::string& name);
    std::int32_t GlyphOffset(int font, int code) const // code 0..256
    {
        detail::CheckRange(code, 0, GlyphOffsetCount - 1, "glyph code");
        return I32(FontPos(font) + detail::GlyphOffsetsField + 4 * static_cast<std::size_t>(code));
    }
    void SetGlyphOffset(int font, int code, std::int32_t value)
    {
        detail::CheckRange(code, 0, GlyphOffsetCount - 1, "glyph code");
        SetI32(FontPos(font) + detail::GlyphOffsetsField + 4 * static_cast<std::size_t>(code), value);
    }
    std::int32_t StartClear(int font) const;
    void SetStartClear(int font, std::int32_t value);
    std::int32_t RowWords(int font) const;
    void SetRowWords(int font, std::int32_t value);

private:
    std::uint8_t U8(std::size_t pos) const;
    void SetU8(std::size_t pos, std::uint8_t value);
    std::uint16_t U16(std::size_t pos) const;
    void SetU16(std::size_t pos, std::uint16_t value);
    std::int32_t I32(std::size_t pos) const
    {
        if (pos > QxImageSize - 4)
            detail::ThrowBeyondImage(pos);
        const std::uint8_t* b = bytes_->data() + pos;
        return static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                                         std::uint32_t{b[3]} << 24);
    }
    void SetI32(std::size_t pos, std::int32_t value)
    {
        if (pos > QxImageSize - 4)
            detail::ThrowBeyondImage(pos);
        const auto u = static_cast<std::uint32_t>(value);
        std::uint8_t* b = bytes_->data() + pos;
        b[0] = static_cast<std::uint8_t>(u);
        b[1] = static_cast<std::uint8_t>(u >> 8);
        b[2] = static_cast<std::uint8_t>(u >> 16);
        b[3] = static_cast<std::uint8_t>(u >> 24);
    }

    // On the heap: images are copied between the editor, the pass and its result, and a run that held
    // each copy on its stack would touch many more fresh pages.
    std::unique_ptr<Bytes> bytes_;
};

// Reads a QX file: it must hold exactly QxImageSize bytes. Throws QxError naming the file otherwise.
class TFileSystem;
TQxImage ReadQxFile(TFileSystem& fs, const std::filesystem::path& file);

} // namespace qx
