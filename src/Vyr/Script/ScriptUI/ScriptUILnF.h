#pragma once

#include "Vyr/UI/LookAndFeel/KeptLayer.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vyr::ScriptUI
{
/*  The look of everything a script shows: a dark palette, the script font, flat-or-gradient drawing of scroll
    bars, buttons, combo boxes, sliders and popup menus with fixed proportions, and the table fill. Several
    operations read settings widget code stores in a component's properties ("CustomFontSize",
    "CustomPopupFontSize", "menuHeight", "DisplayArrow", "MinimumHorizontalScale", "fillStyle",
    "drawInnerEdge").

    Threads: message thread. */
class ScriptUILnF : public VyrLookAndFeel
{
  public:
    /** The script font's file in the resource volume (a bold sans serif stands in while it is missing). */
    static constexpr const char* kScriptFontPath = "resource/fonts/MyriadPro-Bold-edited.ttf";
    /** Text height of widget labels, button texts, combo boxes and the table read-out. */
    static constexpr float kDefaultFontHeight = 14.0f;
    /** Own colour ids of the table (the bar graph) and its read-out. */
    static constexpr int kTableBackgroundColourId = 0x20015000;
    static constexpr int kTableBarColourId = 0x20015001;
    static constexpr int kTableInnerEdgeColourId = 0x20015002;
    static constexpr int kTableReadOutBoxColourId = 0x20015003;
    static constexpr int kTableReadOutTextColourId = 0x20015004;

    ScriptUILnF();
    ~ScriptUILnF() override = default;

    /** The script font at the label height (the height argument is the base class's; scripts use 14). */
    juce::Font GetDefaultFont(float height) override;
    juce::Font GetDefaultFont() { return GetDefaultFont(kDefaultFontHeight); }

    void drawLabel(juce::Graphics&, juce::Label&) override;
    bool areScrollbarButtonsVisible() override { return false; }
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                       bool isVertical, int thumbStart, int thumbSize, bool isMouseOver,
                       bool isMouseDown) override;
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& colour, bool highlighted,
                              bool down) override;
    void drawPopupMenuBackgroundWithOptions(juce::Graphics&, int width, int height,
                                            const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions(juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                      const juce::PopupMenu::Item& item,
                                      const juce::PopupMenu::Options&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator, int standardHeight,
                                              int& idealWidth, int& idealHeight,
                                              const juce::PopupMenu::Options&) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float pos, float minPos,
                          float maxPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground(juce::Graphics&, int x, int y, int width, int height, float pos,
                                    float minPos, float maxPos, juce::Slider::SliderStyle,
                                    juce::Slider&) override;
    void drawLinearSliderThumb(juce::Graphics&, int x, int y, int width, int height, float pos, float minPos,
                               float maxPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float pos, float startAngle,
                          float endAngle, juce::Slider&) override;
    int getSliderThumbRadius(juce::Slider&) override;

    // The table's bars (ScriptUILnFTable.cpp), in the fill its "fillStyle" property names.
    void DrawMultiSlider(juce::Graphics& g, MultiSlider& slider, int width, int height) override;
    void DrawMultiSliderBackground(juce::Graphics& g, MultiSlider& slider) override;

    /** Corner of buttons and combo boxes: 0.15 of the shorter side, within 1 .. 3. */
    static float GetCornerSize(int width, int height);
    /** The table's bar fill for a colour over a height: the colour itself (solid) or its gloss gradient. */
    static juce::FillType GetTableFill(juce::Colour colour, float height, bool solid);
    /** The colour a gloss gradient ends in. */
    static juce::Colour GetShineColour(juce::Colour colour);
    /** Popup item text height: the menu font's within area height / 1.3, or the target's
        "CustomPopupFontSize" (also above that limit). */
    float GetPopupItemFontHeight(int areaHeight, const juce::Component* target);
    /** Combo-box text height: "CustomFontSize", else max(0.7 x box height, 13). */
    static float GetComboBoxTextHeight(const juce::ComboBox& box);

  private:
    /** What a table's inner edges depend on. */
    struct TableEdgeKey
    {
        unsigned int count = 0;
        int width = 0;
        int height = 0;
        bool enabled = false;
        std::uint32_t colour = 0;
        bool operator==(const TableEdgeKey&) const = default;
    };
    struct KeptTableEdges
    {
        TableEdgeKey key;
        KeptLayer<TableEdgeKey> layer;
    };
    KeptTableEdges& KeptEdgesFor(const TableEdgeKey& key);

    juce::Font defaultFont;
    std::array<KeptTableEdges, 4> keptTableEdges;
    std::size_t nextKeptTableEdges = 0;
};
} // namespace vyr::ScriptUI
