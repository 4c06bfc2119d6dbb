/*
 * Shows the selected part's sample oscillator and lets the user play it as a plain sample,
 * time-stretched, sliced, or with its slices mapped over the keys. The path binding drives it:
 * ElementChanged stores the oscillator, derives the mode from it, and UpdateControls rebinds and
 * shows the controls for that mode. Clicks run the other way, through buttonClicked into
 * SwitchMode, which replaces the oscillator, or SetMapped, which adds or removes a layer. The
 * oscillator pointer and the mode are the state these methods share, so whatever changes either
 * must end in UpdateControls to keep the display in step.
 */
#include "Tessorin/UI/Single/LoopView.h"

#include "Tessorin/UI/Single/BaseNoteFormatter.h"
#include "Tessorin/UI/Single/DnDButton.h"
#include "Tessorin/UI/Single/LoopViewLnF.h"
#include "Tessorin/UI/Single/TempoMultiplicator.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Oscillators/OmegaOscillator.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Wave/SimpleWaveView.h"
#include "Vyr/UI/Wave/WaveView.h"
#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/UI/Widgets/ElementToggleButton.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamComboBox.h"
#include "Vyr/UI/Widgets/ParamSlider.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"

#include <tinyxml2.h>

#include <algorithm>
#include <string>

namespace tzr
{
namespace
{
constexpr const char* kLoopKeygroupPath = "/vyr/Selected Part/Program/Layer/Lupex";
constexpr const char* kLoopMappedPath = "/vyr/Selected Part/Program/LupexMapped";
constexpr const char* kLoopAllOscillatorsPath = "/vyr/Selected Part/Program/Layer*/Keygroup*/Oscillator";
constexpr int kLoopImagePlacement = 292;
constexpr int kLoopModeRadioGroup = 1;
/** Documents of any version load the saved connections. */
constexpr int kLoopAnyVersion = 0x7fffffff;
constexpr const char* kLoopConnectionsTag = "Connections";
const juce::Colour kLoopLabelColour = juce::Colours::white.withAlpha(0.7f);
const juce::Colour kLoopBoxTextColour(0xff95f3f5u);
const juce::Colour kLoopSliderThumb(0xff2fabd3u);
const juce::Colour kLoopSliderBackground(0xff30475bu);

// The stem is cut at '|' so the state can go between name and size: "map|_75x23" gives
// "sample_map_off_75x23.svg" and "sample_map_on_75x23.svg". The '|' must be present, because
// without it both substr calls return the whole stem and the name appears twice. GetImagePaths
// builds the same paths from its own list, so a renamed image has to change in both places.
void LoopSetImages(vyr::Button& button, const std::string& stem, int width, int height)
{
    vyr::Button::Images images;
    images.normal = vyr::String(("resource/images/loop/sample_" + stem.substr(0, stem.find('|')) + "_off" +
                                 stem.substr(stem.find('|') + 1) + ".svg")
                                    .c_str());
    images.on = vyr::String(("resource/images/loop/sample_" + stem.substr(0, stem.find('|')) + "_on" +
                             stem.substr(stem.find('|') + 1) + ".svg")
                                .c_str());
    images.colour = juce::Colours::black;
    images.placement = juce::RectanglePlacement(kLoopImagePlacement);
    images.width = width;
    images.height = height;
    button.SetImages(images, false);
}

/** The mode buttons and toggles: (image stem "name|_WxH", width, height as placed). */
struct LoopImageSpec
{
    const char* stem;
    int width;
    int height;
};
// Entries with 0 x 0 belong to buttons whose size comes from resized(). The others repeat the size
// given to setBounds in the constructor, so the two must change together.
constexpr LoopImageSpec kLoopSampleImages{"sample|_75x23", 0, 0};
constexpr LoopImageSpec kLoopStretchImages{"stretch|_75x23", 0, 0};
constexpr LoopImageSpec kLoopSliceImages{"slice|_75x23", 0, 0};
constexpr LoopImageSpec kLoopMapImages{"map|_75x23", 75, 23};
constexpr LoopImageSpec kLoopAutoPlayImages{"autoplay|_35x23", 35, 23};
constexpr LoopImageSpec kLoopPlayImages{"play|_35x23", 35, 23};
constexpr LoopImageSpec kLoopLatchImages{"latch|_80x20", 0, 0};

void LoopApply(vyr::Button& button, const LoopImageSpec& spec)
{
    LoopSetImages(button, spec.stem, spec.width, spec.height);
}

// Compares the exact type name, so a type not listed here gives kNone and leaves the mode buttons
// disabled. It does not return kMapped, since that mode depends on an extra layer and not on the
// oscillator; ElementChanged adds it.
LoopView::Mode LoopModeOfType(const vyr::Element& element)
{
    const std::string type(element.GetTypeName().Get().CStr());
    if (type == "SamplePlayer")
        return LoopView::kSample;
    if (type == "OmegaOscillator")
        return LoopView::kStretch;
    if (type == "LupexOscillator")
        return LoopView::kSlice;
    return LoopView::kNone;
}

// Uses the look and feel in force for the component, so in the constructor setLookAndFeel has to
// come before the first label. Any other look and feel falls back to JUCE's default font at the
// same height.
juce::Font LoopFont(juce::Component& component, float height)
{
    auto* system = dynamic_cast<vyr::VyrLookAndFeel*>(&component.getLookAndFeel());
    return system != nullptr ? system->GetDefaultFont(height) : juce::Font(height);
}

/** Gives fresh the modulation connections of source, every other value at fresh's own: fresh's saved state
    with source's "Connections" in place of its own, loaded back. */
void LoopCarryConnections(vyr::Element& source, vyr::Element& fresh)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* oldHolder = document.NewElement("Old");
    tinyxml2::XMLElement* newHolder = document.NewElement("New");
    document.InsertEndChild(oldHolder);
    document.InsertEndChild(newHolder);
    vyr::ElementIOContext saving;
    source.SaveState(oldHolder, saving);
    fresh.SaveState(newHolder, saving);
    // Each holder receives the saved state as its first child. If either element saved nothing,
    // fresh stays as it was built.
    tinyxml2::XMLElement* oldState = oldHolder->FirstChildElement();
    tinyxml2::XMLElement* newState = newHolder->FirstChildElement();
    if (oldState == nullptr || newState == nullptr)
        return;
    // The element's own connections go first, so the state never holds two such children when the
    // copied one is added.
    if (tinyxml2::XMLElement* own = newState->FirstChildElement(kLoopConnectionsTag))
        newState->DeleteChild(own);
    // A source without connections ends here, before LoadState, so fresh is left untouched and
    // keeps any connections of its own.
    const tinyxml2::XMLElement* carried = oldState->FirstChildElement(kLoopConnectionsTag);
    if (carried == nullptr)
        return;
    // The clone is made by the same document because tinyxml2 refuses to insert a node that
    // belongs to another one. Cloning also leaves the source's state whole.
    newState->InsertEndChild(carried->DeepClone(&document));
    fresh.LoadState(newState, vyr::ElementLoadContext(), kLoopAnyVersion);
}

// Climbs two levels, keygroup to layer to program. The result is null when the layer is missing or
// its parent is not a program, so callers have to test it.
vyr::Program* LoopProgramOf(vyr::Element& keygroup)
{
    vyr::Element* layer = keygroup.GetParent();
    return layer != nullptr ? dynamic_cast<vyr::Program*>(layer->GetParent()) : nullptr;
}
} // namespace

