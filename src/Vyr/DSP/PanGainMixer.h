#pragma once

#include "Vyr/Utils/Bus.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vyr
{
class MemoryPool;
namespace detail
{
struct ScaledSlotPoints;
}

/*  One mix of a bus into another with a gain and a pan: how every element, send and oscillator bus reaches
    its parent. The caller fills the record on its stack for one call; it owns nothing, keeps nothing and
    smooths nothing (a gain or pan that moves within a block comes as a per-frame curve).

    MixInto picks a route from the two channel layouts: mono to mono, mono to stereo by the pan law, stereo
    balance, surround panning, a fixed channel mix matrix, or channel by channel for layouts without a
    defined channel set. A silent destination is written rather than added to, so it never needs clearing
    first; the destination's clear-on-first-write flag is the same after the call as before.

    Threads: the audio thread, inside the render of the element that owns the source bus. No lock, no heap
    allocation. */
struct PanGainMixer
{
    /** Pan laws of a mono source into a stereo destination (the element parameter "PanLaw"). */
    static constexpr std::uint32_t kLinearLaw = 0;     // "Linear (-6dB)": 0.5 each side at the centre
    static constexpr std::uint32_t kEqualPowerLaw = 1; // "Equal Power (-3dB)": 0.70710677 each side

    /** kLinearLaw or kEqualPowerLaw; any other value reads as equal power. */
    std::uint32_t law = kLinearLaw;
    /** True: `pan` holds for the whole call; false: `panCurve` holds one pan per frame. */
    bool constantPan = true;
    /** -1 hard left, 0 centre, +1 hard right. */
    float pan = 0.0f;
    const float* panCurve = nullptr;
    /** True: `gain` holds for the whole call; false: `gainCurve` holds one gain per frame. */
    bool constantGain = true;
    /** Linear factor, 1 = unity. */
    float gain = 1.0f;
    const float* gainCurve = nullptr;
    /** Set (with constantGain false): the gain of frame 0 on is the straight lines between these points, one
        per 32 frames (detail::WriteScaledSlotLines), drawn as the mix goes instead of read from gainCurve.
        The mono voice into stereo at a pan that holds, and the stereo voice at the centre, make them lane by
        lane; the other routes draw them into the scratch pool first. */
    const detail::ScaledSlotPoints* gainLines = nullptr;
    /** True: a mono source into stereo is scaled by the gain before the pan law's factors, (src x gain) x
        factor, as a voice whose gain was applied on its own bus would be; false: by their product. */
    bool gainFirst = false;

    /** The one-pass kernel MixIntoAt runs for a mono or stereo voice into a stereo bus at a pan that holds,
        chosen once (PlanSteadyRoute) for blocks whose mixer stays the same: the factors and the gain (its
        value, or where its lines are) as the mixer gave them, and the kernels of the processor path in use
        when it was planned (as a sample player's kept read is), to add to a sounding destination or write
        over a silent one. */
    struct SteadyRoute
    {
        using Kernel = void (*)(const SteadyRoute& route, const float* const* source, float* left,
                                float* right, std::size_t n) noexcept;
        /** [written over]; null: nothing planned. */
        const Kernel* kernels = nullptr;
        float leftFactor = 1.0f;
        float rightFactor = 1.0f;
        float gain = 1.0f;
        /** The route's arithmetic where a reader may do it itself lane by lane as it reads (the eight-lane
            kernels of the AVX2 path, a gain that holds): kFusedNone or one of the three forms below. */
        std::uint8_t fused = 0;
        const detail::ScaledSlotPoints* gainLines = nullptr;
    };
    /** SteadyRoute::fused: a mono voice, (src x gain) x factor each side; a stereo voice as it is; a stereo
        voice times its factor (the gain) each side; a mono voice, (src x line) x factor each side; a stereo
        voice times the line each side (the line: the gain's lines, drawn lane by lane as MixGainLinesAvx2
        draws them). Each then written over or added to the destination. */
    static constexpr std::uint8_t kFusedNone = 0;
    static constexpr std::uint8_t kFusedMonoGain = 1;
    static constexpr std::uint8_t kFusedStereoUnity = 2;
    static constexpr std::uint8_t kFusedStereoScaled = 3;
    static constexpr std::uint8_t kFusedMonoLines = 4;
    static constexpr std::uint8_t kFusedStereoLines = 5;
    /** The route MixIntoAt takes for a `source` of that layout into a stereo bus, when it is one of the
        one-pass kernels (a pan that holds, the gain first, a gain that is neither 0 nor 1 or its lines, both
        sides sounding); false, with `route` left without kernels, otherwise. */
    bool PlanSteadyRoute(ChannelLayout source, SteadyRoute& route) const noexcept;
    /** MixIntoAt by a planned route: the samples of the mixer it was planned from, for a source of that
        layout over buffers of its own (not a view of one channel twice). Inline: a steady voice's mix costs
        one call, the kernel's. */
    [[gnu::always_inline]] static void MixSteadyRoute(const SteadyRoute& route, const Bus& source,
                                                      Bus& destination, std::uint32_t offset,
                                                      std::uint32_t n) noexcept
    {
        Landing to{};
        if (LandAt(source, destination, offset, n, to))
            route.kernels[to.overwrite ? 1 : 0](route, source.GetChannels(), to.left, to.right, n);
    }
    /** MixSteadyRoute for a sounding source of `n` frames (or more) with buffers, whose n frames land inside
        the destination (offset + n no more than its frames), as a steady voice's do: the landing's bounds
        are not asked again. */
    [[gnu::always_inline]] static void MixSteadyRouteInside(const SteadyRoute& route, const Bus& source,
                                                            Bus& destination, std::uint32_t offset,
                                                            std::uint32_t n) noexcept
    {
        Landing to{};
        if (n > 0 && LandInside(destination, offset, to))
            route.kernels[to.overwrite ? 1 : 0](route, source.GetChannels(), to.left, to.right, n);
    }

    /** MixSteadyRouteInside's landing, for a reader that mixes a steady voice itself (SteadyRoute::fused):
        the destination's two channels from `offset` and whether they are written over, the silent mark
        handled as the kernel's call would. False, the destination untouched, when it has no buffers. */
    [[gnu::always_inline]] static bool LandSteadyInside(Bus& destination, std::uint32_t offset, float*& left,
                                                        float*& right, bool& overwrite) noexcept
    {
        Landing to{};
        if (!LandInside(destination, offset, to))
            return false;
        left = to.left;
        right = to.right;
        overwrite = to.overwrite;
        return true;
    }

    /** The factors MixInto applies, before the gain, to the two channels of a stereo destination from a mono
        source (by `law`) or a stereo one (the balance) at the constant pan `pan`: for a caller that mixes
        the same source on its own and wants the same levels. */
    static void StereoDestinationFactors(ChannelLayout source, std::uint32_t law, float pan, float& left,
                                         float& right) noexcept;

    /** Mixes frames 0 to n - 1 of `source` into `destination` (n is clamped to both buses' frame counts).
        A silent source changes nothing, the destination's silent mark included. The scratch pool lends the
        surround route a buffer for the length of the call and is left where it was. The buses must differ,
        and the curves hold at least n values. */
    void MixInto(const Bus& source, Bus& destination, std::uint32_t n, MemoryPool& scratch) const noexcept;
    /** MixInto, landing frame 0 of `source` on frame `offset` of `destination` (a voice or a send that starts
        inside the block); n is clamped to what the destination holds from there. */
    void MixIntoAt(const Bus& source, Bus& destination, std::uint32_t offset, std::uint32_t n,
                   MemoryPool& scratch) const noexcept
    {
        // A mono or stereo voice into a stereo bus at a pan that holds, the usual voice, goes straight to its
        // route, the destination's pointers moved by the offset rather than a view built over them.
        if (constantPan && destination.GetLayout() == ChannelLayout::Stereo)
        {
            if (source.GetLayout() == ChannelLayout::Mono)
            {
                MixMonoIntoStereoAt(source, destination, offset, n, scratch);
                return;
            }
            if (source.GetLayout() == ChannelLayout::Stereo)
            {
                MixStereoIntoStereoAt(source, destination, offset, n, scratch);
                return;
            }
        }
        MixIntoAtAnyLayout(source, destination, offset, n, scratch);
    }

  private:
    void MixIntoAtAnyLayout(const Bus& source, Bus& destination, std::uint32_t offset, std::uint32_t n,
                            MemoryPool& scratch) const noexcept;
    /** MixIntoAt's routes for a mono or a stereo source into a stereo destination at a constant pan. */
    void MixMonoIntoStereoAt(const Bus& source, Bus& destination, std::uint32_t offset, std::uint32_t n,
                             MemoryPool& scratch) const noexcept;
    void MixStereoIntoStereoAt(const Bus& source, Bus& destination, std::uint32_t offset, std::uint32_t n,
                               MemoryPool& scratch) const noexcept;
    /** Where those routes write: the destination's two channels from the offset, and whether they are
        written over rather than added to. */
    struct Landing
    {
        float* left;
        float* right;
        bool overwrite;
    };
    /** The landing of `n` frames at `offset`, `n` clamped to both buses, the silent mark handled as
        MixIntoAtAnyLayout's view would; false when nothing is to be mixed. Inline in the routes of most
        voices. */
    [[gnu::always_inline]] static bool LandAt(const Bus& source, Bus& destination, std::uint32_t offset,
                                              std::uint32_t& n, Landing& to) noexcept
    {
        if (source.IsSilent() || source.GetChannels() == nullptr || destination.GetChannels() == nullptr)
            return false;
        const auto available = static_cast<std::uint32_t>(std::max(destination.GetNumFrames(), 0));
        const auto sourceFrames = static_cast<std::uint32_t>(std::max(source.GetNumFrames(), 0));
        if (offset >= available && offset != 0)
            return false;
        n = std::min(std::min(n, available - offset), sourceFrames);
        if (n == 0)
        {
            // Frames before the offset are another voice's: a silent destination is cleared as its owner
            // asks, even with nothing to mix.
            if (offset != 0)
                destination.GetWritePointers();
            return false;
        }
        return LandInside(destination, offset, to);
    }
    /** LandAt's landing for frames known to lie inside a destination with buffers. */
    [[gnu::always_inline]] static bool LandInside(Bus& destination, std::uint32_t offset, Landing& to) noexcept
    {
        to.overwrite = destination.IsSilent();
        float* const* channels = destination.GetChannels();
        if (channels == nullptr)
            return false;
        if (offset == 0)
            // Written over, never cleared first: the clear-on-first-write flag stays out of the way.
            destination.SetSilent(false);
        else
            // Frames before the offset are another voice's: a silent destination is cleared as its owner
            // asks.
            channels = destination.GetWritePointers();
        to.left = channels[0] + offset;
        to.right = channels[1] + offset;
        return true;
    }
    /** This mixer with its gain lines drawn into `n` frames of the scratch pool as its gain curve (the caller
        holds the pool's position); false when the pool refuses them. */
    bool DrawGainLines(MemoryPool& scratch, std::uint32_t n, PanGainMixer& drawn) const noexcept;
    void MixMonoToMono(const Bus& source, Bus& destination, std::uint32_t n) const noexcept;
    void MixMonoToStereoLinear(const Bus& source, Bus& destination, std::uint32_t n) const noexcept;
    void MixMonoToStereoEqualPower(const Bus& source, Bus& destination, std::uint32_t n) const noexcept;
    void MixStereoToStereo(const Bus& source, Bus& destination, std::uint32_t n) const noexcept;
    void MixChannelByChannel(const Bus& source, Bus& destination, std::uint32_t n) const noexcept;
    void MixToSurround(const Bus& source, Bus& destination, std::uint32_t n,
                       MemoryPool& scratch) const noexcept;
    void MixByMatrix(const Bus& source, Bus& destination, std::uint32_t n) const noexcept;
};
} // namespace vyr
