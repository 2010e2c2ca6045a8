/*
 * Turns the bytes of a text into the set of codes its characters use, stopping with a QxTextError
 * at the first fault. Feed hands Latin-1 bytes straight to Character, and UTF-8 bytes to Byte,
 * which calls Character once a sequence is complete. Character keeps the line and column and
 * records the code. A partial sequence and a preceding CR stay in the decoder between calls, so a
 * text may be cut into parts anywhere. Finish has to come last, since only it notices a sequence
 * left incomplete.
 */
#include "TextCodes.h"

#include "formats/Text.h"

#include <cctype>
#include <vector>

namespace qx {

namespace {

std::string HexByte(std::uint8_t b)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    return std::string("0x") + Hex[b >> 4] + Hex[b & 15];
}

// "U+20AC": at least four hex digits.
std::string CodePointText(std::uint32_t value)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string digits;
    // Digits come out lowest first, so each goes in front; the size test pads with zeros: 0xE9
    // gives 00E9, while 0x1F600 keeps its five digits.
    for (; value != 0 || digits.size() < 4; value >>= 4)
        digits.insert(digits.begin(), Hex[value & 15]);
    return "U+" + digits;
}

constexpr std::uint32_t ByteOrderMark = 0xFEFF;
constexpr std::size_t PartBytes = 64 * 1024;

} // namespace

std::string_view TextEncodingName(TTextEncoding encoding)
{
    return encoding == TTextEncoding::Latin1 ? "latin-1" : "utf-8";
}

std::optional<TTextEncoding> TextEncodingNamed(std::string_view name)
{
    const std::string n = AsciiLower(name);
    if (n == "utf-8" || n == "utf8")
        return TTextEncoding::Utf8;
    if (n == "latin-1" || n == "latin1" || n == "iso-8859-1")
        return TTextEncoding::Latin1;
    return std::nullopt;
}

QxTextError::QxTextError(const std::filesystem::path& file, std::size_t line, std::size_t column, std::uint64_t offset,
                         std::string reason)
    : QxError(PathText(file) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason, file),
      line_(line), column_(column), offset_(offset), reason_(std::move(reason))
{
}

TTextDecoder::TTextDecoder(TTextEncoding encoding, std::filesystem::path file)
    : encoding_(encoding), file_(std::move(file))
{
}

void TTextDecoder::Feed(const std::uint8_t* bytes, std::size_t n)
{
    if (encoding_ == TTextEncoding::Latin1) {
        for (std::size_t k = 0; k < n; ++k) {
            seqOffset_ = offset_++;
            Character(bytes[k]);
        }
        return;
    }
    for (std::size_t k = 0; k < n; ++k)
        Byte(bytes[k]);
}

void TTextDecoder::Byte(std::uint8_t b)
{
    if (pending_ == 0) {
        seqOffset_ = offset_++;
        seq_[0] = b;
        seqLength_ = 1;
        low_ = 0x80;
        high_ = 0xBF;
        if (b < 0x80) {
            Character(b);
            return;
        }
        // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they end in Invalid, as does
        // a continuation byte with no lead byte before it.
        if (b >= 0xC2 && b <= 0xDF) {
            pending_ = 1;
            value_ = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            pending_ = 2;
            value_ = b & 0x0Fu;
            low_ = b == 0xE0 ? 0xA0 : 0x80;  // no overlong form
            high_ = b == 0xED ? 0x9F : 0xBF; // no surrogate
        } else if (b >= 0xF0 && b <= 0xF4) {
            pending_ = 3;
            value_ = b & 0x07u;
            low_ = b == 0xF0 ? 0x90 : 0x80;  // no overlong form
            high_ = b == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
        } else if (seqOffset_ == 0 && (b == 0xFF || b == 0xFE)) {
            // Neither byte occurs in UTF-8, but a UTF-16 byte order mark begins with one of them,
            // hence the hint at offset 0 only.
            Invalid("the text looks like UTF-16, which is not read; save it as UTF-8");
        } else {
            Invalid({});
        }
        return;
    }
    // Stored before the range test, so that Invalid can show the offending byte along with those
    // before it.
    seq_[seqLength_++] = b;
    ++offset_;
    if (b < low_ || b > high_)
        Invalid({});
    // Only the second byte of a sequence can have a narrowed range; the later ones take the full
    // one.
    low_ = 0x80;
    high_ = 0xBF;
    // Each byte adds six bits: for 0xE2 0x82 0xAC the value goes from 0x2 to 0x82 to 0x20AC.
    value_ = (value_ << 6) | (b & 0x3Fu);
    if (--pending_ == 0)
        Character(value_);
}

void TTextDecoder::Character(std::uint32_t value)
{
    // A CR ends the line at once; an LF right after it skips this branch and is dropped below. So
    // "\r\n\n" ends two lines, not three.
    if (value == '\r' || (value == '\n' && !afterCr_)) {
        ++line_;
        column_ = 1;
        afterCr_ = value == '\r';
        return;
    }
    const bool lf = value == '\n';
    afterCr_ = false;
    if (lf) // the second half of a CRLF
        return;
    // Skipped without moving the column, so the character after it is still column 1. Anywhere
    // later in the text the mark is refused as having no code.
    if (value == ByteOrderMark && seqOffset_ == 0 && encoding_ == TTextEncoding::Utf8)
        return;
    if (value >= static_cast<std::uint32_t>(CodeCount)) {
        const std::string shown =
            EscapeControls(std::string_view(reinterpret_cast<const char*>(seq_), seqLength_)); // valid UTF-8 here
        std::string reason = "'" + shown + "' (" + CodePointText(value) +
                             ") has no code: the target's codes are 0 to " + std::to_string(CodeCount - 1);
        if (value >= 0x300 && value <= 0x36F)
            reason += " (a combining mark: write the character it marks as one precomposed character)";
        throw QxTextError(file_, line_, column_, seqOffset_, reason);
    }
    // A control code such as the tab is not kept but still moves the column on by one.
    if (!IsControlCode(static_cast<int>(value)))
        codes_.set(value);
    ++column_;
}

void TTextDecoder::Invalid(const std::string& why) const
{
    std::string bytes;
    for (std::size_t k = 0; k < seqLength_; ++k)
        bytes += (k == 0 ? "" : " ") + HexByte(seq_[k]);
    std::string reason = "invalid UTF-8 at byte offset " + std::to_string(seqOffset_) + " (" + bytes + ")";
    if (!why.empty())
        reason += ": " + why;
    throw QxTextError(file_, line_, column_, seqOffset_, reason);
}

TCodeSet TTextDecoder::Finish()
{
    // A text ending in a lone 0xC3 gets here with one byte still pending.
    if (pending_ != 0)
        Invalid("the text ends inside a character");
    return codes_;
}

TCodeSet DecodeText(std::string_view bytes, TTextEncoding encoding, const std::filesystem::path& file)
{
    TTextDecoder decoder(encoding, file);
    decoder.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return decoder.Finish();
}

TCodeSet ReadTextCodes(TFileSystem& fs, const std::filesystem::path& file, TTextEncoding encoding)
{
    const auto input = fs.OpenRead(file);
    TTextDecoder decoder(encoding, file);
    std::vector<std::uint8_t> part(PartBytes);
    // The position moves by the count actually read, so a short read loses nothing; only a read of
    // zero bytes ends the loop.
    for (std::uint64_t pos = 0;;) {
        const std::size_t n = input->ReadAt(pos, part.data(), part.size());
        if (n == 0)
            break;
        decoder.Feed(part.data(), n);
        pos += n;
    }
    return decoder.Finish();
}

} // namespace qx