// Slices go upwards from the preferred key, and the start moves down when they would not fit. The
// count is limited while still a size_t, so the cast to int cannot overflow, and the result is
// never below 0. The last key used, first + n - 1, is at most kHighestKey - 1.
int LoopView::FirstMappedKey(std::size_t sliceCount) noexcept
{
    const int n = static_cast<int>(std::min<std::size_t>(sliceCount, kHighestKey));
    return std::min(kHighestKey - n, kPreferredFirstKey);
}

std::vector<const char*> LoopView::GetImagePaths()
{
    // The strings are static because the returned pointers point into them; they stay valid after
    // the call, while the vector of pointers is new each time. The 11 stems give 22 paths, an off
    // and an on image for each: "play_35x23" becomes "sample_play_off_35x23.svg" and
    // "sample_play_on_35x23.svg".
    static const std::vector<std::string> paths = []
    {
        std::vector<std::string> result;
        for (const char* stem : {"sample_75x23", "stretch_75x23", "slice_75x23", "map_75x23", "autoplay_35x23",
                                 "play_35x23", "latch_80x20", "rateDown_32x20", "rateUp_32x20", "DnD-audio_74x44",
                                 "DnD-MIDI_74x44"})
        {
            const std::string text(stem);
            const std::size_t cut = text.rfind('_');
            for (const char* state : {"_off", "_on"})
                result.push_back("resource/images/loop/sample_" + text.substr(0, cut) + state + text.substr(cut) +
                                 ".svg");
        }
        return result;
    }();
    std::vector<const char*> texts;
    for (const std::string& path : paths)
        texts.push_back(path.c_str());
    return texts;
}

