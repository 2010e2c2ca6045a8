#pragma once

#include "FileSystem.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace qx {

// The font data file is a sequence of 32-bit words: every length and offset in it counts these.
inline constexpr std::uint64_t WordBytes = 4;

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

// Long reads, copies and conversions call this between bounded steps; it throws (a QxError) to stop the
// work there. Empty: the work goes on to its end.
using TStopCheck = std::function<void()>;

// A copy inside the kernel goes in parts of this many words, the stop check called before each.
inline constexpr std::uint64_t KernelCopyPartWords = std::uint64_t{1} << 21; // 8 MiB

// Reads a font data file as a sequence of 32-bit little-endian words, from word 0 on. A trailing
// part-word is not a word: reading it fails like reading past the end, with "Read beyond end of file".
// Reads are buffered and skips seek, with the same results and errors as reading word by word.
class TFntReader {
public:
    explicit TFntReader(TByteInput& input, std::size_t bufferWords = 1 << 14);

    // Number of whole words in the file.
    std::uint64_t SizeWords() const noexcept { return sizeWords_; }
    // The word index the next read returns.
    std::uint64_t Position() const noexcept { return bufStart_ + index_; }
    const std::filesystem::path& Name() const { return input_.Name(); }

    // Back to word 0.
    void Rewind() { Seek(0); }

    // Reads stop at word `end` (when they start before it) instead of filling the whole buffer: the
    // caller will not need the words beyond it. A read that needs more still gets it.
    void LimitReadAhead(std::uint64_t end) noexcept { readEnd_ = end; }

    // The file it reads, for copies that bypass the buffer.
    TByteInput& Input() noexcept { return input_; }

    // Called before each read from the file: at most one buffer of words apart.
    void SetStopCheck(TStopCheck check) { stopCheck_ = std::move(check); }

    std::uint32_t ReadWord()
    {
        if (index_ == bufLen_)
            Refill();
        return buf_[index_++];
    }

    // Reads and drops n words; nothing for n <= 0.
    void Skip(std::int64_t n);

    // Exposes up to `max` buffered words at the current position (at least one; throws at the end),
    // and moves past them. For bulk copies.
    const std::uint32_t* Take(std::size_t max, std::size_t& got);

    // Exposes the next n words as one run without moving past them, filling the buffer as needed.
    // Returns nullptr, without moving, when fewer than n words are left or n exceeds the buffer: the
    // caller then reads word by word and meets the end where a word-by-word reader would.
    const std::uint32_t* Peek(std::size_t n)
    {
        if (bufLen_ - index_ >= n)
            return buf_.get() + index_;
        return PeekSlow(n);
    }
    // Moves past n words of a run that Peek exposed.
    void Advance(std::size_t n) noexcept { index_ += n; }

private:
    void Seek(std::uint64_t word);
    void Refill();
    // Words to read at word `next` into `room` words of buffer, at least `need`.
    std::size_t ReadLength(std::uint64_t next, std::size_t room, std::size_t need) const noexcept;
    const std::uint32_t* PeekSlow(std::size_t n);
    [[noreturn]] void ThrowBeyondEnd() const;

    TByteInput& input_;
    std::uint64_t sizeWords_;
    // Not zeroed: only words that were read or written are ever used.
    std::unique_ptr<std::uint32_t[]> buf_;
    std::size_t capacity_;
    std::uint64_t bufStart_ = 0; // word index of buf_[0]
    std::size_t bufLen_ = 0;
    std::size_t index_ = 0;
    std::uint64_t readEnd_ = std::numeric_limits<std::uint64_t>::max();
    TStopCheck stopCheck_;
};

