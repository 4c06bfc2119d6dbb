#pragma once

#include <cstdint>

namespace vyr
{
class Program;

/*  What a program asks of its layers: the layer class implements it beside its synth-element base. A program
    keeps the layers it adopts in order and hands each one, when adopted and whenever the program's own
    settings change, its program, the streaming flag, the voice limits and its position in the list.

    Threads: message thread, or a loader holding the program's lock. */
class ProgramLayerInterface
{
  public:
    ProgramLayerInterface() = default;
    ProgramLayerInterface(const ProgramLayerInterface&) = delete;
    ProgramLayerInterface& operator=(const ProgramLayerInterface&) = delete;
    virtual ~ProgramLayerInterface() = default;

    /** The program that holds the layer; null when it leaves. */
    virtual void SetProgram(Program* program) = 0;
    virtual void SetStreaming(bool streaming) = 0;
    /** The program's "Polyphony"; the layer may have a limit of its own that wins. */
    virtual void SetVoiceLimit(std::int32_t programPolyphony) = 0;
    /** The program's "NotePolyphony": voices per key, 0 for no limit. */
    virtual void SetNoteVoiceLimit(std::int32_t voicesPerKey) = 0;
    /** The layer's position in the program's list, which events aimed at a layer index name. */
    virtual void SetLayerIndex(std::int32_t index) = 0;
    /** Silences and frees every voice at once (content under the voices changed). */
    virtual void KillAllVoices() = 0;
    /** Forgets the keys it holds and the notes it holds back: its program leaves the part and will not hear
        their note-offs. Nothing in the base. */
    virtual void ForgetKeys() {}
};
} // namespace vyr