// ---- Construction ---------------------------------------------------------------------------------------

template <typename Widget> Widget& LoopView::Own(std::unique_ptr<Widget> widget)
{
    // The reference is taken before the move; the widget itself does not move, so it stays valid
    // for as long as children holds it. JUCE does not own child components, which is why children
    // must.
    Widget& result = *widget;
    addAndMakeVisible(result);
    children.push_back(std::move(widget));
    return result;
}

juce::Label& LoopView::AddLabel(const char* text, juce::Component& owner, bool onLeft)
{
    auto label = std::make_unique<juce::Label>(text, text);
    label->setColour(juce::Label::textColourId, kLoopLabelColour);
    label->setFont(LoopFont(*this, 15.0f));
    // An attached label follows its owner's position and visibility. UpdateControls can therefore
    // hide a control without handling its label, and resized() places no labels.
    label->attachToComponent(&owner, onLeft);
    return Own(std::move(label));
}

LoopView::LoopView(vyr::EngineProxy& proxy)
    : vyr::SimpleElementView(proxy), lookAndFeel(std::make_unique<LoopViewLnF>())
{
    setLookAndFeel(lookAndFeel.get());
    const vyr::String oscillatorPath(kOscillatorPath);

    for (auto [target, text, spec] : {std::tuple{&sampleButton, "Sample", kLoopSampleImages},
                                      std::tuple{&stretchButton, "Stretch", kLoopStretchImages},
                                      std::tuple{&sliceButton, "Slice", kLoopSliceImages}})
    {
        auto button = std::make_unique<vyr::Button>();
        button->SetText(vyr::String(text));
        LoopApply(*button, spec);
        button->setRadioGroupId(kLoopModeRadioGroup, juce::sendNotification);
        button->setClickingTogglesState(true);
        button->addListener(this);
        // The mode buttons start disabled, since there is nothing to switch until UpdateControls
        // has seen an oscillator of a known type.
        button->setEnabled(false);
        *target = &Own(std::move(button));
    }

    speed = &Own(std::make_unique<TempoMultiplicator>(proxy));
    AddLabel("Speed", *speed, true);

    mapButton = &Own(std::make_unique<vyr::ElementToggleButton>(proxy, vyr::String(kLoopMappedPath)));
    LoopApply(*mapButton, kLoopMapImages);
    mapButton->addListener(this);
    mapButton->setEnabled(false);
    mapButton->setBounds(245, 373, 75, 23);

    autoPlay = &Own(std::make_unique<vyr::ParamButton>(proxy));
    LoopApply(*autoPlay, kLoopAutoPlayImages);
    autoPlay->SetDeferredOverride(false);
    autoPlay->setBounds(640, 373, 35, 23);
    play = &Own(std::make_unique<vyr::ParamButton>(proxy));
    LoopApply(*play, kLoopPlayImages);
    play->SetDeferredOverride(false);
    play->setBounds(679, 373, 35, 23);

    startSlider = &Own(std::make_unique<vyr::ParamSlider>(proxy, juce::Slider::LinearHorizontal));
    startLabel = &AddLabel("Start", *startSlider, true);
    tempoFine = &Own(std::make_unique<vyr::ParamSlider>(proxy, juce::Slider::LinearHorizontal));
    AddLabel("Fine", *tempoFine, true);
    for (vyr::ParamSlider* slider : {startSlider, tempoFine})
    {
        slider->setColour(juce::Slider::thumbColourId, kLoopSliderThumb);
        slider->setColour(juce::Slider::backgroundColourId, kLoopSliderBackground);
    }

    latch = &Own(std::make_unique<vyr::ParamButton>(proxy, vyr::String(kLoopKeygroupPath), vyr::Keygroup::GetLatchTriggerId()));
    latch->SetText(vyr::String("Latch"));
    LoopApply(*latch, kLoopLatchImages);
    latch->SetDeferredOverride(false);
    trigger = &Own(std::make_unique<vyr::ParamComboBox>(proxy));
    AddLabel("Trigger", *trigger, true);

    keyBox = &Own(std::make_unique<vyr::ParamSpinnerLabel>(proxy));
    keyBox->SetFormatter(new BaseNoteFormatter());
    keyBox->SetParameter(oscillatorPath, vyr::Oscillator::GetBaseNoteId());
    AddLabel("Key", *keyBox, false).setJustificationType(juce::Justification(17));
    tempoBox = &Own(std::make_unique<vyr::ParamSpinnerLabel>(proxy));
    AddLabel("Tempo", *tempoBox, false).setJustificationType(juce::Justification(17));
    for (vyr::ParamSpinnerLabel* box : {keyBox, tempoBox})
        box->setColour(juce::Slider::textBoxTextColourId, kLoopBoxTextColour);

    // Both tuning knobs are bound to a path with wildcards over layers and keygroups instead of
    // the single current oscillator. UpdateControls neither hides nor rebinds them, so they remain
    // usable in mapped mode, where the slices sit in keygroups of their own.
    const vyr::String everyOscillator(kLoopAllOscillatorsPath);
    for (auto [target, id, text] : {std::tuple{&coarse, vyr::Oscillator::GetCoarseTuneId(), "Coarse"},
                                    std::tuple{&tuneFine, vyr::Oscillator::GetFineTuneId(), "Fine"}})
    {
        *target = &Own(std::make_unique<vyr::ParamSlider>(proxy, everyOscillator, id, juce::Slider::RotaryVerticalDrag));
        juce::Label& label = AddLabel(text, **target, false);
        label.setJustificationType(juce::Justification(20));
        label.setBorderSize(juce::BorderSize<int>(6, 2, 6, 2));
    }

    syncBox = &Own(std::make_unique<vyr::ParamComboBox>(proxy));
    AddLabel("Sync", *syncBox, true);

    dragOut = &Own(std::make_unique<DnDButton>(proxy));
    juce::Label& dragLabel = AddLabel("Drag & Drop", *dragOut, false);
    dragLabel.setJustificationType(juce::Justification(20));
    dragLabel.setBorderSize(juce::BorderSize<int>(8, 0, 8, 0));

    wave = &Own(std::make_unique<vyr::SimpleWaveView>());
    wave->GetWaveView().showSelectionLabel = false;
    wave->GetWaveView().SetTimeViewHeight(0);

    // Bound after the children exist: the binding reports the current oscillator at once.
    trigger->SetParameter(vyr::String(kLoopKeygroupPath) + vyr::String("/"), vyr::Keygroup::GetTriggerSyncId());
    SetPath(oscillatorPath);
}

