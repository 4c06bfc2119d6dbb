#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vyr
{
/** Hands a file to the system as an external drag; tests put a recorder in its place. */
class ExternalFileDragger
{
  public:
    virtual ~ExternalFileDragger() = default;
    virtual bool StartDrag(const juce::File& file, bool canMove) = 0;

    /** JUCE's external drag (XDND on Linux). */
    static std::unique_ptr<ExternalFileDragger> CreateSystemDragger();
};
} // namespace vyr
