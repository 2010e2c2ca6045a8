/*
 * Gives typed access to the fields of a QX image, a fixed-size block of bytes that ReadQxFile
 * loads whole from a file. Each accessor turns its table, entry or font index into a byte
 * position, adds the field's offset and goes through the U8, U16 or I32 helpers. Bad indexes and
 * positions raise std::out_of_range, whereas a file of the wrong size raises QxError, so a handler
 * for one does not catch the other.
 */
#include "QxImage.h"

#include "FileSystem.h"
#include "QxError.h"

#include <stdexcept>

namespace qx {

namespace {

// Where the offset byte of entry 1 of each FontRefTable lies, and the distance between entries.
constexpr std::array<std::size_t, FontRefTableCount> FontRefFirst = {143, 1243, 1723, 2143};
constexpr std::array<std::size_t, FontRefTableCount> FontRefStride = {110, 48, 42, 46};
// Offsets from an entry's offset byte, the same in each table although the strides differ.
constexpr std::size_t CompanionField = 1;
constexpr std::size_t FontNumberField = 2;

// Offsets within one bitmap entry. The last three fields touch: the 32-bit offset fills bytes 29
// to 32, and the 16-bit fields start at 33 and 35.
constexpr std::size_t BitmapPresentField = 0;
constexpr std::size_t BitmapOffsetField = 29;
constexpr std::size_t BitmapBField = 33;
constexpr std::size_t BitmapAField = 35;

using detail::CheckRange;
using detail::GlyphOffsetsField;

// Offsets within one font record. The name starts with its length byte, so its characters begin at
// offset 1.
constexpr std::size_t NameField = 0;
constexpr std::size_t StartClearField = 1108;
constexpr std::size_t RowWordsField = 1116;

// These tie the offsets above to the sizes in the header: the bitmap table must end before the
// font table starts, the font table must end exactly at the image's end, and the row words must be
// a record's last four bytes. Changing one constant alone stops the build.
static_assert(BitmapTableStart + BitmapCount * BitmapEntrySize <= FontTableStart);
static_assert(FontTableStart + FontCount * FontRecordSize == QxImageSize);
static_assert(GlyphOffsetsField + GlyphOffsetCount * 4 == StartClearField);
static_assert(RowWordsField + 4 == FontRecordSize);

} // namespace

namespace detail {

// Value 5 with limits 1 and 4 and the name "table" gives "QX image: table 5 is outside 1..4".
void ThrowOutOfRange(int value, int low, int high, const char* what)
{
    throw std::out_of_range(std::string("QX image: ") + what + " " + std::to_string(value) + " is outside " +
                            std::to_string(low) + ".." + std::to_string(high));
}

void ThrowBeyondImage(std::size_t pos)
{
    throw std::out_of_range("QX image: a 32-bit field at byte " + std::to_string(pos) + " runs past its end");
}

} // namespace detail

// Tables and entries count from 1. Table 2, entry 3 lies at 1243 + 48 * 2 = 1339, with its
// companion byte at 1340 and its font number at 1341. The checks come first because table 0 would
// wrap round to a huge array index.
std::size_t TQxImage::FontRefPos(int table, int entry)
{
    CheckRange(table, 1, FontRefTableCount, "table");
    CheckRange(entry, 1, FontRefEntryCount, "entry");
    return FontRefFirst[table - 1] + FontRefStride[table - 1] * static_cast<std::size_t>(entry - 1);
}

std::uint8_t TQxImage::OffsetByte(int table, int entry) const { return U8(FontRefPos(table, entry)); }
void TQxImage::SetOffsetByte(int table, int entry, std::uint8_t value) { SetU8(FontRefPos(table, entry), value); }
std::uint8_t TQxImage::CompanionByte(int table, int entry) const
{
    return U8(FontRefPos(table, entry) + CompanionField);
}
void TQxImage::SetCompanionByte(int table, int entry, std::uint8_t value)
{
    SetU8(FontRefPos(table, entry) + CompanionField, value);
}
std::uint8_t TQxImage::FontNumber(int table, int entry) const { return U8(FontRefPos(table, entry) + FontNumberField); }
void TQxImage::SetFontNumber(int table, int entry, std::uint8_t value)
{
    SetU8(FontRefPos(table, entry) + FontNumberField, value);
}

// Bitmap entries count from 0, unlike those of the font reference tables.
std::size_t TQxImage::BitmapPos(int entry)
{
    CheckRange(entry, 0, BitmapCount - 1, "bitmap entry");
    return BitmapTableStart + BitmapEntrySize * static_cast<std::size_t>(entry);
}

// Any nonzero byte counts as present, and the setter stores its value unchanged, so the exact byte
// survives.
bool TQxImage::BitmapPresent(int entry) const { return U8(BitmapPos(entry) + BitmapPresentField) != 0; }
void TQxImage::SetBitmapPresent(int entry, std::uint8_t value) { SetU8(BitmapPos(entry) + BitmapPresentField, value); }
std::int32_t TQxImage::BitmapOffset(int entry) const { return I32(BitmapPos(entry) + BitmapOffsetField); }
void TQxImage::SetBitmapOffset(int entry, std::int32_t value) { SetI32(BitmapPos(entry) + BitmapOffsetField, value); }
std::uint16_t TQxImage::BitmapB(int entry) const { return U16(BitmapPos(entry) + BitmapBField); }
void TQxImage::SetBitmapB(int entry, std::uint16_t value) { SetU16(BitmapPos(entry) + BitmapBField, value); }
std::uint16_t TQxImage::BitmapA(int entry) const { return U16(BitmapPos(entry) + BitmapAField); }
void TQxImage::SetBitmapA(int entry, std::uint16_t value) { SetU16(BitmapPos(entry) + BitmapAField, value); }

// Returns the byte as stored, which may exceed MaxNameLength; FontName cuts it to that limit.
std::uint8_t TQxImage::FontNameLength(int font) const { return U8(FontPos(font) + NameField); }

std::string TQxImage::FontName(int font) const
{
    const std::size_t pos = FontPos(font) + NameField;
    // The length comes from the file, so it is capped to keep the read inside the name field: a
    // stored 200 yields MaxNameLength characters.
    std::size_t length = U8(pos);
    if (length > MaxNameLength)
        length = MaxNameLength;
    return std::string(reinterpret_cast<const char*>(bytes_->data() + pos + 1), length);
}

void TQxImage::SetFontName(int font, const std::string& name)
{
    // Checked before the first write, so a name that is too long leaves the record untouched; it
    // also ensures that the length fits its byte.
    if (name.size() > MaxNameLength)
        throw std::out_of_range("QX image: a font name holds at most 79 characters");
    const std::size_t pos = FontPos(font) + NameField;
    SetU8(pos, static_cast<std::uint8_t>(name.size()));
    // Bytes past the new name keep their old values: "ABC" written over "HELLO" leaves "LO" behind
    // it, outside the stored length.
    for (std::size_t k = 0; k < name.size(); ++k)
        SetU8(pos + 1 + k, static_cast<std::uint8_t>(name[k]));
}

std::int32_t TQxImage::StartClear(int font) const { return I32(FontPos(font) + StartClearField); }
void TQxImage::SetStartClear(int font, std::int32_t value) { SetI32(FontPos(font) + StartClearField, value); }
std::int32_t TQxImage::RowWords(int font) const { return I32(FontPos(font) + RowWordsField); }
void TQxImage::SetRowWords(int font, std::int32_t value) { SetI32(FontPos(font) + RowWordsField, value); }

std::uint8_t TQxImage::U8(std::size_t pos) const { return bytes_->at(pos); }
void TQxImage::SetU8(std::size_t pos, std::uint8_t value) { bytes_->at(pos) = value; }

// Low byte first, whatever the platform's own order: bytes 0x34, 0x12 read as 0x1234.
std::uint16_t TQxImage::U16(std::size_t pos) const { return static_cast<std::uint16_t>(U8(pos) | (U8(pos + 1) << 8)); }

// At the image's last byte this throws with nothing changed, rather than leaving half a value
// written.
void TQxImage::SetU16(std::size_t pos, std::uint16_t value)
{
    SetU8(pos + 1, static_cast<std::uint8_t>(value >> 8)); // the far byte first: it checks the bound
    SetU8(pos, static_cast<std::uint8_t>(value));
}

TQxImage ReadQxFile(TFileSystem& fs, const std::filesystem::path& file)
{
    auto in = fs.OpenRead(file);
    const std::uint64_t size = in->Size();
    // The size must match exactly, since the field positions are fixed. The message opens with the
    // path, a form that QxError::Describe recognises and does not prefix again.
    if (size != QxImageSize)
        throw QxError(PathText(file) + " is not a QX file: it has " + std::to_string(size) + " bytes, a QX file has " +
                          std::to_string(QxImageSize) + ".",
                      file);
    TQxImage image;
    in->ReadExact(0, image.Raw().data(), QxImageSize);
    return image;
}

} // namespace qx
