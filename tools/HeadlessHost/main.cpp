// A VST3 host without a window: lists what a bundle offers, renders a MIDI file through it into WAV files,
// and saves and restores its state.
//
//   headless-host list <bundle.vst3>
//   headless-host render <bundle.vst3> <file.mid> <output folder> [options]
//     --sample-rate <hz>   (48000)      --block <samples> (512)     --tempo <bpm> (120; 1 to 1000)
//     --tail <seconds>     (1; up to 60)                            --all-outputs (enable Out 2 and the rest
//     too)
//     --max-length <seconds> (600; up to 3600)  the longest render, tail included: a longer file is refused
//     --state-in <file>    restore this state first (a state the plug-in refuses ends the run)
//     --state-out <file>   save the state after rendering (written aside, then moved over the file)
//     --midi-out <file.mid> write the MIDI the plug-in sent to the host as a standard MIDI file (one
//                          track, at the render's tempo; written aside, then moved over the file)
//     --cpu-report <file>  write the CPU seconds the blocks took, loading and the host's file writing left
//                          out: lines "render-thread <s>" (the thread that called the plug-in),
//                          "other-threads <s>" (the process's other threads meanwhile: the streaming) and
//                          "render-thread-page-faults <n>" (memory the blocks touched first)
//   headless-host editor <bundle.vst3> <screenshot.png> [--note key] [--wait ms] [--state-in file]
//                        [--state-out file] [--click x,y[,right]]... [--click-popup x,y[,right]]...
//                        [--cc controller,value]... [--drop x,y,/absolute/path]...
//                        [--param index,value]... [--pause ms]... [--play channel,key]...
//     opens the plug-in's editor in an X11 window (run under xvfb-run without a display), serves the
//     plug-in's run-loop descriptors and timers, plays the note (velocity 100, held) when asked, then in the
//     order given clicks (through the X test extension; --click-popup then waits until the pop-up menu the
//     click opens takes clicks), drops a file at a point as a file manager does (XDND; the run fails when
//     the editor does not finish the drop within 20 s), sends a controller on channel 1 through one block,
//     sets a host parameter (0..1) before one block, or serves the editor for a while; then saves a
//     screenshot, and the state when asked
//     --play holds the key (velocity 100) on MIDI channel 1 to 16 while an audio thread renders in real time,
//     one block per block period, from the editor's opening until the screenshot, every block carrying each
//     held key's polyphonic pressure so that MIDI keeps flowing; the controllers and parameters above then
//     go between two of its blocks, and the final wait starts once the output is audible (at most 10 s).
//     The run fails when a block fails or renders a non-finite sample.
//   headless-host measure <file.wav> [--from seconds] [--to seconds] [--key key]
//     the pitch of the first channel between the two times (0.05 to 0.4 s) and its level there, and the
//     file's peak; with --key, how far the pitch lies from that key's equal-tempered frequency, and the run
//     fails when that is more than a cent or no pitch is found
//   Exits with 1 when anything fails, a rendered sample that is NaN or infinite included.

#include "HostAudioThread.h"
#include "HostEditor.h"
#include "HostMeasure.h"
#include "HostRender.h"
#include "Vst3Plugin.h"

#include "Vyr/FileSystem/NativeFileReplace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace vyr::host;

