#include "Vst3Plugin.h"

#include "Vyr/Plugin/Vst3StateReport.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace Steinberg;

namespace vyr::host
{
namespace
{
#if defined(__x86_64__)
constexpr const char* kArchitecture = "x86_64-linux";
#elif defined(__aarch64__)
constexpr const char* kArchitecture = "aarch64-linux";
#else
constexpr const char* kArchitecture = "unknown-linux";
#endif

std::string Text(const char8* text, std::size_t capacity)
{
    return std::string(text, strnlen(text, capacity));
}

std::string FormatId(const TUID id)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i)
    {
        const auto byte = static_cast<unsigned char>(id[i]);
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

/** What active output buffers hold before the plug-in writes them. */
constexpr float kUnwritten = 1.0e9f;

template <class T> void Release(T*& object)
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}
} // namespace

// ---- Module
// -------------------------------------------------------------------------------------------------

std::unique_ptr<Vst3Module> Vst3Module::Load(const std::string& path, std::string& error)
{
    namespace fs = std::filesystem;
    std::string binary = path;
    std::error_code ignored;
    if (fs::is_directory(path, ignored))
    {
        const fs::path bundle(path);
        const std::string name = (bundle.has_filename() ? bundle : bundle.parent_path()).stem().string();
        binary = (bundle / "Contents" / kArchitecture / (name + ".so")).string();
    }
    std::unique_ptr<Vst3Module> module(new Vst3Module);
    module->library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->library == nullptr)
    {
        const char* reason = dlerror();
        error = "cannot load " + binary + ": " + (reason != nullptr ? reason : "unknown error");
        return nullptr;
    }
    using EntryFunction = bool (*)(void*);
    if (auto entry = reinterpret_cast<EntryFunction>(dlsym(module->library, "ModuleEntry")))
    {
        if (!entry(module->library))
        {
            error = "the module's entry call failed";
            return nullptr;
        }
        module->entered = true;
    }
    using FactoryFunction = IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<FactoryFunction>(dlsym(module->library, "GetPluginFactory"));
    if (getFactory == nullptr || (module->factory = getFactory()) == nullptr)
    {
        error = "the module has no plug-in factory";
        return nullptr;
    }
    return module;
}

Vst3Module::~Vst3Module()
{
    Release(factory);
    if (library == nullptr)
        return;
    using ExitFunction = bool (*)();
    if (entered)
        if (auto exit = reinterpret_cast<ExitFunction>(dlsym(library, "ModuleExit")))
            exit();
    if (!keepMapped)
        dlclose(library);
}

std::vector<ClassInfo> Vst3Module::GetClasses() const
{
    std::vector<ClassInfo> classes;
    IPluginFactory2* factory2 = nullptr;
    factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2));
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info{};
        if (factory->getClassInfo(i, &info) != kResultOk)
            continue;
        ClassInfo entry;
        entry.id = FormatId(info.cid);
        entry.name = Text(info.name, PClassInfo::kNameSize);
        entry.category = Text(info.category, PClassInfo::kCategorySize);
        PClassInfo2 info2{};
        if (factory2 != nullptr && factory2->getClassInfo2(i, &info2) == kResultOk)
        {
            entry.subCategories = Text(info2.subCategories, PClassInfo2::kSubCategoriesSize);
            entry.vendor = Text(info2.vendor, PClassInfo2::kVendorSize);
        }
        classes.push_back(entry);
    }
    Release(factory2);
    return classes;
}

std::string Vst3Module::GetVendor() const
{
    PFactoryInfo info{};
    if (factory->getFactoryInfo(&info) != kResultOk)
        return {};
    return Text(info.vendor, PFactoryInfo::kNameSize);
}

// ---- Instance
// -------------------------------------------------------------------------------------------------

