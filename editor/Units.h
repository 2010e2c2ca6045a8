#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace qx {

// A size in bytes as typed: decimal ("32505856"), hexadecimal ("0x1F00000"), or a whole number with a
// binary unit ("31MiB", "31 MiB", "512KiB", "1GiB"; units without regard to case). Returns the bytes, or
// what is wrong with the text, in words.
std::variant<std::uint64_t, std::string> ParseByteSize(const std::string& text);

} // namespace qx