namespace
{
int Usage()
{
    std::cerr << "usage: headless-host list <bundle.vst3>\n"
                 "       headless-host render <bundle.vst3> <file.mid> <output folder> [--sample-rate hz]\n"
                 "           [--block samples] [--tempo bpm] [--tail seconds] [--max-length seconds]\n"
                 "           [--all-outputs] [--state-in file] [--state-out file] [--midi-out file.mid]\n"
                 "           [--cpu-report file]\n"
                 "       headless-host editor <bundle.vst3> <screenshot.png> [--note key] [--wait ms]\n"
                 "           [--state-in file] [--state-out file] [--click x,y[,right]]...\n"
                 "           [--click-popup x,y[,right]]... [--cc controller,value]... [--param "
                 "index,value]... [--pause ms]...\n"
                 "           [--play channel,key]... [--drop x,y,/absolute/path]...\n"
                 "       headless-host measure <file.wav> [--from seconds] [--to seconds] [--key key]\n";
    return 2;
}

int Fail(const std::string& message)
{
    std::cerr << "headless-host: " << message << "\n";
    return 1;
}

int List(Vst3Module& module)
{
    std::cout << "Vendor: " << module.GetVendor() << "\n";
    for (const ClassInfo& info : module.GetClasses())
        std::cout << "Class: " << info.name << " [" << info.category << "] " << info.subCategories << " "
                  << info.id << "\n";
    std::string error;
    std::unique_ptr<Vst3Instance> instance = Vst3Instance::Create(module, error);
    if (instance == nullptr)
        return Fail(error);
    for (const BusInfo& bus : instance->GetBuses(Steinberg::Vst::kAudio, Steinberg::Vst::kOutput))
        std::cout << "Audio output: " << bus.name << " (" << bus.channels << " channels"
                  << (bus.defaultActive ? ", active" : "") << ")\n";
    for (const BusInfo& bus : instance->GetBuses(Steinberg::Vst::kEvent, Steinberg::Vst::kInput))
        std::cout << "Event input: " << bus.name << "\n";
    for (const BusInfo& bus : instance->GetBuses(Steinberg::Vst::kEvent, Steinberg::Vst::kOutput))
        std::cout << "Event output: " << bus.name << "\n";
    int automatable = 0;
    for (const ParameterInfo& parameter : instance->GetParameters())
        if (parameter.IsAutomatable())
        {
            ++automatable;
            std::cout << "Parameter " << parameter.id << ": " << parameter.title
                      << (parameter.IsBypass() ? " (bypass)" : "") << "\n";
        }
    std::cout << "Automatable parameters: " << automatable << "\n";
    return 0;
}

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

/** Writes the state beside the file and moves it over the file, as the product saves: on a full disk the
    previous state survives whole. */
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
    return vyr::ReplaceNativeFile(file, false, [&bytes](juce::OutputStream& out)
                                  { return out.write(bytes.data(), bytes.size()); });
}

bool WriteCpuReport(const std::string& path, const RenderCpu& cpu)
{
    char text[160];
    std::snprintf(
        text, sizeof(text), "render-thread %.6f\nother-threads %.6f\nrender-thread-page-faults %lld\n",
        cpu.renderThreadSeconds, cpu.otherThreadsSeconds, static_cast<long long>(cpu.renderThreadPageFaults));
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    return !out.fail();
}

int Render(Vst3Module& module, int argc, char** argv)
{
    RenderOptions options;
    const std::string midiPath = argv[3];
    options.outputFolder = argv[4];
    bool allOutputs = false;
    std::string stateIn;
    std::string stateOut;
    std::string midiOut;
    std::string cpuReport;
    for (int i = 5; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--all-outputs")
            allOutputs = true;
        else if (option == "--sample-rate" && hasValue)
            options.sampleRate = std::atof(argv[++i]);
        else if (option == "--block" && hasValue)
            options.blockSize = std::atoi(argv[++i]);
        else if (option == "--tempo" && hasValue)
            options.tempo = std::atof(argv[++i]);
        else if (option == "--tail" && hasValue)
            options.tailSeconds = std::atof(argv[++i]);
        else if (option == "--max-length" && hasValue)
            options.maxSeconds = std::atof(argv[++i]);
        else if (option == "--state-in" && hasValue)
            stateIn = argv[++i];
        else if (option == "--state-out" && hasValue)
            stateOut = argv[++i];
        else if (option == "--midi-out" && hasValue)
            midiOut = argv[++i];
        else if (option == "--cpu-report" && hasValue)
            cpuReport = argv[++i];
        else
            return Usage();
    }
    std::string error = CheckRenderOptions(options);
    if (!error.empty())
        return Fail(error);

    std::vector<TimedMidi> events;
    if (!ReadMidiFile(midiPath, options, events, error))
        return Fail(error);
    std::unique_ptr<Vst3Instance> instance = Vst3Instance::Create(module, error);
    if (instance == nullptr)
        return Fail(error);
    if (!stateIn.empty())
    {
        std::vector<std::uint8_t> state;
        if (!ReadFile(stateIn, state))
            return Fail("cannot read " + stateIn);
        std::string refusal;
        if (!instance->LoadState(state, &refusal))
            return Fail("the plug-in refused the state in " + stateIn + ": " + refusal);
    }
    if (!instance->Prepare(options.sampleRate, options.blockSize, true, allOutputs, error))
        return Fail(error);
    std::vector<RenderedBus> buses;
    std::vector<TimedMidi> sent;
    RenderCpu cpu;
    if (!RenderEvents(*instance, events, options, buses, error, midiOut.empty() ? nullptr : &sent,
                      cpuReport.empty() ? nullptr : &cpu))
        return Fail(error);
    if (!midiOut.empty() && !WriteMidiFile(midiOut, sent, options, error))
        return Fail(error);
    if (!cpuReport.empty() && !WriteCpuReport(cpuReport, cpu))
        return Fail("cannot write the CPU report to " + cpuReport);
    instance->Release();
    std::cout << "Rendered " << events.size() << " MIDI events from " << midiPath << "\n";
    const bool finite = ReportBuses(buses, std::cout, error);
    std::cout.flush();
    if (!stateOut.empty())
    {
        std::vector<std::uint8_t> state;
        if (!instance->SaveState(state) || !WriteFile(stateOut, state))
            return Fail("cannot save the state to " + stateOut);
    }
    return finite ? 0 : Fail(error);
}

