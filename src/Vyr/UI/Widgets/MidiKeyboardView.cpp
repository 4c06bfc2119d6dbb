/*
 * Shows one part on an on-screen keyboard and plays it. A click reaches handleNoteOn or
 * handleNoteOff, which queue an event on the part; in the other direction the timer reads the
 * part's held velocities and puts the differences into keyboardState. That state reports its
 * changes to this view as well, so the updating flag keeps shown notes from being played again.
 * Mapped keys and colours are rebuilt from the program's layers and event processors, mapped keys
 * first, because a script's colours may override them.
 */
#include "Vyr/UI/Widgets/MidiKeyboardView.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/LayerRules/Dimension.h"
#include "Vyr/Engine/LayerRules/DimensionProperties.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Layers/VoiceSource.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Runtime/KeyColourSource.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Oscillators/Oscillator.h"
#include "Vyr/Utils/MidiState.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vyr
{
namespace
{
constexpr int kKeyboardChannel = 1;
/** Keys that switch between a program's parts. */
constexpr juce::uint32 kKeySwitchColour = 0xff4169e1;
/** A script's colours that colour nothing: the key reaches a sound, or does not. */
constexpr std::uint32_t kMappedMarker = 0x00ffffff;
constexpr std::uint32_t kUnmappedMarker = 0x00000000;
// 127 becomes 1.0, the top of JUCE's velocity range; 64 becomes about 0.504.
constexpr float kVelocityScale = 1.0f / 127.0f;
const char* const kRootKeyChild = "/Program/Selected Layers/Selected Keygroups/Selected Oscillators";

bool IsKey(int key)
{
    return key >= 0 && key < KeyboardComponent::kKeyCount;
}

// Octaves -1 and semitones 2 give -10. No element counts as no transposition.
int ReadTransposition(const Element* element)
{
    if (element == nullptr)
        return 0;
    return element->GetParameter<std::int32_t>(BasicSynthElement::GetTransposeOctavesId()) * 12 +
           element->GetParameter<std::int32_t>(BasicSynthElement::GetTransposeSemiTonesId());
}

/** Temporarily sets a flag; restores it on leaving the scope. */
class KeyboardViewFlagScope
{
  public:
    explicit KeyboardViewFlagScope(bool& target) : flag(target), previous(target) { flag = true; }
    ~KeyboardViewFlagScope() { flag = previous; }
    KeyboardViewFlagScope(const KeyboardViewFlagScope&) = delete;
    KeyboardViewFlagScope& operator=(const KeyboardViewFlagScope&) = delete;

  private:
    bool& flag;
    bool previous;
};
} // namespace

MidiKeyboardView::MidiKeyboardView(EngineProxy& proxy, const String& partPath, int keyboardOrientation)
    : ElementParameterView(proxy), path(partPath), orientation(keyboardOrientation)
{
    keyboard = std::make_unique<KeyboardComponent>(
        keyboardState, static_cast<juce::KeyboardComponentBase::Orientation>(keyboardOrientation));
    addAndMakeVisible(*keyboard);
    keyboardState.addListener(this);
    // The keyboard must exist by now: ElementChanged uses it without a check.
    Bind(path);
    BindParameter(path, BasicSynthElement::GetTransposeOctavesId());
    BindParameter(path, BasicSynthElement::GetTransposeSemiTonesId());
    startTimerHz(kFollowHz);
}

MidiKeyboardView::~MidiKeyboardView()
{
    // The timer and any pending update end first, since their callbacks use the keyboard that is
    // destroyed below.
    stopTimer();
    cancelPendingUpdate();
    DisconnectPart();
    keyboardState.removeListener(this);
    // The bases unbind; the keyboard goes before the state it shows.
    keyboard.reset();
}

// ---- Settings -------------------------------------------------------------------------------------------

void MidiKeyboardView::SetShowKeyColours(bool show)
{
    showKeyColours = show;
    keyboard->SetShowKeyColours(show);
    repaint();
}

void MidiKeyboardView::SetShowMappedKeys(bool show)
{
    showMappedKeys = show;
    // The marks are not kept up while hidden, so they are rebuilt here. UpdateMappedKeys returns
    // at once unless the flag above is already set.
    if (show)
    {
        UpdateMappedKeys();
        if (showKeyColours)
            UpdateKeyColours();
    }
    keyboard->SetShowMappedKeys(show);
    resized();
    repaint();
}

void MidiKeyboardView::SetShowRootKey(bool show)
{
    const String rootPath = GetRootKeyPath();
    // Binds or unbinds only when the setting flips, so a second call with the same value adds no
    // second binding.
    if (show && !showRootKey)
        BindParameter(rootPath, Oscillator::GetBaseNoteId());
    else if (!show && showRootKey)
        UnbindParameter(rootPath, Oscillator::GetBaseNoteId());
    // Set after binding: an ElementChanged during it only stores the oscillator, and the refresh
    // below does the rest.
    showRootKey = show;
    if (show)
        RefreshHighlightedKey();
    keyboard->SetShowHighlightedKey(show);
    repaint();
}

void MidiKeyboardView::SetScrollButtonsVisible(bool visible)
{
    keyboard->setScrollButtonsVisible(visible);
}

void MidiKeyboardView::SetAvailableRange(int low, int high)
{
    keyboard->setAvailableRange(low, high);
    resized();
}

void MidiKeyboardView::SetKeyWidth(float width)
{
    keyboard->setKeyWidth(width);
    resized();
}

void MidiKeyboardView::resized()
{
    keyboard->setBounds(getLocalBounds());
}

void MidiKeyboardView::handleAsyncUpdate()
{
    UpdateKeyColours();
    repaint();
}

// ---- Binding --------------------------------------------------------------------------------------------

void MidiKeyboardView::ElementChanged(const ElementChange& change)
{
    if (change.path == path)
    {
        // Called once per binding of the path: the connections are made again from scratch each time.
        auto* newPart = dynamic_cast<Part*>(change.element);
        DisconnectPart();
        // Null when the element is gone or is no Part. The calls below then release the shown
        // keys, clear the colours and, if mapped keys are shown, mark every key as mapped.
        part = newPart;
        ResetShownKeys();
        if (part != nullptr)
            ConnectPart(part, part->GetProgram());
        UpdateMappedKeys();
        UpdateKeyColours();
    }
    else
    {
        // The root key path is the only other one this view binds.
        selectedOscillator = change.element;
        if (showRootKey)
            RefreshHighlightedKey();
    }
    repaint();
}

// Hears both the part's transposition and the root key's base note, and refreshes for either
// without asking which changed.
void MidiKeyboardView::IntParameterChanged(const ParameterChange<int>&)
{
    UpdateMappedKeys();
    UpdateKeyColours();
    // Held keys sit where the old transposition put them; clearing them lets the next timer tick
    // show them in their new places.
    if (GetPartTransposition() != shownTransposition)
        ResetShownKeys();
    if (showRootKey)
        RefreshHighlightedKey();
    repaint();
}

void MidiKeyboardView::ConnectPart(Part* newPart, Program* program)
{
    newPart->ProgramChanged.Connect(this, &MidiKeyboardView::OnProgramChanged);
    newPart->GetSignals().Destroyed.Connect(this, &MidiKeyboardView::OnPartDestroyed);
    if (program != nullptr)
    {
        program->LayerAdded.Connect(this, &MidiKeyboardView::OnLayersChanged);
        program->LayerRemoved.Connect(this, &MidiKeyboardView::OnLayersChanged);
        program->EventProcessorAdded.Connect(this, &MidiKeyboardView::OnEventProcessorsChanged);
        program->EventProcessorRemoved.Connect(this, &MidiKeyboardView::OnEventProcessorsChanged);
        for (EventProcessor* processor : program->GetEventProcessors())
            if (auto* script = dynamic_cast<KeyColourSource*>(processor))
                script->GetKeyColoursChangedSignal().Connect(this, &MidiKeyboardView::OnScriptKeyColoursChanged);
    }
}

// The connections to the part and to its program go together, so nothing has to remember the old
// program.
void MidiKeyboardView::DisconnectPart()
{
    DisconnectAll();
}

void MidiKeyboardView::OnPartDestroyed(Element*)
{
    // Its signals go with it.
    DisconnectAll();
    // Cleared before ResetShownKeys, which would otherwise read the transposition from the part
    // being destroyed.
    part = nullptr;
    ResetShownKeys();
}

void MidiKeyboardView::OnProgramChanged(Part* changedPart, Program* program)
{
    if (program != nullptr && changedPart != nullptr)
    {
        // The layer and processor signals belong to the program, so a new one needs new
        // connections.
        DisconnectPart();
        part = changedPart;
        ConnectPart(changedPart, program);
    }
    ResetShownKeys();
    UpdateMappedKeys();
    UpdateKeyColours();
    repaint();
}

void MidiKeyboardView::OnLayersChanged(Program*, BasicSynthElement*)
{
    UpdateMappedKeys();
    UpdateKeyColours();
    repaint();
}

void MidiKeyboardView::OnEventProcessorsChanged(ProcessingElement*, EventProcessor*)
{
    UpdateKeyColours();
    repaint();
}

void MidiKeyboardView::OnScriptKeyColoursChanged()
{
    // Only leaves a flag for timerCallback, so the keyboard is not touched on the emitting thread,
    // and several changes between two ticks cost one rebuild.
    keyColoursChanged.store(true, std::memory_order_release);
}

// ---- Keys played on the keyboard ------------------------------------------------------------------------

void MidiKeyboardView::handleNoteOn(juce::MidiKeyboardState*, int, int key, float velocity)
{
    if (updating || part == nullptr)
        return;
    // Spreads 0 .. 1 over 1 .. 127, because a MIDI note-on of velocity 0 means note-off: 0 gives
    // 1, 0.5 gives 64, 1 gives 127. The key is sent untransposed, while ShowHeldKeys subtracts the
    // part's transposition from what it reads back.
    const int value = static_cast<int>(velocity * 126.0f) + 1;
    Event event(0, static_cast<int>(EventType::NoteOn), -1, -1, key, std::clamp(value, 1, 127));
    event.layer = -1;
    part->QueueEvent(event);
}

void MidiKeyboardView::handleNoteOff(juce::MidiKeyboardState*, int, int key, float velocity)
{
    if (updating || part == nullptr)
        return;
    // A release may have velocity 0, so the scale is plain: 0.5 gives 63.
    const int value = static_cast<int>(velocity * 127.0f);
    Event event(0, static_cast<int>(EventType::NoteOff), -1, -1, key, std::clamp(value, 0, 127));
    event.layer = -1;
    part->QueueEvent(event);
}

// ---- The held keys on the screen -----------------------------------------------------------------------

void MidiKeyboardView::ResetShownKeys()
{
    // allNotesOff calls handleNoteOff for the keys that are down; without the flag the part would
    // be sent those releases.
    KeyboardViewFlagScope scope(updating);
    keyboardState.allNotesOff(kKeyboardChannel);
    shown.fill(0);
    // Kept until the next reset, so a release finds the key its press lit even if the parameter
    // has moved since.
    shownTransposition = GetPartTransposition();
}

void MidiKeyboardView::ShowHeldKeys()
{
    KeyboardViewFlagScope scope(updating);
    for (std::size_t engineKey = 0; engineKey < shown.size(); ++engineKey)
    {
        // A key put down and let go between two looks is not shown.
        const std::uint8_t velocity =
            part != nullptr ? part->GetMidiState().GetHeldVelocity(static_cast<unsigned>(engineKey)) : 0;
        // Without a part every velocity reads 0, which releases whatever is still lit.
        if (velocity == shown[engineKey])
            continue;
        // With a transposition of 12, engine key 72 lights key 60; engine key 5 gives -7 and
        // lights none.
        const int key = static_cast<int>(engineKey) - shownTransposition;
        if (IsKey(key))
        {
            if (velocity > 0)
                keyboardState.noteOn(kKeyboardChannel, key, static_cast<float>(velocity) * kVelocityScale);
            else
                keyboardState.noteOff(kKeyboardChannel, key, 0.0f);
        }
        // Recorded for keys off the keyboard too, or they would count as changed on every tick.
        shown[engineKey] = velocity;
    }
}

void MidiKeyboardView::timerCallback()
{
    ShowHeldKeys();
    // The flag is taken before the rebuild, so a change reported during it is caught by the next
    // tick.
    if (keyColoursChanged.exchange(false, std::memory_order_acq_rel))
    {
        UpdateKeyColours();
        repaint();
    }
}

// ---- Mapped keys and colours ----------------------------------------------------------------------------

int MidiKeyboardView::GetPartTransposition() const
{
    return ReadTransposition(part);
}

int MidiKeyboardView::GetProgramTransposition() const
{
    return part != nullptr ? ReadTransposition(part->GetProgram()) : 0;
}

void MidiKeyboardView::UpdateMappedKeys()
{
    if (!showMappedKeys)
        return;
    for (int key = 0; key < KeyboardComponent::kKeyCount; ++key)
        keyboard->SetKeyMapped(key, true);
    // With no program to examine, all keys stay marked as mapped and none is dimmed.
    if (part == nullptr || part->GetProgram() == nullptr)
        return;
    for (int key = 0; key < KeyboardComponent::kKeyCount; ++key)
        keyboard->SetKeyMapped(key, false);
    const int transposition = GetPartTransposition() + GetProgramTransposition();
    for (BasicSynthElement* element : part->GetProgram()->GetLayers())
    {
        auto* layer = dynamic_cast<Layer*>(element);
        if (layer == nullptr || layer->GetMidiMute())
            continue;
        const int shift = transposition + layer->GetTransposition();
        for (VoiceSource* keygroup : layer->GetKeygroups())
        {
            // A shift of 12 puts a keygroup of 60 .. 71 on keys 48 .. 59. One wholly off the
            // keyboard, such as 0 .. 10, gives low 0 and high -2, so the loop does not run.
            const int low = std::max(keygroup->GetLowKey() - shift, 0);
            const int high = std::min(keygroup->GetHighKey() - shift, KeyboardComponent::kKeyCount - 1);
            for (int key = low; key <= high; ++key)
                keyboard->SetKeyMapped(key, true);
        }
    }
}

void MidiKeyboardView::UpdateKeyColours()
{
    keyboard->ClearKeyColours();
    Program* program = part != nullptr ? part->GetProgram() : nullptr;
    if (program == nullptr)
        return;
    // No layer's transposition is added: the processors belong to the program as a whole.
    const int transposition = GetPartTransposition() + GetProgramTransposition();
    const auto shifted = [transposition](int engineKey) -> std::optional<int>
    {
        const int key = engineKey - transposition;
        return key >= 0 && key < KeyboardComponent::kKeyCount ? std::optional<int>(key) : std::nullopt;
    };
    for (EventProcessor* processor : program->GetEventProcessors())
    {
        if (processor == nullptr)
            continue;
        if (auto* dimension = dynamic_cast<Dimension*>(processor))
        {
            const DimensionNode& root = dimension->GetRoot();
            if (root.GetType() != DimensionNode::kKeySwitch)
                continue;
            // The first key-switch rule is the only one shown: the processors after it are not looked at.
            for (std::size_t i = 0; i < root.GetChildCount(); ++i)
                if (const auto* keySwitch = dynamic_cast<const KeySwitchDimensionProperties*>(root.GetChild(i)->GetProperties()))
                    if (const std::optional<int> key = shifted(keySwitch->key))
                        keyboard->SetKeyColour(*key, juce::Colour(kKeySwitchColour));
            return;
        }
        if (auto* script = dynamic_cast<KeyColourSource*>(processor))
            for (int engineKey = 0; engineKey < KeyboardComponent::kKeyCount; ++engineKey)
            {
                // A key shifted off the keyboard, or one the script gives no colour, keeps the
                // mark it has.
                const std::optional<int> key = shifted(engineKey);
                const std::optional<std::uint32_t> colour = script->GetKeyColourOf(engineKey);
                if (!key || !colour)
                    continue;
                // The two transparent colours only mark whether the key reaches a sound.
                keyboard->SetKeyMapped(*key, *colour != kUnmappedMarker);
                // A real colour both marks the key as mapped and paints it; 0x00ffffff only marks
                // it mapped, and 0 only unmapped.
                if (*colour != kMappedMarker && *colour != kUnmappedMarker)
                    keyboard->SetKeyColour(*key, juce::Colour(*colour));
            }
    }
}

void MidiKeyboardView::RefreshHighlightedKey()
{
    if (selectedOscillator == nullptr)
    {
        keyboard->SetHighlightedKey(0, false);
        return;
    }
    // The selected oscillators are reached through aliases of patterns, so the element is a proxy of them:
    // it answers the registered id (the first oscillator's value) but lists no parameters by name.
    int error = 1;
    // error starts at 1, so the key is highlighted only if the call sets it to 0.
    const std::int32_t note = selectedOscillator->GetParameter<std::int32_t>(Oscillator::GetBaseNoteId(), &error);
    keyboard->SetHighlightedKey(note, error == 0);
    repaint();
}

String MidiKeyboardView::GetRootKeyPath() const
{
    // SetShowRootKey binds and unbinds with this result, so both name the same path.
    String rootPath = path;
    rootPath += kRootKeyChild;
    return rootPath;
}
} // namespace vyr