std::unique_ptr<Vst3Instance> Vst3Instance::Create(Vst3Module& module, std::string& error)
{
    IPluginFactory* factory = module.GetFactory();
    std::unique_ptr<Vst3Instance> instance(new Vst3Instance);
    instance->hostApplication = new HostApplication;
    instance->handler = new ComponentHandler;
    instance->inputEvents = new EventList;
    instance->outputEvents = new EventList;
    instance->inputChanges = new ParameterChanges;
    instance->outputChanges = new ParameterChanges;

    PClassInfo chosen{};
    bool found = false;
    for (int32 i = 0; i < factory->countClasses() && !found; ++i)
        found = factory->getClassInfo(i, &chosen) == kResultOk &&
                std::strncmp(chosen.category, kVstAudioEffectClass, PClassInfo::kCategorySize) == 0;
    if (!found)
    {
        error = "the module offers no audio processor class";
        return nullptr;
    }
    if (factory->createInstance(chosen.cid, Vst::IComponent::iid,
                                reinterpret_cast<void**>(&instance->component)) != kResultOk ||
        instance->component == nullptr)
    {
        error = "the factory did not create the component";
        return nullptr;
    }
    if (instance->component->initialize(instance->hostApplication) != kResultOk)
    {
        error = "the component did not initialise";
        return nullptr;
    }
    if (instance->component->queryInterface(Vst::IAudioProcessor::iid,
                                            reinterpret_cast<void**>(&instance->processor)) != kResultOk)
    {
        error = "the component is no audio processor";
        return nullptr;
    }

    if (instance->component->queryInterface(Vst::IEditController::iid,
                                            reinterpret_cast<void**>(&instance->controller)) == kResultOk)
        instance->controllerIsComponent = true;
    else
    {
        TUID controllerId;
        if (instance->component->getControllerClassId(controllerId) == kResultOk &&
            factory->createInstance(controllerId, Vst::IEditController::iid,
                                    reinterpret_cast<void**>(&instance->controller)) == kResultOk &&
            instance->controller != nullptr)
            instance->controller->initialize(instance->hostApplication);
    }
    if (instance->controller != nullptr)
    {
        instance->controller->setComponentHandler(instance->handler);
        if (!instance->controllerIsComponent)
        {
            instance->component->queryInterface(Vst::IConnectionPoint::iid,
                                                reinterpret_cast<void**>(&instance->componentConnection));
            instance->controller->queryInterface(Vst::IConnectionPoint::iid,
                                                 reinterpret_cast<void**>(&instance->controllerConnection));
            if (instance->componentConnection != nullptr && instance->controllerConnection != nullptr)
            {
                instance->componentConnection->connect(instance->controllerConnection);
                instance->controllerConnection->connect(instance->componentConnection);
            }
            auto* state = new MemoryStream;
            if (instance->component->getState(state) == kResultOk)
            {
                state->seek(0, IBStream::kIBSeekSet, nullptr);
                instance->controller->setComponentState(state);
            }
            state->release();
        }
    }
    return instance;
}

Vst3Instance::~Vst3Instance()
{
    Release();
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect(controllerConnection);
        controllerConnection->disconnect(componentConnection);
    }
    vyr::host::Release(componentConnection);
    vyr::host::Release(controllerConnection);
    if (controller != nullptr)
    {
        controller->setComponentHandler(nullptr);
        if (!controllerIsComponent)
            controller->terminate();
    }
    vyr::host::Release(controller);
    vyr::host::Release(processor);
    if (component != nullptr)
        component->terminate();
    vyr::host::Release(component);
    vyr::host::Release(inputEvents);
    vyr::host::Release(outputEvents);
    vyr::host::Release(inputChanges);
    vyr::host::Release(outputChanges);
    vyr::host::Release(handler);
    vyr::host::Release(hostApplication);
}

std::vector<BusInfo> Vst3Instance::GetBuses(Vst::MediaType type, Vst::BusDirection direction) const
{
    std::vector<BusInfo> buses;
    for (int32 i = 0; i < component->getBusCount(type, direction); ++i)
    {
        Vst::BusInfo info{};
        if (component->getBusInfo(type, direction, i, info) != kResultOk)
            continue;
        buses.push_back(BusInfo{ToUtf8(info.name), static_cast<int>(info.channelCount),
                                (info.flags & Vst::BusInfo::kDefaultActive) != 0});
    }
    return buses;
}

std::vector<ParameterInfo> Vst3Instance::GetParameters() const
{
    std::vector<ParameterInfo> parameters;
    if (controller == nullptr)
        return parameters;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        parameters.push_back(
            ParameterInfo{info.id, ToUtf8(info.title), info.flags, info.defaultNormalizedValue});
    }
    return parameters;
}