int Measure(int argc, char** argv)
{
    constexpr double kCentTolerance = 1.0;
    double from = 0.05;
    double to = 0.4;
    std::optional<int> key;
    for (int i = 3; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return Usage();
        if (option == "--from")
            from = std::atof(argv[++i]);
        else if (option == "--to")
            to = std::atof(argv[++i]);
        else if (option == "--key")
            key = std::atoi(argv[++i]);
        else
            return Usage();
    }
    if (!(from >= 0.0 && to > from) || (key && (*key < 0 || *key > 127)))
        return Usage();
    const RenderedChannel channel = ReadFirstChannel(argv[2]);
    if (channel.samples.empty())
        return Fail(std::string("cannot read the sound of ") + argv[2]);
    const auto first = static_cast<std::size_t>(from * channel.sampleRate);
    const auto last = static_cast<std::size_t>(to * channel.sampleRate);
    std::printf("Level %.1f dBFS RMS from %.2f s to %.2f s, peak %.1f dBFS\n",
                RmsDecibels(channel.samples, first, last), from, to, PeakDecibels(channel.samples));
    const std::optional<double> pitch = MeasurePitch(channel.samples, first, last, channel.sampleRate);
    if (!pitch)
        return Fail("no pitch between the two times");
    if (!key)
    {
        std::printf("Pitch %.2f Hz\n", *pitch);
        return 0;
    }
    const double cents = CentsFromKey(*pitch, *key);
    std::printf("Pitch %.2f Hz: key %d (%.2f Hz) %+.2f cents\n", *pitch, *key, KeyHertz(*key), cents);
    std::fflush(stdout);
    return std::abs(cents) <= kCentTolerance ? 0 : Fail("the pitch is more than a cent off the key");
}

/** Clicks where a click opens a pop-up menu and waits until the menu takes clicks: a menu ignores a release
    in its first quarter second and opens late on a loaded machine. JUCE closes a menu that opens while the
    X focus is between windows; that one is opened again. */
bool ClickForPopup(HostEditor& editor, int x, int y, int button)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        editor.Click(x, y, button);
        if (editor.WaitForPopup(std::chrono::milliseconds(400), std::chrono::seconds(10)))
            return true;
    }
    return false;
}

/** Serves the editor until the audio thread has rendered a tenth of a second of sound, so that what the
    editor shows of it (meters, lights) has had its timers' time on a loaded machine too. */
bool WaitUntilAudible(HostEditor& editor, const HostAudioThread& audio)
{
    constexpr std::uint64_t kAudibleBlocks = 10;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (audio.GetAudibleBlocks() < kAudibleBlocks)
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        editor.RunFor(std::chrono::milliseconds(20));
    }
    return true;
}

