/*
 * Shows the parts of a synth as a table, one row per part, with a mixer or a settings set of
 * columns. A column id picks the cell that CreateCell builds, and the cells work on element paths.
 * Signals of the synth refresh the rows and the selection, while a row selected here is written
 * back as the synth's selected-part alias; the flags updating and selecting keep these two
 * directions from answering each other. Cell menus run asynchronously and pass their result to
 * functions that start again from the part's path.
 */
#include "Tessorin/UI/Multi/PartsListView.h"

#include "Tessorin/UI/Arp/SingleModeArpView.h"
#include "Tessorin/UI/Multi/KeySwitchDisplay.h"
#include "Tessorin/UI/Multi/NoteOnLearner.h"
#include "Tessorin/UI/TessorinUI.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/UI/Loading/AsyncProgramLoader.h"
#include "Vyr/UI/Widgets/MidiLight.h"
#include "Vyr/UI/Widgets/ParamLabel.h"
#include "Vyr/UI/Widgets/PathDragAndDropTarget.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"
#include "Vyr/Utils/NoteNames.h"
#include "Vyr/Plugin/Plugin.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/AudioMeter.h"
#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/UI/Widgets/MidiPortAndChannelDisplay.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamSlider.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"
#include "Vyr/UI/Widgets/ParamValueFormatter.h"

#include <algorithm>
#include <memory>

namespace tzr
{
namespace
{
// The element the table binds to; its parts become the rows.
constexpr const char* kPartsTableSynthPath = "/vyr";
// The child alias under which the synth keeps the selected part: StoreSelectedPart writes it and
// SyncSelectionFromEngine resolves it.
constexpr const char* kPartsTableSelectedPart = "Selected Part";
// With the visible flag alone, a column can be neither resized, dragged nor sorted by the user,
// and it is not offered on a column menu.
constexpr int kPartsTableVisibleOnly = juce::TableHeaderComponent::visible;

/** The colours and fonts of one cell build. */
struct PartsTableStyle
{
    juce::Colour accent{0xFF30ABD3};
    juce::Colour darkAccent{0xFF30475B};
    /** White at 85 %. */
    juce::Colour cellText{0xD9FFFFFF};
    // Starting values: CreateCell replaces both fonts for every build, keeping the heights 12 and
    // 14.
    juce::Font cellFont{12.0f};
    juce::Font nameFont{14.0f};
};

// One column of either set. The id, not the position, selects the cell in CreateCell, so columns
// can be reordered freely, but an id must keep its meaning in both sets: 1 to 4 occur in each. The
// mixer widths add up to 719 pixels and the settings widths to 717.
struct PartsTableColumn
{
    const char* title;
    int id;
    int width;
    int maximum;
};

// Mixer set: the arpeggiator (6) stands left of mute (5).
const PartsTableColumn kPartsTableMixerColumns[] = {
    {"", 1, 20, -1},        {"", 2, 40, -1},      {"", 3, 30, -1},      {"", 4, 222, -1},
    {"", 6, 20, -1},        {"", 5, 20, -1},      {"", 7, 20, -1},      {"VOLUME", 8, 80, -1},
    {"PAN", 9, 40, -1},     {"AUX1", 10, 40, -1}, {"AUX2", 11, 40, -1}, {"POLY", 12, 30, -1},
    {"OCT", 13, 25, -1},    {"SEMI", 14, 30, -1}, {"FINE", 15, 30, -1}, {"", 16, 32, 32},
};

// Settings set: the program column is wider here.
const PartsTableColumn kPartsTableSettingsColumns[] = {
    {"", 1, 20, -1},         {"", 2, 40, -1},         {"", 3, 30, -1},          {"", 4, 242, -1},
    {"", 17, 20, -1},        {"LOKEY", 18, 35, -1},   {"HIKEY", 19, 35, -1},    {"", 20, 20, -1},
    {"LOVEL", 21, 35, -1},   {"HIVEL", 22, 35, -1},   {"KEYSWITCH", 23, 55, -1}, {"STREAMING", 24, 55, -1},
    {"OUTPUT", 25, 95, -1},
};

// The placement centres a picture and shrinks it if it is larger than the button, but never
// enlarges it, so small icons keep their drawn size in a wider cell.
vyr::Button::Images PartsTableImages(const char* off, const char* on, int width = 0, int height = 0)
{
    vyr::Button::Images images = vyr::Button::Images::Pictures(off, on, width, height);
    images.placement = juce::RectanglePlacement(juce::RectanglePlacement::centred |
                                                juce::RectanglePlacement::onlyReduceInSize);
    return images;
}

vyr::Button::Images PartsTableCheckBoxImages()
{
    return PartsTableImages("resource/images/parts/multi_checkbox_off_20x20.svg",
                            "resource/images/parts/multi_checkbox_on_20x20.svg", 20, 20);
}

// Returns a new button that the caller must own; as a cell it passes to the table, which deletes
// the component of a cell.
vyr::ParamButton* PartsTableImageButton(vyr::EngineProxy& proxy, const vyr::String& path, vyr::ParameterId id,
                                        const vyr::Button::Images& images)
{
    auto* button = new vyr::ParamButton(proxy, path, id);
    button->SetImages(images, false);
    return button;
}

// The slider takes its colours from the style of the current build, so the volume, pan and aux
// cells look alike.
vyr::ParamSlider* PartsTableSlider(vyr::EngineProxy& proxy, const vyr::String& path, vyr::ParameterId id,
                                   const PartsTableStyle& style)
{
    auto* slider = new vyr::ParamSlider(proxy, path, id, 0);
    slider->setSliderStyle(juce::Slider::LinearHorizontal);
    slider->setColour(juce::Slider::thumbColourId, style.accent);
    slider->setColour(juce::Slider::backgroundColourId, style.darkAccent);
    return slider;
}

// Applies the shared look to a spinner that already exists. It is separate from PartsTableSpinner
// because the key cells create a subclass and need the same look. A null tooltip leaves the
// spinner's tooltip untouched.
void PartsTableSpinnerLook(vyr::ParamSpinnerLabel& spinner, const PartsTableStyle& style, const char* tooltip)
{
    // A spinner without a value label is accepted and just keeps its own text style.
    if (juce::Label* label = spinner.GetValueLabel())
    {
        label->setColour(juce::Label::textColourId, style.cellText);
        label->setFont(style.cellFont);
        label->setJustificationType(juce::Justification::centred);
    }
    if (tooltip != nullptr)
        spinner.setTooltip(tooltip);
}

vyr::ParamSpinnerLabel* PartsTableSpinner(vyr::EngineProxy& proxy, const vyr::String& path, vyr::ParameterId id,
                                          const PartsTableStyle& style, const char* tooltip)
{
    auto* spinner = new vyr::ParamSpinnerLabel(proxy, path, id);
    PartsTableSpinnerLook(*spinner, style, tooltip);
    return spinner;
}

namespace partscells
{

constexpr juce::uint32 kLearnColour = 0xFFFF0000;
constexpr int kClearPartItemHeight = 16;
constexpr int kOutputItemHeight = 18;
/** How often a learning key spinner looks for a note the audio thread reported. */
constexpr int kLearnPollMs = 20;

/** Keeps its one child inset by a fixed border; deleting it deletes the child. */
class Border : public juce::Component
{
  public:
    // Takes ownership of the content, which must not be null because it is dereferenced at once.
    Border(juce::Component* content, juce::BorderSize<int> inset) : child(content), border(inset)
    {
        addAndMakeVisible(*child);
    }
    juce::Component& GetChild() const noexcept { return *child; }
    void resized() override { child->setBounds(border.subtractedFrom(getLocalBounds())); }

