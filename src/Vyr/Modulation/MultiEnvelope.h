#pragma once

#include "Vyr/Modulation/MultiPointEnvelope.h"

#include <string_view>

namespace vyr
{
/*  "Multi Envelope": the free multi-segment envelope. Its points, loop and release step are drawn in its
    own editor, and every step's time, level and curve is a parameter; Speed, Smooth, Bipolar and tempo sync
    complete it. A new one is a triangle of 0.25 s a side, looping for as long as the voice plays. Saved with
    its points in a "Steps" child; legacy documents carry them in a "Steps" attribute string.
    Threads: as MultiPointEnvelope. */
class MultiEnvelope : public MultiPointEnvelope
{
  public:
    /** Makes the element's editor; installed by the user-interface library, which this library does not
        link. Threads: message thread. */
    using EditorMaker = juce::Component* (*)(MultiEnvelope& envelope);
    static void SetEditorMaker(EditorMaker maker) noexcept;

    /** Points (0, 0, 0), (0.25, 1, 0), (0.25, 0, 0) looping from 0 to 2; every step bound. Threads: not the
        audio thread. */
    explicit MultiEnvelope(const String& elementName = String());

    /** The installed maker's editor, or null before one is installed. The caller owns it. */
    juce::Component* CreateEditorView() override;
    /** The base conversion, then a change report of each step's time. */
    void SetTempoSync(bool on) override;

    /** The base attributes, the loop and release step, then the "Steps" child. */
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    /** The base attributes, then the points, loop and release of a current (or, version -1, legacy)
        document. */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  private:
    void LoadCurrentPoints(const tinyxml2::XMLElement* node);
    void LoadLegacyPoints(const tinyxml2::XMLElement* node);
    void ParseLegacySteps(std::string_view text, bool mapAmpLevels, int decayIndex);
};
} // namespace vyr
