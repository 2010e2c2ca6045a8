#include "FontData.h"

#include "QxError.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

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

// Makes a writer's file calls on a thread of its own, in the order they come: writes of the blocks it is
// handed and in-kernel copies. The writer meanwhile fills the next block, in one of a few buffers that
// take turns. The first failure ends the calls; the writer rethrows it at its next hand-over.
class TOutputThread {
public:
    // `words`: the size of a buffer; the writer's own is the first of them.
    TOutputThread(TByteOutput& out, std::size_t words)
        : out_(out), scratch_(std::make_unique_for_overwrite<std::uint32_t[]>(words)), words_(words)
    {
        for (std::size_t k = 1; k < Buffers; ++k) {
            owned_.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(words));
            free_.push_back(owned_.back().get());
        }
        thread_ = std::thread([this] { Run(); });
    }
    TOutputThread(const TOutputThread&) = delete;
    TOutputThread& operator=(const TOutputThread&) = delete;
    // Stops after the call being made.
    ~TOutputThread()
    {
        {
            const std::lock_guard lock(mutex_);
            cancel_ = true;
        }
        work_.notify_all();
        thread_.join();
    }

    // Queues the write of `bytes` bytes of a buffer, and returns a free one (after waiting for it,
    // calling `check` after each call made meanwhile).
    std::uint32_t* Write(std::uint32_t* buffer, std::size_t bytes, const TStopCheck& check)
    {
        Add({nullptr, 0, bytes, buffer});
        std::unique_lock lock(mutex_);
        WaitFor(lock, check, [&] { return !free_.empty(); });
        std::uint32_t* next = free_.back();
        free_.pop_back();
        return next;
    }

    // Queues the copy of `bytes` bytes of `in` from `pos` on, once nothing else waits in the queue (after
    // waiting for that, calling `check` after each call made meanwhile): at most one call is made and one
    // waits, so a stop seen by `check` ends the thread's work within two calls.
    void Copy(TByteInput& in, std::uint64_t pos, std::uint64_t bytes, const TStopCheck& check)
    {
        {
            std::unique_lock lock(mutex_);
            WaitFor(lock, check, [&] { return calls_.empty(); });
        }
        Add({&in, pos, bytes, nullptr});
    }

    // Waits for every call queued, calling `check` after each.
    void Wait(const TStopCheck& check)
    {
        std::unique_lock lock(mutex_);
        WaitFor(lock, check, [&] { return calls_.empty() && !busy_; });
    }

private:
    static constexpr std::size_t Buffers = 4;

    struct TCall {
        TByteInput* In = nullptr; // a copy from it; none: a write of Buffer
        std::uint64_t From = 0;
        std::uint64_t Bytes = 0;
        std::uint32_t* Buffer = nullptr;
    };

    void Add(const TCall& call)
    {
        {
            const std::lock_guard lock(mutex_);
            if (error_)
                std::rethrow_exception(error_);
            calls_.push_back(call);
        }
        work_.notify_one();
    }

    template <typename Done>
    void WaitFor(std::unique_lock<std::mutex>& lock, const TStopCheck& check, Done done)
    {
        for (;;) {
            if (error_)
                std::rethrow_exception(error_);
            if (done())
                return;
            const std::uint64_t seen = made_;
            if (check) {
                lock.unlock();
                check();
                lock.lock();
            }
            made_cv_.wait(lock, [&] { return made_ != seen || error_; });
        }
    }

    void Run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return cancel_ || (!calls_.empty() && !error_); });
            if (cancel_)
                return;
            const TCall call = calls_.front();
            calls_.pop_front();
            busy_ = true;
            lock.unlock();
            std::exception_ptr error;
            try {
                Make(call);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            busy_ = false;
            if (call.Buffer)
                free_.push_back(call.Buffer);
            if (error && !error_)
                error_ = error;
            ++made_;
            made_cv_.notify_all();
        }
    }

    void Make(const TCall& call)
    {
        if (call.Buffer) {
            out_.Write(call.Buffer, static_cast<std::size_t>(call.Bytes));
            return;
        }
        const std::uint64_t copied = CopyInKernel(*call.In, call.From, out_, call.Bytes);
        CopyThroughBuffer(*call.In, call.From + copied, call.Bytes - copied, out_, scratch_.get(), words_ * Word, {});
    }

    TByteOutput& out_;
    std::vector<std::unique_ptr<std::uint32_t[]>> owned_;
    std::unique_ptr<std::uint32_t[]> scratch_;
    std::size_t words_;
    std::mutex mutex_;
    std::condition_variable work_;    // a call queued, or the end
    std::condition_variable made_cv_; // a call made
    std::deque<TCall> calls_;
    std::vector<std::uint32_t*> free_;
    bool busy_ = false;
    std::uint64_t made_ = 0;
    std::exception_ptr error_;
    bool cancel_ = false;
    std::thread thread_;
};

