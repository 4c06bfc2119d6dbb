#pragma once

#include "Vyr/Database/DatabaseV2.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vyr
{
class LibraryBrowserContext;

/** One radio button per kind of the tag library ("Instrument", "Sound"): choosing one restricts the results
    to that kind and resets the tag and sound-bank filters. The buttons are made once, from the kinds the
    library has at construction. Message thread. */
class KindFilterComponent : public juce::Component
{
  public:
    /** The radio group of the kind buttons. */
    static constexpr int kKindRadioGroup = 2;

    explicit KindFilterComponent(LibraryBrowserContext& context);
    ~KindFilterComponent() override;

    void resized() override;

    LibraryBrowserContext& context;
    std::vector<std::unique_ptr<juce::DrawableButton>> buttons;

  private:
    void OnKindClicked(const DatabaseV2::Tag& kind, juce::Button& button);
};
} // namespace vyr
