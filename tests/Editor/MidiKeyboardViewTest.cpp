// The on-screen keyboard bound to a part of the product's engine: what it shows of the part's notes, what
// its keys send, and which keys it dims.
#include "Editor/EditorTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/LayerRules/Dimension.h"
#include "Vyr/Engine/LayerRules/DimensionProperties.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/MidiKeyboardView.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Script/ScriptProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace tzr
{
namespace
{
using test::EditorFirstPart;
using test::EditorMidi;
using test::RenderEditorBlock;

/** A program whose layers each hold keygroups over the given key ranges. */
struct KeyboardViewLayerSpec
{
    // Each pair is an inclusive low and high key and becomes one keygroup; an empty list makes a
    // layer without keygroups.
    std::vector<std::pair<int, int>> ranges;
    // The layer moves incoming notes by this amount, so a keygroup lies on the screen shifted the
    // opposite way: engine key 36 under -12 is reached by key 48.
    int transposeSemiTones = 0;
    bool midiMute = false;
};

// Returns a raw pointer that the tests pass to SetProgram. An empty list yields a program without
// layers, which the view treats differently from a part that has no program: the former dims every
// key, the latter none.
vyr::Program* MakeKeyboardViewProgram(const std::vector<KeyboardViewLayerSpec>& layers)
{
    auto* program = new vyr::Program();
    for (const KeyboardViewLayerSpec& spec : layers)
    {
        auto* layer = new vyr::Layer(vyr::String("Layer"));
        program->AddLayer(layer);
        layer->SetTransposeSemiTones(spec.transposeSemiTones);
        layer->SetMidiMute(spec.midiMute);
        for (const auto& [low, high] : spec.ranges)
        {
            auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup"));
            keygroup->SetLowKey(low);
            keygroup->SetHighKey(high);
            layer->AddKeygroup(keygroup);
        }
    }
    return program;
}

class MidiKeyboardViewTest : public ::testing::Test
{
  protected:
    MidiKeyboardViewTest()
    {
        product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
        // The view is bound to whichever part is selected, while Part() returns the first one, so
        // the tests rely on the first part being the selected one.
        view = std::make_unique<vyr::MidiKeyboardView>(*product.GetEngineProxy(), vyr::String("/vyr/Selected Part"),
                                                       juce::KeyboardComponentBase::horizontalKeyboard);
        view->setLookAndFeel(&lookAndFeel);
        view->setBounds(0, 0, 800, 80);
    }
    ~MidiKeyboardViewTest() override
    {
        // JUCE wants a look-and-feel detached from every component before it is destroyed, so the
        // view lets go of it here, while both still exist.
        view->setLookAndFeel(nullptr);
        view.reset();
    }

    vyr::Part& Part() { return EditorFirstPart(product); }
    // Asks the keyboard state on channel 1, the channel that HostNote plays and that the tests
    // press keys on.
    bool Shown(int key) { return view->GetKeyboardState().isNoteOn(1, key); }
    // Sends one note event through a rendered block, so that the part's MIDI state has taken it,
    // and then makes the view read that state at once. Without the ShowHeldKeys call, Shown would
    // depend on when the view next refreshes itself.
    void HostNote(bool on, int key, int velocity = 100)
    {
        // The cast to uint8 picks JUCE's overload taking 0 to 127; a float argument would mean 0.0
        // to 1.0.
        RenderEditorBlock(product, EditorMidi(on ? juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(velocity))
                                                 : juce::MidiMessage::noteOff(1, key)));
        view->ShowHeldKeys();
    }
    // Collects the undimmed keys in ascending order, so the result can be compared directly with
    // an expected list.
    std::vector<int> MappedKeys()
    {
        std::vector<int> keys;
        for (int key = 0; key < 128; ++key)
            if (view->GetKeyboard().IsKeyMapped(key))
                keys.push_back(key);
        return keys;
    }

    // Members are destroyed in reverse order, so the product and the look-and-feel outlive the
    // view that refers to them.
    Tessorin product;
    vyr::VyrLookAndFeel lookAndFeel;
    std::unique_ptr<vyr::MidiKeyboardView> view;
};

// The part counts presses per key: the count runs 1, 2, 1, 0 here, and the key stays lit until it
// reaches 0.
TEST_F(MidiKeyboardViewTest, AKeyHeldTwiceGoesUpOnlyWithItsLastRelease)
{
    HostNote(true, 60);
    EXPECT_TRUE(Shown(60));
    HostNote(true, 60);
    EXPECT_EQ(Part().GetMidiState().notes[60].count, 2);
    HostNote(false, 60);
    EXPECT_TRUE(Shown(60)) << "still held once";
    HostNote(false, 60);
    EXPECT_FALSE(Shown(60));
}

TEST_F(MidiKeyboardViewTest, AllNotesOffReleasesEveryKeyOnTheScreen)
{
    // In the MIDI standard controller 123 is All Notes Off and 120 is All Sound Off. The second
    // round presses the same keys again, which works because the first round released them.
    for (const int controller : {123, 120})
    {
        HostNote(true, 60);
        HostNote(true, 64);
        ASSERT_TRUE(Shown(60) && Shown(64));
        RenderEditorBlock(product, EditorMidi(juce::MidiMessage::controllerEvent(1, controller, 0)));
        view->ShowHeldKeys();
        EXPECT_FALSE(Shown(60)) << controller;
        EXPECT_FALSE(Shown(64)) << controller;
    }
}

TEST_F(MidiKeyboardViewTest, ThePartsTranspositionPlacesTheNotesAndTheKeysSendUntransposed)
{
    Part().SetParameter(vyr::BasicSynthElement::GetTransposeSemiTonesId(), std::int32_t{12});
    // The predicate is never true, so this simply runs the message loop for 50 ms and lets the
    // view learn of the new transposition before a note is played.
    test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    HostNote(true, 60);
    EXPECT_EQ(Part().GetMidiState().notes[72].count, 1) << "the part records its notes transposed";
    EXPECT_TRUE(Shown(60)) << "engine note 72 lights key 60";
    EXPECT_FALSE(Shown(72));
    HostNote(false, 60);
    EXPECT_FALSE(Shown(60));

    // The opposite direction: pressing a key in the keyboard state queues a note that the engine
    // receives with the next rendered block. Key 60 plus 12 is recorded as note 72.
    view->GetKeyboardState().noteOn(1, 60, 0.5f);
    RenderEditorBlock(product);
    EXPECT_EQ(Part().GetMidiState().notes[72].count, 1) << "key 60 went out as 60 and the part moved it";
    view->GetKeyboardState().noteOff(1, 60, 0.5f);
    RenderEditorBlock(product);
}

// Presses and releases convert differently. Half of 127 is 63.5, which arrives as 64 for a press
// and 63 for a release. A press at 0.0 is raised to 1, since a MIDI note-on with velocity 0 means
// a note-off; a release may stay at 0.
TEST_F(MidiKeyboardViewTest, VelocitiesOfTheKeys)
{
    struct Case
    {
        float velocity;
        int noteOn, noteOff;
    };
    for (const Case& c : {Case{0.0f, 1, 0}, Case{1.0f, 127, 127}, Case{0.5f, 64, 63}})
    {
        view->GetKeyboardState().noteOn(1, 62, c.velocity);
        RenderEditorBlock(product);
        EXPECT_EQ(Part().GetMidiState().notes[62].velocity, c.noteOn) << c.velocity;
        view->GetKeyboardState().noteOff(1, 62, c.velocity);
        RenderEditorBlock(product);
        EXPECT_EQ(Part().GetMidiState().notes[62].releaseVelocity, c.noteOff) << c.velocity;
        // The key must be fully up again before the next case presses it.
        EXPECT_EQ(Part().GetMidiState().notes[62].count, 0);
    }
}

TEST_F(MidiKeyboardViewTest, MappedKeysFollowTheKeygroupsAndTranspositions)
{
    view->SetShowMappedKeys(true);
    EXPECT_EQ(MappedKeys().size(), 128u) << "a part without program dims no key";

    struct Case
    {
        const char* name;
        std::vector<KeyboardViewLayerSpec> layers;
        std::vector<int> expected;
    };
    // Engine keys 36 to 48 under a layer transposition of -12 are played by keys 48 to 60, both
    // ends included.
    std::vector<int> fortyEightToSixty;
    for (int key = 48; key <= 60; ++key)
        fortyEightToSixty.push_back(key);
    // In the third case the range 120 to 127 moves up to 132 to 139, wholly past the last key,
    // 127, so nothing is mapped.
    const std::vector<Case> cases{
        {"layer transposed -12", {{{{36, 48}}, -12, false}}, fortyEightToSixty},
        {"no layers", {}, {}},
        {"keygroup above the keyboard after the shift", {{{{120, 127}}, -12, false}}, {}},
        {"muted layer", {{{{36, 48}}, 0, true}}, {}},
    };
    for (const Case& c : cases)
    {
        // Replaces the previous case's program; the mapping is read straight afterwards, without
        // running the message loop.
        Part().SetProgram(MakeKeyboardViewProgram(c.layers));
        EXPECT_EQ(MappedKeys(), c.expected) << c.name;
    }
}

TEST_F(MidiKeyboardViewTest, TheRootKeyFollowsTheSelectedOscillatorsBaseNote)
{
    vyr::Program* program = MakeKeyboardViewProgram({{{{36, 72}}}});
    auto* keygroup = dynamic_cast<vyr::Keygroup*>(
        dynamic_cast<vyr::Layer*>(program->GetLayers().front())->GetKeygroups().front());
    const vyr::ElementPtr made = vyr::ElementFactory::Instance().Create(vyr::String("SamplePlayer"));
    ASSERT_TRUE(keygroup->AdoptLoadedOscillator(made));
    auto* oscillator = dynamic_cast<vyr::Oscillator*>(made.get());
    // Set before the program reaches the part, so the first highlight, 48, comes from reading the
    // oscillator and not from a change notification.
    oscillator->SetBaseNote(48);
    Part().SetProgram(program);

    view->SetShowRootKey(true);
    EXPECT_EQ(view->GetKeyboard().GetHighlightedKey(), std::optional<int>(48));

    // A later change reaches the view through the engine's parameter notifications.
    oscillator->SetParameterDeferred(vyr::Oscillator::GetBaseNoteId(), std::int32_t{55}, true);
    EXPECT_TRUE(test::PumpEditorMessagesUntil(
        [&] { return view->GetKeyboard().GetHighlightedKey() == std::optional<int>(55); }));

    view->SetShowRootKey(false);
    oscillator->SetParameterDeferred(vyr::Oscillator::GetBaseNoteId(), std::int32_t{60}, true);
    // An absent change cannot be waited for, so the loop runs for a fixed 100 ms to give a
    // notification the chance to arrive. The highlight keeps its last followed key, 55, rather
    // than being cleared.
    test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(view->GetKeyboard().GetHighlightedKey(), std::optional<int>(55)) << "no longer followed";
}

// The precedence, strongest first, is highlight, key colour, dimming, then the plain key. Each
// layer is added on top of the last, and removing the highlight must bring back the colour beneath
// it.
TEST_F(MidiKeyboardViewTest, KeyColoursOverlayInOrder)
{
    vyr::KeyboardComponent& keys = view->GetKeyboard();
    EXPECT_EQ(keys.GetKeyColour(60), juce::Colours::white);
    EXPECT_EQ(keys.GetKeyColour(61), keys.findColour(juce::MidiKeyboardComponent::blackNoteColourId));
    keys.SetShowMappedKeys(true);
    keys.SetKeyMapped(60, false);
    EXPECT_EQ(keys.GetKeyColour(60), juce::Colours::white.overlaidWith(juce::Colours::black.withAlpha(0.5f)));
    keys.SetShowKeyColours(true);
    keys.SetKeyColour(60, juce::Colours::royalblue);
    EXPECT_EQ(keys.GetKeyColour(60), juce::Colours::royalblue) << "a coloured key is not dimmed";
    keys.SetShowHighlightedKey(true);
    keys.SetHighlightedKey(60, true);
    EXPECT_EQ(keys.GetKeyColour(60), juce::Colours::red);
    keys.SetHighlightedKey(60, false);
    EXPECT_EQ(keys.GetKeyColour(60), juce::Colours::royalblue);
    // Note 60 is labelled as octave 3 here, and the D at 62 gets no label.
    EXPECT_EQ(lookAndFeel.GetWhiteNoteText(keys, 60), "C3");
    EXPECT_EQ(lookAndFeel.GetWhiteNoteText(keys, 62), "");
}

TEST_F(MidiKeyboardViewTest, AKeyLitByTheHostDrawsDarker)
{
    const juce::Rectangle<float> key = view->GetKeyboard().getRectangleForKey(60);
    const int x = static_cast<int>(key.getCentreX());
    // Four pixels above the key's bottom edge lies below the black keys, so the sample sees only
    // the white key itself. The same pixel is compared before and after the note.
    const int y = static_cast<int>(key.getBottom()) - 4;
    const juce::Colour before = view->createComponentSnapshot(view->getLocalBounds()).getPixelAt(x, y);
    HostNote(true, 60);
    const juce::Colour after = view->createComponentSnapshot(view->getLocalBounds()).getPixelAt(x, y);
    EXPECT_LT(after.getBrightness(), before.getBrightness());
    HostNote(false, 60);
}
/** A key-switch rule over the keys, as the multi page makes one. */
vyr::Dimension* MakeKeySwitchRule(const std::vector<int>& keys)
{
    auto* rule = new vyr::Dimension();
    rule->GetRoot().SetType(vyr::DimensionNode::kKeySwitch);
    for (const int key : keys)
    {
        auto child = std::make_shared<vyr::DimensionNode>();
        rule->GetRoot().AddChild(child);
        auto properties = std::make_unique<vyr::KeySwitchDimensionProperties>();
        properties->key = key;
        // SetProperties takes a raw pointer, so release() is needed to stop the unique_ptr from
        // deleting the object at the end of the loop body.
        child->SetProperties(properties.release());
    }
    return rule;
}

TEST_F(MidiKeyboardViewTest, KeySwitchKeysShowTheirColourUnderTheTransposition)
{
    view->SetShowKeyColours(true);
    vyr::Program* program = MakeKeyboardViewProgram({{{{36, 72}}}});
    // The program's transposition moves the display as a layer's does: the rule's engine keys 24,
    // 25 and 26 appear on keys 36, 37 and 38.
    program->SetTransposeSemiTones(-12);
    program->AddEventProcessor(MakeKeySwitchRule({24, 25, 26}));
    // A script after the rule is not looked at, whatever it would colour.
    auto* script = new vyr::ScriptProcessor();
    script->SetScriptSource(vyr::String("setKeyColour(40, 'Red')"));
    program->AddEventProcessor(script);
    Part().SetProgram(program);
    const vyr::KeyboardComponent& keys = view->GetKeyboard();
    for (const int key : {36, 37, 38})
        EXPECT_EQ(keys.GetKeyColour(key), juce::Colours::royalblue) << key;
    EXPECT_NE(keys.GetKeyColour(24), juce::Colours::royalblue) << "engine keys, shown transposed";
    EXPECT_NE(keys.GetKeyColour(28), juce::Colours::red);
}

TEST_F(MidiKeyboardViewTest, ScriptColoursAndTheirTwoTransparentMarks)
{
    // Keys 36 to 72 reach a sound. The script colours 50, unmaps 60 with transparent black and maps 79,
    // outside the keygroup, with transparent white.
    juce::MemoryBlock session;
    {
        Tessorin first;
        vyr::Program* program = MakeKeyboardViewProgram({{{{36, 72}}}});
        auto* script = new vyr::ScriptProcessor();
        // The eight-digit colours start with alpha, so both marks have alpha 0 and differ only in
        // their black or white remainder. The six-digit one is opaque.
        script->SetScriptSource(
            vyr::String("setKeyColour(50, '#FF8000') setKeyColour(60, '00000000') setKeyColour(79, '00ffffff')"));
        program->AddEventProcessor(script);
        EditorFirstPart(first).SetProgram(program);
        first.getStateInformation(session);
    }
    view->SetShowKeyColours(true);
    view->SetShowMappedKeys(true);
    product.setStateInformation(session.getData(), static_cast<int>(session.getSize()));
    const vyr::KeyboardComponent& keys = view->GetKeyboard();
    const juce::Colour dimmed = juce::Colours::white.overlaidWith(juce::Colours::black.withAlpha(0.5f));
    // The script's colours may arrive after the state is loaded, so the test waits for key 50
    // first; the checks below would mean nothing without them.
    ASSERT_TRUE(test::PumpEditorMessagesUntil([&] { return keys.GetKeyColour(50) == juce::Colour(0xffff8000); }));
    EXPECT_EQ(keys.GetKeyColour(60), dimmed) << "transparent black: no sound";
    EXPECT_EQ(keys.GetKeyColour(79), juce::Colours::white) << "transparent white: a sound, no colour";
    // Keys 77 and 62 are the uncoloured counterparts: 77 lies outside 36 to 72 and is dimmed where
    // 79 is not, while 62 lies inside and stays white where 60 is dimmed.
    EXPECT_EQ(keys.GetKeyColour(77), dimmed);
    EXPECT_EQ(keys.GetKeyColour(62), juce::Colours::white);
}
} // namespace
} // namespace tzr