int Editor(Vst3Module& module, int argc, char** argv)
{
    const std::string screenshot = argv[3];
    int note = -1;
    int waitMs = 1000;
    std::string stateIn;
    std::string stateOut;
    /** One step after the editor opened, run in the order given. */
    struct EditorAction
    {
        enum Kind
        {
            Click,
            Controller,
            Parameter,
            Pause,
            ClickForPopup,
            Drop,
        } kind = Click;
        int x = 0, y = 0, button = 1;
        double value = 0.0;
        std::string path;
    };
    std::vector<EditorAction> actions;
    std::vector<HeldKey> heldKeys;
    for (int i = 4; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--note" && hasValue)
            note = std::atoi(argv[++i]);
        else if (option == "--wait" && hasValue)
            waitMs = std::atoi(argv[++i]);
        else if (option == "--state-in" && hasValue)
            stateIn = argv[++i];
        else if (option == "--state-out" && hasValue)
            stateOut = argv[++i];
        else if ((option == "--click" || option == "--click-popup") && hasValue)
        {
            EditorAction click{option == "--click" ? EditorAction::Click : EditorAction::ClickForPopup};
            char side[8] = {};
            const int read = std::sscanf(argv[++i], "%d,%d,%7s", &click.x, &click.y, side);
            if (read < 2 || (read == 3 && std::string(side) != "right"))
                return Usage();
            click.button = read == 3 ? 3 : 1;
            actions.push_back(click);
        }
        else if (option == "--drop" && hasValue)
        {
            // The path is the rest after the second comma, commas of its own included.
            EditorAction drop{EditorAction::Drop};
            const char* text = argv[++i];
            int consumed = 0;
            if (std::sscanf(text, "%d,%d,%n", &drop.x, &drop.y, &consumed) != 2 || consumed == 0 ||
                text[consumed] != '/')
                return Usage();
            drop.path = text + consumed;
            actions.push_back(drop);
        }
        else if (option == "--cc" && hasValue)
        {
            EditorAction controller{EditorAction::Controller};
            if (std::sscanf(argv[++i], "%d,%d", &controller.x, &controller.y) != 2 || controller.x < 0 ||
                controller.x > 127 || controller.y < 0 || controller.y > 127)
                return Usage();
            actions.push_back(controller);
        }
        else if (option == "--param" && hasValue)
        {
            EditorAction parameter{EditorAction::Parameter};
            if (std::sscanf(argv[++i], "%d,%lf", &parameter.x, &parameter.value) != 2 || parameter.x < 0 ||
                !(parameter.value >= 0.0 && parameter.value <= 1.0))
                return Usage();
            actions.push_back(parameter);
        }
        else if (option == "--play" && hasValue)
        {
            HeldKey held;
            if (std::sscanf(argv[++i], "%d,%d", &held.channel, &held.key) != 2 || held.channel < 1 ||
                held.channel > 16 || held.key < 0 || held.key > 127)
                return Usage();
            --held.channel;
            heldKeys.push_back(held);
        }
        else if (option == "--pause" && hasValue)
        {
            EditorAction pause{EditorAction::Pause};
            pause.x = std::atoi(argv[++i]);
            if (pause.x < 0 || pause.x > 60000)
                return Usage();
            actions.push_back(pause);
        }
        else
            return Usage();
    }
    if (note > 127 || waitMs < 0 || waitMs > 60000)
        return Fail("--note takes 0 to 127 and --wait 0 to 60000");
    std::string error;
    std::unique_ptr<Vst3Instance> instance = Vst3Instance::Create(module, error);
    if (instance == nullptr)
        return Fail(error);
    if (!stateIn.empty())
    {
        std::vector<std::uint8_t> state;
        if (!ReadFile(stateIn, state))
            return Fail("cannot read " + stateIn);
        std::string refusal;
        if (!instance->LoadState(state, &refusal))
            return Fail("the plug-in refused the state in " + stateIn + ": " + refusal);
    }
    constexpr int kEditorBlock = 512;
    constexpr double kEditorRate = 48000.0;
    if (!instance->Prepare(kEditorRate, kEditorBlock, false, false, error))
        return Fail(error);
    {
        std::unique_ptr<HostEditor> editor = HostEditor::Open(*instance, error);
        if (editor == nullptr)
            return Fail(error);
        std::cout << "Editor: " << editor->GetWidth() << " x " << editor->GetHeight() << "\n";
        // The editor settles (its first paint, its bindings) before the note.
        editor->RunFor(std::chrono::milliseconds(std::min(waitMs, 300)));
        std::unique_ptr<HostAudioThread> audio;
        if (!heldKeys.empty())
        {
            audio = std::make_unique<HostAudioThread>(*instance, kEditorRate, kEditorBlock);
            audio->Start(heldKeys);
        }
        // One block of the UI thread's own, between two of the audio thread's when that runs.
        const auto processOneBlock = [&](const std::vector<MidiMessage>& midi)
        {
            bool processed = false;
            const auto work = [&] { processed = instance->Process(kEditorBlock, midi, Transport{}); };
            if (audio != nullptr)
                audio->Exclusive(work);
            else
                work();
            return processed;
        };
        if (note >= 0)
        {
            const std::vector<MidiMessage> midi{{0, 0x90, static_cast<std::uint8_t>(note), 100}};
            if (!processOneBlock(midi))
                return Fail("the note did not play");
            std::cout << "Played note " << note << "\n";
        }
        const std::vector<ParameterInfo> parameters =
            actions.empty() ? std::vector<ParameterInfo>{} : instance->GetParameters();
        for (const EditorAction& action : actions)
            switch (action.kind)
            {
            case EditorAction::Click:
                editor->Click(action.x, action.y, action.button);
                std::cout << "Clicked " << action.x << "," << action.y << "\n";
                break;
            case EditorAction::Controller:
            {
                const std::vector<MidiMessage> midi{
                    {0, 0xB0, static_cast<std::uint8_t>(action.x), static_cast<std::uint8_t>(action.y)}};
                if (!processOneBlock(midi))
                    return Fail("the controller did not play");
                std::cout << "Controller " << action.x << " = " << action.y << "\n";
                break;
            }
            case EditorAction::Parameter:
                if (static_cast<std::size_t>(action.x) >= parameters.size())
                    return Fail("no host parameter " + std::to_string(action.x));
                {
                    bool processed = false;
                    const auto work = [&]
                    {
                        instance->SetParameter(parameters[static_cast<std::size_t>(action.x)].id,
                                               action.value);
                        processed = instance->Process(kEditorBlock, {}, Transport{});
                    };
                    if (audio != nullptr)
                        audio->Exclusive(work);
                    else
                        work();
                    if (!processed)
                        return Fail("the parameter block did not play");
                    std::cout << "Parameter " << action.x << " = " << action.value << "\n";
                    break;
                }
            case EditorAction::Pause:
                editor->RunFor(std::chrono::milliseconds(action.x));
                break;
            case EditorAction::ClickForPopup:
                if (!ClickForPopup(*editor, action.x, action.y, action.button))
                    return Fail("no pop-up opened at " + std::to_string(action.x) + "," +
                                std::to_string(action.y));
                std::cout << "Opened a pop-up at " << action.x << "," << action.y << "\n";
                break;
            case EditorAction::Drop:
                if (!editor->Drop(action.x, action.y, action.path, error))
                    return Fail(error);
                std::cout << "Dropped " << action.path << " at " << action.x << "," << action.y << "\n";
                break;
            }
        if (audio != nullptr && !WaitUntilAudible(*editor, *audio))
            std::cout << "The held keys gave no sound\n";
        editor->RunFor(std::chrono::milliseconds(waitMs));
        if (!editor->WriteScreenshot(screenshot, error))
            return Fail(error);
        std::cout << "Screenshot: " << screenshot << "\n";
        if (audio != nullptr)
        {
            audio->Stop();
            std::cout << "Rendered in real time: " << audio->GetBlocks() << " blocks, "
                      << audio->GetAudibleBlocks() << " audible\n";
            if (!ReportBuses({audio->GetMainOutput()}, std::cout, error))
                return Fail(error);
            if (audio->GetFailedBlocks() > 0)
                return Fail(std::to_string(audio->GetFailedBlocks()) + " blocks failed to render");
        }
    }
    if (!stateOut.empty())
    {
        std::vector<std::uint8_t> state;
        if (!instance->SaveState(state) || !WriteFile(stateOut, state))
            return Fail("cannot save the state to " + stateOut);
    }
    instance->Release();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "measure" && argc >= 3)
        return Measure(argc, argv);
    if (command != "list" && !(command == "render" && argc >= 5) && !(command == "editor" && argc >= 4))
        return Usage();
    std::string error;
    std::unique_ptr<Vst3Module> module = Vst3Module::Load(argv[2], error);
    if (module == nullptr)
        return Fail(error);
    // Process-wide state of what the plug-in links (JUCE's X11 windowing after an editor, FFTW's planner
    // after a convolver rendered) stays reachable only from the plug-in's own data until the process ends.
    module->KeepMappedUntilExit();
    if (command == "editor")
        return Editor(*module, argc, argv);
    return command == "list" ? List(*module) : Render(*module, argc, argv);
}
