#include "FontData.h"

#include "QxError.h"

#include <algorithm>
#include <cstring>

namespace qx {

namespace {

// A word's size in bytes, as the buffer arithmetic below counts it.
constexpr std::size_t Word = WordBytes;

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
    : input_(input), sizeWords_(input.Size() / Word),
      buf_(std::make_unique_for_overwrite<std::uint32_t[]>(std::max<std::size_t>(bufferWords, 1))),
      capacity_(std::max<std::size_t>(bufferWords, 1))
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

std::size_t TFntReader::ReadLength(std::uint64_t next, std::size_t room, std::size_t need) const noexcept
{
    const std::uint64_t end = next < readEnd_ ? std::min(readEnd_, sizeWords_) : sizeWords_;
    const std::uint64_t ahead = std::min<std::uint64_t>(room, end - next);
    return static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(ahead, need), sizeWords_ - next));
}

void TFntReader::Refill()
{
    const std::uint64_t next = Position();
    if (next >= sizeWords_)
        ThrowBeyondEnd();
    const std::size_t want = ReadLength(next, capacity_, 1);
    if (stopCheck_)
        stopCheck_();
    const std::size_t got = input_.ReadAt(next * Word, buf_.get(), want * Word);
    bufStart_ = next;
    index_ = 0;
    bufLen_ = got / Word;
    SwapToLittle(buf_.get(), bufLen_);
    if (bufLen_ == 0)
        ThrowBeyondEnd(); // the file shrank under us
}

const std::uint32_t* TFntReader::Take(std::size_t max, std::size_t& got)
{
    if (index_ == bufLen_)
        Refill();
    got = std::min(max, bufLen_ - index_);
    const std::uint32_t* p = buf_.get() + index_;
    index_ += got;
    return p;
}

const std::uint32_t* TFntReader::PeekSlow(std::size_t n)
{
    if (n > capacity_ || Position() + n > sizeWords_)
        return nullptr;
    // Keep the words not yet read, moved to the front, and fill the rest of the buffer behind them.
    const std::size_t keep = bufLen_ - index_;
    std::memmove(buf_.get(), buf_.get() + index_, keep * Word);
    bufStart_ += index_;
    index_ = 0;
    bufLen_ = keep;
    const std::uint64_t next = bufStart_ + bufLen_;
    const std::size_t want = ReadLength(next, capacity_ - keep, n - keep);
    if (stopCheck_)
        stopCheck_();
    const std::size_t got = input_.ReadAt(next * Word, buf_.get() + keep, want * Word) / Word;
    SwapToLittle(buf_.get() + keep, got);
    bufLen_ += got;
    return bufLen_ >= n ? buf_.get() : nullptr; // short only when the file shrank under us
}

void TFntReader::ThrowBeyondEnd() const { throw QxError(ReadBeyondEndMessage, input_.Name()); }

namespace {

// The buffer's block and the part to spare beyond it, a quarter of a block.
constexpr std::size_t SpareParts = 4;
std::size_t RoomFor(std::size_t bufferWords)
{
    const std::size_t block = std::max<std::size_t>(bufferWords, 1);
    return block + std::max<std::size_t>(block / SpareParts, 1);
}

// What a kernel copy left undone (the file shrank under us, or a failing device): `bytes` bytes of `in`
// from `pos` on appended to `out` as they come, through `buffer` (`bufferBytes` long), where reading and
// writing report what went wrong; `check` (if any) before each part.
void CopyThroughBuffer(TByteInput& in, std::uint64_t pos, std::uint64_t bytes, TByteOutput& out, std::uint32_t* buffer,
                       std::size_t bufferBytes, const TStopCheck& check)
{
    while (bytes > 0) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, bufferBytes));
        if (check)
            check();
        if (in.ReadAt(pos, buffer, part) != part)
            throw QxError(ReadBeyondEndMessage, in.Name());
        out.Write(buffer, part);
        pos += part;
        bytes -= part;
    }
}

} // namespace

TFntWriter::TFntWriter(TByteOutput& output, std::size_t bufferWords)
    : output_(output), buf_(std::make_unique_for_overwrite<std::uint32_t[]>(RoomFor(bufferWords))),
      capacity_(std::max<std::size_t>(bufferWords, 1)), room_(RoomFor(bufferWords))
{
}

std::uint32_t* TFntWriter::ReserveSlow(std::size_t n)
{
    MakePendingCopy();
    if (n > room_)
        return nullptr;
    if (len_ >= capacity_ || room_ - len_ < n)
        WriteBuffer(false);
    if (room_ - len_ >= n)
        return buf_.get() + len_;
    WriteBuffer(true);
    return buf_.get();
}

void TFntWriter::MakeRoom()
{
    MakePendingCopy();
    if (len_ >= capacity_)
        WriteBuffer(false);
}

void TFntWriter::WriteWords(const std::uint32_t* words, std::size_t n)
{
    MakePendingCopy();
    while (n > 0) {
        if (len_ >= capacity_)
            WriteBuffer(false);
        const std::size_t part = std::min(n, capacity_ - len_);
        std::memcpy(buf_.get() + len_, words, part * Word);
        len_ += part;
        written_ += part;
        words += part;
        n -= part;
    }
}

