#include "Vyr/Utils/Bus.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using vyr::Bus;
using vyr::ChannelLayout;

// Channel buffers and an exactly sized pointer array, so that a write past either shows under ASan.
struct ExternalChannels
{
    ExternalChannels(int channels, int frames, float value)
        : data(static_cast<std::size_t>(channels)),
          pointers(std::make_unique<float*[]>(static_cast<std::size_t>(channels)))
    {
        for (int k = 0; k < channels; ++k)
        {
            data[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(frames),
                                                     value + static_cast<float>(k));
            pointers[static_cast<std::size_t>(k)] = data[static_cast<std::size_t>(k)].data();
        }
    }
    std::vector<float>& operator[](int k) { return data[static_cast<std::size_t>(k)]; }

    std::vector<std::vector<float>> data;
    std::unique_ptr<float*[]> pointers;
};

// Fills the pool's first block with garbage and rewinds, so that a bus allocated next gets dirty memory.
void Dirty(vyr::MemoryPool& pool, std::size_t bytes)
{
    std::memset(pool.Allocate(bytes), 0x7F, bytes);
    pool.Rewind();
}

std::vector<float> Channel(const Bus& bus, int k)
{
    const float* channel = bus.GetChannel(k);
    return std::vector<float>(channel, channel + bus.GetNumFrames());
}

TEST(Bus, ConstructorsSetNameAndFlags)
{
    ExternalChannels host(2, 8, 0.0f);
    const Bus unnamed(ChannelLayout::Stereo, 8, host.pointers.get());
    const Bus named(ChannelLayout::Stereo, 8, host.pointers.get(), Bus::Naming::MainOut);
    const Bus owning(ChannelLayout::Surround51, 32);

    EXPECT_TRUE(unnamed.GetName().IsNull());
    EXPECT_EQ(unnamed.GetFlags(), Bus::kSilent);
    EXPECT_EQ(named.GetName(), "Main Out");
    EXPECT_EQ(named.GetFlags(), Bus::kSilent);
    EXPECT_EQ(owning.GetName(), "Main Out");
    EXPECT_EQ(owning.GetFlags(), Bus::kOwnsMemory | Bus::kClearOnFirstWrite | Bus::kSilent);
    EXPECT_EQ(owning.GetChannels(), nullptr);
    EXPECT_EQ(owning.GetNumChannels(), 6);
    EXPECT_EQ(owning.GetNumUsers(), 0);
}

TEST(Bus, OwnedBuffersComeFromThePoolRoundedToSixteenBytes)
{
    struct Case
    {
        ChannelLayout layout;
        int frames;
        std::ptrdiff_t taken;
    };
    const Case cases[] = {
        {ChannelLayout::Stereo, 64, 16 + 2 * 256},
        {ChannelLayout::Stereo, 65, 16 + 2 * 272},
        {ChannelLayout::Mono, 3, 16 + 16},
        {ChannelLayout::Lrc, 4, 32 + 3 * 16},
        {ChannelLayout::None, 64, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.layout));
        vyr::MemoryPool pool(65536);
        Bus bus(c.layout, 0);
        auto* start = static_cast<std::byte*>(pool.Allocate(0));
        ASSERT_TRUE(bus.Allocate(&pool, c.frames));
        EXPECT_EQ(static_cast<std::byte*>(pool.Allocate(0)) - start, c.taken);
        EXPECT_EQ(bus.GetNumFrames(), c.frames);
        EXPECT_TRUE(bus.IsSilent());
    }
}

TEST(Bus, FirstWriterGetsZeroedBuffersOnlyOnce)
{
    vyr::MemoryPool pool(65536);
    Dirty(pool, 4096);
    Bus bus(ChannelLayout::Stereo, 0);
    ASSERT_TRUE(bus.Allocate(&pool, 16));

    float* const* channels = bus.GetWritePointers();
    EXPECT_FALSE(bus.IsSilent());
    EXPECT_EQ(Channel(bus, 0), std::vector<float>(16, 0.0f));
    EXPECT_EQ(Channel(bus, 1), std::vector<float>(16, 0.0f));

    channels[1][3] = 5.0f;
    bus.GetWritePointers();
    EXPECT_EQ(bus.GetChannel(1)[3], 5.0f) << "a second writer keeps what the first wrote";

    // The next block: fresh memory, silent again, zeroed again for its first writer.
    pool.Rewind();
    Dirty(pool, 4096);
    ASSERT_TRUE(bus.Allocate(&pool, 16));
    EXPECT_TRUE(bus.IsSilent());
    bus.GetWritePointers();
    EXPECT_EQ(Channel(bus, 1), std::vector<float>(16, 0.0f));
}

