#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class EngineProxy;
class ParamButton;
class ParamComboBox;
class ParamSlider;
class ParamSpinnerLabel;
class String;
class ColumnView;
namespace ScriptUI
{
class TableEditor;
}
class ColumnViewItem;
class KeyboardComponent;

/*  The look-and-feel every look-and-feel of the editor derives from: LookAndFeel_V2 with the system's colour
    scheme installed by the constructor and the drawing of the system's own widgets (keyboard keys so far).

    Threads: message thread. */
class VyrLookAndFeel : public juce::LookAndFeel_V2
{
  public:
    enum ColourIds
    {
        effectEditorBackgroundColourId = 0x20003000,
        effectEditorTitleBarColourId = 0x20003001,
        effectEditorTextColourId = 0x20003002,
        effectsListTextColourId = 0x20003003,
        columnViewArrowColourId = 0x20004000,
        parameterEditorBackgroundColourId = 0x20009000,
        treeDisclosureColourId = 0x30000001,
        menuBarBackgroundColourId = 0x30000002,
    };

    /** The font every text is drawn with, from the resource archive (DejaVu Sans). */
    static constexpr const char* kResourceFontPath = "fonts/DejaVuSans.ttf";

    VyrLookAndFeel();
    ~VyrLookAndFeel() override = default;

    virtual int GetEffectEditorTitleHeight() { return 15; }

    // Parameter widgets of script views (VyrLookAndFeelFactory.cpp): a product look returns its own
    // subclasses. The caller owns what they return.
    virtual ParamSpinnerLabel* CreateParamSpinnerLabel(EngineProxy& proxy, const String& path, unsigned id);
    virtual ParamSlider* CreateParamSlider(EngineProxy& proxy, const String& path, unsigned id,
                                           juce::Slider::SliderStyle style);
    virtual ParamButton* CreateParamButton(EngineProxy& proxy, const String& path, unsigned id);
    virtual ParamComboBox* CreateParamComboBox(EngineProxy& proxy, const String& path, unsigned id);
    /** A table's bar editor for its length and value type; null here, and the table builds its plain one. */
    virtual ScriptUI::TableEditor* CreateTableEditor(unsigned length, bool integerValues);
    /** Pointing hand for 0 and 1, the normal cursor for any other index. */
    virtual juce::MouseCursor GetWidgetCursor(int index);
    /** The font texts of the system's own widgets start from: the resource font, JUCE's default sans
        serif while the resource archive cannot be read. */
    virtual juce::Font GetDefaultFont(float height);
    /** The font of small widget texts (buttons drawing their own text). */
    virtual juce::Font GetWidgetFont() { return juce::Font(15.0f); }
    /** The resource font for JUCE's default sans-serif font, so that every text draws the same. */
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    // Keyboard keys (orientation as JUCE's: 0 horizontal, 1 vertical facing left, 2 facing right).
    virtual void DrawWhiteNote(KeyboardComponent& keyboard, int note, juce::Graphics& g, int x, int y, int w,
                               int h, bool isDown, bool isOver, juce::Colour lineColour,
                               juce::Colour textColour);
    virtual void DrawBlackNote(KeyboardComponent& keyboard, int note, juce::Graphics& g, int x, int y, int w,
                               int h, bool isDown, bool isOver, juce::Colour noteFillColour);
    /** The note name with its octave on every C ("C3" for 60), nothing on other keys. */
    virtual juce::String GetWhiteNoteText(KeyboardComponent& keyboard, int note);

    /** Saturation up with focus, down without; a slight contrast when highlighted. Pressing changes nothing.
     */
    virtual juce::Colour GetStateColour(juce::Colour base, bool hasFocus, bool highlighted, bool down);

