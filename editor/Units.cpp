/*
 * Reads the digits first, then lets whatever follows them decide between a plain count, a binary
 * unit and an error message.
 */
#include "Units.h"

#include "formats/Text.h"

#include <charconv>
#include <limits>

namespace qx {

std::variant<std::uint64_t, std::string> ParseByteSize(const std::string& text)
{
    const std::string bad = "\"" + text + "\" is not a size (as 32505856, 0x1F00000 or 31MiB)";
    // A bare "0x" has only 2 characters, so it is read as decimal 0 with the unit "x" and refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
    if (ec == std::errc::result_out_of_range)
        return "\"" + text + "\" is too large";
    if (ec != std::errc())
        return bad;
    std::string unit(end, last);
    while (!unit.empty() && unit.front() == ' ')
        unit.erase(0, 1);
    if (unit.empty())
        return value;
    if (hex)
        return bad;
    const std::string u = AsciiLower(unit);
    unsigned shift = 0;
    if (u == "kib")
        shift = 10;
    else if (u == "mib")
        shift = 20;
    else if (u == "gib")
        shift = 30;
    else if (u == "kb" || u == "mb" || u == "gb" || u == "k" || u == "m" || u == "g")
        return "\"" + text + "\": say KiB, MiB or GiB (units of 1024)";
    else
        return bad;
    // Tested before the shift, which would silently drop high bits. For GiB the largest value let
    // through is 2^64 / 2^30 - 1 = 17179869183.
    if (value > (std::numeric_limits<std::uint64_t>::max() >> shift))
        return "\"" + text + "\" is too large";
    return value << shift;
}

} // namespace qx
