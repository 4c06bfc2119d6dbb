#pragma once

#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vyr
{
/** One tag of a cloud: a rounded toggle button named after the tag. */
class TagElement : public juce::TextButton
{
  public:
    class TagLookAndFeel : public vyr::VyrLookAndFeel
    {
      public:
        void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                  bool highlighted, bool down) override;
    };

    explicit TagElement(const vyr::DatabaseV2::Tag& tag);
    ~TagElement() override;

    TagLookAndFeel lookAndFeel;
    const vyr::DatabaseV2::Tag tag;
};

/** Tags as toggle buttons flowing left to right in rows inside a vertically scrolling view. A plain click
    selects one tag, a Command-click adds or removes one; unused tags are hidden or dimmed. Message thread. */
class TagCloud : public juce::Component
{
  public:
    static constexpr int kMargin = 5;
    static constexpr int kElementHeight = 18;
    static constexpr int kRowPitch = 23;

    TagCloud();
    ~TagCloud() override;

    void setTags(const std::vector<vyr::DatabaseV2::Tag>& tags);
    /** The content height for width; places the elements unless measureOnly. */
    int layoutTags(int width, bool measureOnly);
    std::vector<vyr::DatabaseV2::Tag> getSelectedTags() const;
    void setUsedTags(const std::set<std::int64_t>& used);
    void setHideUnusedTags(bool hide);
    void scrollToFirstSelected();

    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;

    std::function<void()> onSelectionChanged;
    juce::Component content;
    juce::Viewport viewport;
    std::map<std::string, std::shared_ptr<TagElement>> elements;
    bool hideUnusedTags = true;
    int emptyHeight = kElementHeight;
};
} // namespace vyr
