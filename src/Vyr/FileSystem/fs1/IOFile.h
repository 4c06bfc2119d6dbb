#pragma once

#include "Vyr/FileSystem/fs1/VyrFS.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <memory>

namespace vyr
{
/** A read and write stream over one file of the container, with its own position. It keeps the file
    table (and with it the device and cipher) alive, so a reader or the streaming thread may keep it
    after the volume is unmounted. A position past the end reads nothing and writes at the end.

    Threads: one user at a time; streams over one file serialise on the file's lock. */
class VyrFS::IOFile : public OutputStream, public InputStream
{
  public:
    /** Takes over one use of file. */
    IOFile(std::shared_ptr<FileTable> table, File* file);
    ~IOFile() override;

    bool Seek(uint64_t position) override;
    int64_t GetPosition() override;

    bool IsExhausted() override;
    bool Skip(int64_t count) override;
    /** The bytes the file's data can deliver (its size, cut to what its pointers and the container
        hold). */
    int64_t GetLength() override;
    int Read(void* destination, int size) override;

    void Flush() override {}
    bool Write(const void* data, int size) override;

  private:
    INode* HeldINode();

    std::shared_ptr<FileTable> table_;
    File* file_;
    uint64_t position_ = 0;
};
} // namespace vyr
