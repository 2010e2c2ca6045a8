#pragma once

// The characters of a text file as the target's codes: what `--text FILE`, a `--keep` item `@FILE` and a
// job file's `text` keep. The target's codes are single bytes, so a text is decoded strictly: a character
// no code can hold, or bytes that are not the encoding's, are refused with the place they are at
// ("strings.txt:1:7: '€' (U+20AC) has no code: the target's codes are 0 to 255").
//
// A text "0:12\r\nÉté\n" in UTF-8 gives the codes 0x30 0x31 0x32 0x3A 0xC9 0x74 0xE9: line ends are not
// characters, and control codes (0..31, the tab among them) are never kept.

#include "Groups.h"
#include "formats/FileSystem.h"
#include "formats/QxError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

// How the bytes of a text file are read as characters.
enum class TTextEncoding : std::uint8_t {
    Utf8,   // UTF-8, a byte order mark at the start skipped; each character U+0020..U+00FF the code of its number
    Latin1, // each byte the code of its value, as texts dumped from a target
};

// "utf-8", "latin-1": as --text-encoding and the job file's textEncoding name them.
std::string_view TextEncodingName(TTextEncoding encoding);
// The encoding a name stands for, without regard to case ("UTF-8", "utf8", "latin-1", "latin1",
// "iso-8859-1"); none for any other name.
std::optional<TTextEncoding> TextEncodingNamed(std::string_view name);
// "utf-8 or latin-1": for a message refusing another name.
inline constexpr const char* TextEncodingNames = "utf-8 or latin-1";

// A text that cannot be decoded: its message names the file and the place ("strings.txt:2:5: invalid UTF-8
// at byte offset 17 (0xC3 0x28)"), and File() is the file. A fault of the user's input, not of the machine.
class QxTextError final : public QxError {
public:
    QxTextError(const std::filesystem::path& file, std::size_t line, std::size_t column, std::uint64_t offset,
                std::string reason);

    std::size_t Line() const noexcept { return line_; }       // from 1
    std::size_t Column() const noexcept { return column_; }   // in characters, from 1
    std::uint64_t Offset() const noexcept { return offset_; } // in bytes, from 0
    // What is wrong there, without the place: "'€' (U+20AC) has no code: the target's codes are 0 to 255".
    const std::string& Reason() const noexcept { return reason_; }

private:
    std::size_t line_;
    std::size_t column_;
    std::uint64_t offset_;
    std::string reason_;
};

// Decodes a text that arrives in parts: feed it the bytes in order, then Finish() for the codes. Holds at
// most a character cut at the end of a part. `file` names the text in its errors.
class TTextDecoder {
public:
    TTextDecoder(TTextEncoding encoding, std::filesystem::path file);

    // Throws QxTextError at the first fault.
    void Feed(const std::uint8_t* bytes, std::size_t n);
    // The codes of the text's characters, control codes left out. Throws QxTextError when the text ends
    // inside a character.
    TCodeSet Finish();

private:
    void Byte(std::uint8_t b);
    void Character(std::uint32_t value);
    [[noreturn]] void Invalid(const std::string& why) const;

    TTextEncoding encoding_;
    std::filesystem::path file_;
    TCodeSet codes_;
    std::uint64_t offset_ = 0; // of the next byte
    std::size_t line_ = 1;
    std::size_t column_ = 1;
    bool afterCr_ = false; // the last character was a CR: an LF now ends no other line
    // The UTF-8 character being read: its bytes so far, where it starts, the bytes it still needs, its
    // value so far and the range its next byte must be in.
    std::uint8_t seq_[4] = {};
    std::size_t seqLength_ = 0;
    std::uint64_t seqOffset_ = 0;
    int pending_ = 0;
    std::uint32_t value_ = 0;
    std::uint8_t low_ = 0x80, high_ = 0xBF;
};

// The codes of a whole text in memory. Throws QxTextError.
TCodeSet DecodeText(std::string_view bytes, TTextEncoding encoding, const std::filesystem::path& file);

// The codes of a text file, read through `fs` in parts. Throws QxError when it cannot be read (the file and
// the fault named), QxTextError when it cannot be decoded.
TCodeSet ReadTextCodes(TFileSystem& fs, const std::filesystem::path& file, TTextEncoding encoding);

} // namespace qx
