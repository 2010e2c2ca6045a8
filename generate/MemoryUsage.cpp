/*
 * Turns an output's length in words into byte and percentage figures against a capacity, then into
 * the text that reports show.
 */
#include "MemoryUsage.h"

namespace qx {

TMemoryUsage MemoryUsage(std::uint64_t outWords, std::uint64_t capacity)
{
    TMemoryUsage m;
    m.Bytes = outWords * WordBytes;
    m.Capacity = capacity;
    m.Fits = m.Bytes <= capacity;
    m.TruePercent = capacity > 0 ? m.Bytes * 100 / capacity : (m.Bytes > 0 ? 100 : 0);
    // Also catches a zero capacity: any output gets 100 above and ends at 101.
    if (!m.Fits && m.TruePercent <= 100)
        m.TruePercent = 101;
    // The cast cannot lose anything, since a fitting output has at most 100 percent.
    m.Percent = m.Fits ? static_cast<int>(m.TruePercent) : 100;
    m.BytesOver = m.Fits ? 0 : m.Bytes - capacity;
    m.BytesFree = m.Fits ? capacity - m.Bytes : 0;
    return m;
}

std::string GroupedNumber(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string s;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        // The digits still to come decide the comma: 1234567 gets one at k = 1 (six left) and k =
        // 4 (three left); k > 0 keeps 123 from starting with one.
        if (k > 0 && (digits.size() - k) % 3 == 0)
            s += ',';
        s += digits[k];
    }
    return s;
}

std::string MemoryFigureText(const TMemoryUsage& m)
{
    return std::to_string(m.TruePercent) + "%, " + GroupedNumber(m.Fits ? m.BytesFree : m.BytesOver) +
           (m.Fits ? " bytes free" : " bytes over");
}

} // namespace qx