  private:
    // Destroyed as a member, before the Component base; a JUCE component takes itself out of its
    // parent when it is deleted, so no separate removal is needed.
    std::unique_ptr<juce::Component> child;
    juce::BorderSize<int> border;
};

/** The part's "MidiMute" as a cross over the MIDI light; no images of its own. */
class MidiMute : public vyr::ParamButton
{
  public:
    MidiMute(vyr::EngineProxy& proxy, const vyr::String& path)
        : vyr::ParamButton(proxy, path, vyr::BasicSynthElement::GetMidiMuteId())
    {
    }
    void paint(juce::Graphics& g) override
    {
        // The toggled state means muted. In the other state nothing is painted, so the light
        // underneath stays fully visible.
        if (!getToggleState())
            return;
        g.setColour(juce::Colours::black.withAlpha(0.7f));
        const auto w = static_cast<float>(getWidth());
        const auto h = static_cast<float>(getHeight());
        g.drawLine(0.0f, 0.0f, w, h, 2.0f);
        g.drawLine(0.0f, h, w, 0.0f, 2.0f);
    }
};

class MidiLightAndMute : public juce::Component
{
  public:
    MidiLightAndMute(vyr::EngineProxy& proxy, const vyr::String& partPath) : light(proxy, partPath), mute(proxy, partPath)
    {
        vyr::Button::Images images = PartsTableImages("resource/images/parts/multi_MIDIact_off_21x20.svg",
                                                      "resource/images/parts/multi_MIDIact_on_21x20.svg");
        light.SetImages(images, false);
        light.setTooltip("MIDI activity display");
        addAndMakeVisible(light);
        // Added after the light and given the same bounds, so the mute button lies on top and its
        // cross is drawn over the light.
        addAndMakeVisible(mute);
    }
    void resized() override
    {
        light.setBounds(getLocalBounds());
        mute.setBounds(getLocalBounds());
    }

  private:
    vyr::MidiLight light;
    MidiMute mute;
};

/** The window a cell's loader or call-out box sits over: the editor's content component. */
juce::Component* PartsTableEditorContent(juce::Component& from)
{
    // Gives null when the component is not inside an editor, and also when the editor has no
    // child, because getChildComponent returns null for an index out of range.
    auto* editor = from.findParentComponentOfClass<TessorinUI>();
    return editor != nullptr ? editor->getChildComponent(0) : nullptr;
}

/** The program cell: previous and next program, the name (double-click browses, a popup click offers
    "Clear Part"), and drops of program or sample paths. */
class PresetDisplay : public juce::Component, public juce::Button::Listener, public vyr::PathDragAndDropTarget
{
  public:
    // Two paths are in play: the name label shows the display name of the program, while loading,
    // dropping and clearing work on the part that holds it.
    PresetDisplay(vyr::EngineProxy& proxy, const vyr::String& part, const vyr::String& programPath,
                  const PartsTableStyle& style)
        : engine(proxy), partPath(part), nameLabel(proxy, programPath, vyr::BasicSynthElement::GetDisplayNameId())
    {
        nameLabel.setFont(style.nameFont);
        nameLabel.setJustificationType(juce::Justification::centredLeft);
        nameLabel.setColour(juce::Label::textColourId, style.cellText);
        nameLabel.SetEmptyText(vyr::String("Empty"));
        nameLabel.setTooltip("preset name");
        // Registers this cell for the label's mouse events, nested children included. They arrive
        // in mouseDown and mouseDoubleClick with eventComponent naming the component that was hit.
        nameLabel.addMouseListener(this, true);
        previousButton.SetImages(PartsTableImages("resource/images/parts/multi_prev_off_14x20.svg",
                                                  "resource/images/parts/multi_prev_on_14x20.svg"),
                                 false);
        previousButton.addListener(this);
        previousButton.setTooltip("load the previous soundbank's program");
        nextButton.SetImages(PartsTableImages("resource/images/parts/multi_next_off_14x20.svg",
                                              "resource/images/parts/multi_next_on_14x20.svg"),
                             false);
        nextButton.addListener(this);
        nextButton.setTooltip("load the next soundbank's program");
        addAndMakeVisible(previousButton);
        addAndMakeVisible(nextButton);
        addAndMakeVisible(nameLabel);
    }

