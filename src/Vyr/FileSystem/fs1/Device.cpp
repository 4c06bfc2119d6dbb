/*
 * Gives byte, block and record access to a container through one block-sized window in memory.
 * Open takes or reads the superblock, layers the input (head buffer over byte counter over the
 * file or its parts) and sizes the buffers. ReadBytes and WriteBytes then move position_ through
 * the window, which ReadBlock fills and Flush stores. Records, changed bitmaps and block runs
 * bypass the window, so they first call ForgetWindowOver on their range. Methods call one another
 * with the lock held, so it has to be recursive. Changed group bitmaps reach the container through
 * WriteGroupBitmaps, which Close does not call.
 */
#include "Vyr/FileSystem/fs1/Device.h"

#include "Vyr/FileSystem/Ciphers/Crypter.h"
#include "Vyr/FileSystem/MultiFile.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/fs1/Bitmap.h"
#include "Vyr/FileSystem/fs2/ContainerFile.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/DefaultOutputStream.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace vyr
{
namespace
{
using Hold = std::lock_guard<RecursiveUnfairLock>;

/** Writes reach the file as soon as a block or record is done, without forcing them to disk: the input
    stream reads them back at once. */
constexpr size_t kWriteBufferBytes = 64 * 1024;

/** Forwards to the container's stream and counts the bytes it delivers. */
class CountingInputStream : public InputStream
{
  public:
    // The counter is held by reference and has to outlive the stream. Device passes its own
    // bytesRead_ and drops the stream in Close.
    CountingInputStream(std::unique_ptr<InputStream> source, std::atomic<uint64_t>& counter)
        : source_(std::move(source)), counter_(counter)
    {
    }

    bool Seek(uint64_t position) override { return source_->Seek(position); }
    int64_t GetPosition() override { return source_->GetPosition(); }
    bool IsExhausted() override { return source_->IsExhausted(); }
    bool Skip(int64_t count) override { return source_->Skip(count); }
    int64_t GetLength() override { return source_->GetLength(); }
    int Read(void* destination, int size) override
    {
        const int got = source_->Read(destination, size);
        // A negative result must not be added: cast to unsigned it would become a huge count.
        // Relaxed order is enough, since no other data is published through the counter.
        if (got > 0)
            counter_.fetch_add(uint64_t(got), std::memory_order_relaxed);
        return got;
    }

  private:
    std::unique_ptr<InputStream> source_;
    std::atomic<uint64_t>& counter_;
};

/** A container in one native file, read by position (pread): a seek costs no system call. */
class PositionalInputStream : public InputStream
{
  public:
    explicit PositionalInputStream(std::shared_ptr<fs2::ContainerFile> file) : file_(std::move(file)) {}

    // Only notes the position, so it succeeds even past the end. Read hands the position to the
    // file on each call and advances it by the bytes that came.
    bool Seek(uint64_t position) override
    {
        position_ = position;
        return true;
    }
    int64_t GetPosition() override { return int64_t(position_); }
    bool IsExhausted() override { return position_ >= file_->length(); }
    bool Skip(int64_t count) override
    {
        // A step back may not pass zero. The unsigned addition below then wraps as wanted: at
        // position 100, a count of -30 gives 70.
        if (count < 0 && uint64_t(-count) > position_)
            return false;
        position_ += uint64_t(count);
        return true;
    }
    int64_t GetLength() override { return int64_t(file_->length()); }
    int Read(void* destination, int size) override
    {
        if (size <= 0)
            return 0;
        const size_t got = file_->read(position_, destination, size_t(size));
        position_ += got;
        return int(got);
    }

  private:
    std::shared_ptr<fs2::ContainerFile> file_;
    uint64_t position_ = 0;
};

/** The container's stream; null unless the path names a regular native file (a pipe or device named like
    a bank could block the read). */
std::unique_ptr<InputStream> OpenContainerInput(const Path& path)
{
    const juce::File native = NativeFS::FileOf(path);
    if (native == juce::File())
        return nullptr;
    std::shared_ptr<fs2::ContainerFile> file = fs2::ContainerFile::open(native);
    if (file == nullptr)
        return nullptr;
    return std::make_unique<PositionalInputStream>(std::move(file));
}

std::unique_ptr<OutputStream> OpenWriter(const Path& path, bool fresh)
{
    const juce::File file = NativeFS::FileOf(path);
    // A fresh container must not keep bytes of an older file, so that file is deleted first. If it
    // cannot be deleted, no writer is opened.
    if (file == juce::File() || (fresh && file.exists() && !file.deleteFile()))
        return nullptr;
    std::unique_ptr<fs2::ContainerWriter> writer = fs2::ContainerWriter::open(file, kWriteBufferBytes);
    if (writer == nullptr)
        return nullptr;
    return std::make_unique<DefaultOutputStream>(writer.release(), true);
}
} // namespace

/** The container's first data blocks held in memory while a read-only mount looks up its root and manifest:
    the inodes and folders a mount reads lie there, and cost one read instead of one each. Every other
    read passes to the stream below (the tables go straight into their own buffers). */
class VyrFS::Device::HeadStream : public InputStream
{
  public:
    explicit HeadStream(std::unique_ptr<InputStream> source) : source_(std::move(source)) {}

    /** Holds [start, start + bytes), read in one go. */
    void Fill(uint64_t start, uint64_t bytes)
    {
        // The old bytes go first, so a failed seek leaves an empty head and reads fall through to
        // the source.
        Forget();
        if (bytes == 0 || !source_->Seek(start))
            return;
        head_.resize(size_t(bytes));
        const int got = std::max(0, source_->Read(head_.data(), int(bytes)));
        // Holds takes the size of head_ as the valid range, so a short read has to trim it to the
        // bytes that came.
        head_.resize(size_t(got));
        headStart_ = start;
    }
    void Forget()
    {
        // The swap gives the memory back, which clear() would not do. With inStep_ false, the next
        // Read that needs the source seeks it first.
        std::vector<uint8_t>().swap(head_);
        inStep_ = false;
    }

    bool Seek(uint64_t position) override
    {
        position_ = position;
        // A position inside the head leaves the source where it is, and Read seeks it later if the
        // request runs past the head. Outside the head the source moves at once, and its failure
        // becomes the result.
        inStep_ = !Holds(position) && source_->Seek(position);
        return Holds(position) || inStep_;
    }
    int64_t GetPosition() override { return int64_t(position_); }
    bool IsExhausted() override { return int64_t(position_) >= source_->GetLength(); }
    bool Skip(int64_t count) override
    {
        if (count < 0 && uint64_t(-count) > position_)
            return false;
        return Seek(position_ + uint64_t(count));
    }
    int64_t GetLength() override { return source_->GetLength(); }
    int Read(void* destination, int size) override
    {
        if (size <= 0)
            return 0;
        auto* out = static_cast<uint8_t*>(destination);
        int copied = 0;
        // A request may straddle the end of the head. With the head over [1000, 5000), 300 bytes
        // from 4900 take 100 from memory, then the source is moved to 5000 and gives the other
        // 200.
        if (Holds(position_))
        {
            const uint64_t at = position_ - headStart_;
            copied = int(std::min<uint64_t>(uint64_t(size), head_.size() - at));
            std::memcpy(out, head_.data() + at, size_t(copied));
            position_ += uint64_t(copied);
            inStep_ = false;
        }
        if (copied == size)
            return copied;
        // Consecutive reads beyond the head skip this seek, because the source already stands at
        // position_. If the seek fails, the bytes copied from the head still count.
        if (!inStep_ && !(inStep_ = source_->Seek(position_)))
            return copied;
        const int got = std::max(0, source_->Read(out + copied, size - copied));
        position_ += uint64_t(got);
        return copied + got;
    }

  private:
    bool Holds(uint64_t position) const noexcept
    {
        // The first test keeps the subtraction from wrapping below zero. An empty head holds no
        // position, as no difference is below size 0.
        return position >= headStart_ && position - headStart_ < head_.size();
    }

    std::unique_ptr<InputStream> source_;
    std::vector<uint8_t> head_;
    uint64_t headStart_ = 0;
    uint64_t position_ = 0;
    /** Whether the source stands at position_. */
    bool inStep_ = false;
};

VyrFS::Device::Device() = default;

VyrFS::Device::~Device()
{
    // A container still open has its dirty window and its superblock stored here.
    Close();
}

// A superblock passed in means a new container, which has to be writable. With null, the
// superblock is read from the start of the existing container at path.
bool VyrFS::Device::Open(std::unique_ptr<SuperBlock> superBlock, const Path& path, bool writable)
{
    Hold hold(lock);
    Close();
    const bool fresh = superBlock != nullptr;
    if (fresh && !writable)
        return false;
    // The stream the superblock is read from goes on reading a container in one file.
    std::unique_ptr<InputStream> probe;
    if (!fresh)
    {
        probe = OpenContainerInput(path);
        if (probe == nullptr)
            return false;
        superBlock = std::make_unique<SuperBlock>();
        const int got = probe->Read(recordBytes_.data(), int(recordBytes_.size()));
        // The probe is not wrapped in a CountingInputStream yet, so its bytes are added by hand.
        bytesRead_.fetch_add(uint64_t(std::max(got, 0)), std::memory_order_relaxed);
        // The memory stream works on recordBytes_ itself, without a copy, so the buffer must stay
        // unchanged until the superblock has been read. A failed read becomes an empty stream.
        juce::MemoryInputStream memory(recordBytes_.data(), size_t(std::max(got, 0)), false);
        DefaultInputStream bytes(&memory, false);
        if (!superBlock->Read(bytes))
            return false;
    }
    superBlock_ = std::move(superBlock);
    if (superBlock_->partSize != 0)
    {
        // Writable: an output over the existing parts (a new container starts again from the base file),
        // and an input that takes in the parts the output adds.
        probe.reset();
        if (writable)
        {
            auto output = std::make_unique<MultiFile>(path, superBlock_->partSize, true, !fresh);
            if (output->GetNumOutputParts() == 0)
                return false;
            output_ = std::move(output);
        }
        input_ = std::make_unique<HeadStream>(std::make_unique<CountingInputStream>(
            std::make_unique<MultiFile>(path, superBlock_->partSize, false, false), bytesRead_));
    }
    else
    {
        // The writer is opened before the input because a fresh one deletes the old file, and an
        // input opened earlier would belong to that file.
        if (writable && (output_ = OpenWriter(path, fresh)) == nullptr)
            return false;
        std::unique_ptr<InputStream> input = probe != nullptr ? std::move(probe) : OpenContainerInput(path);
        if (input == nullptr)
        {
            output_.reset();
            return false;
        }
        input_ = std::make_unique<HeadStream>(std::make_unique<CountingInputStream>(std::move(input), bytesRead_));
    }
    containerBytes_ = uint64_t(std::max<int64_t>(0, input_->GetLength()));
    // The geometry of an existing container is checked against its real length before any buffer
    // is sized from blockSize. A fresh one has no contents to compare with.
    if (!fresh && !superBlock_->HasUsableGeometry(containerBytes_))
    {
        Close();
        return false;
    }
    position_ = 0;
    // Other methods take window_.size() as the block size, so the window must keep this length
    // while the container is open.
    window_.assign(superBlock_->blockSize, 0);
    transfer_.assign(superBlock_->blockSize, 0);
    EmptyWindow();
    windowDirty_ = false;
    if (fresh)
    {
        // The superblock goes first and its end is noted, because SeekOutput starts filling gaps
        // at containerBytes_. AddGroup then stores the empty bitmap of group 0.
        output_->Seek(0);
        if (!superBlock_->Write(*output_))
            return false;
        output_->Flush();
        NoteWritten(SuperBlock::kRecordBytes);
        return AddGroup(0);
    }
    if (writable)
        return LoadGroups();
    // The group bitmaps serve allocation only, which a read-only mount never does: they stay unread.
    const uint64_t firstBlock = superBlock_->BlockPosition(0);
    // The size is cut to what the container holds past its first block. The cast is valid because
    // both branches above wrap the input in a HeadStream.
    if (firstBlock != kNone && firstBlock < containerBytes_)
        static_cast<HeadStream&>(*input_).Fill(
            firstBlock, std::min<uint64_t>(containerBytes_ - firstBlock, uint64_t(kHeadBlocks) * superBlock_->blockSize));
    return true;
}

// Releases the head's memory. Later reads give the same bytes, taken from the stream below.
void VyrFS::Device::ForgetHead()
{
    Hold hold(lock);
    if (input_ != nullptr)
        static_cast<HeadStream&>(*input_).Forget();
}

void VyrFS::Device::Close()
{
    Hold hold(lock);
    if (input_ == nullptr && output_ == nullptr)
        return;
    // The window is stored while the cipher, the output and the block bounds are still there. The
    // superblock follows, and only then are the objects that both writes need released.
    Flush();
    groups_.clear();
    if (output_ != nullptr && superBlock_ != nullptr)
        WriteSuperBlock();
    superBlock_.reset();
    cipher_.reset();
    window_.clear();
    transfer_.clear();
    output_.reset();
    input_.reset();
    EmptyWindow();
    windowDirty_ = false;
}

void VyrFS::Device::SetCipher(const std::string& name, const std::string& key)
{
    Hold hold(lock);
    // A dirty window still belongs to the old cipher, so it is stored before that cipher goes. An
    // empty key or a name other than the two below leaves the device without a cipher.
    Flush();
    cipher_.reset();
    if (key.empty() || (name != "blowfish" && name != "light"))
        return;
    cipher_ = CreateCrypter(name, false);
    if (cipher_ != nullptr)
        cipher_->SetKey(key);
}

bool VyrFS::Device::HasCipher() const
{
    return cipher_ != nullptr;
}

void VyrFS::Device::SetPosition(uint64_t position)
{
    Hold hold(lock);
    position_ = position;
}

uint64_t VyrFS::Device::GetPosition()
{
    Hold hold(lock);
    return position_;
}

uint64_t VyrFS::Device::GetContainerBytes()
{
    Hold hold(lock);
    return containerBytes_;
}

size_t VyrFS::Device::GetNumGroups()
{
    Hold hold(lock);
    return groups_.size();
}

void VyrFS::Device::EmptyWindow()
{
    windowStart_ = kNone;
    windowEnd_ = kNone;
}

void VyrFS::Device::ForgetWindowOver(uint64_t start, uint64_t count)
{
    // Both ranges exclude their end: a window over [4096, 8192) is left alone by a range that
    // starts at 8192. On overlap, changes are stored first so that a direct read sees them, and
    // the window is emptied so that it cannot serve old bytes after a direct write.
    if (windowStart_ != kNone && start < windowEnd_ && start + count > windowStart_)
    {
        Flush();
        EmptyWindow();
        windowDirty_ = false;
    }
}

void VyrFS::Device::NoteWritten(uint64_t end)
{
    // The length only grows, as a write in the middle of the container must not shorten it.
    containerBytes_ = std::max(containerBytes_, end);
}

bool VyrFS::Device::SeekOutput(uint64_t position)
{
    // A container in one file, or a position not past the known end, needs a plain seek. In a
    // container of several parts, the gap up to the position is written out with zeros.
    if (superBlock_ == nullptr || superBlock_->partSize == 0 || position <= containerBytes_)
        return output_->Seek(position);
    static constexpr std::array<uint8_t, 4096> kZeros{};
    if (!output_->Seek(containerBytes_))
        return false;
    // From 10000 to 15000 this writes 4096 and then 904 zeros, which leaves the output at the
    // wanted position. Noting each piece keeps containerBytes_ right even if a later one fails.
    for (uint64_t at = containerBytes_; at < position;)
    {
        const int piece = int(std::min<uint64_t>(kZeros.size(), position - at));
        if (!output_->Write(kZeros.data(), piece))
            return false;
        at += uint64_t(piece);
        NoteWritten(at);
    }
    return true;
}

bool VyrFS::Device::ReadBlock(uint64_t x, bool plain)
{
    Hold hold(lock);
    // Changes to the present block have to be stored before the read below reuses both buffers.
    Flush();
    const uint64_t blockBytes = window_.size();
    const uint64_t dataStart = superBlock_ != nullptr ? superBlock_->DataStart() : kNone;
    const bool placed = input_ != nullptr && blockBytes != 0 && dataStart != kNone && x >= dataStart && x != kNone;
    // Blocks are counted from dataStart, not from the start of the container. With dataStart 1024
    // and blocks of 4096, x = 6000 lies 880 bytes into its block, so start is 5120.
    const uint64_t start = placed ? x - (x - dataStart) % blockBytes : kNone;
    // A block beyond the container, or one the stream delivers only in part, would leave the buffer with
    // another block's bytes: fail instead.
    if (!placed || start + blockBytes > containerBytes_ || !input_->Seek(start) ||
        input_->Read(transfer_.data(), int(blockBytes)) != int(blockBytes))
    {
        EmptyWindow();
        windowDirty_ = false;
        std::fill(window_.begin(), window_.end(), uint8_t(0xFF));
        return false;
    }
    blockLoads_.fetch_add(1, std::memory_order_relaxed);
    // The cipher takes its length in units of 8 bytes. A plain read keeps the stored bytes as they
    // are.
    if (cipher_ != nullptr && !plain)
        cipher_->Decrypt(window_.data(), transfer_.data(), uint32_t(blockBytes / 8), 0);
    else
        std::memcpy(window_.data(), transfer_.data(), blockBytes);
    windowStart_ = start;
    windowEnd_ = start + blockBytes;
    windowDirty_ = false;
    windowPlain_ = plain;
    return true;
}

// Stores a changed window and keeps it usable for further reads. False means either that there was
// nothing to store or that the write failed; after a failed write the window stays dirty.
bool VyrFS::Device::Flush()
{
    Hold hold(lock);
    if (!windowDirty_ || output_ == nullptr || windowStart_ == kNone)
        return false;
    const uint64_t count = windowEnd_ - windowStart_;
    // The encrypted form is built in transfer_, so window_ keeps the readable bytes that later
    // calls copy from.
    if (cipher_ != nullptr && !windowPlain_)
        cipher_->Encrypt(transfer_.data(), window_.data(), uint32_t(count / 8), 0);
    else
        std::memcpy(transfer_.data(), window_.data(), count);
    if (!SeekOutput(windowStart_) || !output_->Write(transfer_.data(), int(count)))
        return false;
    // The input reads the container separately from the output, so buffered bytes must be passed
    // on before anyone reads them back.
    output_->Flush();
    NoteWritten(windowEnd_);
    windowDirty_ = false;
    return true;
}

// Without a cipher both modes give the same bytes, so the mode matters only when one is set.
bool VyrFS::Device::WindowServes(bool plain) const noexcept
{
    // The window holds one file's view of its block: a block read in the other mode is read again.
    return windowStart_ != kNone && position_ >= windowStart_ && position_ < windowEnd_ &&
           (cipher_ == nullptr || windowPlain_ == plain);
}

// Reads consecutive blocks straight into the caller's buffer and returns the number of bytes in
// whole blocks. Neither position_ nor the window's contents are used for it.
uint64_t VyrFS::Device::ReadBlockRun(void* buffer, uint64_t position, uint64_t count, bool plain)
{
    Hold hold(lock);
    const uint64_t blockBytes = window_.size();
    // The position test also keeps the subtraction below from wrapping. With blocks of 4096 and
    // 10000 bytes left, a count of 16384 shrinks to 8192.
    if (input_ == nullptr || blockBytes == 0 || count % blockBytes != 0 || count > uint64_t(INT32_MAX) ||
        position >= containerBytes_)
        return 0;
    // A container cut short ends the run at its last whole block.
    count = std::min(count, (containerBytes_ - position) / blockBytes * blockBytes);
    if (count == 0)
        return 0;
    // The window may hold a block of the run with changes not yet stored.
    ForgetWindowOver(position, count);
    if (!input_->Seek(position))
        return 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    const int got = std::max(0, input_->Read(bytes, int(count)));
    // Only whole blocks count: a block cut short would hand out bytes that are not its own.
    const uint64_t whole = uint64_t(got) / blockBytes * blockBytes;
    blockLoads_.fetch_add(1, std::memory_order_relaxed);
    // Each block gets its own cipher call, as in ReadBlock and Flush, so it is decrypted in the
    // same unit in which it was encrypted.
    if (cipher_ != nullptr && !plain)
        for (uint64_t at = 0; at < whole; at += blockBytes)
            cipher_->Decrypt(bytes + at, bytes + at, uint32_t(blockBytes / 8), 0);
    return whole;
}

uint32_t VyrFS::Device::ReadBytes(void* buffer, uint32_t count, bool plain)
{
    Hold hold(lock);
    if (input_ == nullptr)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t copied = 0;
    // Each turn copies up to the end of the window, and the next turn loads the following block.
    // 200 bytes from 100 before a block's end take two turns of 100. A block that cannot be read
    // ends the loop, and the result is then smaller than the request.
    while (count > 0)
    {
        if (!WindowServes(plain) && !ReadBlock(position_, plain))
            break;
        const uint32_t piece = uint32_t(std::min<uint64_t>(count, windowEnd_ - position_));
        std::memcpy(out, window_.data() + (position_ - windowStart_), piece);
        out += piece;
        position_ += piece;
        count -= piece;
        copied += piece;
    }
    return copied;
}

uint32_t VyrFS::Device::WriteBytes(const void* buffer, uint32_t count, bool plain)
{
    Hold hold(lock);
    if (output_ == nullptr || superBlock_ == nullptr)
        return 0;
    const uint64_t dataStart = superBlock_->DataStart();
    const uint64_t blockBytes = window_.size();
    // Blocks start at dataStart, so an earlier position belongs to none, and the subtractions
    // below would wrap.
    if (position_ < dataStart)
        return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t copied = 0;
    while (count > 0)
    {
        // Decided anew for each block: with blocks of 4096, 9000 bytes from a block's start go as
        // two whole blocks and a rest of 808. The rest stays in the window until a later Flush.
        const bool aligned = (position_ - dataStart) % blockBytes == 0;
        const bool whole = aligned && count >= blockBytes;
        if (!WindowServes(plain))
        {
            const uint64_t start = position_ - (position_ - dataStart) % blockBytes;
            if (start >= containerBytes_ || whole)
            {
                // A new block, or one overwritten whole: nothing to read first.
                Flush();
                // The Flush above needs the old bytes and bounds, so it comes before both change.
                // A partly written new block gets zeros around the caller's bytes, while a whole
                // one is covered by the copy below.
                if (!whole)
                    std::fill(window_.begin(), window_.end(), uint8_t(0));
                windowStart_ = start;
                windowEnd_ = start + blockBytes;
                windowDirty_ = false;
                windowPlain_ = plain;
            }
            else if (!ReadBlock(position_, plain))
                break;
        }
        const uint32_t piece = uint32_t(std::min<uint64_t>(count, windowEnd_ - position_));
        std::memcpy(window_.data() + (position_ - windowStart_), in, piece);
        in += piece;
        position_ += piece;
        count -= piece;
        copied += piece;
        windowDirty_ = true;
        // A finished block is stored at once. The window was just marked dirty and has an output,
        // so false from Flush can only mean a failed write here.
        if (whole && !Flush())
            break;
    }
    return copied;
}

// Reads a record at position_ without moving position_.
bool VyrFS::Device::ReadRecordAt(IOManager& record)
{
    Hold hold(lock);
    if (input_ == nullptr)
        return false;
    ForgetWindowOver(position_, SuperBlock::kInodeBytes);
    if (!input_->Seek(position_))
        return false;
    // A record that gives no fixed size, or one larger than the buffer, reads its fields directly
    // from the stream.
    const uint32_t fixed = record.GetFixedSize();
    if (fixed == 0 || fixed > recordBytes_.size())
        return record.Read(*input_);
    // Taken apart in memory: read a field at a time from the file, a record would cost a system call per
    // field, and opening a file reads one.
    const int got = input_->Read(recordBytes_.data(), int(fixed));
    if (got <= 0)
        return false;
    // After a short read the stream ends at the bytes that came, and the record's own Read decides
    // whether they are enough.
    juce::MemoryInputStream memory(recordBytes_.data(), size_t(got), false);
    DefaultInputStream bytes(&memory, false);
    return record.Read(bytes);
}

bool VyrFS::Device::WriteRecordAt(IOManager& record)
{
    Hold hold(lock);
    if (output_ == nullptr)
        return false;
    // A dirty window over this range would overwrite the record when it was stored later, so it is
    // stored and dropped first.
    ForgetWindowOver(position_, window_.size());
    if (!SeekOutput(position_))
        return false;
    const bool written = record.Write(*output_);
    output_->Flush();
    // The record's length is known only from where the output stands afterwards.
    NoteWritten(uint64_t(output_->GetPosition()));
    return written;
}

bool VyrFS::Device::ReadRecordAtBlock(uint64_t block, IOManager& record)
{
    Hold hold(lock);
    const uint64_t position = superBlock_ != nullptr ? superBlock_->BlockPosition(block) : kNone;
    // The whole block has to lie inside the container, even if the record is shorter.
    if (position == kNone || position + window_.size() > containerBytes_)
        return false;
    position_ = position;
    return ReadRecordAt(record);
}

bool VyrFS::Device::WriteRecordAtBlock(uint64_t block, IOManager& record)
{
    Hold hold(lock);
    const uint64_t position = superBlock_ != nullptr ? superBlock_->BlockPosition(block) : kNone;
    // Unlike the read, this does not compare with the container's end, because the block may be a
    // new one that extends it.
    if (position == kNone)
        return false;
    position_ = position;
    return WriteRecordAt(record);
}

bool VyrFS::Device::WriteZeroBlock(uint64_t block)
{
    Hold hold(lock);
    const uint64_t position = superBlock_ != nullptr ? superBlock_->BlockPosition(block) : kNone;
    if (position == kNone || output_ == nullptr)
        return false;
    position_ = position;
    const std::vector<uint8_t> zeros(window_.size(), 0);
    // The zeros go through the cipher when one is set, so that a later read that is not plain
    // gives zeros back.
    return WriteBytes(zeros.data(), uint32_t(zeros.size()), false) == zeros.size();
}

bool VyrFS::Device::AddGroup(uint64_t group)
{
    Hold hold(lock);
    if (output_ == nullptr || superBlock_ == nullptr)
        return false;
    const uint64_t position = superBlock_->GroupBitmapPosition(group);
    if (position == kNone)
        return false;
    // A group's number is its index in groups_, so groups have to be added in order. Open starts
    // with 0, and AllocBlocks passes the current count.
    groups_.push_back(std::make_unique<Bitmap>(superBlock_->blockSize));
    if (!SeekOutput(position))
        return false;
    if (!groups_.back()->Write(*output_))
        return false;
    output_->Flush();
    NoteWritten(position + superBlock_->blockSize);
    return true;
}

bool VyrFS::Device::LoadGroups()
{
    Hold hold(lock);
    groups_.clear();
    if (input_ == nullptr || superBlock_ == nullptr)
        return false;
    // The number of groups is not read from anywhere: loading stops at the first bitmap that does
    // not fit in the container or cannot be read. Finding none still counts as success.
    for (uint64_t group = 0;; ++group)
    {
        const uint64_t position = superBlock_->GroupBitmapPosition(group);
        if (position == kNone || position + superBlock_->blockSize > containerBytes_ || !input_->Seek(position))
            break;
        auto bitmap = std::make_unique<Bitmap>(superBlock_->blockSize);
        if (!bitmap->Read(*input_))
            break;
        groups_.push_back(std::move(bitmap));
    }
    return true;
}

bool VyrFS::Device::AllocBlocks(uint32_t count, std::vector<uint64_t>& blocks)
{
    Hold hold(lock);
    blocks.clear();
    if (superBlock_ == nullptr)
        return false;
    std::vector<uint64_t> found;
    for (uint64_t group = 0; count > 0; ++group)
    {
        // Reached when the existing groups could not supply enough blocks. If no group can be
        // added, blocks lists those already taken, which FreeBlocks can give back.
        if (group == groups_.size() && !AddGroup(group))
            return false;
        groups_[group]->AllocBits(count, found, true);
        // Bits become container-wide numbers: with 32768 blocks per group, bit 5 of group 2 is
        // block 65541. FreeBlocks reverses this by division and remainder.
        for (uint64_t bit : found)
            blocks.push_back(group * superBlock_->BlocksPerGroup() + bit);
        count -= uint32_t(found.size());
    }
    return true;
}

bool VyrFS::Device::FreeBlocks(std::vector<uint64_t> blocks)
{
    Hold hold(lock);
    if (superBlock_ == nullptr)
        return false;
    bool allFreed = true;
    for (uint64_t block : blocks)
    {
        const uint64_t group = block / superBlock_->BlocksPerGroup();
        // A number outside the loaded groups is skipped and reported through the result, while the
        // others are still freed. Only the bitmaps in memory change here.
        if (block == kNone || group >= groups_.size())
        {
            allFreed = false;
            continue;
        }
        groups_[group]->ClearBit(block % superBlock_->BlocksPerGroup());
    }
    return allFreed;
}

bool VyrFS::Device::WriteGroupBitmaps()
{
    Hold hold(lock);
    if (output_ == nullptr || superBlock_ == nullptr)
        return false;
    for (uint64_t group = 0; group < groups_.size(); ++group)
    {
        // A successful Bitmap::Write clears the dirty mark, so a call repeated after a failure
        // goes on with the bitmaps not yet stored.
        if (!groups_[group]->dirty)
            continue;
        const uint64_t position = superBlock_->GroupBitmapPosition(group);
        if (position == kNone)
            return false;
        ForgetWindowOver(position, superBlock_->blockSize);
        if (!SeekOutput(position) || !groups_[group]->Write(*output_))
            return false;
        NoteWritten(position + superBlock_->blockSize);
    }
    output_->Flush();
    return true;
}

bool VyrFS::Device::WriteSuperBlock()
{
    Hold hold(lock);
    if (output_ == nullptr || superBlock_ == nullptr)
        return false;
    // The output is put back where it stood, so rewriting the record at the start does not move it
    // for later writes.
    const int64_t remembered = output_->GetPosition();
    if (!output_->Seek(0) || !superBlock_->Write(*output_))
        return false;
    output_->Flush();
    return output_->Seek(uint64_t(remembered));
}
} // namespace vyr
