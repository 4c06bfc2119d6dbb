#pragma once

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/FileSystem/CpuLoadMeter.h"
#include "Vyr/Plugin/Plugin.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/String.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <utility>

namespace vyr
{
class Engine;
}

namespace tzr
{
class SoundBankMounter;

/*  The product processor: the plug-in shell with Tessorin's buses, element types, file-system start-up and
    default multi.

    Start-up (constructor): the engine's and the product's element types once per process, the file system
    (native disks, standard places, the resource volume, the container creators, then the favourite
    places), the warnings for loads out of memory and failed saves, the sound banks of the search folders
    (mounted on a thread of their own by the first instance of the process), and the default multi as the
    first engine. Shut-down (destructor): the sound-bank mounting stops and is waited for, the engine is
    detached, the favourite places are saved, then the engine goes.

    Threads: constructed and destroyed on the host's creation thread; the signals and the user-interface
    state belong to the message thread. */
class Tessorin : public vyr::Plugin
{
  public:
    Tessorin();
    ~Tessorin() override;

    /** The engine's parameters and the product's element types, registered by the first call of the process.
        Threads: any but the audio thread. */
    static void RegisterTypesOnce();

    /** A new engine holding the default multi: the synth (shown as "Master") with its aux effects and four
        parts ("Part 0" to "Part 3" on MIDI channels 1 to 4), "Selected Part" naming the first, and the
        browser-preview program. */
    std::shared_ptr<vyr::Engine> CreateDefaultMulti();
    /** The default multi's synth, shown as "Master", with its aux effects "Aux0" and "Aux1"; no parts. */
    static vyr::ElementPtr CreateDefaultSynth();
    /** A new part, not inserted: streaming on, MIDI input and channel 0, the default controller connections,
        bus routers "AuxSend0" and "AuxSend1" to "../../Aux0" and "../../Aux1". */
    static vyr::ElementPtr CreatePart();
    /** Adds the audition program "BrowserPreview" (at "/BrowserPreview", never saved) to the engine, unless it
        has one. Called again after a state or multi replaced the engine's content. */
    void CreateBrowserPreview(vyr::Engine& engine);

    /** User-interface state that lives as long as the instance and is not saved with the plug-in state. */
    juce::PropertySet& GetUIState() noexcept { return uiState; }

    /** (element path, compact): the user asked for the browser on that element. */
    vyr::SignalN<vyr::dummy_mutex, const vyr::String&, bool> BrowseRequested;
    /** (width, height) of the editor's content. */
    vyr::SignalN<vyr::dummy_mutex, int, int> ContentSizeChanged;
    /** The new script user-interface scale. */
    vyr::SignalN<vyr::dummy_mutex, float> ScriptScalingChanged;
    /** True: the parts table shows its settings; false: its mixer. */
    vyr::SignalN<vyr::dummy_mutex, bool> SettingsModeChanged;

    /** The share of each block's duration that rendering takes (smoothed, and its peak). Read by the editor
        on the message thread; written by the audio thread. */
    const vyr::CpuLoadMeter& GetLoadMeter() const noexcept { return loadMeter; }

    /** The sound-bank mounting this instance started at start-up; null when another instance of the
        process did it. Threads: message thread. */
    SoundBankMounter* GetSoundBankMounter() const noexcept { return soundBankMounter.get(); }
    /** Banks done and found while the process's start-up mounting runs, whichever instance started it;
        nothing once it has ended. Threads: any. */
    static std::optional<std::pair<int, int>> GetStartupMountProgress();

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** The plug-in's block, timed by the load meter. */
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using vyr::Plugin::processBlock;

    /** The product's editor (TessorinUI). Threads: message thread. */
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

  protected:
    std::shared_ptr<vyr::Engine> CreateEngineForState() override;
    void PrepareLoadedEngine(vyr::Engine& engine) override;

  private:
    void StartFileSystem();
    void StartSoundBanks();
    /** A problem met at start-up, for the log and the engine's error listeners. Threads: any. */
    void ReportStartupProblem(const vyr::String& title, const vyr::String& text);

    juce::PropertySet uiState;
    vyr::CpuLoadMeter loadMeter;
    std::shared_ptr<SoundBankMounter> soundBankMounter;
};
} // namespace tzr
