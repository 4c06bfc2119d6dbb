#pragma once

#include <atomic>
#include <memory>
#include <vector>

namespace vyr
{
class Engine;

/*  Hands the engine the audio thread renders from the thread that builds it, without a lock.

    The new engine is published through an atomic pointer, which the audio thread reads at the start of a
    block and marks as in use (a single hazard pointer) until the block ends. The engine it replaces is kept
    among the retired ones, and is let go (TakeReleasable) only once the audio thread is no longer inside a
    block with it, so the audio thread never waits, allocates or frees, and never meets an engine that died.

    Threads: Publish and TakeReleasable on any thread but the audio thread, one at a time (the plug-in's
    state mutex); Enter and Leave on the audio thread. */
class RenderEngineSlot
{
  public:
    RenderEngineSlot();
    /** Callers drop every engine first (Publish(nullptr), TakeReleasable) with the audio thread stopped. */
    ~RenderEngineSlot();

    RenderEngineSlot(const RenderEngineSlot&) = delete;
    RenderEngineSlot& operator=(const RenderEngineSlot&) = delete;

    /** Makes `next` the engine of every block that starts from now on; the current one retires. */
    void Publish(std::shared_ptr<Engine> next);
    /** The retired engines the audio thread no longer renders, handed to the caller to release. */
    std::vector<std::shared_ptr<Engine>> TakeReleasable();
    /** Returns once no block renders `engine` any more: at once unless the audio thread is inside one that
        began before the engine retired, which ends without waiting for anything. Threads: any but the audio
        thread. */
    void AwaitLeft(const Engine* engine) const noexcept;

    // ---- Audio thread

    /** The engine to render this block with (null: none), held until Leave. */
    Engine* Enter() noexcept;
    void Leave() noexcept;

  private:
    std::atomic<Engine*> published{nullptr};
    std::atomic<Engine*> inUse{nullptr};
    // Owners, outside the audio thread: the published engine and those retired but perhaps still rendered.
    std::shared_ptr<Engine> current;
    std::vector<std::shared_ptr<Engine>> retired;
};

/** Enters the slot for one block and leaves it when the block ends. Audio thread. */
class ScopedRenderEngine
{
  public:
    explicit ScopedRenderEngine(RenderEngineSlot& engineSlot) noexcept
        : slot(engineSlot), engine(engineSlot.Enter())
    {
    }
    ~ScopedRenderEngine() { slot.Leave(); }
    ScopedRenderEngine(const ScopedRenderEngine&) = delete;
    ScopedRenderEngine& operator=(const ScopedRenderEngine&) = delete;

    Engine* Get() const noexcept { return engine; }

  private:
    RenderEngineSlot& slot;
    Engine* const engine;
};
} // namespace vyr
