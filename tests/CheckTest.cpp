// The comparing output that generate --check writes through: where the bytes given first part from a file's.
#include "generate/Check.h"
#include "formats/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {
namespace {

// The file is one value repeated, so a position in it can be known only by counting. A comparison
// that lost its place between two writes or two buffers would report the wrong offset here.
TEST(ComparingOutput, SaysWhereTheBytesGivenFirstPartFromTheFile)
{
    const std::vector<std::uint8_t> file(200000, 7); // longer than one compare buffer
    struct Case {
        std::string name;
        std::vector<std::uint8_t> written;
        std::size_t writes; // the bytes go in this many parts
        std::optional<std::uint64_t> difference;
        bool shorter, longer;
    };
    // Every other byte is 7, so the 8 put at one place makes that place the first difference.
    const auto changed = [&](std::size_t at) {
        auto bytes = file;
        bytes[at] = 8;
        return bytes;
    };
    const auto length = [&](std::size_t n) { return std::vector<std::uint8_t>(n, 7); };
    const Case cases[] = {
        {"the same", file, 1, std::nullopt, false, false},
        {"the same in parts", file, 7, std::nullopt, false, false},
        {"the first byte", changed(0), 1, 0, false, false},
        {"a byte past the first buffer", changed(150001), 3, 150001, false, false},
        {"the last byte", changed(file.size() - 1), 2, file.size() - 1, false, false},
        {"more written: the file ends early", length(file.size() + 1), 2, file.size(), true, false},
        {"less written: the file goes on", length(100), 1, 100, false, true},
        {"nothing written", {}, 1, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TComparingOutput out(std::make_unique<TMemoryInput>(file.data(), file.size()), "out");
        // Adding 1 after the division keeps the step above zero and leaves the short part for
        // last: 200000 bytes in 7 writes step by 28572, and the seventh carries 28568. With
        // nothing to write the loop is skipped, so Close alone must find the difference at 0.
        const std::size_t part = c.written.size() / c.writes + 1;
        for (std::size_t at = 0; at < c.written.size(); at += part)
            out.Write(c.written.data() + at, std::min(part, c.written.size() - at));
        out.Close();
        EXPECT_EQ(out.FirstDifference(), c.difference);
        EXPECT_EQ(out.ExpectedShorter(), c.shorter);
        EXPECT_EQ(out.ExpectedLonger(), c.longer);
    }
    // A missing file differs at once.
    TComparingOutput missing(nullptr, "out");
    // A null input stands for the missing file; ten bytes that would have matched still differ at
    // offset 0.
    missing.Write(file.data(), 10);
    missing.Close();
    EXPECT_TRUE(missing.ExpectedMissing());
    EXPECT_EQ(missing.FirstDifference(), 0u);
}

} // namespace
} // namespace qx