LoopView::~LoopView()
{
    // The order matters. The look and feel is detached while it still exists, the binding is
    // dropped before the widgets that its callbacks touch, and the children are destroyed last to
    // first, so a label goes before the control it is attached to.
    setLookAndFeel(nullptr);
    ClearPath();
    removeAllChildren();
    while (!children.empty())
        children.pop_back();
}

// Anything other than kStretch and kSlice gives the sample button, kNone and kMapped included.
// Callers should pass one of the three playable modes.
vyr::Button& LoopView::GetModeButton(Mode target) const
{
    return target == kStretch ? *stretchButton : target == kSlice ? *sliceButton : *sampleButton;
}

// ---- Following the engine -------------------------------------------------------------------------------

void LoopView::ElementChanged(const vyr::ElementChange& change)
{
    vyr::SimpleElementView::ElementChanged(change);
    oscillator = change.element;
    mode = kNone;
    if (oscillator != nullptr)
    {
        // The type alone cannot tell slice from mapped: SetMapped leaves the slicing oscillator in
        // place and adds a layer beside it. The presence of that layer therefore overrides the
        // mode found from the type.
        mode = LoopModeOfType(*oscillator);
        if (GetEngineProxy().getElement(vyr::String(kLoopMappedPath) + vyr::String("/"), false) != nullptr)
            mode = kMapped;
    }
    UpdateControls();
}

