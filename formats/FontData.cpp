#include "FontData.h"

#include "QxError.h"

#include <algorithm>
#include <cstring>

namespace qx {

namespace {

// Needed only on big-endian machines; clang would otherwise warn, and warnings stop the build.
[[maybe_unused]] constexpr std::uint32_t FromLittle(std::uint32_t w)
{
    if constexpr (std::endian::native == std::endian::big)
        return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    else
        return w;
}

void SwapToLittle(std::uint32_t* words, std::size_t n)
{
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t k = 0; k < n; ++k)
            words[k] = FromLittle(words[k]);
    else
        (void)words, (void)n;
}

} // namespace

TFntReader::TFntReader(TByteInput& input, std::size_t bufferWords)
    : input_(input), sizeWords_(input.Size() / 4), buf_(std::max<std::size_t>(bufferWords, 1))
{
}

void TFntReader::Seek(std::uint64_t word)
{
    if (word >= bufStart_ && word <= bufStart_ + bufLen_) {
        index_ = static_cast<std::size_t>(word - bufStart_);
        return;
    }
    bufStart_ = word;
    bufLen_ = 0;
    index_ = 0;
}

void TFntReader::Skip(std::int64_t n)
{
    if (n <= 0)
        return;
    const std::uint64_t target = Position() + static_cast<std::uint64_t>(n);
    if (target > sizeWords_) {
        // Word by word, the read that fails is the one at the end of the file.
        Seek(sizeWords_);
        ThrowBeyondEnd();
    }
    Seek(target);
}

void TFntReader::Refill()
{
    const std::uint64_t next = Position();
    if (next >= sizeWords_)
        ThrowBeyondEnd();
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf_.size(), sizeWords_ - next));
    const std::size_t got = input_.ReadAt(next * 4, buf_.data(), want * 4);
    bufStart_ = next;
    index_ = 0;
    bufLen_ = got / 4;
    SwapToLittle(buf_.data(), bufLen_);
    if (bufLen_ == 0)
        ThrowBeyondEnd(); // the file shrank under us
}

const std::uint32_t* TFntReader::Take(std::size_t max, std::size_t& got)
{
    if (index_ == bufLen_)
        Refill();
    got = std::min(max, bufLen_ - index_);
    const std::uint32_t* p = buf_.data() + index_;
    index_ += got;
    return p;
}

const std::uint32_t* TFntReader::PeekSlow(std::size_t n)
{
    if (n > buf_.size() || Position() + n > sizeWords_)
        return nullptr;
    // Keep the words not yet read, moved to the front, and fill the rest of the buffer behind them.
    const std::size_t keep = bufLen_ - index_;
    std::memmove(buf_.data(), buf_.data() + index_, keep * 4);
    bufStart_ += index_;
    index_ = 0;
    bufLen_ = keep;
    const std::uint64_t next = bufStart_ + bufLen_;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf_.size() - keep, sizeWords_ - next));
    const std::size_t got = input_.ReadAt(next * 4, buf_.data() + keep, want * 4) / 4;
    SwapToLittle(buf_.data() + keep, got);
    bufLen_ += got;
    return bufLen_ >= n ? buf_.data() : nullptr; // short only when the file shrank under us
}

void TFntReader::ThrowBeyondEnd() const { throw QxError(ReadBeyondEndMessage, input_.Name()); }

TFntWriter::TFntWriter(TByteOutput& output, std::size_t bufferWords)
    : output_(output), buf_(std::max<std::size_t>(bufferWords, 1))
{
}

std::uint32_t* TFntWriter::ReserveSlow(std::size_t n)
{
    if (n > buf_.size())
        return nullptr;
    Flush();
    return buf_.data();
}

void TFntWriter::WriteWords(const std::uint32_t* words, std::size_t n)
{
    while (n > 0) {
        if (len_ == buf_.size())
            Flush();
        const std::size_t part = std::min(n, buf_.size() - len_);
        std::memcpy(buf_.data() + len_, words, part * 4);
        len_ += part;
        written_ += part;
        words += part;
        n -= part;
    }
}

void TFntWriter::WriteZeros(std::size_t n)
{
    while (n > 0) {
        if (len_ == buf_.size())
            Flush();
        const std::size_t part = std::min(n, buf_.size() - len_);
        std::fill_n(buf_.data() + len_, part, 0u);
        len_ += part;
        written_ += part;
        n -= part;
    }
}

void TFntWriter::CopyFrom(TFntReader& in, std::int64_t n)
{
    while (n > 0) {
        std::size_t got = 0;
        const std::uint32_t* p = in.Take(static_cast<std::size_t>(std::min<std::int64_t>(n, 1 << 20)), got);
        if (std::endian::native == std::endian::little && got >= buf_.size() / 2) {
            // A long run goes to the output straight from the reader's buffer, saving a copy.
            Flush();
            output_.Write(p, got * 4);
            written_ += got;
        } else {
            WriteWords(p, got);
        }
        n -= static_cast<std::int64_t>(got);
    }
}

void TFntWriter::Flush()
{
    if (len_ == 0)
        return;
    SwapToLittle(buf_.data(), len_);
    output_.Write(buf_.data(), len_ * 4);
    len_ = 0;
}

void TFntWriter::Finish()
{
    Flush();
    output_.Close();
}

} // namespace qx
