#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/Slider.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace vyr
{
class Part;

/*  A vertical wheel bound by path to one part: moving it sends pitch bend (status 0xE0) or one controller
    (0xB0) into the part, and it follows the part's MIDI state, so values from the host move it without
    sending anything. Any other status makes a wheel that sends nothing and rests at 0. Its slider has 128
    steps (0 to 1 by 1/127); the pitch wheel's step nearest the middle sends no bend. The pitch wheel
    springs back to the middle when released; Alt-click resets either wheel.

    Its timer looks at the count of events the part's MIDI state processed and, when it moved, shows the
    value the state published. Nothing is connected to the state's signals, which would have to be done under
    the part's lock: a wheel made, re-pointed or dropped while the part plays would then make the part sit
    out a block.

    Threads: message thread. */
class MidiWheel : public juce::Component, public SimpleElementView, public Trackable, private juce::Slider::Listener,
                  private juce::Timer
{
  public:
    static constexpr int kPitchBendStatus = 0xE0;
    static constexpr int kControllerStatus = 0xB0;

    MidiWheel(EngineProxy& proxy, const String& path, int status, int controller);
    ~MidiWheel() override;

    /** The thumb drawn over the background, both pictures by path. */
    void SetImages(const String& thumbPath, const String& backgroundPath);
    Slider& GetSlider() noexcept { return slider; }

    /** Shows the bound part's value without sending it (nothing without a part). */
    void ShowPartValue();

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void resized() override;

  protected:
    void ElementChanged(const ElementChange& change) override;

  private:
    void OnPartDestroyed(Element* element);
    void ConnectPart();
    void DisconnectPart();
    void timerCallback() override;
    void sliderValueChanged(juce::Slider* changed) override;
    void sliderDragStarted(juce::Slider*) override {}
    void sliderDragEnded(juce::Slider*) override {}
    /** Moves the slider to value, which its notification sends from the message loop. */
    void SendSoon(double value);
    /** Where the wheel rests: the middle for pitch bend, else 0. */
    double RestValue() const noexcept { return status == kPitchBendStatus ? 0.5 : 0.0; }

    int status;
    int controller;
    Part* part = nullptr;
    Slider slider;
    /** The part's processed-event count when its value was last shown. */
    std::uint32_t seenCount = 0;
};
} // namespace vyr
