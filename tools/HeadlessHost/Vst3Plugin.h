#pragma once

// Loading a VST3 bundle and driving one instance of its audio processor, as a host does, through the SDK's
// interfaces only.

#include "Vst3HostObjects.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vyr::host
{
/** One class the bundle's factory offers. */
struct ClassInfo
{
    std::string id;
    std::string name;
    std::string category;
    std::string subCategories;
    std::string vendor;
};

/** A loaded bundle: the shared object, its entry and exit calls, and its factory. */
class Vst3Module
{
  public:
    /** Loads "<Name>.vst3" (a folder holding Contents/<arch>-linux/<Name>.so) or a shared object directly;
        null with a message on failure. */
    static std::unique_ptr<Vst3Module> Load(const std::string& path, std::string& error);
    ~Vst3Module();

    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    Steinberg::IPluginFactory* GetFactory() const { return factory; }
    std::vector<ClassInfo> GetClasses() const;
    std::string GetVendor() const;
    /** Still calls the module's exit at destruction, but leaves the shared object mapped until the process
        ends. JUCE's X11 windowing keeps process-wide state after an editor closes, reachable only from the
        plug-in's own data, and so do the caches of libraries it links (FFTW's planner): unmapping it would
       show that state to the leak checker as lost. */
    void KeepMappedUntilExit() { keepMapped = true; }

  private:
    Vst3Module() = default;

    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    bool entered = false;
    bool keepMapped = false;
};

struct BusInfo
{
    std::string name;
    int channels = 0;
    bool defaultActive = false;
};

struct ParameterInfo
{
    Steinberg::Vst::ParamID id = 0;
    std::string title;
    Steinberg::int32 flags = 0;
    double defaultValue = 0.0;

    bool IsAutomatable() const { return (flags & Steinberg::Vst::ParameterInfo::kCanAutomate) != 0; }
    bool IsBypass() const { return (flags & Steinberg::Vst::ParameterInfo::kIsBypass) != 0; }
};

/** A MIDI channel message for a block, at a sample offset. */
struct MidiMessage
{
    int offset = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

/** What the host tells the plug-in of its transport. */
struct Transport
{
    double tempo = 120.0;
    int numerator = 4;
    int denominator = 4;
    bool playing = true;
};

/** One instance of an audio-processor class: its component, its edit controller (connected to it), and the
    buffers of every output bus. Single-threaded: the calling thread is the host's UI and audio thread. */
class Vst3Instance
{
  public:
    /** The first audio-module class of the module; null with a message on failure. */
    static std::unique_ptr<Vst3Instance> Create(Vst3Module& module, std::string& error);
    ~Vst3Instance();

    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    std::vector<BusInfo> GetBuses(Steinberg::Vst::MediaType type,
                                  Steinberg::Vst::BusDirection direction) const;
    std::vector<ParameterInfo> GetParameters() const;

    /** Sets up processing, activates every output bus (all of them, or only those active by default), and
        starts processing. */
    bool Prepare(double sampleRate, int maxBlockSize, bool offline, bool activateAllOutputs,
                 std::string& error);
    /** Stops processing and deactivates. */
    void Release();

    /** Processes one block of up to the prepared size (or longer, when asked to test the plug-in's
       splitting). MIDI channel messages become note events, controllers and pitch bend go through the
       controller's MIDI mapping as parameter changes. Afterwards GetOutput gives each bus's channels. */
    bool Process(int numSamples, const std::vector<MidiMessage>& midi, const Transport& transport);
    /** Queues a normalised parameter value for the next block (and tells the controller). */
    void SetParameter(Steinberg::Vst::ParamID id, double value);

    int GetNumOutputBuses() const { return static_cast<int>(outputs.size()); }
    /** Channel `channel` of output bus `bus` after the last Process; numSamples valid values. */
    const float* GetOutput(int bus, int channel) const;
    int GetOutputChannels(int bus) const;
    bool IsOutputActive(int bus) const;
    /** The events the plug-in sent in the last block. */
    const std::vector<Steinberg::Vst::Event>& GetOutputEvents() const { return outputEvents->GetEvents(); }

    /** The component's state; false when it gave none. */
    bool SaveState(std::vector<std::uint8_t>& state);
    /** Gives the state to the component and, when it accepts it, to the controller; the component's answer.
        When it refuses, `refusal` (if given) receives the plug-in's reason (its Vst3StateReport), or what the
        host can tell without one. */
    bool LoadState(const std::vector<std::uint8_t>& state, std::string* refusal = nullptr);

    Steinberg::Vst::IComponent* GetComponent() const { return component; }
    Steinberg::Vst::IEditController* GetController() const { return controller; }
    ComponentHandler& GetComponentHandler() const { return *handler; }

  private:
    Vst3Instance() = default;
    void AddMidi(const MidiMessage& message);
    /** The plug-in's message for the last state it refused; empty when it has none or cannot tell. */
    std::string GetStateError() const;

    HostApplication* hostApplication = nullptr;
    ComponentHandler* handler = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
    bool controllerIsComponent = false;

    EventList* inputEvents = nullptr;
    EventList* outputEvents = nullptr;
    ParameterChanges* inputChanges = nullptr;
    ParameterChanges* outputChanges = nullptr;

    struct Output
    {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;
        bool active = false;
    };
    std::vector<Output> outputs;
    std::vector<Steinberg::Vst::AudioBusBuffers> outputBuffers;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> pendingParameters;
    double sampleRate = 44100.0;
    int maxBlockSize = 0;
    /** The mode of the set-up, given again with every block: the plug-in takes it from each block. */
    Steinberg::int32 processMode = Steinberg::Vst::kRealtime;
    Steinberg::int64 samplePosition = 0;
    bool processing = false;
};
} // namespace vyr::host