    // Raised by a left double-click on the name. CreateCell connects it to the table, which passes
    // it on as BrowseRequested, so the cell need not know the browser.
    vyr::SignalN<vyr::dummy_mutex> DoubleClicked;

    void resized() override
    {
        // The arrows take 10 pixels each and a gap of 3 follows, so the name starts at 23: a 222
        // pixel wide cell leaves it 199 pixels, a 242 pixel wide one 219.
        previousButton.setBounds(0, 0, 10, getHeight());
        nextButton.setBounds(10, 0, 10, getHeight());
        nameLabel.setBounds(23, 0, getWidth() - 23, getHeight());
    }

    void mouseDown(const juce::MouseEvent& event) override
    {
        // The cell's own clicks arrive here too, for instance from the gap between arrows and
        // name, so events from anything but the label are dropped along with clicks that do not
        // ask for a menu.
        if (event.eventComponent != &nameLabel || !vyr::IsPopupMenuClick(event.mods))
            return;
        // The callback runs after this function has returned, and a table refresh may have deleted
        // the cell by then. It therefore captures the proxy and a copy of the path instead of
        // this.
        vyr::EngineProxy& proxy = engine;
        const vyr::String part = partPath;
        PartsListView::BuildClearPartMenu().showMenuAsync(
            juce::PopupMenu::Options().withStandardItemHeight(kClearPartItemHeight),
            [&proxy, part](int result) { PartsListView::ApplyClearPartResult(proxy, part, result); });
    }

    void mouseDoubleClick(const juce::MouseEvent& event) override
    {
        if (event.eventComponent == &nameLabel && event.mods.isLeftButtonDown())
            DoubleClicked.Emit();
    }

    void buttonClicked(juce::Button* button) override
    {
        // The loader is given the editor's content component rather than this cell, which is small
        // and is replaced at every refresh.
        auto* loader = new vyr::AsyncProgramLoader(engine, "Loading Program", PartsTableEditorContent(*this));
        // Only the two arrow buttons have this object as a listener, so whatever is not the
        // previous button is the next one.
        if (button == &previousButton)
            loader->LoadPrevious(partPath);
        else
            loader->LoadNext(partPath);
    }

    // Takes part in any path drag; what can be loaded is decided in PathDropped, when the paths
    // are final.
    bool IsInterestedInPaths(const std::vector<vyr::Path>&) override { return true; }
    void PathDragEnter(const std::vector<vyr::Path>&, int, int) override { SetDragHover(true); }
    void PathDragMove(const std::vector<vyr::Path>&, int, int) override { SetDragHover(true); }
    void PathDragExit(const std::vector<vyr::Path>&) override { SetDragHover(false); }

    void PathDropped(const std::vector<vyr::Path>& paths, int, int) override
    {
        // Cleared ahead of the early returns, so a drop that is ignored does not leave the cell
        // darkened.
        SetDragHover(false);
        if (paths.empty())
            return;
        // Only the first path counts when several are dropped, since a part takes one program.
        const vyr::Path& dropped = paths.front();
        // The cast further down yields null for a missing volume as well as for one of another
        // kind, and both go straight to loading without the sample check.
        const std::shared_ptr<vyr::Volume> volume = dropped.Resolve().GetVolume();
        // From a native disk only samples are taken; a program document there goes through the browser.
        if (dynamic_cast<vyr::NativeFS*>(volume.get()) != nullptr && dropped.CreateSampleReader() == nullptr)
            return;
        engine.LoadFileInto(partPath, dropped, false);
    }

    void paintOverChildren(juce::Graphics& g) override
    {
        // Painted over the children, so the arrows and the name are dimmed together with the
        // cell's background.
        if (dragHover)
            g.fillAll(juce::Colours::black.withAlpha(0.25f));
    }

  private:
    void SetDragHover(bool on)
    {
        dragHover = on;
        repaint();
    }

    vyr::EngineProxy& engine;
    vyr::String partPath;
    vyr::ParamLabel nameLabel;
    vyr::Button nextButton{{}, {}};
    vyr::Button previousButton{{}, {}};
    bool dragHover = false;
};

/** Holds the program cell and makes clicks on it select the row as a click on the row would. */
class DummyTableListBoxComponentWrapper : public juce::Component
{
  public:
    // Owns the content and listens to it with nested children included. A press on a child
    // component does not reach the table row behind it by itself, so without this listener a click
    // on the program name would not select the part.
    DummyTableListBoxComponentWrapper(juce::Component* content, juce::TableListBox& owner, int rowNumber)
        : child(content), table(owner), row(rowNumber)
    {
        addAndMakeVisible(*child);
        child->addMouseListener(this, true);
    }
    // The destructor body runs before the members are destroyed, so the child still exists here
    // and can be told to forget this listener.
    ~DummyTableListBoxComponentWrapper() override { child->removeMouseListener(this); }

    void resized() override { child->setBounds(getLocalBounds()); }

    void mouseDown(const juce::MouseEvent& event) override
    {
        // Presses on the wrapper itself are skipped; the ones of interest come from the child
        // through the listener.
        if (event.eventComponent == this)
            return;
        // An unselected row is selected on the press. For a row that is already selected, the
        // press is only remembered and mouseUp applies the selection, as a list does for clicks on
        // its own rows. The flag is reset at every press, so a former click cannot leak into this
        // one.
        wasSelected = false;
        if (table.isRowSelected(row))
            wasSelected = true;
        else
            table.selectRowsBasedOnModifierKeys(row, event.mods, false);
    }

    void mouseUp(const juce::MouseEvent& event) override
    {
        if (event.eventComponent != this && wasSelected)
            table.selectRowsBasedOnModifierKeys(row, event.mods, true);
    }

