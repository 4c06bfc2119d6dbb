#pragma once

#include <array>
#include <cstdint>

namespace tinyxml2
{
class XMLElement;
class XMLNode;
} // namespace tinyxml2

namespace vyr::stepseq
{
/*  One step of a step-sequencer track: on or off, a time shift, and up to ten fills (notes fired at equal
    intervals within the step), each with its velocity, length, pan, pitch and three modulation amounts.
    Ranges are published by StepAttributeRange and not enforced here.

    The per-fill lists have room for every fill from the start, so changing the fill count and copying a
    step into another (as players do on the audio thread) never allocate.

    Threads: a plain value; no locks. */
class Step
{
  public:
    static constexpr std::uint32_t kMaxFills = 10;

    /** The default step: off, one fill, Velocity 0, Length 1, everything else 0. */
    Step() noexcept : Step(false, 0, 1, 0.0, 0.0, 0.0, 0.0) {}
    /** Every fill takes the given velocity, pan, semi and fine, Length 1 and no modulation. */
    Step(bool state, int semi, std::uint32_t numFillEvents, double velocity, double pan, double fine,
         double timeShift) noexcept;

    bool operator==(const Step& other) const noexcept;
    bool IsDefault() const noexcept { return *this == Step(); }
    void Reset() noexcept { *this = Step(); }

    bool GetState() const noexcept { return state; }
    std::uint32_t GetNumFillEvents() const noexcept { return numFillEvents; }
    double GetTimeShift() const noexcept { return timeShift; }
    /** The caller passes a fill below GetNumFillEvents. */
    double GetVelocity(std::uint32_t fill) const noexcept { return velocity[Clamped(fill)]; }
    double GetLength(std::uint32_t fill) const noexcept { return length[Clamped(fill)]; }
    /** Of the fill, or of the last one for a fill past it. */
    int GetSemi(std::uint32_t fill) const noexcept { return semi[Clamped(fill)]; }
    double GetFine(std::uint32_t fill) const noexcept { return fine[Clamped(fill)]; }
    /** The attribute by index (StepAttributes.h) for the fill, the last fill for one past it; 0 for an index
        outside the table. */
    double GetAttribute(std::uint32_t index, std::uint32_t fill) const noexcept;

    /** Cuts the lists or lengthens them by repeating their last value. A step keeps 1 to kMaxFills fills:
        counts outside are limited to that. */
    void SetNumFillEvents(std::uint32_t count) noexcept;
    /** State (nonzero is on), the fill count (truncated), the time shift, or every fill of a list (Semi
        rounded to the nearest integer); nothing for an index outside the table or a value that is no
        number. */
    void SetAttribute(std::uint32_t index, double value) noexcept;
    /** One fill's attribute (3 to 10); nothing for another index or a fill outside the count. */
    void SetFillAttribute(std::uint32_t index, std::uint32_t fill, double value) noexcept;

    /** Appends a "Step" element to the parent and returns it: a single-fill step writes only the attributes
        that differ from their defaults, a step of several fills writes every attribute as a list. */
    tinyxml2::XMLElement* SaveXml(tinyxml2::XMLNode& parent) const;
    /** Reads a "Step" element; missing or unreadable values take their defaults, nothing is clamped to
        the published ranges. */
    void LoadXml(const tinyxml2::XMLElement& element);

  private:
    std::uint32_t Clamped(std::uint32_t fill) const noexcept
    {
        return fill < numFillEvents ? fill : numFillEvents - 1;
    }
    /** The list of a per-fill attribute other than Semi; null for any other index. */
    std::array<double, kMaxFills>* List(std::uint32_t index) noexcept;

    bool state = false;
    std::uint32_t numFillEvents = 1;
    double timeShift = 0.0;
    std::array<double, kMaxFills> velocity{};
    std::array<double, kMaxFills> length{};
    std::array<double, kMaxFills> pan{};
    std::array<int, kMaxFills> semi{};
    std::array<double, kMaxFills> fine{};
    std::array<double, kMaxFills> cutoffMod{};
    std::array<double, kMaxFills> resonanceMod{};
    std::array<double, kMaxFills> decayMod{};
};
} // namespace vyr::stepseq
