#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/KeyboardComponent.h"
#include "Vyr/Utils/Trackable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace vyr
{
class BasicSynthElement;
class Element;
class EventProcessor;
class MidiState;
class Part;
class Program;
class ProcessingElement;

/*  The on-screen keyboard of one part, bound by path: it shows the notes the part plays, whatever their
    source, sends the keys played on it into the part, and dims the keys that reach no sound.

    The part's MIDI state reports notes on the audio thread. There the view only writes a lock-free per-key
    mirror (engine key -> velocity, 0 up); a message-thread timer hands the changes to the keyboard state, so
    the audio thread never takes the keyboard state's lock nor runs its listeners. The part's signals are
    connected and cut under the part's lock, which the audio thread holds while it processes the part.

    Threads: message thread, except the three MIDI-state slots (audio thread). */
class MidiKeyboardView : public ElementParameterView,
                         public juce::Component,
                         public Trackable,
                         public juce::MidiKeyboardState::Listener,
                         public juce::AsyncUpdater,
                         private juce::Timer
{
  public:
    /** How often the mirror reaches the keys: often enough to look immediate. */
    static constexpr int kMirrorHz = 30;

    MidiKeyboardView(EngineProxy& proxy, const String& path, int orientation);
    ~MidiKeyboardView() override;

    void SetShowKeyColours(bool show);
    void SetShowMappedKeys(bool show);
    void SetShowRootKey(bool show);
    void SetScrollButtonsVisible(bool visible);
    void SetAvailableRange(int low, int high);
    void SetKeyWidth(float width);

    KeyboardComponent& GetKeyboard() noexcept { return *keyboard; }
    juce::MidiKeyboardState& GetKeyboardState() noexcept { return keyboardState; }
    Part* GetPart() const noexcept { return part; }
    /** Hands the notes the part reported since the last call to the keys now (the timer does it too). */
    void FlushMirror();

    void resized() override;
    void handleAsyncUpdate() override;
    void handleNoteOn(juce::MidiKeyboardState* state, int channel, int key, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState* state, int channel, int key, float velocity) override;

  protected:
    void ElementChanged(const ElementChange& change) override;
    void IntParameterChanged(const ParameterChange<int>& change) override;

  private:
    /** Audio thread: the part's MIDI state. */
    void OnNoteOn(const MidiState& state, unsigned key, unsigned velocity);
    void OnNoteOff(const MidiState& state, unsigned key, unsigned velocity);
    void OnController(const MidiState& state, unsigned controller, unsigned value);

    void OnProgramChanged(Part* changedPart, Program* program);
    void OnLayersChanged(Program* program, BasicSynthElement* layer);
    void OnEventProcessorsChanged(ProcessingElement* element, EventProcessor* processor);
    /** A script's colours changed: raises a flag the timer applies. */
    void OnScriptKeyColoursChanged();
    void OnPartDestroyed(Element* element);

    /** Cuts every connection and connects to the part (under its lock) and its program. */
    void ConnectPart(Part* newPart, Program* program);
    void DisconnectPart();
    /** Releases every key shown and shows the mirror again from scratch (after a rebinding or a new
        transposition). */
    void ResetShownKeys();
    void UpdateMappedKeys();
    void UpdateKeyColours();
    void RefreshHighlightedKey();
    int GetPartTransposition() const;
    int GetProgramTransposition() const;
    String GetRootKeyPath() const;

    void timerCallback() override;

    Part* part = nullptr;
    Element* selectedOscillator = nullptr;
    juce::MidiKeyboardState keyboardState;
    std::unique_ptr<KeyboardComponent> keyboard;
    bool updating = false;
    bool showKeyColours = false;
    bool showMappedKeys = false;
    bool showRootKey = false;
    String path;
    int orientation;

    /** Written by the audio thread: each engine key's velocity while the part holds it, 0 when up. */
    std::array<std::atomic<std::uint8_t>, KeyboardComponent::kKeyCount> mirror{};
    /** Raised when a script's key colours changed, whatever thread told. */
    std::atomic<bool> keyColoursChanged{false};
    /** Raised by the audio thread on "all notes off" or "all sounds off". */
    std::atomic<std::uint32_t> allOffCount{0};
    /** Message thread: what the keys show of the mirror. */
    std::array<std::uint8_t, KeyboardComponent::kKeyCount> shown{};
    std::uint32_t shownAllOffCount = 0;
    /** The part's transposition the shown keys were placed with. */
    int shownTransposition = 0;
};
} // namespace vyr
