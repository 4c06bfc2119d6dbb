#pragma once

#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/StepSequencer/GrooveTemplate.h"
#include "Vyr/Utils/Signal.h"

namespace vyr
{
/*  "Groove": a groove template kept in the program with a position and a velocity depth, for the step
    sequencers that find it by path. It processes neither audio nor events.

    Threads: parameters and loading like any element; Changed is emitted on the thread that sets a depth. */
class Groove : public ProcessingElement
{
  public:
    /** "GroovePositionDepth", "GrooveVelocityDepth", "GroovePath", once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetPositionDepthId() noexcept;
    static ParameterId GetVelocityDepthId() noexcept;
    static ParameterId GetGroovePathId() noexcept;

    /** Both depths 1, no path, 16 steps of zeros at resolution 16. */
    Groove();
    ~Groove() override;

    /** The element's node, then the template inside it. */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** The element's attributes, then the template; a damaged template is reported through the element's
        errors and whatever could be read stays (the load itself succeeds). */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version) override;

    float GetPositionDepth() const noexcept { return positionDepth; }
    void SetPositionDepth(float depth);
    float GetVelocityDepth() const noexcept { return velocityDepth; }
    void SetVelocityDepth(float depth);
    String GetGroovePath() const { return groovePath.ToString(); }
    /** Stored as a path (backslashes become slashes); nothing is opened. */
    void SetGroovePath(const String& text) { groovePath = Path(text); }

    const GrooveTemplate& GetTemplate() const noexcept { return grooveTemplate; }

    /** A depth changed. */
    SignalN<dummy_mutex> Changed;

  private:
    float positionDepth = 1.0f;
    float velocityDepth = 1.0f;
    Path groovePath;
    GrooveTemplate grooveTemplate;
};
} // namespace vyr
