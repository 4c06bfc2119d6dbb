#pragma once

#include <cstdint>
#include <memory>

namespace tinyxml2
{
class XMLElement;
}

namespace vyr
{
/** The codes of a rule node's type: what selects its children. The codes are saved. */
struct DimensionRuleTypes
{
    enum Type : std::int32_t
    {
        kAll = 0,
        kMidiCCMaster = 1,
        kKeySwitch = 2,
        kPitchBend = 3,
        kFixed = 4,
        kSpeed = 5,
        kNoteDuration = 6,
        kCycle = 7,
        kRandom = 8,
        kLegato = 9,
        kRandomCycle = 10,
    };
};

/** What a rule node's child needs for its parent's rule type: the base of the rule objects. Each writes its
    attributes into the child's own "DimensionNode" element and reads them back, in the current form or the
    older documents' one. Each knows the rule type it serves, so routing never reads a rule as another class
    (a parent's type can change under children that keep their rules). Threads: any, one at a time. */
class DimensionProperties
{
  public:
    virtual ~DimensionProperties();
    /** The parent type this rule is for (a master rule: the node's own type, MidiCCMaster). */
    virtual std::int32_t GetRuleType() const noexcept = 0;
    virtual void SaveState(tinyxml2::XMLElement& node) const = 0;
    /** Missing or malformed attributes take the class's own fallbacks. */
    virtual void LoadState(const tinyxml2::XMLElement& node) = 0;
    virtual void LoadLegacyState(const tinyxml2::XMLElement& node) = 0;
};

/** The rule of a node whose own type is MidiCCMaster: the controller that selects its children. */
class MidiCCMasterDimensionProperties final : public DimensionProperties
{
  public:
    std::int32_t GetRuleType() const noexcept override { return DimensionRuleTypes::kMidiCCMaster; }
    void SaveState(tinyxml2::XMLElement& node) const override;
    /** "CC"; 0 when missing. */
    void LoadState(const tinyxml2::XMLElement& node) override;
    /** "DimParam1"; 0 when missing. */
    void LoadLegacyState(const tinyxml2::XMLElement& node) override;

    std::int32_t cc = 0;
};

/** The child of a key-switch node: the key that selects it. Public: the multi view sets it directly. */
class KeySwitchDimensionProperties final : public DimensionProperties
{
  public:
    static constexpr std::int32_t kDefaultKey = 60;

    std::int32_t GetRuleType() const noexcept override { return DimensionRuleTypes::kKeySwitch; }
    void SaveState(tinyxml2::XMLElement& node) const override;
    /** "Key"; 60 when missing. */
    void LoadState(const tinyxml2::XMLElement& node) override;
    /** The older documents' "DimKey0"; 60 when missing. */
    void LoadLegacyState(const tinyxml2::XMLElement& node) override;

    std::int32_t key = kDefaultKey;
};

/** A child selected while a value lies in min..max (both included): "Min" and "Max", missing ones 0 (not
    the construction values); the older "DimLowInt" and "DimHighInt" are integers in either case. */
template <class Value, std::int32_t RuleType> class RangeDimensionProperties : public DimensionProperties
{
  public:
    RangeDimensionProperties(Value low, Value high) noexcept : min(low), max(high) {}
    std::int32_t GetRuleType() const noexcept override { return RuleType; }
    void SaveState(tinyxml2::XMLElement& node) const override;
    void LoadState(const tinyxml2::XMLElement& node) override;
    void LoadLegacyState(const tinyxml2::XMLElement& node) override;
    bool Contains(Value value) const noexcept { return min <= value && value <= max; }

    Value min;
    Value max;
};

/** A controller value, 0..127 as built. */
class MidiCCDimensionProperties final : public RangeDimensionProperties<std::int32_t, DimensionRuleTypes::kMidiCCMaster>
{
  public:
    MidiCCDimensionProperties() noexcept : RangeDimensionProperties(0, 127) {}
};

/** A pitch-bend value (-8192..8191), the whole range as built. */
class PitchBendDimensionProperties final : public RangeDimensionProperties<std::int32_t, DimensionRuleTypes::kPitchBend>
{
  public:
    PitchBendDimensionProperties() noexcept : RangeDimensionProperties(-8192, 8192) {}
};

/** The gap between two note-ons, hundredths of a second (just below 100 at most). */
class SpeedDimensionProperties final : public RangeDimensionProperties<float, DimensionRuleTypes::kSpeed>
{
  public:
    SpeedDimensionProperties() noexcept : RangeDimensionProperties(0.0f, 100.0f) {}
};

/** The length of the latest finished note, hundredths of a second (just below 100 at most). */
class NoteDurationDimensionProperties final
    : public RangeDimensionProperties<float, DimensionRuleTypes::kNoteDuration>
{
  public:
    NoteDurationDimensionProperties() noexcept : RangeDimensionProperties(0.0f, 100.0f) {}
};

/** The position a cycle node selects this child at: its place among its siblings when made; not saved. */
class CycleDimensionProperties final : public DimensionProperties
{
  public:
    explicit CycleDimensionProperties(std::int32_t position) noexcept : index(position) {}
    std::int32_t GetRuleType() const noexcept override { return DimensionRuleTypes::kCycle; }
    void SaveState(tinyxml2::XMLElement&) const override {}
    void LoadState(const tinyxml2::XMLElement&) override {}
    void LoadLegacyState(const tinyxml2::XMLElement&) override {}

    std::int32_t index;
};

/** The interval (semitones) from the held note whose transition this child plays; kReleaseLevel marks a
    release layer, played when the last key goes. */
class LegatoDimensionProperties final : public DimensionProperties
{
  public:
    static constexpr std::int32_t kReleaseLevel = -200;

    std::int32_t GetRuleType() const noexcept override { return DimensionRuleTypes::kLegato; }
    void SaveState(tinyxml2::XMLElement& node) const override;
    /** "Level"; 0 when missing. */
    void LoadState(const tinyxml2::XMLElement& node) override;
    /** "DimKey0"; 60 when missing. */
    void LoadLegacyState(const tinyxml2::XMLElement& node) override;

    std::int32_t level = 0;
};

/** The rule object a child of a node of `parentType` carries, as freshly built (a cycle child's index is
    `position`, its place among its siblings); null for the types whose children need none. */
std::unique_ptr<DimensionProperties> MakeDimensionChildProperties(std::int32_t parentType, std::int32_t position);

/** The child's rule as the class its parent's type needs; null when it has none or one of another type. */
template <class Rule> const Rule* DimensionRuleAs(const DimensionProperties* rule, std::int32_t parentType) noexcept
{
    return rule != nullptr && rule->GetRuleType() == parentType ? static_cast<const Rule*>(rule) : nullptr;
}
} // namespace vyr