  private:
    std::unique_ptr<juce::Component> child;
    juce::TableListBox& table;
    int row;
    bool wasSelected = false;
};

/** The auto-play and play buttons of a loop program's loop oscillator; empty for other programs. */
class LupexPlay : public juce::Component, public vyr::SimpleElementView
{
  public:
    // The path is set last: ElementChanged binds both buttons, so they have to be set up before a
    // change for that path can arrive.
    LupexPlay(vyr::EngineProxy& proxy, const vyr::String& oscillatorPath)
        : vyr::SimpleElementView(proxy), autoPlayButton(proxy), playButton(proxy)
    {
        SetUpButton(autoPlayButton, "resource/images/parts/multi_autoplay_off_16x20.svg",
                    "resource/images/parts/multi_autoplay_on_16x20.svg");
        SetUpButton(playButton, "resource/images/parts/multi_play_off_16x20.svg",
                    "resource/images/parts/multi_play_on_16x20.svg");
        SetPath(oscillatorPath);
    }

    void resized() override
    {
        // The 32 pixel column gives each button 16, the width of its picture. The division drops a
        // remainder, so an odd width leaves the last pixel column unused.
        const int half = getWidth() / 2;
        autoPlayButton.setBounds(0, 0, half, getHeight());
        playButton.setBounds(half, 0, half, getHeight());
    }

  protected:
    void ElementChanged(const vyr::ElementChange& change) override
    {
        vyr::SimpleElementView::ElementChanged(change);
        auto* oscillator = dynamic_cast<vyr::LupexOscillator*>(change.element);
        vyr::Element* program = oscillator != nullptr ? oscillator->FindElement(vyr::String("$Program")) : nullptr;
        // The buttons are bound only if the element is a loop oscillator, its "$Program" can be
        // found and that program has no "LupexMapped" element. In any other case the code falls
        // through and clears both parameters, so a binding to a former element does not survive a
        // program change.
        if (program != nullptr && program->FindElement(vyr::String("LupexMapped")) == nullptr)
        {
            autoPlayButton.SetParameter(GetPath(), oscillator->GetParameterId("AutoPlay"));
            playButton.SetParameter(GetPath(), oscillator->GetParameterId("Playing"));
            return;
        }
        autoPlayButton.ClearParameter();
        playButton.ClearParameter();
    }

  private:
    // A button starts disabled and out of sight: addChildComponent, unlike addAndMakeVisible, does
    // not set the visible flag.
    void SetUpButton(vyr::ParamButton& button, const char* off, const char* on)
    {
        button.SetImages(PartsTableImages(off, on, 16, 20), false);
        button.setSize(16, 20);
        button.setEnabled(false);
        button.SetDeferredOverride(false);
        button.SetAlwaysVisible(false);
        addChildComponent(button);
    }

    vyr::ParamButton autoPlayButton;
    vyr::ParamButton playButton;
};

/** Keeps one end of a range from passing the other: the partner's value wins. */
class RangeValidator : public vyr::ParamValueValidator
{
  public:
    // The flag says which end is being edited: true for the low end, whose partner is the high
    // end, and false for the reverse.
    RangeValidator(vyr::ParameterId partnerId, bool low) : partner(partnerId), isLow(low) {}

    bool Validate(const vyr::Element* element, int& value) override
    {
        // Without an element there is no partner to compare with, so the value is left as it is.
        if (element == nullptr)
            return false;
        const int other = element->GetParameter<std::int32_t>(partner);
        // With the high key at 60, a low key of 72 is pulled back to 60 and true reports the
        // change; with the low velocity at 40, a high velocity of 20 becomes 40. Equal ends pass,
        // so a range of a single value is possible.
        if ((isLow && other < value) || (!isLow && value < other))
        {
            value = other;
            return true;
        }
        return false;
    }
    // Key and velocity ends are integers; values of the other two types are left unchanged.
    bool Validate(const vyr::Element*, float&) override { return false; }
    bool Validate(const vyr::Element*, bool&) override { return false; }

  private:
    vyr::ParameterId partner;
    bool isLow;
};

// This class and the three after it only choose the partner: each end names the opposite end of
// its own range, so a key is never compared with a velocity.
class LowKeyValidator : public RangeValidator
{
  public:
    LowKeyValidator() : RangeValidator(vyr::Part::GetHighKeyId(), true) {}
};
class HighKeyValidator : public RangeValidator
{
  public:
    HighKeyValidator() : RangeValidator(vyr::Part::GetLowKeyId(), false) {}
};
class LowVelValidator : public RangeValidator
{
  public:
    LowVelValidator() : RangeValidator(vyr::Part::GetHighVelocityId(), true) {}
};
class HighVelValidator : public RangeValidator
{
  public:
    HighVelValidator() : RangeValidator(vyr::Part::GetLowVelocityId(), false) {}
};

/** Note numbers as the project's note names: 60 is "C3". */
class KeyFormatter : public vyr::ParamValueFormatter
{
  public:
    using vyr::ParamValueFormatter::ValueToText;
    // The clamp comes before the cast to unsigned; otherwise -1 would turn into a huge note
    // number. The using line above keeps the base's other overloads visible, which an override of
    // one would hide.
    vyr::String ValueToText(const vyr::Element*, int value) override
    {
        return vyr::GetNoteName(static_cast<unsigned>(std::clamp(value, 0, 127)), true);
    }
};

/** "C" in the centre, otherwise the value with two decimals. */
class PanFormatter : public vyr::ParamValueFormatter
{
  public:
    using vyr::ParamValueFormatter::ValueToText;
    vyr::String ValueToText(const vyr::Element*, float value) override
    {
        // Only an exact zero reads "C"; any other value, however near the centre, is written as a
        // number.
        if (value == 0.0f)
            return vyr::String("C");
        return vyr::String("%1").Arg(value, 2);
    }
};

/** The fine tune as a bare number: the base's plain texts. */
class FineParamValueFormatter : public vyr::ParamValueFormatter
{
};

/** "Main Out" for the empty route, otherwise the bus name after the last "/". */
class OutputFormatter : public vyr::ParamValueFormatter
{
  public:
    using vyr::ParamValueFormatter::ValueToText;
    vyr::String ValueToText(const vyr::Element*, const vyr::String& value) override
    {
        // Routes have the form written by PartsListView::ApplyOutputMenuResult: "$Engine/Out 2" is
        // shown as "Out 2", and the empty route stands for the main output.
        if (value.IsEmpty())
            return vyr::String("Main Out");
        return value.AfterLast('/');
    }
};

/*  A key spinner that learns its key from the next note played: a double-click turns its text red and
    watches the part's and the engine's note-ons; a message-thread timer applies the first one that came and
    restores the colour. */
class MidiParamSpinnerLabel : public vyr::ParamSpinnerLabel, private juce::Timer
{
  public:
    // The path is kept as a copy because the learner needs it each time a learn begins.
    MidiParamSpinnerLabel(vyr::EngineProxy& proxy, const vyr::String& path, vyr::ParameterId id)
        : vyr::ParamSpinnerLabel(proxy, path, id), partPath(path)
    {
    }
    // Stops the timer while the learner still exists, since timerCallback polls it.
    ~MidiParamSpinnerLabel() override { stopTimer(); }

