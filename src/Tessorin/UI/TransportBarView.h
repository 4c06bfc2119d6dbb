#pragma once

#include "Tessorin/UI/TapTempoButton.h"
#include "Tessorin/UI/TzrLookAndFeel.h"
#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"

#include <memory>
#include <vector>

namespace tzr
{
/** Draws the tempo display's text: undimmed when disabled, framed in the outline colour. */
class CustomLnf : public TzrLookAndFeel
{
  public:
    ~CustomLnf() override = default;
    void drawLabel(juce::Graphics& g, juce::Label& label) override;
};

/*  The header's transport controls, all acting on the engine root ("/"): tap tempo, the tempo display, host
    sync, auto-play, stop and play (the space bar clicks play). Sync on disables the tempo display; stop sets
    "Playing" false at once and queues a locate to beat 0. The product is a VST3 plug-in only, so the bar
    always has its auto-play button: 130 x 25.

    Threads: message thread. */
class TransportBarView : public juce::Component
{
  public:
    static constexpr int kHeight = 25;
    static constexpr int kWidth = 130;

    explicit TransportBarView(vyr::EngineProxy& proxy);
    /** Every picture of the bar, as resource paths. */
    static std::vector<const char*> GetImagePaths();
    ~TransportBarView() override;

    vyr::ParamButton& GetPlayButton() noexcept { return playButton; }
    vyr::Button& GetStopButton() noexcept { return stopButton; }
    vyr::ParamButton& GetAutoPlayButton() noexcept { return *autoPlayButton; }
    TapTempoButton& GetTapButton() noexcept { return *tapButton; }
    vyr::ParamButton& GetSyncButton() noexcept { return syncButton; }
    vyr::ParamSpinnerLabel& GetTempoDisplay() noexcept { return tempoDisplay; }

    /** The sync button's click: the tempo display follows the host's tempo while sync is on. */
    void SyncClicked();
    /** The stop button's click. */
    void StopClicked();

  private:
    vyr::EngineProxy& engineProxy;
    vyr::ParamButton playButton;
    vyr::Button stopButton;
    std::unique_ptr<vyr::ParamButton> autoPlayButton;
    std::unique_ptr<TapTempoButton> tapButton;
    vyr::ParamButton syncButton;
    vyr::ParamSpinnerLabel tempoDisplay;
    std::unique_ptr<CustomLnf> labelLookAndFeel;
};
} // namespace tzr