TFntWriter::TFntWriter(TByteOutput& output, std::size_t bufferWords)
    : output_(output), own_(std::make_unique_for_overwrite<std::uint32_t[]>(RoomFor(bufferWords))), buf_(own_.get()),
      capacity_(std::max<std::size_t>(bufferWords, 1)), room_(RoomFor(bufferWords))
{
}

TFntWriter::~TFntWriter() = default;

std::uint32_t* TFntWriter::ReserveSlow(std::size_t n)
{
    MakePendingCopy();
    if (n > room_)
        return nullptr;
    if (len_ >= capacity_ || room_ - len_ < n)
        WriteBuffer(false);
    if (room_ - len_ >= n)
        return buf_ + len_;
    WriteBuffer(true);
    return buf_;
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
        std::memcpy(buf_ + len_, words, part * Word);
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
        std::fill_n(buf_ + len_, part, 0u);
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
    if (outputThread_) {
        for (std::uint64_t done = 0; done < blocks * Word;) {
            if (stopCheck_)
                stopCheck_();
            const std::uint64_t part = std::min(blocks * Word - done, KernelCopyPartWords * Word);
            outputThread_->Copy(in, pos + head * Word + done, part, stopCheck_);
            done += part;
        }
        fileWords_ += blocks;
        AppendFromFile(in, pos + (head + blocks) * Word, (words - head - blocks) * Word);
        return;
    }
    std::uint64_t done = 0;
    while (done < blocks * Word) {
        if (stopCheck_)
            stopCheck_();
        const std::uint64_t part = std::min(blocks * Word - done, KernelCopyPartWords * Word);
        const std::uint64_t copied = CopyInKernel(in, pos + head * Word + done, output_, part);
        done += copied;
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
    CopyThroughBuffer(in, restPos, restBytes, output_, buf_, capacity_ * Word, stopCheck_);
}

void TFntWriter::WriteOnSecondThread()
{
    if (!outputThread_ && output_.NativeHandle() >= 0)
        outputThread_ = std::make_unique<TOutputThread>(output_, room_);
}

void TFntWriter::AppendFromFile(TByteInput& in, std::uint64_t pos, std::uint64_t bytes)
{
    while (bytes > 0) {
        if (len_ >= capacity_)
            WriteBuffer(false);
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, (capacity_ - len_) * Word));
        if (in.ReadAt(pos, buf_ + len_, part) != part)
            throw QxError(ReadBeyondEndMessage, in.Name()); // the file shrank under us
        SwapToLittle(buf_ + len_, part / Word);             // WriteBuffer swaps them back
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
    SwapToLittle(buf_, n);
    if (outputThread_) {
        std::uint32_t* next = outputThread_->Write(buf_, n * Word, stopCheck_);
        // The thread may have written this buffer already and handed it back as the next one.
        std::memmove(next, buf_ + n, (len_ - n) * Word);
        buf_ = next;
    } else {
        output_.Write(buf_, n * Word);
        std::memmove(buf_, buf_ + n, (len_ - n) * Word);
    }
    fileWords_ += n;
    len_ -= n;
}

void TFntWriter::Flush()
{
    MakePendingCopy();
    WriteBuffer(true);
    if (outputThread_)
        outputThread_->Wait(stopCheck_);
}

void TFntWriter::Finish()
{
    Flush();
    output_.Close();
}

} // namespace qx