// Starts from nothing and builds up: every parameter that depends on the mode is unbound and its
// control hidden, then the switch binds and shows what the mode needs. Parameter ids differ
// between oscillator types, so a binding left from the previous mode would refer to the wrong
// type. It reads only oscillator and mode, so it can be called again at any time to restore the
// display, as SwitchMode does after a failed load.
void LoopView::UpdateControls()
{
    for (vyr::SimpleElementParameterView* view :
         std::initializer_list<vyr::SimpleElementParameterView*>{autoPlay, play, tempoBox, tempoFine, speed, syncBox, startSlider})
        view->ClearParameter();
    for (juce::Component* control : std::initializer_list<juce::Component*>{autoPlay, play, tempoBox, tempoFine, speed,
                                                                             syncBox, startSlider, keyBox, latch, trigger})
        control->setVisible(false);

    auto* source = dynamic_cast<vyr::SampleBasedOscillator*>(oscillator);
    auto* slicer = dynamic_cast<vyr::LupexOscillator*>(oscillator);
    bool sliceable = false;
    if (source != nullptr && source->IsSampleLoaded() && source->GetSample() != nullptr)
    {
        const vyr::SampleInfo& info = source->GetSample()->GetInfo();
        // Slicing is offered only when the loaded sample has a musical length or carries slice
        // data in lupexChunk. Without a loaded sample the button stays disabled.
        sliceable = info.HasMusicalLength() || !info.lupexChunk.empty();
    }
    sampleButton->setEnabled(mode != kNone);
    stretchButton->setEnabled(mode != kNone);
    sliceButton->setEnabled(mode != kNone && sliceable);
    mapButton->setVisible(false);
    mapButton->setEnabled(false);
    syncBox->SetFormatter(nullptr);

    const vyr::String path(kOscillatorPath);
    const vyr::OmegaOscillator::ParameterIds& omega = vyr::OmegaOscillator::GetParameterIds();
    const vyr::LupexOscillator::ParameterIds& lupex = vyr::LupexOscillator::GetParameterIds();
    auto showCommon = [this] { for (juce::Component* c : std::initializer_list<juce::Component*>{latch, trigger, keyBox}) c->setVisible(true); };
    // Stretch and slice show the same four controls but have different parameter ids, so the ids
    // are passed in.
    auto showTempo = [&](vyr::ParameterId tempo, vyr::ParameterId multiplier, vyr::ParameterId fine, vyr::ParameterId sync)
    {
        tempoBox->SetParameter(path, tempo);
        speed->SetParameter(path, multiplier);
        tempoFine->SetParameter(path, fine);
        syncBox->SetParameter(path, sync);
        for (juce::Component* c : std::initializer_list<juce::Component*>{tempoBox, speed, tempoFine, syncBox})
            c->setVisible(true);
    };
    switch (mode)
    {
    case kSample:
        showCommon();
        // No notification, here and in the cases below: a notified change would reach
        // buttonClicked and make SwitchMode replace the oscillator that is only being displayed.
        sampleButton->setToggleState(true, juce::dontSendNotification);
        startSlider->SetParameter(path, vyr::SamplePlayer::GetSampleStartId());
        startSlider->setVisible(true);
        startLabel->setText("Start", juce::dontSendNotification);
        break;
    case kStretch:
        showCommon();
        stretchButton->setToggleState(true, juce::dontSendNotification);
        showTempo(omega.tempo, omega.tempoMultiplicator, omega.fineTempoMultiplicator, omega.syncToHost);
        startSlider->SetParameter(path, omega.sampleStart);
        startSlider->setVisible(true);
        startLabel->setText("Start", juce::dontSendNotification);
        break;
    case kSlice:
        autoPlay->SetParameter(path, lupex.autoPlay);
        play->SetParameter(path, lupex.playing);
        autoPlay->setVisible(true);
        play->setVisible(true);
        showCommon();
        sliceButton->setToggleState(true, juce::dontSendNotification);
        showTempo(lupex.tempo, lupex.tempoMultiplicator, lupex.fineTempoMultiplicator, lupex.syncMode);
        startSlider->SetParameter(path, lupex.sliceStart);
        startSlider->setVisible(true);
        startLabel->setText("Slice start", juce::dontSendNotification);
        // The slider picks a slice by index: 16 slices give 0 to 15 in steps of 1. The empty test
        // is needed because size() - 1 is unsigned and would wrap to a huge number.
        if (slicer != nullptr && slicer->GetLoop() != nullptr && !slicer->GetLoop()->slices.empty())
            startSlider->setRange(0.0, static_cast<double>(slicer->GetLoop()->slices.size() - 1), 1.0);
        mapButton->setEnabled(true);
        mapButton->setVisible(true);
        break;
    case kMapped:
        sliceButton->setToggleState(true, juce::dontSendNotification);
        mapButton->setEnabled(true);
        mapButton->setVisible(true);
        break;
    case kNone:
        break;
    }
    if (source != nullptr)
        wave->SetSample(vyr::Path(source->GetSamplePath()));
    // The view's size has not changed, so JUCE would not call resized() by itself. The repaint is
    // needed because paint() draws the key and tempo boxes only while they are visible.
    resized();
    repaint();
}