    // Standard widgets in the flat style (VyrLookAndFeelWidgets.cpp).
    int getDefaultScrollbarWidth() override { return 10; }
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent(juce::Component&) override;
    void playAlertSound() override {}
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& background,
                              bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    /** The toggle drawing for any button: JUCE's override and the system's buttons in toggle mode share it. */
    virtual void DrawToggleButton(juce::Graphics&, juce::Button&, bool highlighted, bool down);
    void changeToggleButtonWidthToFitText(juce::ToggleButton&) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                     bool enabled, bool highlighted, bool down) override;
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                         int numButtons, juce::Component* associatedComponent) override;
    void drawTreeviewPlusMinusBox(juce::Graphics&, const juce::Rectangle<float>& area,
                                  juce::Colour background, bool isOpen, bool isMouseOver) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawBubble(juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawMenuBarBackground(juce::Graphics&, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent&) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float pos, float minPos,
                          float maxPos, juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius(juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float pos, float startAngle,
                          float endAngle, juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& text, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawTableHeaderBackground(juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn(juce::Graphics&, juce::TableHeaderComponent&, const juce::String& name,
                               int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                               int columnFlags) override;
    void drawPropertyComponentBackground(juce::Graphics&, int width, int height,
                                         juce::PropertyComponent&) override;
    void drawPropertyComponentLabel(juce::Graphics&, int width, int height,
                                    juce::PropertyComponent&) override;
    juce::Rectangle<int> getPropertyComponentContentPosition(juce::PropertyComponent&) override;

    // Tabs and property-panel section headers (VyrLookAndFeelTabs.cpp).
    int getTabButtonOverlap(int tabDepth) override;
    juce::Font getTabButtonFont(juce::TabBarButton&, float depth) override;
    int getTabButtonBestWidth(juce::TabBarButton&, int tabDepth) override;
    void createTabButtonShape(juce::TabBarButton&, juce::Path&, bool isMouseOver, bool isMouseDown) override;
    void fillTabButtonShape(juce::TabBarButton&, juce::Graphics&, const juce::Path&, bool isMouseOver,
                            bool isMouseDown) override;
    void drawTabButtonText(juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabButton(juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton(juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;
    juce::Button* createTabBarExtrasButton() override;
    void drawPropertyPanelSectionHeader(juce::Graphics&, const juce::String& name, bool isOpen, int width,
                                        int height) override;

    // Effect and parameter editors (VyrLookAndFeelEditors.cpp).
    /** The title font of an effect editor whose whole height is given: min(0.7 x height, 12). */
    virtual juce::Font GetEffectEditorTitleFont(int height);
    /** Labels and small buttons of effect and parameter editors: min(0.7 x height, 12). */
    virtual juce::Font GetParameterLabelFont(int height);
    /** The editor's body, (0, 0, width, height) with corner 5; the height leaves out its bottom margin. */
    virtual void DrawEffectEditorBackground(juce::Graphics& g, juce::Component& editor, int width, int height);
    /** The header strip; the title's text width is there for look-and-feels that draw around the title. */
    virtual void DrawEffectEditorTitleBar(juce::Graphics& g, juce::Component& editor, int titleWidth, int width,
                                          int height);
    virtual void DrawParameterEditorBackground(juce::Graphics& g, juce::Component& editor);

    // Wave views: the sample editor's waveform, time ruler and marker colours and drawing (VyrLookAndFeelWave.cpp).
    enum WaveColourIds
    {
        hiWaveColourId = 0x20005002,
        lowWaveColourId = 0x20005003,
        axisColourId = 0x20005004,
        selectionColourId = 0x20005005,
        waveLabelTextColourId = 0x20005006,
        waveLabelShadowColourId = 0x20005007,
        waveLabelBackgroundColourId = 0x20005008,
        waveCursorColourId = 0x20005009,
        channelSeparatorColourId = 0x2000500a,
        sampleMarkerColourId = 0x20014000,
        playbackCursorColourId = 0x20014001,
        sampleMarkerLabelTextColourId = 0x20014002,
        sampleMarkerLabelBoxColourId = 0x20014003,
        timeRulerTickColourId = 0x20016000,
        timeRulerTextColourId = 0x20016001,
        timeRulerBackgroundColourId = 0x20016002,
    };
    /** Under the waveform of a wave view, before the waveform: nothing here; derived looks draw a backdrop. */
    virtual void DrawWaveBackground(juce::Graphics&, const juce::Rectangle<int>& area, class WaveView& view);
    /** The tag of a sample marker ("S", "E", "L", "R", "X" by kind); nothing for other kinds. */
    virtual void DrawSampleMarker(juce::Graphics&, class MarkerItem& marker);
    /** Sets the wave colour defaults (the constructor calls it). */
    void InstallWaveColours();

    // Column view rows and file items (VyrLookAndFeelColumnView.cpp).
    /** The selection fill, then the row's item painted left of the arrow area, then the arrow of an item
        that can open. */
    virtual void DrawColumnViewRow(ColumnView& view, ColumnViewItem* item, int row, juce::Graphics& g, int width,
                                   int height, bool selected);
    /** An item's text at 0.7 x the item height, with a star mark for a rated item. */
    virtual void DrawColumnViewItem(ColumnView& view, const juce::String& text, juce::Graphics& g, int width,
                                    int height, int itemHeight, juce::Font font, bool rated, bool selected);
    virtual int GetColumnViewMinColumnWidth() { return 150; }
    virtual int GetColumnViewMaxColumnWidth() { return 300; }

    // Multi slider bar graph (VyrLookAndFeelMultiSlider.cpp).
    enum MultiSliderColourIds
    {
        multiSliderBackgroundColourId = 0x20015000,
        multiSliderBarColourId = 0x20015001,
        multiSliderInnerEdgeColourId = 0x20015002,
        multiSliderValueBackgroundColourId = 0x20015003,
        multiSliderValueTextColourId = 0x20015004,
    };
    /** The background, every bar from its value to the zero line with a thin frame, then the hovered bar's
        number and value while the slider shows its value label. */
    virtual void DrawMultiSlider(juce::Graphics& g, class MultiSlider& slider, int width, int height);
    virtual void DrawMultiSliderBackground(juce::Graphics& g, class MultiSlider& slider);
    /** One bar from its value to the zero line (a line across it on a bipolar range when the two meet), a
        dark overlay when selected, then its frame. */
    virtual void DrawMultiSliderBar(juce::Graphics& g, class MultiSlider& slider, unsigned int index,
                                    bool selected, float x, float y, float barWidth, float height);
    /** The hovered bar's number and value in a box at the top left, while the slider shows its value label
        and the mouse is over it. */
    void DrawMultiSliderReadOut(juce::Graphics& g, class MultiSlider& slider, int width, int height,
                                const juce::Font& font);

    /** A file list row: the icon (the given one, else the folder or document image), the name, and on a
        wide row of a file its size and date at the right. */
    virtual void DrawFileRow(juce::Graphics& g, int width, int height, const juce::String& fileName,
                             const juce::Drawable* icon, const juce::String& sizeText,
                             const juce::String& dateText, bool isDirectory, bool isSelected);
};
} // namespace vyr
