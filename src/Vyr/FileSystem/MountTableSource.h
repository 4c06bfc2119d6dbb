#pragma once

#include <optional>
#include <string>

namespace vyr
{
/** Where the mount table comes from: the kernel's table, or a stand-in (tests).

    Threads: Read from any thread; GetChangeDescriptor from the one thread that watches. */
class MountTableSource
{
  public:
    virtual ~MountTableSource() = default;

    /** The table's text now; empty when it cannot be read (which is not the same as an empty table). */
    virtual std::optional<std::string> Read() = 0;
    /** A descriptor that poll() marks with POLLPRI or POLLERR whenever the table changed, or -1 when the
        source cannot tell: a watcher then reads and compares the text at every tick. */
    virtual int GetChangeDescriptor() = 0;
};

/** The mount table in a file: the kernel's /proc/self/mountinfo, or an ordinary file with that layout. */
class MountTableFile : public MountTableSource
{
  public:
    static constexpr const char* kProcessMountTable = "/proc/self/mountinfo";
    /** Larger tables are refused; a real one with thousands of mounts stays far below. */
    static constexpr size_t kMaxTableBytes = size_t{16} << 20;

    /** With watchable set the file is opened at once, so that no change after construction is missed, and
        its descriptor is offered for poll() (the kernel's mount table supports it; ordinary files do not). */
    MountTableFile(std::string path, bool watchable);
    ~MountTableFile() override;

    MountTableFile(const MountTableFile&) = delete;
    MountTableFile& operator=(const MountTableFile&) = delete;

    std::optional<std::string> Read() override;
    int GetChangeDescriptor() override;

  private:
    std::string path_;
    int changeDescriptor_ = -1;
};
} // namespace vyr