// ---- Changing the loop ----------------------------------------------------------------------------------

void LoopView::buttonClicked(juce::Button* button)
{
    if (button == mapButton)
    {
        SetMapped(mapButton->getToggleState());
        return;
    }
    // The toggle test matters because choosing one button of a radio group also notifies for the
    // button that was turned off; only the one now lit may switch the mode.
    for (Mode target : {kSample, kStretch, kSlice})
        if (button == &GetModeButton(target) && button->getToggleState())
            SwitchMode(target);
}

void LoopView::ReportLoadFailure(vyr::Element& at, const vyr::String& samplePath)
{
    at.ReportError(vyr::String("Loop"), vyr::String("The sample could not be loaded: ") + samplePath);
}

void LoopView::SwitchMode(Mode target)
{
    // Removes the mapped layer and unmutes the loop first, so the new oscillator does not end up
    // in a muted layer. If the load below then fails, the view stays in slice mode and does not
    // return to the mapping.
    if (mode == kMapped)
        SetMapped(false);
    auto* source = dynamic_cast<vyr::SampleBasedOscillator*>(oscillator);
    auto* keygroup = source != nullptr ? dynamic_cast<vyr::Keygroup*>(source->GetParent()) : nullptr;
    if (keygroup == nullptr || keygroup->GetParent() == nullptr)
        return;
    // These values are copied out now because SetOscillator replaces source, which must not be
    // used after that.
    const vyr::String samplePath = source->GetSamplePath();
    const std::int32_t baseNote = source->GetBaseNote();
    const float noteTracking = source->GetNoteTracking();

    std::shared_ptr<vyr::SampleBasedOscillator> fresh;
    if (target == kSample)
        fresh = vyr::MakeElement<vyr::SamplePlayer>();
    else if (target == kStretch)
        fresh = vyr::MakeElement<vyr::OmegaOscillator>();
    else if (target == kSlice)
    {
        fresh = vyr::MakeElement<vyr::LupexOscillator>();
        fresh->SetParameter(vyr::LupexOscillator::GetParameterIds().autoPlay, true);
    }
    if (fresh == nullptr)
        return;

    // Comes before the sample and the notes, because it loads a whole state back into fresh. The
    // autoPlay value was set earlier and so is part of that state.
    LoopCarryConnections(*source, *fresh);

    fresh->LoadSample(vyr::Path(samplePath));
    if (!fresh->IsSampleLoaded())
    {
        // The previous oscillator and mode stay; the radio buttons go back to the mode shown.
        ReportLoadFailure(*keygroup, samplePath);
        UpdateControls();
        return;
    }
    // Set after LoadSample, so the previous oscillator's values win over whatever loading the
    // sample may set.
    fresh->SetBaseNote(baseNote);
    fresh->SetNoteTracking(noteTracking);

    // The slow work is done by now and the new oscillator is complete, so the lock covers only the
    // exchange. The mode is not set here; ElementChanged derives it when the binding reports the
    // new oscillator.
    vyr::ScopedRecursiveLock hold(keygroup->GetParent()->GetLock());
    keygroup->SetOscillator(fresh);
    keygroup->PostLoad();
}

