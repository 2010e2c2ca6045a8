// The font data streams against a plain model: the reader must give the words and the errors of reading
// the file word by word from its start, whatever its buffer size and however the reads are mixed
// (words, skips, rewinds, bulk takes, peeked runs); the writer must write exactly the words it is given;
// the row conversion, which works on whole rows in the buffers, must write and read what it does word by
// word, and fail where that fails.
//
// Input: byte 0 the reader's buffer size, byte 1 the writer's, bytes 2..3 the file's length in bytes
// (little-endian), then operations of three bytes each: an opcode and a 16-bit argument.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "editor/EditorState.h"
#include "formats/FontData.h"
#include "formats/QxError.h"
#include "generate/Glyphs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace qx;
using namespace qx::fuzz;

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::uint32_t WordAt(std::uint64_t k) { return static_cast<std::uint32_t>(k * 0x9E3779B1u + 7); }

// Reading word by word from the start: the position, and whether the next read fails.
struct TModel {
    std::uint64_t Size = 0; // whole words
    std::uint64_t Pos = 0;
};

bool IsBeyondEnd(const QxError& e) { return std::strcmp(e.what(), ReadBeyondEndMessage) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::size_t readerBuffer = BufferWords(data[0]);
    const std::size_t writerBuffer = BufferWords(data[1]);
    const std::size_t fileBytes = static_cast<std::size_t>(data[2] | data[3] << 8);
    data += 4;
    size -= 4;

    std::vector<std::uint8_t> file(fileBytes);
    for (std::size_t k = 0; k < fileBytes; ++k)
        file[k] = static_cast<std::uint8_t>(WordAt(k / 4) >> (8 * (k % 4)));
    TMemoryInput input(file.data(), file.size(), "job.fnt");
    TFntReader in(input, readerBuffer);
    TMemoryOutput output("job_t.fnt");
    TFntWriter out(output, writerBuffer);
    TModel m;
    m.Size = fileBytes / 4;
    FUZZ_CHECK(in.SizeWords() == m.Size);
    std::vector<std::uint32_t> expected; // what the writer must have written

    try {
        for (; size >= 3; data += 3, size -= 3) {
            const std::uint8_t op = data[0] % 11;
            const std::size_t arg = static_cast<std::size_t>(data[1] | data[2] << 8);
            FUZZ_CHECK(in.Position() == m.Pos);
            switch (op) {
            case 0: { // one word
                if (m.Pos >= m.Size) {
                    try {
                        in.ReadWord();
                    } catch (const QxError& e) {
                        FUZZ_CHECK(IsBeyondEnd(e));
                        return 0;
                    }
                    Fail("a read past the end succeeded");
                }
                FUZZ_CHECK(in.ReadWord() == WordAt(m.Pos));
                ++m.Pos;
                break;
            }
            case 1: { // skip, sometimes by nothing or less
                const std::int64_t n = static_cast<std::int64_t>(arg) - 16;
                if (n > 0 && m.Pos + static_cast<std::uint64_t>(n) > m.Size) {
                    try {
                        in.Skip(n);
                    } catch (const QxError& e) {
                        FUZZ_CHECK(IsBeyondEnd(e));
                        return 0;
                    }
                    Fail("a skip past the end succeeded");
                }
                in.Skip(n);
                if (n > 0)
                    m.Pos += static_cast<std::uint64_t>(n);
                break;
            }
            case 2:
                in.Rewind();
                m.Pos = 0;
                break;
            case 3: { // a bulk take
                const std::size_t max = arg % 200 + 1;
                if (m.Pos >= m.Size) {
                    try {
                        std::size_t got = 0;
                        in.Take(max, got);
                    } catch (const QxError& e) {
                        FUZZ_CHECK(IsBeyondEnd(e));
                        return 0;
                    }
                    Fail("a take past the end succeeded");
                }
                std::size_t got = 0;
                const std::uint32_t* p = in.Take(max, got);
                FUZZ_CHECK(got >= 1 && got <= max && m.Pos + got <= m.Size);
                for (std::size_t k = 0; k < got; ++k)
                    FUZZ_CHECK(p[k] == WordAt(m.Pos + k));
                m.Pos += got;
                break;
            }
            case 4: { // a peeked run, partly consumed
                const std::size_t n = arg % 80;
                const std::uint32_t* p = in.Peek(n);
                FUZZ_CHECK(in.Position() == m.Pos);
                if (m.Pos + n > m.Size || n > readerBuffer) {
                    FUZZ_CHECK(p == nullptr);
                    break;
                }
                FUZZ_CHECK(p != nullptr);
                for (std::size_t k = 0; k < n; ++k)
                    FUZZ_CHECK(p[k] == WordAt(m.Pos + k));
                const std::size_t used = n == 0 ? 0 : (arg >> 8) % (n + 1);
                in.Advance(used);
                m.Pos += used;
                break;
            }
            case 5: { // copy from the reader to the writer
                const std::int64_t n = static_cast<std::int64_t>(arg % 300) - 4;
                if (n > 0 && m.Pos + static_cast<std::uint64_t>(n) > m.Size) {
                    try {
                        out.CopyFrom(in, n);
                    } catch (const QxError& e) {
                        FUZZ_CHECK(IsBeyondEnd(e));
                        return 0;
                    }
                    Fail("a copy past the end succeeded");
                }
                out.CopyFrom(in, n);
                for (std::int64_t k = 0; k < n; ++k)
                    expected.push_back(WordAt(m.Pos++));
                break;
            }
            case 6:
                out.WriteWord(static_cast<std::uint32_t>(arg * 0x10001u));
                expected.push_back(static_cast<std::uint32_t>(arg * 0x10001u));
                break;
            case 7: {
                const std::size_t n = arg % 100;
                out.WriteZeros(n);
                expected.insert(expected.end(), n, 0u);
                break;
            }
            case 8: { // room reserved, part of it committed
                const std::size_t n = arg % 80;
                std::uint32_t* p = out.Reserve(n);
                if (p == nullptr) { // only for more than the buffer's block (it may hold a little more)
                    FUZZ_CHECK(n > writerBuffer);
                    break;
                }
                const std::size_t used = n == 0 ? 0 : (arg >> 8) % (n + 1);
                for (std::size_t k = 0; k < n; ++k)
                    p[k] = static_cast<std::uint32_t>(0xA0000000u + expected.size() + k);
                for (std::size_t k = 0; k < used; ++k)
                    expected.push_back(static_cast<std::uint32_t>(0xA0000000u + expected.size()));
                out.Commit(used);
                break;
            }
            case 9: {
                std::vector<std::uint32_t> words(arg % 150);
                for (std::size_t k = 0; k < words.size(); ++k)
                    words[k] = static_cast<std::uint32_t>(0x50000000u + k);
                out.WriteWords(words.data(), words.size());
                expected.insert(expected.end(), words.begin(), words.end());
                break;
            }
            case 10: { // rows converted, against the same rows converted word by word
                const auto rowWords = static_cast<std::int32_t>(1 + arg % 48);
                TConvState ref;
                ref.StartCol = static_cast<std::uint8_t>((arg >> 6) % 16);
                ref.SkipCount = static_cast<std::uint8_t>((arg >> 10) % 4 == 0 ? (arg >> 8) % (rowWords + 2) : 0);
                const std::int64_t rows = (arg >> 12) % 16;
                // One-word buffers take every row word by word.
                TFntReader refIn(input, 1);
                refIn.Skip(static_cast<std::int64_t>(m.Pos));
                TMemoryOutput refOutput;
                TFntWriter refOut(refOutput, 1);
                ref.FntIn = &refIn;
                ref.FntOut = &refOut;
                TConvState st = ref;
                st.FntIn = &in;
                st.FntOut = &out;
                bool refFailed = false;
                TGlyphCopy refCopy;
                try {
                    refCopy = ConvertGlyphRows(ref, rowWords, rows);
                } catch (const QxError& e) {
                    FUZZ_CHECK(IsBeyondEnd(e));
                    refFailed = true;
                }
                if (refFailed) {
                    try {
                        ConvertGlyphRows(st, rowWords, rows);
                    } catch (const QxError& e) {
                        FUZZ_CHECK(IsBeyondEnd(e));
                        FUZZ_CHECK(in.Position() == refIn.Position());
                        FUZZ_CHECK(out.WordsWritten() == expected.size() + refOut.WordsWritten());
                        return 0;
                    }
                    Fail("a conversion past the end succeeded");
                }
                const TGlyphCopy copy = ConvertGlyphRows(st, rowWords, rows);
                refOut.Finish();
                const auto& bytes = refOutput.Bytes();
                for (std::size_t k = 0; k + 4 <= bytes.size(); k += 4)
                    expected.push_back(static_cast<std::uint32_t>(bytes[k] | bytes[k + 1] << 8 | bytes[k + 2] << 16 |
                                                                  static_cast<std::uint32_t>(bytes[k + 3]) << 24));
                FUZZ_CHECK(copy == refCopy);
                m.Pos = refIn.Position();
                break;
            }
            }
            FUZZ_CHECK(out.WordsWritten() == expected.size());
        }
    } catch (const QxError& e) {
        std::fprintf(stderr, "unexpected error: %s\n", e.what());
        std::abort();
    }

    out.Finish();
    FUZZ_CHECK(output.Bytes().size() == expected.size() * 4);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        std::uint32_t w = 0;
        for (int b = 0; b < 4; ++b)
            w |= static_cast<std::uint32_t>(output.Bytes()[4 * k + b]) << (8 * b);
        FUZZ_CHECK(w == expected[k]);
    }
    return 0;
}
