#pragma once

#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace vyr
{
class LibraryBrowserContext;
}

/*  The tag editor of the library browser's info panel: the selected document's standard instrument tags
    (with the sub-tags of the instrument picked on the left) and timbre tags as check-box lists. A tick links
    the document to the tag (made when the library lacks it); an untick removes the link only. The browser
    is not told: filters and results show the change from the next search on.

    Threads: message thread. */

/** A list of tag names with a check box at the right end of each row; its own model. */
class TagList : public juce::ListBox, public juce::ListBoxModel
{
  public:
    struct Item
    {
        std::string name;
        bool ticked = false;
    };

    /** Holds a row's check box; clicks beside the box reach the list (they select the row). */
    class TagComponent : public juce::Component
    {
      public:
        TagComponent();
        void resized() override;

        juce::ToggleButton toggle;
    };

    static constexpr int kRowHeight = 20;

    TagList();
    ~TagList() override;

    /** The names, each unticked. */
    void SetTags(const std::vector<std::string>& names);

    int getNumRows() override;
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged(int lastRowSelected) override;

    std::vector<Item> items;
    std::function<void(const std::string&)> onSelect;
    std::function<void(const std::string&, bool)> onToggle;
};

class InstrumentTagsEditor : public juce::Component
{
  public:
    explicit InstrumentTagsEditor(vyr::LibraryBrowserContext& context);

    void ChooseInstrument(const std::string& name);
    void ApplyTag(const std::string& name, bool ticked, bool subTag);
    void resized() override;

    vyr::LibraryBrowserContext& context;
    TagList instrumentList;
    TagList subTagList;
    std::string currentInstrument;
};

class TimbreTagsEditor : public juce::Component
{
  public:
    explicit TimbreTagsEditor(vyr::LibraryBrowserContext& context);

    void ApplyTag(const std::string& name, bool ticked);
    void resized() override;

    vyr::LibraryBrowserContext& context;
    TagList tagList;
};

class TagEditor : public juce::Component, public vyr::Trackable
{
  public:
    /** A tab: dark, with a light bar under the one that is on. */
    class Button : public juce::TextButton
    {
      public:
        class LnF : public vyr::VyrLookAndFeel
        {
          public:
            void drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                      const juce::Colour& backgroundColour, bool highlighted,
                                      bool down) override;
        };

        explicit Button(const juce::String& text);
        ~Button() override;

        LnF lookAndFeel;
    };

    explicit TagEditor(vyr::LibraryBrowserContext& context);
    ~TagEditor() override;

    /** Ticks the rows whose names are tags of the selected document; disabled without one. */
    void Update();
    void ShowChosenEditor();

    void paint(juce::Graphics& g) override;
    void resized() override;

    vyr::LibraryBrowserContext& context;
    Button instrumentButton;
    Button timbreButton;
    InstrumentTagsEditor instrumentTagsEditor;
    TimbreTagsEditor timbreTagsEditor;
};