// Writes 32-bit little-endian words, buffered. Finish() flushes and closes; the output is complete only
// after it.
//
// Words copied unchanged from the input (CopyFrom) are not read at once: the copy is noted, adjacent
// copies join it, and it is made when anything else is written or at the flush. Long copies go from file
// to file inside the kernel where the platform can (CopyInKernel), the others through the buffer; the
// words and errors are those of copying word by word.
//
// The output is written in blocks of `bufferWords` words that start at multiples of the block in the
// file (the kernel copies too, their ragged ends going through the buffer), and only the last one is
// short: page caches take whole aligned blocks much faster than writes that straddle them. The buffer
// has a quarter of a block to spare beyond it, so that a Reserve that crosses a block's end need not
// write early (a longer one may: it writes what the buffer holds).
class TFntWriter {
public:
    explicit TFntWriter(TByteOutput& output, std::size_t bufferWords = 1 << 14);
    TFntWriter(const TFntWriter&) = delete;
    TFntWriter& operator=(const TFntWriter&) = delete;

    void WriteWord(std::uint32_t w)
    {
        if (pendingWords_ != 0 || len_ >= capacity_)
            MakeRoom();
        buf_[len_++] = w;
        ++written_;
    }

    // Room for n words at the end of the output, flushing first if needed; nullptr when n exceeds what
    // the buffer holds (never for n up to `bufferWords`). Commit(k) then appends the first k of them.
    std::uint32_t* Reserve(std::size_t n)
    {
        if (pendingWords_ == 0 && len_ < capacity_ && room_ - len_ >= n)
            return buf_.get() + len_;
        return ReserveSlow(n);
    }
    // Words that still fit in the block being filled: a writer that can choose the size of what it
    // reserves avoids moving the overflow when the block is written.
    std::size_t BlockRoom() const noexcept { return len_ < capacity_ ? capacity_ - len_ : 0; }
    void Commit(std::size_t n) noexcept
    {
        len_ += n;
        written_ += n;
    }

    void WriteWords(const std::uint32_t* words, std::size_t n);
    void WriteZeros(std::size_t n);
    // Copies n words from the reader (nothing for n <= 0), moving it past them. Words that the file
    // holds are copied later (see above); a copy that runs past the file's end is made at once, word by
    // word, and fails where reading would.
    void CopyFrom(TFntReader& in, std::int64_t n);

    std::uint64_t WordsWritten() const noexcept { return written_; }
    const std::filesystem::path& Name() const { return output_.Name(); }

    // Called before each write to the file and each part of a kernel copy: at most a buffer (with its
    // part to spare), or KernelCopyPartWords, apart. Words noted for a copy count when it is made. The
    // output gets it too, for the steps of its flush at the end.
    void SetStopCheck(TStopCheck check)
    {
        output_.SetStopCheck(check);
        stopCheck_ = std::move(check);
    }

    void Flush();
    void Finish();

private:
    std::uint32_t* ReserveSlow(std::size_t n);
    // Makes the noted copy, then room for at least one word.
    void MakeRoom();
    void MakePendingCopy();
    // Appends `bytes` bytes of the file at `pos` through the buffer.
    void AppendFromFile(TByteInput& in, std::uint64_t pos, std::uint64_t bytes);
    // Writes the buffered words up to the last block boundary they reach, keeping the rest; all of
    // them when `all` is set or when they reach none.
    void WriteBuffer(bool all);
    // Words from the buffer's start to the next block boundary of the file.
    std::size_t WordsToBoundary() const noexcept;

    TByteOutput& output_;
    // Not zeroed: only words that were read or written are ever used.
    std::unique_ptr<std::uint32_t[]> buf_;
    std::size_t capacity_; // the block
    std::size_t room_;     // the block and the part to spare
    std::size_t len_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t fileWords_ = 0; // words in the file, where buf_[0] goes
    // The copy noted and not yet made: words [pendingFrom_, pendingFrom_ + pendingWords_) of pendingInput_.
    TByteInput* pendingInput_ = nullptr;
    std::uint64_t pendingFrom_ = 0;
    std::uint64_t pendingWords_ = 0;
    TStopCheck stopCheck_;
};

} // namespace qx