void TFntWriter::WriteZeros(std::size_t n)
{
    MakePendingCopy();
    while (n > 0) {
        if (len_ >= capacity_)
            WriteBuffer(false);
        const std::size_t part = std::min(n, capacity_ - len_);
        std::fill_n(buf_.get() + len_, part, 0u);
        len_ += part;
        written_ += part;
        n -= part;
    }
}

void TFntWriter::CopyFrom(TFntReader& in, std::int64_t n)
{
    if (n <= 0)
        return;
    const std::uint64_t from = in.Position();
    const auto words = static_cast<std::uint64_t>(n);
    if (words <= in.SizeWords() - from) {
        // The file holds these words: note the copy, joined to the one before when it follows it.
        if (pendingWords_ == 0 || pendingInput_ != &in.Input() || pendingFrom_ + pendingWords_ != from) {
            MakePendingCopy();
            pendingInput_ = &in.Input();
            pendingFrom_ = from;
        }
        pendingWords_ += words;
        written_ += words;
        in.Skip(n);
        return;
    }
    // The copy runs past the end: word by word through the reader, which fails where the file ends.
    MakePendingCopy();
    while (n > 0) {
        std::size_t got = 0;
        const std::uint32_t* p = in.Take(static_cast<std::size_t>(std::min<std::int64_t>(n, 1 << 20)), got);
        WriteWords(p, got);
        n -= static_cast<std::int64_t>(got);
    }
}

namespace {

// Kernel copies shorter than this are not worth a call of their own: the words go through the buffer.
constexpr std::uint64_t KernelCopyMinBytes = 64 * 1024;

} // namespace

void TFntWriter::MakePendingCopy()
{
    if (pendingWords_ == 0)
        return;
    TByteInput& in = *pendingInput_;
    const std::uint64_t pos = pendingFrom_ * Word;
    const std::uint64_t words = pendingWords_;
    pendingWords_ = 0;
    // Through the buffer up to a block boundary, whole blocks inside the kernel, the rest through the
    // buffer again.
    const std::uint64_t end = fileWords_ + len_;
    const std::uint64_t head = std::min<std::uint64_t>(words, (capacity_ - end % capacity_) % capacity_);
    const std::uint64_t blocks = (words - head) / capacity_ * capacity_;
    if (blocks * Word < KernelCopyMinBytes) {
        AppendFromFile(in, pos, words * Word);
        return;
    }
    AppendFromFile(in, pos, head * Word);
    WriteBuffer(true);
    std::uint64_t done = 0;
    while (done < blocks * Word) {
        if (stopCheck_)
            stopCheck_();
        const std::uint64_t part = std::min(blocks * Word - done, KernelCopyPartWords * Word);
        const std::uint64_t copied = CopyInKernel(in, pos + head * Word + done, output_, part);
        done += copied;
        output_.WriteBack(fileWords_ * Word + done);
        if (copied != part)
            break;
    }
    fileWords_ += done / Word;
    const std::uint64_t restPos = pos + head * Word + done;
    const std::uint64_t restBytes = (words - head) * Word - done;
    if (done % Word == 0) {
        AppendFromFile(in, restPos, restBytes);
        return;
    }
    // A kernel copy that stopped within a word: the rest as the bytes come.
    CopyThroughBuffer(in, restPos, restBytes, output_, buf_.get(), capacity_ * Word, stopCheck_);
}

void TFntWriter::AppendFromFile(TByteInput& in, std::uint64_t pos, std::uint64_t bytes)
{
    while (bytes > 0) {
        if (len_ >= capacity_)
            WriteBuffer(false);
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, (capacity_ - len_) * Word));
        if (in.ReadAt(pos, buf_.get() + len_, part) != part)
            throw QxError(ReadBeyondEndMessage, in.Name()); // the file shrank under us
        SwapToLittle(buf_.get() + len_, part / Word);       // WriteBuffer swaps them back
        len_ += part / Word;
        pos += part;
        bytes -= part;
    }
}

std::size_t TFntWriter::WordsToBoundary() const noexcept
{
    return capacity_ - static_cast<std::size_t>(fileWords_ % capacity_);
}

void TFntWriter::WriteBuffer(bool all)
{
    if (len_ == 0)
        return;
    if (stopCheck_)
        stopCheck_();
    std::size_t n = len_;
    if (const std::size_t first = WordsToBoundary(); !all && len_ >= first)
        n = first + (len_ - first) / capacity_ * capacity_;
    SwapToLittle(buf_.get(), n);
    output_.Write(buf_.get(), n * Word);
    std::memmove(buf_.get(), buf_.get() + n, (len_ - n) * Word);
    fileWords_ += n;
    len_ -= n;
    output_.WriteBack(fileWords_ * Word);
}

void TFntWriter::Flush()
{
    MakePendingCopy();
    WriteBuffer(true);
}

void TFntWriter::Finish()
{
    Flush();
    output_.Close();
}

} // namespace qx
