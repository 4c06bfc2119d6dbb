#pragma once

#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/UI/Library/LibraryBrowserLooks.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vyr
{
class LibraryBrowserContext;

/** The chips of the active filters, one line, in the order instrument tags, sub-tags, timbre tags, sound
    banks; each chip's close button asks to remove its filter through the bar's signals. Message thread. */
class FilterBar : public juce::Component
{
  public:
    /** One chip: a rounded label with a close button at its right end. */
    class BarElement : public juce::Component
    {
      public:
        explicit BarElement(const juce::String& label);
        ~BarElement() override;

        void paint(juce::Graphics& g) override;
        void resized() override;

        juce::DrawableButton closeButton{"x", juce::DrawableButton::ImageOnButtonBackgroundOriginalSize};
        juce::Colour backgroundColour{0xff333333};
        juce::Colour textColour{0xffd8d8d8};
        LibraryBrowserHeaderButtonLnf buttonLookAndFeel;
        juce::String label;
    };

    class TagBarElement : public BarElement
    {
      public:
        explicit TagBarElement(const DatabaseV2::Tag& tag);
        const DatabaseV2::Tag tag;
    };

    class VolumeBarElement : public BarElement
    {
      public:
        explicit VolumeBarElement(const DatabaseV2::Volume& volume);
        /** The bank's name, with every ".vyf" taken out when it ends with one. */
        static juce::String LabelFor(const std::string& volumeName);
        const DatabaseV2::Volume volume;
    };

    /** Chip height, the gap around and between chips, and the room a chip takes beside its label. */
    static constexpr int kElementHeight = 18;
    static constexpr int kMargin = 5;
    static constexpr int kElementExtra = 33;
    static constexpr float kLabelFontHeight = 10.8f;

    ~FilterBar() override;

    void addInstrumentTags(const std::vector<DatabaseV2::Tag>& tags);
    void addInstrumentSubTags(const std::vector<DatabaseV2::Tag>& tags);
    void addTimbreTags(const std::vector<DatabaseV2::Tag>& tags);
    void addVolumes(const std::vector<DatabaseV2::Volume>& volumes);
    void clearElements();
    void layoutElements(int width);
    /** The width that shows every chip in one line: 10 when there is none. */
    int getContentWidth() const;
    static int LabelWidth(const juce::String& label);

    void resized() override;

    SignalN<dummy_mutex, const DatabaseV2::Tag&> instrumentTagRemoved;
    SignalN<dummy_mutex, const DatabaseV2::Tag&> instrumentSubTagRemoved;
    SignalN<dummy_mutex, const DatabaseV2::Tag&> timbreTagRemoved;
    SignalN<dummy_mutex, const DatabaseV2::Volume&> volumeRemoved;

    std::vector<std::shared_ptr<BarElement>> elements;

  private:
    void AddTags(const std::vector<DatabaseV2::Tag>& tags, SignalN<dummy_mutex, const DatabaseV2::Tag&>& removed);
};

/** The header's strip of active filters: the bar in a viewport that scrolls sideways without a scroll bar,
    rebuilt on every change of the query; closing a chip removes that filter and searches again. */
class SelectedFilters : public juce::Component, public Trackable
{
  public:
    explicit SelectedFilters(LibraryBrowserContext& context);
    ~SelectedFilters() override;

    void updateFilters();
    void removeInstrumentTag(const DatabaseV2::Tag& tag);
    void removeInstrumentSubTag(const DatabaseV2::Tag& tag);
    void removeTimbreTag(const DatabaseV2::Tag& tag);
    void removeVolume(const DatabaseV2::Volume& volume);

    void resized() override;

    LibraryBrowserContext& context;
    FilterBar bar;
    juce::Viewport viewport;
};
} // namespace vyr