    void mouseDoubleClick(const juce::MouseEvent&) override
    {
        // A second double-click during a learn must not get through: it would save the red as the
        // normal colour, and the text would then stay red after the note was learned.
        if (learning)
            return;
        juce::Label* label = GetValueLabel();
        if (label != nullptr)
        {
            savedColour = label->findColour(juce::Label::textColourId);
            label->setColour(juce::Label::textColourId, juce::Colour(kLearnColour));
        }
        learning = true;
        // The engine sees the notes the part's own filters hold back, so the key can move outside its range.
        learner.Start(GetEngineProxy(), {vyr::String("/"), partPath});
        // Started after the learner has recorded its stamps, so the first poll already has
        // something to compare with and reports only notes played since the double-click.
        startTimer(kLearnPollMs);
    }

    // Ends a learn: polling stops first, then the value is set and the colour restored. The
    // learning flag is cleared last, which lets the next double-click start another learn.
    void ApplyLearnedNote(int note)
    {
        stopTimer();
        learner.Stop();
        setValue(note, juce::sendNotificationAsync);
        if (juce::Label* label = GetValueLabel())
            label->setColour(juce::Label::textColourId, savedColour);
        learning = false;
    }

  private:
    void timerCallback() override
    {
        // The condition tests whether there is a note, not its value, so key 0 is learned like any
        // other.
        if (const std::optional<int> note = learner.Poll())
            ApplyLearnedNote(*note);
    }

    vyr::String partPath;
    // The text colour from before the learn; it means something only while learning is true.
    juce::Colour savedColour;
    bool learning = false;
    NoteOnLearner learner;
};

/** The part's route to an output bus, with the menu of the plug-in's buses. */
class OutputDisplay : public vyr::ParamLabel
{
  public:
    OutputDisplay(vyr::EngineProxy& proxy, const vyr::String& path)
        : vyr::ParamLabel(proxy, path, vyr::BasicSynthElement::GetOutputNameId()), partPath(path)
    {
    }

    void mouseDown(const juce::MouseEvent& event) override
    {
        // The base class handles the press first, then the menu opens on a click of any button.
        vyr::ParamLabel::mouseDown(event);
        // As in the program cell, the callback gets the proxy and a copy of the path rather than
        // this, because the cell may have been replaced by the time an item is chosen.
        vyr::EngineProxy& proxy = GetEngineProxy();
        const vyr::String part = partPath;
        PartsListView::BuildOutputMenu(proxy.GetProcessor())
            .showMenuAsync(juce::PopupMenu::Options()
                               .withTargetComponent(this)
                               .withMinimumWidth(getWidth())
                               .withStandardItemHeight(kOutputItemHeight),
                           [&proxy, part](int result) { PartsListView::ApplyOutputMenuResult(proxy, part, result); });
    }