bool Vst3Instance::Prepare(double rate, int blockSize, bool offline, bool activateAllOutputs,
                           std::string& error)
{
    Release();
    sampleRate = rate;
    maxBlockSize = std::max(1, blockSize);
    processMode = offline ? Vst::kOffline : Vst::kRealtime;
    Vst::ProcessSetup setup{processMode, Vst::kSample32, maxBlockSize, sampleRate};
    if (processor->setupProcessing(setup) != kResultOk)
    {
        error = "the processor refused the processing set-up";
        return false;
    }
    const std::vector<BusInfo> buses = GetBuses(Vst::kAudio, Vst::kOutput);
    outputs.assign(buses.size(), Output{});
    outputBuffers.assign(buses.size(), Vst::AudioBusBuffers{});
    for (std::size_t i = 0; i < buses.size(); ++i)
    {
        outputs[i].active = activateAllOutputs || buses[i].defaultActive;
        component->activateBus(Vst::kAudio, Vst::kOutput, static_cast<int32>(i), outputs[i].active);
        outputs[i].channels.assign(static_cast<std::size_t>(buses[i].channels),
                                   std::vector<float>(static_cast<std::size_t>(maxBlockSize), 0.0f));
    }
    for (int32 i = 0; i < component->getBusCount(Vst::kEvent, Vst::kInput); ++i)
        component->activateBus(Vst::kEvent, Vst::kInput, i, true);
    for (int32 i = 0; i < component->getBusCount(Vst::kEvent, Vst::kOutput); ++i)
        component->activateBus(Vst::kEvent, Vst::kOutput, i, true);
    if (component->setActive(true) != kResultOk)
    {
        error = "the component did not activate";
        return false;
    }
    processor->setProcessing(true);
    processing = true;
    samplePosition = 0;
    return true;
}

void Vst3Instance::Release()
{
    if (!processing)
        return;
    processor->setProcessing(false);
    component->setActive(false);
    processing = false;
}

void Vst3Instance::SetParameter(Vst::ParamID id, double value)
{
    pendingParameters.emplace_back(id, value);
    if (controller != nullptr)
        controller->setParamNormalized(id, value);
}

void Vst3Instance::AddMidi(const MidiMessage& message)
{
    const int type = message.status & 0xF0;
    const auto channel = static_cast<int16>(message.status & 0x0F);
    Vst::Event event{};
    event.busIndex = 0;
    event.sampleOffset = message.offset;
    if (type == 0x90 && message.data2 > 0)
    {
        event.type = Vst::Event::kNoteOnEvent;
        event.noteOn =
            Vst::NoteOnEvent{channel, static_cast<int16>(message.data1), 0.0f, message.data2 / 127.0f, 0, -1};
        inputEvents->addEvent(event);
        return;
    }
    if (type == 0x80 || type == 0x90)
    {
        event.type = Vst::Event::kNoteOffEvent;
        event.noteOff =
            Vst::NoteOffEvent{channel, static_cast<int16>(message.data1), message.data2 / 127.0f, -1, 0.0f};
        inputEvents->addEvent(event);
        return;
    }
    if (type == 0xA0)
    {
        event.type = Vst::Event::kPolyPressureEvent;
        event.polyPressure =
            Vst::PolyPressureEvent{channel, static_cast<int16>(message.data1), message.data2 / 127.0f, -1};
        inputEvents->addEvent(event);
        return;
    }

    // Controllers, channel pressure and pitch bend travel as parameters of the controller's MIDI mapping.
    Vst::CtrlNumber number = 0;
    double value = 0.0;
    if (type == 0xB0)
    {
        number = message.data1;
        value = message.data2 / 127.0;
    }
    else if (type == 0xD0)
    {
        number = Vst::kAfterTouch;
        value = message.data1 / 127.0;
    }
    else if (type == 0xE0)
    {
        number = Vst::kPitchBend;
        value = ((message.data2 << 7) | message.data1) / 16383.0;
    }
    else if (type == 0xC0)
        number = Vst::kCtrlProgramChange;
    else
        return;

    Vst::IMidiMapping* mapping = nullptr;
    Vst::ParamID parameter = 0;
    if (type != 0xC0 && controller != nullptr &&
        controller->queryInterface(Vst::IMidiMapping::iid, reinterpret_cast<void**>(&mapping)) == kResultOk &&
        mapping->getMidiControllerAssignment(0, channel, number, parameter) == kResultTrue)
    {
        int32 index = 0;
        if (Vst::IParamValueQueue* queue = inputChanges->addParameterData(parameter, index))
            queue->addPoint(message.offset, value, index);
        mapping->release();
        return;
    }
    if (mapping != nullptr)
        mapping->release();
    event.type = Vst::Event::kLegacyMIDICCOutEvent;
    event.midiCCOut =
        Vst::LegacyMIDICCOutEvent{static_cast<uint8>(number), static_cast<int8>(channel),
                                  static_cast<int8>(type == 0xC0 ? message.data1 : message.data2),
                                  static_cast<int8>(type == 0xE0 ? message.data2 : 0)};
    inputEvents->addEvent(event);
}