void LoopView::SetMapped(bool on)
{
    auto* slicer = dynamic_cast<vyr::LupexOscillator*>(oscillator);
    auto* keygroup = oscillator != nullptr ? dynamic_cast<vyr::Keygroup*>(oscillator->GetParent()) : nullptr;
    vyr::Program* program = keygroup != nullptr ? LoopProgramOf(*keygroup) : nullptr;
    if (on)
    {
        // The shared pointer keeps the loop alive while its slices are being mapped. Without a
        // loop or a program there is nothing to map, so the button is put back without a
        // notification.
        const std::shared_ptr<vyr::Scoopex::Loop> loop = slicer != nullptr ? slicer->GetLoop() : nullptr;
        if (loop == nullptr || program == nullptr)
        {
            mapButton->setToggleState(false, juce::dontSendNotification);
            return;
        }
        const vyr::Path samplePath(slicer->GetSamplePath());
        const vyr::String folder = samplePath.GetParent().ToString();
        const vyr::String fileName = samplePath.GetFileName();
        // Uses the same limit as FirstMappedKey, which keeps first + i within the key range.
        // Slices beyond the limit get no key.
        const std::size_t count = std::min<std::size_t>(loop->slices.size(), kHighestKey);
        const int first = FirstMappedKey(loop->slices.size());

        // The loop's keygroup is saved once and loaded into each new keygroup, so every slice
        // starts from the same settings. The tuning is read separately, because the copied
        // oscillator is replaced by a new player below.
        tinyxml2::XMLDocument saved;
        tinyxml2::XMLElement* root = saved.NewElement("Keygroup");
        saved.InsertEndChild(root);
        vyr::ElementIOContext saving;
        keygroup->SaveState(root, saving);
        const std::int32_t coarseTune = slicer->GetParameter<std::int32_t>(vyr::Oscillator::GetCoarseTuneId());
        const std::int32_t fineTune = slicer->GetParameter<std::int32_t>(vyr::Oscillator::GetFineTuneId());

        auto* layer = new vyr::Layer(vyr::String(kMappedLayerName));
        for (std::size_t i = 0; i < count; ++i)
        {
            const int key = first + static_cast<int>(i);
            // In its layer (which names it) before it loads the copy, so that the copied oscillator's glide,
            // and then the player's, find "$Layer/Portamento".
            auto* mapped = new vyr::Keygroup(vyr::String());
            layer->AddKeygroup(mapped);
            // The loaded state comes from the loop's keygroup, so the name given by the layer is
            // kept aside and put back afterwards.
            const vyr::String layerGivenName = mapped->GetName().Get();
            if (const tinyxml2::XMLElement* copy = root->FirstChildElement())
                mapped->LoadState(copy, vyr::ElementLoadContext(), kLoopAnyVersion);
            mapped->SetName(layerGivenName);
            // One key per slice over the full velocity range. The keygroup joined the layer before
            // it had this range, hence the UpdateKeyMap call that follows.
            mapped->SetLowKey(key);
            mapped->SetHighKey(key);
            mapped->SetLowVelocity(1);
            mapped->SetHighVelocity(127);
            layer->UpdateKeyMap(mapped);
            auto player = vyr::MakeElement<vyr::SamplePlayer>();
            player->SetBaseNote(key);
            // A slice is addressed by its index in front of the file name: slice 3 of "beat.wav"
            // in "/loops" becomes "/loops/3?beat.wav". The index counts from 0 and does not depend
            // on the key.
            const vyr::String slicePath = vyr::String("%1/%2?%3")
                                              .Arg(folder)
                                              .Arg(vyr::String(std::to_string(i).c_str()))
                                              .Arg(fileName);
            player->LoadSample(vyr::Path(slicePath));
            if (!player->IsSampleLoaded())
            {
                // A slice that does not load would leave a silent key: nothing is mapped.
                delete layer; // with the keygroups it holds, this one included
                ReportLoadFailure(*keygroup, slicePath);
                mapButton->setToggleState(false, juce::dontSendNotification);
                return;
            }
            mapped->SetOscillator(player);
            player->SetParameter(vyr::Oscillator::GetCoarseTuneId(), coarseTune);
            player->SetParameter(vyr::Oscillator::GetFineTuneId(), fineTune);
        }
        {
            // Muting the loop and adding the slices happen under one lock, so code that takes the
            // same lock never finds both layers sounding or both silent. The loop's layer is taken
            // to be the program's first one, here and when unmapping, so the mapped layer must not
            // be placed in front of it.
            vyr::ScopedRecursiveLock hold(program->GetLock());
            if (auto* loopLayer = program->GetLayers().empty() ? nullptr : program->GetLayers().front())
            {
                loopLayer->SetMute(true);
                loopLayer->SetMidiMute(true);
            }
            program->AddLayer(layer);
            program->PostLoad();
        }
        // The current oscillator has not been replaced, so the mode is set directly and not left
        // to ElementChanged.
        mode = kMapped;
        UpdateControls();
        return;
    }
    if (program != nullptr)
    {
        vyr::Element* mappedLayer = program->FindElement(vyr::String(kMappedLayerName));
        vyr::ScopedRecursiveLock hold(program->GetLock());
        if (auto* loopLayer = program->GetLayers().empty() ? nullptr : program->GetLayers().front())
        {
            loopLayer->SetMute(false);
            loopLayer->SetMidiMute(false);
        }
        // If no mapped layer is found the cast gives null and nothing is removed; the loop is
        // still unmuted.
        if (auto* layer = dynamic_cast<vyr::BasicSynthElement*>(mappedLayer))
            program->RemoveLayer(layer);
    }
    // Mapping is offered only from slice mode, so unmapping returns there.
    mode = kSlice;
    UpdateControls();
}

