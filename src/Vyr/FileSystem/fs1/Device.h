#pragma once

#include "Vyr/FileSystem/fs1/SuperBlock.h"
#include "Vyr/Utils/RecursiveUnfairLock.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>

namespace vyr
{
class Crypter;

/** The container's streams, superblock and group bitmaps, and the one-block window through which all
    file data passes: the window buffer holds a block's plain bytes, the transfer buffer its stored form,
    and the cipher (when the bank has one) turns one into the other. Every transfer says whether its file
    is stored plain (the manifest), so a plain read on one thread never leaves another file's blocks
    undeciphered. It also allocates and frees data blocks and grows the container on writable mounts.

    Failures are results (false, 0, kNone); nothing is raised or logged. Threads: any; one lock
    serialises the window, the streams, the position and the cipher. Nothing here allocates per block. */
class VyrFS::Device
{
  public:
    static constexpr uint64_t kNone = SuperBlock::kNone;

    Device();
    ~Device();

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    /** With a superblock a new container is started at the path (writable only); without one the
        existing container is opened, its superblock read and its geometry checked. A container in part
        files opens read-only. */
    bool Open(std::unique_ptr<SuperBlock> superBlock, const Path& path, bool writable);
    /** A read-only open holds the container's first data blocks (where the root, the manifest and their
        inodes lie) in memory, read in one go; the mount ends by forgetting them. */
    void ForgetHead();
    /** Flushes the window and, when writable, rewrites the superblock; drops everything. */
    void Close();

    /** "blowfish" or "light" with a key text; any other name or an empty key leaves the device plain. */
    void SetCipher(const std::string& name, const std::string& key);
    bool HasCipher() const;

    void SetPosition(uint64_t position);
    uint64_t GetPosition();

    /** Byte transfers at the position through the window; the position advances by the count. plain:
        the file's blocks are stored without the cipher. */
    uint32_t ReadBytes(void* buffer, uint32_t count, bool plain);
    uint32_t WriteBytes(const void* buffer, uint32_t count, bool plain);
    /** count bytes of whole blocks lying one after the other from position, read straight into the buffer
        and deciphered there (unless plain): a long read needs no copy through the window and one stream
        read for the run. Returns the bytes of the whole blocks that arrived. */
    uint64_t ReadBlockRun(void* buffer, uint64_t position, uint64_t count, bool plain);
    /** Loads the block holding byte position x into the window. A block that cannot be read whole (past
        the container's end, cut short) leaves the window empty, filled with 0xFF, and fails. */
    bool ReadBlock(uint64_t position, bool plain);
    /** Writes a dirty window back; false when nothing was written. */
    bool Flush();

    /** A record at the position, straight through the streams (inode records, the inode table). */
    bool ReadRecordAt(IOManager& record);
    bool WriteRecordAt(IOManager& record);
    /** A record at the start of a data block (pointer blocks). */
    bool ReadRecordAtBlock(uint64_t block, IOManager& record);
    bool WriteRecordAtBlock(uint64_t block, IOManager& record);
    /** B zero bytes through the window (so enciphered where the container is). */
    bool WriteZeroBlock(uint64_t block);

    /** n data blocks from the group bitmaps, adding groups as needed; false when fewer were found. */
    bool AllocBlocks(uint32_t count, std::vector<uint64_t>& blocks);
    /** Clears the blocks' bits; false when an entry lies beyond the groups. */
    bool FreeBlocks(std::vector<uint64_t> blocks);
    bool AddGroup(uint64_t group);
    bool LoadGroups();
    bool WriteGroupBitmaps();
    bool WriteSuperBlock();

    SuperBlock& GetSuperBlock() noexcept { return *superBlock_; }
    bool IsWritable() const noexcept { return output_ != nullptr; }
    bool IsOpen() const noexcept { return input_ != nullptr; }
    /** Bytes the container holds (all its parts). */
    uint64_t GetContainerBytes();
    size_t GetNumGroups();
    /** Bytes read from the container's streams since the device opened (records and blocks). */
    uint64_t GetBytesRead() const noexcept { return bytesRead_.load(std::memory_order_relaxed); }
    /** Stream reads done to fill the window. */
    uint64_t GetBlockLoads() const noexcept { return blockLoads_.load(std::memory_order_relaxed); }

    /** The window's block start (kNone when empty) and its plain bytes, for tests. */
    uint64_t GetWindowStart() const noexcept { return windowStart_; }
    const std::vector<uint8_t>& GetWindowBuffer() const noexcept { return window_; }

    RecursiveUnfairLock lock;

  private:
    class HeadStream;
    /** Data blocks held from the first one on while mounting. */
    static constexpr uint32_t kHeadBlocks = 4;

    bool WindowServes(bool plain) const noexcept;
    void EmptyWindow();
    /** Empties the window when [start, start + count) overlaps it, so that record and block access never
        see each other's stale bytes. */
    void ForgetWindowOver(uint64_t start, uint64_t count);
    void NoteWritten(uint64_t end);
    /** Moves the output to the position. Part files take no write past their end (the multi-file stream
        leaves no hole), so a part container's gap up to the position is first written with zeros. */
    bool SeekOutput(uint64_t position);

    std::unique_ptr<OutputStream> output_;
    std::unique_ptr<InputStream> input_;
    std::unique_ptr<SuperBlock> superBlock_;
    std::vector<std::unique_ptr<Bitmap>> groups_;
    uint64_t position_ = 0;
    std::vector<uint8_t> window_;
    std::vector<uint8_t> transfer_;
    uint64_t windowStart_ = kNone;
    uint64_t windowEnd_ = kNone;
    bool windowDirty_ = false;
    /** How the window's block is stored. */
    bool windowPlain_ = true;
    std::unique_ptr<Crypter> cipher_;
    /** A record of fixed size read in one go (superblock, inode records). */
    std::array<uint8_t, SuperBlock::kRecordBytes> recordBytes_{};
    uint64_t containerBytes_ = 0;
    std::atomic<uint64_t> bytesRead_{0};
    std::atomic<uint64_t> blockLoads_{0};
};
} // namespace vyr