TEST(Bus, ExternalBuffersAreNotClearedByTheirWriters)
{
    ExternalChannels host(2, 4, 3.0f);
    Bus bus(ChannelLayout::Stereo, 4, host.pointers.get());
    bus.GetWritePointers();
    EXPECT_EQ(host[0], std::vector<float>(4, 3.0f));
    EXPECT_FALSE(bus.IsSilent());

    bus.Clear();
    EXPECT_EQ(host[0], std::vector<float>(4, 0.0f));
    EXPECT_EQ(host[1], std::vector<float>(4, 0.0f));

    ExternalChannels other(2, 4, 1.0f);
    ASSERT_TRUE(bus.Allocate(nullptr, 4)); // keeps its buffers, silent again
    EXPECT_TRUE(bus.IsSilent());
    bus.SetChannels(other.pointers.get());
    EXPECT_FALSE(bus.IsSilent());
    EXPECT_EQ(bus.GetChannel(1), other[1].data());
}

TEST(Bus, MixingASilentBusChangesNothing)
{
    ExternalChannels source(2, 8, 1.0f);
    ExternalChannels target(2, 8, 7.0f);
    Bus from(ChannelLayout::Stereo, 8, source.pointers.get());
    Bus to(ChannelLayout::Stereo, 8, target.pointers.get());
    from.Mix(to, 8, 0, 0);
    from.CopyChannels(to, 8, 0, 0);
    EXPECT_TRUE(to.IsSilent());
    EXPECT_EQ(target[0], std::vector<float>(8, 7.0f));
}

