#pragma once

#include "Vyr/UI/Views/ElementView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vyr
{
class Button;
class ElementToggleButton;
class ParamButton;
class ParamComboBox;
class ParamSlider;
class ParamSpinnerLabel;
class SampleBasedOscillator;
class SimpleWaveView;
} // namespace vyr

namespace tzr
{
class DnDButton;
class LoopViewLnF;
class TempoMultiplicator;

/*  The page of a loop program: the loop's waveform, three ways to play it (the sample as recorded, stretched
    to a tempo, or slice by slice), each a different oscillator in the loop keygroup
    "/vyr/Selected Part/Program/Layer/Lupex", the controls of the current one, a mapping of the slices onto
    the keyboard (an extra "LupexMapped" layer) and the drag-out of the loop.

    Engine changes (oscillator swap, layers, flags) are made under the program's lock. A swap whose sample
    does not load keeps the previous oscillator and reports through the engine's error queue.

    Threads: message thread. */
class LoopView : public juce::Component, public vyr::SimpleElementView, public juce::Button::Listener
{
  public:
    enum Mode
    {
        kNone = 0,
        kSample = 1,
        kStretch = 2,
        kSlice = 3,
        kMapped = 4,
    };
    static constexpr const char* kOscillatorPath = "/vyr/Selected Part/Program/Layer/Lupex/Oscillator";
    static constexpr const char* kMappedLayerName = "LupexMapped";
    static constexpr int kHighestKey = 127;
    static constexpr int kPreferredFirstKey = 60;

    explicit LoopView(vyr::EngineProxy& proxy);
    ~LoopView() override;

    /** The key of the first mapped slice: min(127 - n, 60) for n = min(slices, 127). */
    static int FirstMappedKey(std::size_t sliceCount) noexcept;
    /** The image files the page and its controls draw. */
    static std::vector<const char*> GetImagePaths();

    /** Replaces the loop oscillator by one of the target mode (Sample, Stretch or Slice). */
    void SwitchMode(Mode target);
    /** Builds (on) or removes (off) the layer of one keygroup per slice. */
    void SetMapped(bool on);
    void UpdateControls();

    Mode GetMode() const noexcept { return mode; }
    vyr::Element* GetOscillator() const noexcept { return oscillator; }
    vyr::Button& GetModeButton(Mode target) const;
    vyr::ElementToggleButton& GetMapButton() const noexcept { return *mapButton; }
    vyr::ParamSlider& GetStartSlider() const noexcept { return *startSlider; }
    juce::Label& GetStartLabel() const noexcept { return *startLabel; }
    vyr::ParamSpinnerLabel& GetKeyBox() const noexcept { return *keyBox; }
    vyr::ParamSpinnerLabel& GetTempoBox() const noexcept { return *tempoBox; }
    TempoMultiplicator& GetSpeed() const noexcept { return *speed; }
    vyr::ParamSlider& GetTempoFine() const noexcept { return *tempoFine; }
    vyr::ParamComboBox& GetSyncBox() const noexcept { return *syncBox; }
    vyr::ParamButton& GetAutoPlayButton() const noexcept { return *autoPlay; }
    vyr::ParamButton& GetPlayButton() const noexcept { return *play; }
    DnDButton& GetDragButton() const noexcept { return *dragOut; }

    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;

  private:
    template <typename Widget> Widget& Own(std::unique_ptr<Widget> widget);
    juce::Label& AddLabel(const char* text, juce::Component& owner, bool onLeft);
    /** Reports a failed swap or mapping through the engine's error queue. */
    void ReportLoadFailure(vyr::Element& at, const vyr::String& samplePath);

    std::unique_ptr<LoopViewLnF> lookAndFeel;
    std::vector<std::unique_ptr<juce::Component>> children;
    vyr::Element* oscillator = nullptr;
    Mode mode = kNone;

    vyr::Button* sampleButton = nullptr;
    vyr::Button* stretchButton = nullptr;
    vyr::Button* sliceButton = nullptr;
    TempoMultiplicator* speed = nullptr;
    vyr::ElementToggleButton* mapButton = nullptr;
    vyr::ParamButton* autoPlay = nullptr;
    vyr::ParamButton* play = nullptr;
    vyr::ParamSlider* startSlider = nullptr;
    juce::Label* startLabel = nullptr;
    vyr::ParamSlider* tempoFine = nullptr;
    vyr::ParamButton* latch = nullptr;
    vyr::ParamComboBox* trigger = nullptr;
    vyr::ParamSpinnerLabel* keyBox = nullptr;
    vyr::ParamSpinnerLabel* tempoBox = nullptr;
    vyr::ParamSlider* coarse = nullptr;
    vyr::ParamSlider* tuneFine = nullptr;
    vyr::ParamComboBox* syncBox = nullptr;
    DnDButton* dragOut = nullptr;
    vyr::SimpleWaveView* wave = nullptr;
};
} // namespace tzr
