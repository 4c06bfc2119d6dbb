#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/Utils/Trackable.h"

#include <cstdint>

namespace vyr
{
class Element;
class MidiState;
class Part;

/*  A light bound by path to one part: lit while MIDI reaches the part's MIDI state, off 50 ms after the
    last event. Its look (an off and an on image) is set by whoever creates it; it cannot be clicked.

    The part's MIDI state counts each event it processes on the audio thread; a message-thread timer looks
    at the count and lights the light when it moved. Nothing is connected to the state's signals, which
    would have to be done under the part's lock: a light made or dropped (a parts list rebuilt, a multi
    replaced) while the part plays would then make the part sit out a block.

    Threads: message thread. */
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
    /** Lights the light when the part processed events since the last look (not while MIDI-muted) and puts
        it out when its time is up (the timer does it too). */
    void Poll();

    void mouseDown(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent&) override {}

  protected:
    void ElementChanged(const ElementChange& change) override;

  private:
    void timerCallback() override { Poll(); }
    void OnPartDestroyed(Element* element);
    void DisconnectPart();

    Part* part = nullptr;
    /** The part's processed-event count at the last look. */
    std::uint32_t seenCount = 0;
    double litUntilMs = 0.0;
};
} // namespace vyr