bool Vst3Instance::Process(int numSamples, const std::vector<MidiMessage>& midi, const Transport& transport)
{
    if (!processing || numSamples < 0)
        return false;
    inputEvents->Clear();
    outputEvents->Clear();
    inputChanges->Clear();
    outputChanges->Clear();
    for (const auto& [id, value] : pendingParameters)
    {
        int32 index = 0;
        if (Vst::IParamValueQueue* queue = inputChanges->addParameterData(id, index))
            queue->addPoint(0, value, index);
    }
    pendingParameters.clear();
    for (const MidiMessage& message : midi)
        AddMidi(message);

    for (std::size_t i = 0; i < outputs.size(); ++i)
    {
        Output& output = outputs[i];
        output.pointers.clear();
        for (std::vector<float>& channel : output.channels)
        {
            if (channel.size() < static_cast<std::size_t>(numSamples))
                channel.resize(static_cast<std::size_t>(numSamples));
            // Garbage, not silence, on active buses: the plug-in must write every sample of those.
            std::fill(channel.begin(), channel.end(), output.active ? kUnwritten : 0.0f);
            output.pointers.push_back(channel.data());
        }
        outputBuffers[i].numChannels = static_cast<int32>(output.channels.size());
        outputBuffers[i].silenceFlags = 0;
        outputBuffers[i].channelBuffers32 = output.pointers.data();
    }

    Vst::ProcessContext context{};
    context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid |
                    Vst::ProcessContext::kProjectTimeMusicValid |
                    (transport.playing ? Vst::ProcessContext::kPlaying : 0);
    context.sampleRate = sampleRate;
    context.projectTimeSamples = samplePosition;
    context.projectTimeMusic = static_cast<double>(samplePosition) / sampleRate * transport.tempo / 60.0;
    context.tempo = transport.tempo;
    context.timeSigNumerator = transport.numerator;
    context.timeSigDenominator = transport.denominator;

    Vst::ProcessData data{};
    data.processMode = processMode;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 0;
    data.numOutputs = static_cast<int32>(outputBuffers.size());
    data.outputs = outputBuffers.data();
    data.inputParameterChanges = inputChanges;
    data.outputParameterChanges = outputChanges;
    data.inputEvents = inputEvents;
    data.outputEvents = outputEvents;
    data.processContext = &context;
    const tresult result = processor->process(data);
    samplePosition += numSamples;
    return result == kResultOk;
}

const float* Vst3Instance::GetOutput(int bus, int channel) const
{
    if (bus < 0 || static_cast<std::size_t>(bus) >= outputs.size())
        return nullptr;
    const Output& output = outputs[static_cast<std::size_t>(bus)];
    if (channel < 0 || static_cast<std::size_t>(channel) >= output.channels.size())
        return nullptr;
    return output.channels[static_cast<std::size_t>(channel)].data();
}

bool Vst3Instance::IsOutputActive(int bus) const
{
    return bus >= 0 && static_cast<std::size_t>(bus) < outputs.size() &&
           outputs[static_cast<std::size_t>(bus)].active;
}

int Vst3Instance::GetOutputChannels(int bus) const
{
    if (bus < 0 || static_cast<std::size_t>(bus) >= outputs.size())
        return 0;
    return static_cast<int>(outputs[static_cast<std::size_t>(bus)].channels.size());
}

bool Vst3Instance::SaveState(std::vector<std::uint8_t>& state)
{
    auto* stream = new MemoryStream;
    const bool saved = component->getState(stream) == kResultOk;
    state = stream->GetBytes();
    stream->release();
    return saved;
}

bool Vst3Instance::LoadState(const std::vector<std::uint8_t>& state, std::string* refusal)
{
    auto* stream = new MemoryStream(state);
    const bool loaded = component->setState(stream) == kResultOk;
    if (loaded && controller != nullptr && !controllerIsComponent)
    {
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState(stream);
    }
    stream->release();
    if (!loaded && refusal != nullptr)
    {
        *refusal = GetStateError();
        if (refusal->empty())
            *refusal = state.empty() ? "the state is empty" : "the plug-in gave no reason";
    }
    return loaded;
}

std::string Vst3Instance::GetStateError() const
{
    vyr::Vst3StateReport* report = nullptr;
    if (component->queryInterface(vyr::kVst3StateReportIid, reinterpret_cast<void**>(&report)) != kResultOk ||
        report == nullptr)
        return {};
    std::vector<char8> text(4096, 0);
    const bool refused = report->GetStateError(text.data(), static_cast<int32>(text.size())) == kResultTrue;
    report->release();
    return refused ? std::string(text.data()) : std::string();
}
} // namespace vyr::host
