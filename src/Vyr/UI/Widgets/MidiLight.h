#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/Utils/Trackable.h"

#include <atomic>

namespace vyr
{
class Element;
class MidiState;
class Part;

/*  A light bound by path to one part: lit while MIDI reaches the part's MIDI state, off 50 ms after the
    last event. Its look (an off and an on image) is set by whoever creates it; it cannot be clicked.

    The part's MIDI state reports each processed event on the audio thread. There the light only raises an
    atomic flag; a message-thread timer turns the flag into the light, so the audio thread never posts a
    message, locks or allocates for it. The slot is connected and cut under the part's lock, which the audio
    thread holds while it processes the part's events.

    Threads: message thread, except OnMidiActivity (audio thread). */
class MidiLight : public ElementView, public Button, private juce::Timer, public Trackable
{
  public:
    /** How long the light stays on after the last event. */
    static constexpr int kLitMs = 50;
    /** How often the flag is looked at: well below kLitMs, so a single note shows. */
    static constexpr int kPollMs = 10;

    MidiLight(EngineProxy& proxy, const String& path);
    ~MidiLight() override;

    Part* GetPart() const noexcept { return part; }
    /** Turns a raised flag into the light and puts it out when its time is up (the timer does it too). */
    void Poll();

    void mouseDown(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent&) override {}

  protected:
    void ElementChanged(const ElementChange& change) override;

  private:
    void timerCallback() override { Poll(); }
    /** Audio thread: the part's MIDI state processed an event. */
    void OnMidiActivity(const MidiState& state);
    void OnPartDestroyed(Element* element);
    void DisconnectPart();

    Part* part = nullptr;
    std::atomic<bool> activity{false};
    double litUntilMs = 0.0;
};
} // namespace vyr
