#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vyr::ScriptUI
{
/*  A text of at most kMaxBytes that one thread (the script's) writes and any thread copies out, with no heap,
    lock or wait on either side: three fixed slots made with the owner, the current one published by its
    index. A reader pins a slot with its count while it copies; the writer fills a slot that is neither current
    nor pinned. When readers pin both others, the text waits in the writer's own slot and is published by the
    next write or by the writer's next read, so a write never waits. */
class TextSlots
{
  public:
    static constexpr std::size_t kMaxBytes = 1023;
    static constexpr std::size_t kSlotBytes = kMaxBytes + 1;
    using Buffer = char[kSlotBytes];

    explicit TextSlots(std::string_view text = {});

    /** The writer's thread only. Keeps the first kMaxBytes bytes (callers cut at a character boundary). */
    void Set(std::string_view text) noexcept;
    /** The writer's thread only: keeps the text in the writer's own slot, unpublished, for PublishStaged. */
    void Stage(std::string_view text) noexcept;
    /** The writer's thread only: publishes the text waiting in the writer's own slot; false when readers
        still pin both other slots (it keeps waiting). */
    bool PublishStaged() noexcept;
    /** Any thread: copies the published text into out and returns its length. */
    std::size_t CopyTo(Buffer& out) const noexcept;
    /** The writer's thread only: its last text, published or still waiting. */
    std::size_t CopyLatestTo(Buffer& out) noexcept;

  private:
    struct Slot
    {
        mutable std::atomic<std::uint32_t> readers{0};
        std::uint32_t length = 0;
        char bytes[kSlotBytes];
    };
    static constexpr std::uint32_t kSlots = 3;

    bool Publish(std::string_view text) noexcept;

    const std::unique_ptr<Slot[]> slots = std::make_unique<Slot[]>(kSlots);
    std::atomic<std::uint32_t> current{0};
    // The writer's alone: a text no slot could take yet.
    const std::unique_ptr<Slot> waiting = std::make_unique<Slot>();
    bool hasWaiting = false;
};
} // namespace vyr::ScriptUI