  private:
    vyr::String partPath;
};

} // namespace partscells
} // namespace

// The table is its own model. The base is therefore built without one, and the model is set in the
// body, when all bases and members exist.
PartsListView::PartsListView(vyr::EngineProxy& proxy, bool settings)
    : juce::TableListBox({}, nullptr), vyr::ElementView(proxy), settingsMode(settings)
{
    setModel(this);
    // Below the last row the list shows its own background: the table's, not the look-and-feel's white.
    setColour(juce::ListBox::backgroundColourId, juce::Colour(kEvenRowColour));
    getHeader().setPopupMenuActive(false);
    setHeaderHeight(kHeaderHeight);
    // One selected row at most, to match the single alias that stores the selected part;
    // getSelectedRow(0) is then the whole selection.
    setMultipleSelectionEnabled(false);
    setRowHeight(kRowHeight);
    // The columns come before the binding, so the header is complete by the time the synth's parts
    // are turned into rows. AddColumns reads settingsMode, which the initializer list has already
    // set.
    AddColumns();
    Bind(vyr::String(kPartsTableSynthPath));
}

PartsListView::~PartsListView()
{
    // This object is also the model, so the table has to let go of it before the bases are
    // destroyed. Signals and bindings are dropped next, so that no callback reaches a view that is
    // half gone.
    setModel(nullptr);
    DisconnectAll();
    UnbindAll();
}

void PartsListView::AddColumns()
{
    const auto add = [this](const PartsTableColumn& column)
    {
        // The width is also passed as the minimum, so a column never gets narrower than its table
        // entry. A maximum of -1 means no upper limit, while column 16 is held at exactly 32.
        getHeader().addColumn(column.title, column.id, column.width, column.width, column.maximum,
                              kPartsTableVisibleOnly, -1);
    };
    if (settingsMode)
        std::for_each(std::begin(kPartsTableSettingsColumns), std::end(kPartsTableSettingsColumns), add);
    else
        std::for_each(std::begin(kPartsTableMixerColumns), std::end(kPartsTableMixerColumns), add);
}

// ---- Rows and selection ----------------------------------------------------------------------------------

int PartsListView::getNumRows()
{
    // A row number is the index of the part in the synth's list; the selection and the cells rely
    // on this. Without a synth the table is empty.
    return synth != nullptr ? static_cast<int>(synth->GetParts().size()) : 0;
}

void PartsListView::paintRowBackground(juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
        g.fillAll(juce::Colour(kSelectedRowColour));
    else
        g.fillAll(juce::Colour(row % 2 != 0 ? kOddRowColour : kEvenRowColour));
}

void PartsListView::paint(juce::Graphics& g)
{
    juce::TableListBox::paint(g);
    // This fill covers only what the base class has painted: JUCE paints child components, the
    // rows and header among them, after this function returns.
    g.fillAll(juce::Colour(kEvenRowColour));
    g.setColour(juce::Colours::white.withAlpha(0.1f));
    // A faint light line along the top edge and a dark one along the bottom, each one pixel high,
    // set the table off from its surroundings.
    g.fillRect(0, 0, getWidth(), 1);
    g.setColour(juce::Colours::black.withAlpha(0.1f));
    g.fillRect(0, getHeight() - 1, getWidth(), 1);
}

void PartsListView::ElementChanged(const vyr::ElementChange& change)
{
    // The signals of the former synth are disconnected before the pointer is replaced, so the
    // table is never connected to two synths at once.
    DisconnectAll();
    // The cast gives null both for no element and for one that is not a synth; the table then
    // shows no rows.
    synth = dynamic_cast<vyr::Synth*>(change.element);
    if (synth != nullptr)
    {
        synth->PartInserted.Connect(this, &PartsListView::OnPartInserted);
        synth->PartRemoved.Connect(this, &PartsListView::OnPartRemoved);
        synth->GetSignals().AliasChanged.Connect(this, &PartsListView::OnChildAliasChanged);
    }
    updateContent();
    const juce::ScopedValueSetter<bool> guard(updating, true);
    SyncSelectionFromEngine();
}

void PartsListView::OnPartInserted(vyr::PartsContainer*, vyr::BasicSynthElement*)
{
    // Refreshing the rows can change the selection and so call selectedRowsChanged. The flag keeps
    // StoreSelectedPart from taking that for a choice of the user and overwriting the alias.
    const juce::ScopedValueSetter<bool> guard(updating, true);
    updateContent();
}

void PartsListView::OnPartRemoved(vyr::PartsContainer*, vyr::BasicSynthElement*)
{
    // Removing the last part while it is selected makes the list drop a selection beyond its end;
    // the flag keeps this from being stored, as for an insertion.
    const juce::ScopedValueSetter<bool> guard(updating, true);
    updateContent();
}

void PartsListView::OnChildAliasChanged(vyr::Element*, const vyr::String&)
{
    // While selecting is set, the change comes from StoreSelectedPart itself and the row is
    // already right. Any other alias change makes the table look up the selected part again.
    if (!selecting)
        SyncSelectionFromEngine();
}

void PartsListView::OnProgramDoubleClicked()
{
    BrowseRequested.Emit();
}

void PartsListView::SyncSelectionFromEngine()
{
    // The setter restores the former value rather than false, so the flag stays set when
    // ElementChanged calls this under a guard of its own.
    const juce::ScopedValueSetter<bool> guard(updating, true);
    if (synth == nullptr)
        return;
    vyr::String selected(kPartsTableSelectedPart);
    // Replaces the alias in the string by the name it stands for, which is then compared with the
    // parts' names.
    synth->ResolveChildAlias(selected);
    const auto& parts = synth->GetParts();
    for (std::size_t row = 0; row < parts.size(); ++row)
    {
        if (parts[row]->GetName().Get() == selected)
        {
            // Selects the row without scrolling to it and deselects the others. If no part has the
            // resolved name, the loop ends and the selection stays as it was.
            selectRow(static_cast<int>(row), true, true);
            return;
        }
    }
}

void PartsListView::selectedRowsChanged(int)
{
    {
        // Set only around the write of the alias, so that the alias signal raised by it does not
        // lead back into a selection; the block ends before the repaint.
        const juce::ScopedValueSetter<bool> guard(selecting, true);
        StoreSelectedPart();
    }
    repaint();
}

void PartsListView::StoreSelectedPart()
{
    // Under the updating flag the selection is following the engine, and writing it back would be
    // an echo.
    if (synth == nullptr || updating)
        return;
    const int row = getSelectedRow(0);
    const auto& parts = synth->GetParts();
    // The row is -1 when nothing is selected. The alias then keeps the part it had, and an index
    // past the end of the list is treated alike.
    if (row < 0 || static_cast<std::size_t>(row) >= parts.size())
        return;
    synth->AddChildAlias(vyr::String(kPartsTableSelectedPart), parts[static_cast<std::size_t>(row)]->GetName());
}

// ---- Cells ---------------------------------------------------------------------------------------------

juce::Component* PartsListView::refreshComponentForCell(int row, int columnId, bool, juce::Component* existing)
{
    // Every refresh builds the row's cells anew, bound afresh to their paths.
    delete existing;
    // Without a component the cell is left to the table's own painting. The old one is deleted by
    // now, so it must not be returned.
    if (synth == nullptr)
        return nullptr;
    return CreateCell(row, columnId);
}

// Builds the cell for one part and one column id. The returned component belongs to the table,
// which deletes it or passes it back to refreshComponentForCell. A row outside the parts list
// gives null.
juce::Component* PartsListView::CreateCell(int row, int columnId)
{
    const auto& parts = synth->GetParts();
    if (row < 0 || static_cast<std::size_t>(row) >= parts.size())
        return nullptr;
    vyr::EngineProxy& proxy = GetEngineProxy();
    // Cells get the part's path instead of a pointer, so they hold nothing that would dangle when
    // the part is removed.
    const vyr::String partPath = parts[static_cast<std::size_t>(row)]->GetPath();
    const vyr::String programPath = partPath + "/Program";
    PartsTableStyle style;
    // Under another look-and-feel the cast gives null, and plain JUCE fonts of the same heights
    // are used.
    auto* lookAndFeel = dynamic_cast<vyr::VyrLookAndFeel*>(&getLookAndFeel());
    style.cellFont = lookAndFeel != nullptr ? lookAndFeel->GetDefaultFont(12.0f) : juce::Font(12.0f);
    style.nameFont = lookAndFeel != nullptr ? lookAndFeel->GetDefaultFont(14.0f) : juce::Font(14.0f);

    switch (columnId)
    {
    case 1: return new partscells::MidiLightAndMute(proxy, partPath);
    case 2:
    {
        auto* meter = new vyr::AudioMeter(proxy, partPath, true, 0, true);
        meter->SetSingleMeter(true);
        meter->SetScaleVisible(false);
        meter->setColour(vyr::AudioMeter::backgroundColourId, style.darkAccent);
        // The border is given as top, left, bottom, right: a cell 40 pixels wide leaves 32 for the
        // meter.
        return new partscells::Border(meter, juce::BorderSize<int>(5, 4, 5, 4));
    }
    case 3:
    {
        auto* display = new vyr::MidiPortAndChannelDisplay(proxy, partPath);
        display->setFont(style.cellFont);
        display->setJustificationType(juce::Justification::centred);
        display->setColour(juce::Label::textColourId, style.accent);
        display->setTooltip("Input Midi Channel and Port");
        return display;
    }
    case 4:
    {
        auto* display = new partscells::PresetDisplay(proxy, partPath, programPath, style);
        display->DoubleClicked.Connect(this, &PartsListView::OnProgramDoubleClicked);
        // The wrapper keeps the row number it is given here. That holds because a refresh builds
        // new cells instead of reusing old ones for other rows.
        return new partscells::DummyTableListBoxComponentWrapper(display, *this, row);
    }
    case 5:
        return PartsTableImageButton(proxy, partPath, vyr::BasicSynthElement::GetMuteId(),
                                     PartsTableImages("resource/images/parts/multi_mute_off_20x20.svg",
                                                      "resource/images/parts/multi_mute_on_20x20.svg"));
    case 6:
    {
        auto* button = new vyr::Button({}, {});
        button->setTooltip("Show Arpeggiator");
        button->SetImages(PartsTableImages("resource/images/parts/multi_arp_off_20x20.svg",
                                           "resource/images/parts/multi_arp_on_20x20.svg"),
                          false);
        // The click handler reaches the table through a SafePointer, which turns null when the
        // table is deleted, and it carries its own copy of the path.
        juce::Component::SafePointer<PartsListView> table(this);
        button->onClick = [table, partPath]
        {
            if (table != nullptr)
                table->ShowArpeggiator(partPath);
        };
        return button;
    }
    case 7:
        return PartsTableImageButton(proxy, partPath, vyr::BasicSynthElement::GetSoloId(),
                                     PartsTableImages("resource/images/parts/multi_solo_off_20x20.svg",
                                                      "resource/images/parts/multi_solo_on_20x20.svg"));
    case 8:
        return new partscells::Border(PartsTableSlider(proxy, partPath, vyr::BasicSynthElement::GetGainId(), style),
                                      juce::BorderSize<int>(3));
    case 9:
    {
        auto* slider = PartsTableSlider(proxy, partPath, vyr::BasicSynthElement::GetPanId(), style);
        slider->SetFormatter(new partscells::PanFormatter());
        return new partscells::Border(slider, juce::BorderSize<int>(3));
    }
    case 10:
    case 11:
    {
        // The two aux columns share this code, and the id gives the index of the send: column 10
        // edits "/AuxSend0" below the part and column 11 edits "/AuxSend1".
        const vyr::String sendPath = vyr::String("%1%2").Arg(partPath + "/AuxSend").Arg(columnId - 10);
        return new partscells::Border(PartsTableSlider(proxy, sendPath, vyr::BusRouter::GetGainId(), style),
                                      juce::BorderSize<int>(3));
    }
    // The polyphony belongs to the program, so this spinner is bound to the program path, unlike
    // the transpose spinners after it, which are bound to the part.
    case 12: return PartsTableSpinner(proxy, programPath, vyr::Program::GetPolyphonyId(), style, "polyphony");
    case 13:
        return PartsTableSpinner(proxy, partPath, vyr::BasicSynthElement::GetTransposeOctavesId(), style,
                                 "transposition in octaves");
    case 14:
        return PartsTableSpinner(proxy, partPath, vyr::BasicSynthElement::GetTransposeSemiTonesId(), style,
                                 "transposition in semitones");
    case 15:
    {
        auto* spinner = PartsTableSpinner(proxy, partPath, vyr::BasicSynthElement::GetFineTuneId(), style,
                                          "transposition in cents");
        spinner->SetFormatter(new partscells::FineParamValueFormatter());
        return spinner;
    }
    case 16:
        return new partscells::LupexPlay(proxy, vyr::String("%1/Layer/Lupex/Oscillator").Arg(programPath));
    case 17:
        return PartsTableImageButton(proxy, partPath, vyr::Part::GetRestrictKeyRangeId(), PartsTableCheckBoxImages());
    case 18:
    case 19:
    {
        const bool low = columnId == 18;
        // The key ends use the learning spinner, so a key can be set by playing it. The spinner is
        // created directly and then given the common look, because PartsTableSpinner only makes
        // plain ones.
        auto* spinner = new partscells::MidiParamSpinnerLabel(
            proxy, partPath, low ? vyr::Part::GetLowKeyId() : vyr::Part::GetHighKeyId());
        PartsTableSpinnerLook(*spinner, style, nullptr);
        // Each end gets the validator that compares it with the opposite key, which keeps the low
        // key from passing the high one and the reverse.
        if (low)
            spinner->SetValidator(new partscells::LowKeyValidator());
        else
            spinner->SetValidator(new partscells::HighKeyValidator());
        spinner->SetFormatter(new partscells::KeyFormatter());
        return spinner;
    }
    case 20:
        return PartsTableImageButton(proxy, partPath, vyr::Part::GetRestrictVelocityRangeId(),
                                     PartsTableCheckBoxImages());
    case 21:
    case 22:
    {
        const bool low = columnId == 21;
        // Velocity ends are plain spinners without learning, and the values show as bare numbers
        // since no formatter is set.
        auto* spinner = PartsTableSpinner(
            proxy, partPath, low ? vyr::Part::GetLowVelocityId() : vyr::Part::GetHighVelocityId(), style, nullptr);
        if (low)
            spinner->SetValidator(new partscells::LowVelValidator());
        else
            spinner->SetValidator(new partscells::HighVelValidator());
        return spinner;
    }
    case 23: return new KeySwitchDisplay(proxy, partPath, style.cellFont, style.cellText);
    case 24:
    {
        auto* button =
            PartsTableImageButton(proxy, partPath, vyr::Part::GetStreamingId(), PartsTableCheckBoxImages());
        button->SetDeferredOverride(false);
        return button;
    }
    case 25:
    {
        auto* display = new partscells::OutputDisplay(proxy, partPath);
        display->SetFormatter(new partscells::OutputFormatter());
        display->setFont(style.cellFont);
        display->setJustificationType(juce::Justification::centredLeft);
        display->setColour(juce::Label::textColourId, style.cellText);
        return display;
    }
    // An id without a case gets no component. A column added to one of the tables above therefore
    // stays empty until a case for its id exists.
    default: return nullptr;
    }
}

// ---- Menus of the cells ----------------------------------------------------------------------------------

juce::PopupMenu PartsListView::BuildClearPartMenu()
{
    juce::PopupMenu menu;
    menu.addItem(kClearPartItem, "Clear Part");
    return menu;
}

void PartsListView::ApplyClearPartResult(vyr::EngineProxy& proxy, const vyr::String& partPath, int result)
{
    // JUCE reports 0 when a menu is dismissed without a choice, so the part is reset only when the
    // item itself was picked.
    if (result == kClearPartItem)
        proxy.ResetElement(partPath);
}

juce::PopupMenu PartsListView::BuildOutputMenu(const vyr::Plugin* plugin)
{
    juce::PopupMenu menu;
    // An item's id is its bus index plus one, because 0 is what a dismissed menu reports: id 1 is
    // the main output, id 2 is bus 1. ApplyOutputMenuResult undoes this shift, so the two
    // functions must change together.
    menu.addItem(1, "Main Out");
    if (plugin == nullptr)
        return menu;
    // Starts at 1 because bus 0 is already listed as "Main Out"; the argument false asks for
    // output buses. A disabled bus stays in the menu but cannot be chosen.
    for (int index = 1; index < plugin->getBusCount(false); ++index)
        if (const auto* bus = plugin->getBus(false, index))
            menu.addItem(index + 1, bus->getName(), bus->isEnabled());
    return menu;
}

void PartsListView::ApplyOutputMenuResult(vyr::EngineProxy& proxy, const vyr::String& partPath, int result)
{
    // Covers a dismissed menu, which must leave the route as it is.
    if (result <= 0)
        return;
    // Stays empty for result 1, and the empty route is the main output.
    vyr::String route;
    if (result > 1)
    {
        const vyr::Plugin* plugin = proxy.GetProcessor();
        // The bus is looked up again since the buses may have changed while the menu was open.
        // Result 3 means bus 2, and if that is gone nothing is changed. A bus named "Out 2" gives
        // the route "$Engine/Out 2".
        const auto* bus = plugin != nullptr ? plugin->getBus(false, result - 1) : nullptr;
        if (bus == nullptr)
            return;
        if (bus->getName().isNotEmpty())
            route = vyr::String("$Engine/") + vyr::String(bus->getName());
    }
    // The part may also have been removed while the menu was open, so it is found again by its
    // path. Without a part, or with a parent that is not a ProcessingElement, there is nothing to
    // reroute.
    vyr::Element* part = proxy.getElement(partPath, false);
    auto* parent = part != nullptr ? dynamic_cast<vyr::ProcessingElement*>(part->GetParent()) : nullptr;
    if (parent == nullptr)
        return;
    // Held until the function returns, so the new output name and the rerouting that acts on it
    // happen under one lock.
    vyr::ScopedRecursiveLock guard(parent->GetLock());
    part->SetParameterDeferred(vyr::BasicSynthElement::GetOutputNameId(), route, false);
    // The parent hands its bus on to its children, which route themselves by their output names again.
    parent->SetOutputBus(0, parent->GetOutputBus(0));
}

// ---- Arpeggiator -----------------------------------------------------------------------------------------

void PartsListView::ShowArpeggiator(const vyr::String& partPath)
{
    // The arpeggiator opens over the editor's content component; without an editor around the
    // table nothing is shown.
    auto* editor = findParentComponentOfClass<TessorinUI>();
    juce::Component* parent = editor != nullptr ? editor->getChildComponent(0) : nullptr;
    if (parent == nullptr)
        return;
    auto view = std::make_unique<SingleModeArpView>(GetEngineProxy(), partPath);
    view->setSize(kArpViewWidth, kArpViewHeight);
    // Read before the view is moved into the call-out box, after which the pointer is empty.
    const int viewWidth = view->getWidth();
    const int viewHeight = view->getHeight();
    juce::CallOutBox& box = juce::CallOutBox::launchAsynchronously(std::move(view), {}, parent);
    // The box is placed by hand in the middle of the content and points at nothing, so its arrow
    // is removed.
    box.setArrowSize(0.0f);
    // The box is a child of the content component: centred in its coordinates.
    const juce::Rectangle<int> area = parent->getLocalBounds();
    // The margin is added on every side, so the view itself is centred: in a content 1000 wide, a
    // view of 400 with a margin of 20 gives a box at x 280 with a width of 440, which leaves 280
    // on the right as well.
    box.setBounds((area.getWidth() - viewWidth) / 2 - kArpBoxMargin, (area.getHeight() - viewHeight) / 2 - kArpBoxMargin,
                  std::max(0, viewWidth + 2 * kArpBoxMargin), std::max(0, viewHeight + 2 * kArpBoxMargin));
}
} // namespace tzr