TEST(Bus, MixIntoASilentOwningBusCopiesThenAdds)
{
    vyr::MemoryPool pool(65536);
    Dirty(pool, 4096);
    ExternalChannels source(2, 8, 1.0f); // channel 0 all 1, channel 1 all 2
    Bus from(ChannelLayout::Stereo, 8, source.pointers.get());
    from.GetWritePointers();
    Bus to(ChannelLayout::Stereo, 0);
    ASSERT_TRUE(to.Allocate(&pool, 8));

    from.Mix(to, 3, 2, 0);
    EXPECT_FALSE(to.IsSilent());
    EXPECT_EQ(Channel(to, 0), (std::vector<float>{0, 0, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(Channel(to, 1), (std::vector<float>{0, 0, 2, 2, 2, 0, 0, 0}));

    from.Mix(to, 4, 4, 1);
    EXPECT_EQ(Channel(to, 0), (std::vector<float>{0, 0, 1, 1, 2, 1, 1, 1}));

    from.CopyChannels(to, 2, 0, 0);
    EXPECT_EQ(Channel(to, 1), (std::vector<float>{2, 2, 2, 2, 4, 2, 2, 2}));
}

TEST(Bus, MixAndCopyStayInsideTheSmallerBus)
{
    // Buses of unequal channel counts pair channels by number up to the smaller count; frame counts and
    // offsets are clamped to the frames each side holds.
    struct Case
    {
        const char* what;
        ChannelLayout sourceLayout;
        ChannelLayout targetLayout;
        bool copy;
        int n;
        int destinationOffset;
        std::vector<float> expectedChannel0;
    };
    const Case cases[] = {
        {"5.1 into stereo, mix",
         ChannelLayout::Surround51,
         ChannelLayout::Stereo,
         false,
         4,
         0,
         {11, 11, 11, 11}},
        {"5.1 into stereo, copy", ChannelLayout::Surround51, ChannelLayout::Stereo, true, 4, 0, {1, 1, 1, 1}},
        {"stereo into mono, mix", ChannelLayout::Stereo, ChannelLayout::Mono, false, 4, 0, {11, 11, 11, 11}},
        {"stereo into mono, copy", ChannelLayout::Stereo, ChannelLayout::Mono, true, 4, 0, {1, 1, 1, 1}},
        {"n beyond the frames",
         ChannelLayout::Stereo,
         ChannelLayout::Stereo,
         false,
         100,
         0,
         {11, 11, 11, 11}},
        {"offset near the end", ChannelLayout::Stereo, ChannelLayout::Stereo, true, 4, 3, {10, 10, 10, 1}},
        {"offset past the end", ChannelLayout::Stereo, ChannelLayout::Stereo, true, 4, 9, {10, 10, 10, 10}},
        {"negative offset", ChannelLayout::Stereo, ChannelLayout::Stereo, true, 4, -2, {10, 10, 10, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int sourceChannels = vyr::GetNumChannels(c.sourceLayout);
        const int targetChannels = vyr::GetNumChannels(c.targetLayout);
        ExternalChannels source(sourceChannels, 4, 1.0f);
        ExternalChannels target(targetChannels, 4, 10.0f);
        Bus from(c.sourceLayout, 4, source.pointers.get());
        Bus to(c.targetLayout, 4, target.pointers.get());
        from.GetWritePointers();
        to.GetWritePointers();
        if (c.copy)
            from.CopyChannels(to, c.n, c.destinationOffset, 0);
        else
            from.Mix(to, c.n, c.destinationOffset, 0);
        EXPECT_EQ(target[0], c.expectedChannel0);
        EXPECT_FALSE(to.IsSilent());
    }
}

TEST(Bus, AWiderDestinationKeepsItsExtraChannels)
{
    ExternalChannels source(1, 4, 1.0f);
    ExternalChannels target(2, 4, 5.0f); // channel 1 holds 6
    Bus from(ChannelLayout::Mono, 4, source.pointers.get());
    Bus to(ChannelLayout::Stereo, 4, target.pointers.get());
    from.GetWritePointers();
    to.GetWritePointers();
    from.Mix(to, 4, 0, 0);
    EXPECT_EQ(target[0], std::vector<float>(4, 6.0f));
    EXPECT_EQ(target[1], std::vector<float>(4, 6.0f));
}

TEST(Bus, Fades)
{
    struct Case
    {
        bool fadeIn;
        int n;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {true, 4, {0, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1}},
        {false, 4, {1, 0.75f, 0.5f, 0.25f, 1, 1, 1, 1}},
        {true, 8, {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f}},
        {true, 16, {0, 0.0625f, 0.125f, 0.1875f, 0.25f, 0.3125f, 0.375f, 0.4375f}}, // longer than the bus
        {false, 0, {1, 1, 1, 1, 1, 1, 1, 1}},
        {true, -3, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.fadeIn ? "in " : "out ") << c.n);
        ExternalChannels buffers(2, 8, 1.0f);
        buffers[1].assign(8, 1.0f);
        Bus bus(ChannelLayout::Stereo, 8, buffers.pointers.get());
        bus.GetWritePointers();
        c.fadeIn ? bus.FadeIn(c.n) : bus.FadeOut(c.n);
        EXPECT_EQ(buffers[0], c.expected);
        EXPECT_EQ(buffers[1], c.expected);
    }

    ExternalChannels silent(1, 4, 1.0f);
    Bus silentBus(ChannelLayout::Mono, 4, silent.pointers.get());
    silentBus.FadeIn(4);
    silentBus.FadeOut(4);
    EXPECT_EQ(silent[0], std::vector<float>(4, 1.0f)) << "a silent bus is skipped";
}

TEST(Bus, LongFadesReachEveryFrame)
{
    constexpr int kFrames = 300; // more than one chunk of factors
    ExternalChannels buffers(1, kFrames, 1.0f);
    Bus bus(ChannelLayout::Mono, kFrames, buffers.pointers.get());
    bus.GetWritePointers();
    bus.FadeOut(kFrames);
    for (int i = 0; i < kFrames; ++i)
        ASSERT_FLOAT_EQ(buffers[0][static_cast<std::size_t>(i)], 1.0f - static_cast<float>(i) / kFrames) << i;
}

TEST(Bus, AnOwningBusWithoutMemoryIsHarmless)
{
    Bus bus(ChannelLayout::Stereo, 0);
    EXPECT_FALSE(bus.Allocate(nullptr, 32));
    EXPECT_EQ(bus.GetChannels(), nullptr);
    EXPECT_EQ(bus.GetNumFrames(), 0);

    vyr::MemoryPool pool(1024);
    EXPECT_FALSE(bus.Allocate(&pool, 0x7FFFFFFF)) << "the pool refuses 8 GiB per channel";
    EXPECT_EQ(bus.GetChannels(), nullptr);

    // Every operation copes with the missing buffers.
    EXPECT_EQ(bus.GetWritePointers(), nullptr);
    bus.Clear();
    bus.FadeIn(8);
    ExternalChannels other(2, 4, 1.0f);
    Bus external(ChannelLayout::Stereo, 4, other.pointers.get());
    external.GetWritePointers();
    external.Mix(bus, 4, 0, 0);
    bus.Mix(external, 4, 0, 0);
    EXPECT_EQ(other[0], std::vector<float>(4, 1.0f));
}

TEST(Bus, UserCount)
{
    Bus bus(ChannelLayout::Stereo, 0);
    bus.AddUser();
    bus.AddUser();
    bus.RemoveUser();
    EXPECT_EQ(bus.GetNumUsers(), 1);
}
} // namespace

TEST(Bus, OwnedBuffersFollowTheirPointersOrSpillIntoTheNextBlock)
{
    // Where the pool's current block holds the pointers and every channel, they lie one after the other as
    // the requests one by one would place them; where it does not, the buffers go on into a further block.
    struct Case
    {
        const char* name;
        std::size_t taken; // bytes of the 256-byte first block in use before the bus
        ChannelLayout layout;
        int frames;
        bool inOneBlock;
    };
    const Case cases[] = {
        {"StereoFits", 0, ChannelLayout::Stereo, 16, true},
        {"MonoFillsTheBlock", 256 - 16 - 224, ChannelLayout::Mono, 56, true},
        {"StereoSpills", 208, ChannelLayout::Stereo, 16, false},
        {"LrcSpills", 128, ChannelLayout::Lrc, 20, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vyr::MemoryPool pool(256);
        auto* start = static_cast<std::byte*>(pool.Allocate(c.taken));
        Bus bus(c.layout, 0);
        ASSERT_TRUE(bus.Allocate(&pool, c.frames));
        EXPECT_EQ(pool.GetNumBlocks(), c.inOneBlock ? 1u : 2u);
        const auto* pointers = reinterpret_cast<const std::byte*>(bus.GetChannels());
        EXPECT_EQ(pointers - start, static_cast<std::ptrdiff_t>((c.taken + 15) / 16 * 16));
        const std::size_t channelBytes = (static_cast<std::size_t>(c.frames) * sizeof(float) + 15) / 16 * 16;
        const int count = bus.GetNumChannels();
        for (int k = 0; k < count; ++k)
        {
            const auto* channel = reinterpret_cast<const std::byte*>(bus.GetChannel(k));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(channel) % 16, 0u) << k;
            if (c.inOneBlock)
                EXPECT_EQ(channel - pointers,
                          static_cast<std::ptrdiff_t>(16 * ((count * 8 + 15) / 16) +
                                                      static_cast<std::size_t>(k) * channelBytes))
                    << k;
        }
        // Every channel is the bus's own: the first writer's zeros reach each, and each holds what is put
        // there.
        float* const* channels = bus.GetWritePointers();
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < c.frames; ++i)
            {
                ASSERT_EQ(channels[k][i], 0.0f);
                channels[k][i] = static_cast<float>(k * 1000 + i);
            }
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < c.frames; ++i)
                ASSERT_EQ(bus.GetChannel(k)[i], static_cast<float>(k * 1000 + i));
    }
}

TEST(Bus, AllocatingAgainTakesTheLayoutOfItsFrameCount)
{
    // The bus keeps the layout worked out for its last frame count: a repeated count must take what a first
    // allocation of that count takes, a changed or negative count its own, and a repeat that no longer fits
    // the pool's current block goes on into a further one.
    struct Step
    {
        int frames;
        std::size_t blocksAfter;
        bool inOneRequest; // else the pointers stay in the full block and the channels go on
    };
    // 16 bytes of pointers and two channels of 16 frames: 144 bytes, seven in the first 1024-byte block.
    const Step steps[] = {{16, 1, true}, {16, 1, true}, {17, 1, true}, {16, 1, true},  {-3, 1, true},
                          {0, 1, true},  {16, 1, true}, {16, 1, true}, {16, 2, false}, {16, 2, true}};
    vyr::MemoryPool pool(1024);
    Bus bus(ChannelLayout::Stereo, 0);
    int index = 0;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(index++);
        const int frames = std::max(s.frames, 0);
        const std::size_t channelBytes = (static_cast<std::size_t>(frames) * sizeof(float) + 15) / 16 * 16;
        auto* before = static_cast<std::byte*>(pool.Allocate(0));
        ASSERT_TRUE(bus.Allocate(&pool, s.frames));
        EXPECT_EQ(bus.GetNumFrames(), frames);
        EXPECT_TRUE(bus.IsSilent());
        EXPECT_EQ(pool.GetNumBlocks(), s.blocksAfter);
        const auto* pointers = reinterpret_cast<const std::byte*>(bus.GetChannels());
        if (s.inOneRequest)
        {
            EXPECT_EQ(pointers, before);
            EXPECT_EQ(static_cast<std::byte*>(pool.Allocate(0)) - before,
                      static_cast<std::ptrdiff_t>(16 + 2 * channelBytes));
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ(reinterpret_cast<const std::byte*>(bus.GetChannel(k)) - pointers,
                          static_cast<std::ptrdiff_t>(16 + static_cast<std::size_t>(k) * channelBytes))
                    << k;
        }
        // The buffers are the bus's own: the first writer's zeros cover every frame of both channels.
        float* const* channels = bus.GetWritePointers();
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < frames; ++i)
            {
                ASSERT_EQ(channels[k][i], 0.0f);
                channels[k][i] = 1.0f;
            }
    }
}
