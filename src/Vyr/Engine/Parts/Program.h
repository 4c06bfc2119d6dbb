#pragma once

#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/Engine/Parts/PartEventParking.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/Signal.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vyr
{
class Part;

/*  A program: the instrument a part plays, holding its layers in order. It hands each layer its settings
    (the program itself, "Streaming", "Polyphony" as the voice limit, "NotePolyphony" as the per-key limit and
    the layer's index in the list) when the layer is added and whenever a setting changes. It makes the voice
    sources ("@OrganPan", "@Unison", "@Random", "@VoiceParam ...") and the MIDI sources that connections below
    it name, and keeps the file it was loaded from ("ProgramPath").

    Layers are elements that implement ProgramLayerInterface; the list does not own them (they are the
    program's children).

    Lock. The program has a lock of its own (GetLock), so locking through any element below it locks the
    program. While another thread holds it, the audio thread parks the program's events and skips its block.

    Password. A program may carry a lock password ("Password", "PasswordV2" in documents), read and written
    back unchanged in their stored forms (see ProgramPassword); the program only tells whether it has one.

    Threads: settings from the message thread (or a loader holding the lock); events and rendering on the
   audio thread. */
class Program : public BasicSynthElement
{
  public:
    /** The element name a program has when it is made (a part names its program so as well). */
    static constexpr const char* kElementName = "Program";
    /** The default voice limit of a program. */
    static constexpr std::int32_t kDefaultPolyphony = 16;
    /** Voice limits a program may set: a layer holds at most this many voices. */
    static constexpr std::int32_t kMaxPolyphony = 256;

    /** Its own parameters after the common ones, once per process. Threads: start-up. */
    static void RegisterParameters();
    static ParameterId GetStreamingId() noexcept;
    static ParameterId GetPolyphonyId() noexcept;
    static ParameterId GetNotePolyphonyId() noexcept;
    static ParameterId GetLoopProgramId() noexcept;
    static ParameterId GetProgramPathId() noexcept;

    /** Named "Program", no layers, streaming, polyphony 16. Threads: message thread. */
    Program();
    ~Program() override;

    RecursiveLock& GetLock() override { return lock; }

    // ---- Layers (message thread or a loader; each takes the program's lock) ------------------------------

    /** Adopts the layer (an element implementing ProgramLayerInterface; anything else is refused and stays
       the caller's), named "Layer " and the first free number when unnamed, appended after the others; the
        layer gets the program's settings and every layer its index; LayerAdded goes out. False when
        refused. */
    bool AddLayer(BasicSynthElement* layer);
    /** Takes the layer out of the list, renumbers the others, emits LayerRemoved, then releases it. Nothing
        for a stranger. */
    void RemoveLayer(BasicSynthElement* layer);
    void RemoveAllLayers();
    /** In order: the first is the program's first layer. */
    const std::vector<BasicSynthElement*>& GetLayers() const noexcept { return layers; }
    /** Every layer kills its voices and forgets its held keys: the program leaves its part's slot, so no note-off
        of those keys will reach it. Threads: message thread, holding the part's lock. */
    void SilenceLayers();

    /** (program, layer), after the list changed. */
    SignalN<dummy_mutex, Program*, BasicSynthElement*> LayerAdded;
    SignalN<dummy_mutex, Program*, BasicSynthElement*> LayerRemoved;

    // ---- Settings
    // -------------------------------------------------------------------------------------------

    bool IsStreaming() const noexcept { return streaming.load(std::memory_order_relaxed); }
    /** Stores the flag and passes it to every layer. */
    void SetStreaming(bool on);
    std::int32_t GetPolyphony() const noexcept { return polyphony.load(std::memory_order_relaxed); }
    /** Stores the limit (1 to 256) and passes it to every layer as its voice limit. */
    void SetPolyphony(std::int32_t voices);
    std::int32_t GetNotePolyphony() const noexcept { return notePolyphony.load(std::memory_order_relaxed); }
    /** Stores the per-key limit (0, none, to 256) and passes it to every layer. */
    void SetNotePolyphony(std::int32_t voices);
    bool IsLoopProgram() const noexcept { return loopProgram.load(std::memory_order_relaxed); }
    void SetLoopProgram(bool on) { loopProgram.store(on, std::memory_order_relaxed); }
    /** The file the program was loaded from or saved to; empty for one that never was. */
    Path GetProgramPath() const { return Path(programPath); }
    String GetProgramPathText() const { return programPath; }
    void SetProgramPath(const String& path) { programPath = path; }
    /** True when the program carries no lock password. */
    bool IsPasswordEmpty() const noexcept;

    /** The part that holds the program (null when none does); set by the part. */
    Part* GetPart() const noexcept { return part; }
    void SetPart(Part* holder) noexcept { part = holder; }

    // ---- Audio thread
    // --------------------------------------------------------------------------------------

    /** Under a try-lock of the program's lock, as the part's intake. */
    void ReceiveEvents(RenderContext& context, const Event* events, std::size_t count,
                       std::uint32_t frames) override;
    /** The block under a try-lock; skipped while another thread holds the lock. */
    void Process(RenderContext& context, std::uint32_t frames) override;

    // ---- Element operations
    // ---------------------------------------------------------------------------------

    /** Its own tuning plus that of its part (or whatever holds it). */
    float GetTotalTuning() const override;
    /** Own sources, then voice sources and MIDI sources made by name, then the parent's. */
    ControlSignalSource* FindControlSignalSource(const String& path, bool create) override;
    void GetControlSignalSourceNames(std::vector<String>& names) override;
    /** Each layer drops the element's per-voice states. */
    bool ReleaseVoiceStatesOf(const Element& element) override;
    /** The element's node with its layers under "Layers" (in the node itself in the older format). */
    void SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context) override;
    /** The base load, the layers, and the load's streaming override when it has one. */
    bool LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context,
                   int documentFormat) override;
    /** The parameters, then the stored passwords. */
    void SaveAttributes(tinyxml2::XMLElement* node, int& version) override;
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override;

  protected:
    /** For classes built on the program (the browser preview): another type and element name. */
    Program(const String& typeName, const String& elementName);

  private:
    void BindProgramParameters();
    void RenumberLayers();
    String GetProgramPathValue() const { return programPath; }
    void SetProgramPathValue(const String& path) { programPath = path; }

    RecursiveLock lock;
    std::vector<BasicSynthElement*> layers;
    Part* part = nullptr;
    std::atomic<bool> streaming{true};
    std::atomic<std::int32_t> polyphony{kDefaultPolyphony};
    std::atomic<std::int32_t> notePolyphony{0};
    std::atomic<bool> loopProgram{false};
    String programPath;
    // The passwords as documents store them: the older form deciphered, the current one kept as stored.
    String password;
    String storedPasswordV2;
    bool destroying = false;

    // Audio thread only.
    PartEventParking parking{PartEventParking::kProgramCapacity};
};
} // namespace vyr
