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
class Part;
class Program;
class ProcessingElement;

/*  The on-screen keyboard of one part, bound by path: it shows the notes the part plays, whatever their
    source, sends the keys played on it into the part, and dims the keys that reach no sound.

    The part's MIDI state publishes the velocity of each held key as an atomic; a message-thread timer
    hands what changed to the keyboard state. Nothing is connected to the state's signals, which would have
    to be done under the part's lock: a view made, re-pointed or dropped while the part plays would then make
    the part sit out a block. The audio thread thus never takes the keyboard state's lock nor runs its
    listeners either.

    Threads: message thread. */
class MidiKeyboardView : public ElementParameterView,
                         public juce::Component,
                         public Trackable,
                         public juce::MidiKeyboardState::Listener,
                         public juce::AsyncUpdater,
                         private juce::Timer
{
  public:
    /** How often the held keys reach the screen: often enough to look immediate. */
    static constexpr int kFollowHz = 30;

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
    /** Shows the keys the part holds now (the timer does it too). */
    void ShowHeldKeys();

    void resized() override;
    void handleAsyncUpdate() override;
    void handleNoteOn(juce::MidiKeyboardState* state, int channel, int key, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState* state, int channel, int key, float velocity) override;

  protected:
    void ElementChanged(const ElementChange& change) override;
    void IntParameterChanged(const ParameterChange<int>& change) override;

  private:
    void OnProgramChanged(Part* changedPart, Program* program);
    void OnLayersChanged(Program* program, BasicSynthElement* layer);
    void OnEventProcessorsChanged(ProcessingElement* element, EventProcessor* processor);
    /** A script's colours changed: raises a flag the timer applies. */
    void OnScriptKeyColoursChanged();
    void OnPartDestroyed(Element* element);

    /** Connects to the part and its program. */
    void ConnectPart(Part* newPart, Program* program);
    void DisconnectPart();
    /** Releases every key shown, to show the held keys again from scratch (after a rebinding or a new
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

    /** Raised when a script's key colours changed, whatever thread told. */
    std::atomic<bool> keyColoursChanged{false};
    /** What the keys show: each engine key's velocity as last seen held, 0 up. */
    std::array<std::uint8_t, KeyboardComponent::kKeyCount> shown{};
    /** The part's transposition the shown keys were placed with. */
    int shownTransposition = 0;
};
} // namespace vyr
