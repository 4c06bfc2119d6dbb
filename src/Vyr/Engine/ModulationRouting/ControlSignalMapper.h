#pragma once

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Utils/Signal.h"

#include <cstdint>
#include <vector>

namespace vyr
{
/*  Reshapes a modulation source's values before they reach a parameter: a named transfer curve (129 points
    unless loaded otherwise) over the source's range. A source value picks a position on the curve (between
    two points, or the point at or below it when "Discrete"); the curve value, in -1..1, is scaled by "Max"
    when positive and by -"Min" when negative, and rounded half up when "Integer".

    Kept in an element's list of mappers; a connection names it in its "Mapper" parameter.

    In a document the node carries its parameters as attributes and, as its text, the curve's points but the
    last, each with six decimals and followed by a blank; loading doubles the last point it read, so that the
    top of the source's range reaches the last saved point exactly.

    Threads: Map on the audio thread; everything else on the message thread or under the owner's lock. */
class ControlSignalMapper : public Element
{
  public:
    /** Points of the default curve. */
    static constexpr std::size_t kDefaultPoints = 129;
    /** Points kept from a document at most: a corrupt text cannot make the curve (and its save) grow without
        bound. */
    static constexpr std::size_t kMaxPoints = 65536;

    /** Registers "Min", "Max", "Integer", "Discrete" and "DisplayName" once per process, in this order.
        Threads: start-up (ProcessingElement::RegisterParameters calls it in the fixed order). */
    static void RegisterParameters();
    static ParameterId GetMinId() noexcept;
    static ParameterId GetMaxId() noexcept;
    static ParameterId GetIntegerId() noexcept;
    static ParameterId GetDiscreteId() noexcept;
    static ParameterId GetDisplayNameId() noexcept;

    explicit ControlSignalMapper(const String& elementName);
    ~ControlSignalMapper() override;

    /** Maps count values (results may be the values themselves). A bipolar source's -1..1 is read as 0..1.
        Positions outside 0..1 are clamped and NaN reads as 0, so the lookup never leaves the curve; a curve
        of one point gives that point everywhere, an empty curve gives 0. Threads: audio; allocates nothing. */
    void Map(const float* values, float* results, std::uint32_t count, bool bipolar) const noexcept;

    const std::vector<float>& GetCurve() const noexcept { return curve; }
    /** Replaces the curve and emits Changed. */
    void SetCurve(std::vector<float> points);
    float GetMin() const noexcept { return minimum; }
    float GetMax() const noexcept { return maximum; }
    bool IsInteger() const noexcept { return integer; }
    bool IsDiscrete() const noexcept { return discrete; }
    const String& GetDisplayName() const noexcept { return displayName; }
    /** Its own copy of its name, which menus show. */
    void SetDisplayName(const String& text) { displayName = text; }

    /** The curve's text in a document: every point but the last, six decimals and a '.' whatever the
        user's locale, separated by blanks. Empty for fewer than two points. */
    String FormatCurve() const;
    /** Reads a document's curve text: numbers separated by blanks (unreadable ones skipped, at most kMaxPoints
        kept), the last one doubled, and emits Changed. A text without a number leaves an empty curve (which maps
        everything to 0) and answers false. */
    bool ParseCurve(const String& text);

    /** The first four generic ids reach "Min", "Max", "Integer" and "Discrete". */
    ParameterId ResolveParameterId(ParameterId id) const override;
    /** The element's node, with the curve as its text. */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** The element's attributes, the legacy ones ("NegRatio", "PosRatio", "Discreet"), then the curve. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

    SignalN<dummy_mutex, ControlSignalMapper*> Changed;

  private:
    float GetMinValue() const { return minimum; }
    void SetMinValue(float value) { minimum = value; }
    float GetMaxValue() const { return maximum; }
    void SetMaxValue(float value) { maximum = value; }
    bool GetIntegerValue() const { return integer; }
    void SetIntegerValue(bool value) { integer = value; }
    bool GetDiscreteValue() const { return discrete; }
    void SetDiscreteValue(bool value) { discrete = value; }
    String GetDisplayNameValue() const { return displayName; }
    void SetDisplayNameValue(const String& text) { displayName = text; }
    String GetDisplayTypeValue(ElementState*) const { return displayType; }
    void SetDisplayTypeValue(ElementState*, const String& text) { displayType = text; }

    String displayName;
    String displayType{"Mapper"};
    std::vector<float> curve;
    float minimum = -1.0f;
    float maximum = 1.0f;
    bool integer = false;
    bool discrete = false;
};
} // namespace vyr