// ---- Layout and drawing ---------------------------------------------------------------------------------

void LoopView::resized()
{
    // The lower 110 pixels hold the controls and the wave takes the rest: at a height of 400, a is
    // 290 and the button row starts at 295. Below 110 the wave shrinks to nothing and the controls
    // run past the bottom edge.
    const int w = getWidth();
    const int h = getHeight();
    const int a = std::max(0, h - 110);
    const int b = a + 5;
    wave->setBounds(0, 0, w, a);
    sampleButton->setBounds(5, b, 75, 23);
    stretchButton->setBounds(85, b, 75, 23);
    sliceButton->setBounds(165, b, 75, 23);
    // Only the vertical position follows the height; x and size were fixed by setBounds in the
    // constructor.
    for (juce::Component* c : std::initializer_list<juce::Component*>{mapButton, autoPlay, play})
        c->setTopLeftPosition(c->getX(), b);
    keyBox->setBounds(5, a + 55, 100, 50);
    tempoBox->setBounds(115, a + 55, 100, 50);
    coarse->setBounds(220, a + 60, 60, 45);
    tuneFine->setBounds(280, a + 60, 60, 45);
    syncBox->setBounds(380, a + 35, 100, 20);
    speed->setBounds(380, a + 60, 100, 20);
    tempoFine->setBounds(380, a + 85, 100, 20);
    latch->setBounds(550, a + 35, 80, 20);
    trigger->setBounds(550, a + 60, 80, 20);
    startSlider->setBounds(550, a + 85, 80, 20);
    dragOut->setTopLeftPosition(640, a + 60);
}

void LoopView::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // Taken from the wave's bounds, which resized() has set, so the painted strip starts exactly
    // where the controls do.
    const int a = wave->getBottom();
    g.setColour(juce::Colour(0xff212121u));
    g.fillRect(wave->getBounds());
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff363636u), 0.0f, static_cast<float>(a),
                                           juce::Colour(0xff2b2b2bu), 0.0f, static_cast<float>(h), false));
    g.fillRect(0, a, w, h - a);
    g.setColour(juce::Colours::black.withAlpha(0.3f));
    // Each dark line at a - 1 and a + 29 has a light line directly below it, which frames the
    // 30-pixel button row with engraved-looking edges.
    for (int y : {a - 1, a + 29, h - 1})
        g.fillRect(0, y, w, 1);
    g.setColour(juce::Colours::white.withAlpha(0.1f));
    for (int y : {a, a + 30})
        g.fillRect(0, y, w, 1);
    // These frames lie behind the child components, so they are skipped while a box is hidden;
    // otherwise empty frames would remain, for example in mapped mode.
    for (juce::Component* box : std::initializer_list<juce::Component*>{keyBox, tempoBox})
        if (box->isVisible())
        {
            g.setColour(juce::Colours::black.withBrightness(0.1f));
            g.fillRect(box->getBounds());
            g.setColour(juce::Colours::black);
            g.drawRect(box->getBounds().reduced(1), 2);
        }
}
} // namespace tzr
