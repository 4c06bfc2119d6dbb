#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vyr
{
/** A file stream that serves small reads from a block it read at once: the readers of sample headers walk
    their chunks a few bytes at a time, and each of those would otherwise be a call into the system (two
    with the seek, one more for each length check). Reads of a block or more go straight to the file; a seek
    only moves the position until the next read needs the file; the length is asked of the system once. So
    for regular files that nothing writes while the stream reads them (a writer's bytes could be missed);
    a seek past the end of such a file always succeeds, as it does here before the file is touched. Still a
    juce::FileInputStream, so that libraries given the file's path can open it themselves.

    Threads: one thread at a time. */
class BufferedFileInputStream final : public juce::FileInputStream
{
  public:
    explicit BufferedFileInputStream(const juce::File& file);

    int read(void* destination, int size) override;
    bool setPosition(juce::int64 position) override;
    juce::int64 getPosition() override;
    bool isExhausted() override;
    juce::int64 getTotalLength() override;

  private:
    static constexpr int kBlockBytes = 4096;

    std::unique_ptr<char[]> block_;
    juce::int64 blockStart_ = 0;
    int blockFill_ = 0;
    juce::int64 position_ = 0;
    juce::int64 length_ = -1;
};
} // namespace vyr
