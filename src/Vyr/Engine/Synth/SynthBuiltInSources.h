#pragma once

#include "Vyr/Utils/String.h"

#include <functional>
#include <vector>

namespace vyr
{
class ControlSignalSource;
class ProcessingElement;

/*  The modulation sources that the containers of the sound tree make on first use, when a connection names
    them by an "@" name instead of a path: the MIDI sources ("@MIDI CC %1", "@PitchBend", "@ChanAfterTouch",
    "@PolyAfterTouch"), which the synth, parts groups, parts and programs make, and the voice sources
    ("@OrganPan", "@Unison", "@Random", "@VoiceParam ..."), which only programs make.

    The source classes belong to the modulation library, which the engine does not link: each family's maker
    is installed at start-up by the library that has the classes. Until then no such source is made, and a
    connection that names one stays unbound.

    Threads: makers are installed at start-up and read by the message thread and loaders. */
namespace SynthBuiltInSources
{
enum class Family
{
    Midi,
    Voice,
};

/** Makes a new source for the name, or null for a name the family does not know. */
using Maker = std::function<ControlSignalSource*(const String& name)>;

/** Installs the family's maker, replacing the one before (an empty maker removes it). */
void SetMaker(Family family, Maker maker);
bool HasMaker(Family family);
/** The family's maker (empty when none is installed). */
Maker GetMaker(Family family);
/** A new source from the family's maker; null without a maker or for a name it does not know. */
ControlSignalSource* Make(Family family, const String& name);

/** The lookup of a container: the container's own source of that name, else, when asked to create, a new
    one from the families in order, marked built-in (never saved with the document: it is made again on
    first use) and added to the container's sources under its lock. Null when neither is found; the caller
    then asks its parent. */
ControlSignalSource* FindOrCreate(ProcessingElement& container, const String& name, bool create,
                                  std::initializer_list<Family> families);

/** Appends the names that parts and programs offer for modulation without them existing yet: "@MIDI CC %1"
    for 0 to 127, "@PitchBend" and "@ChanAfterTouch". */
void AppendMidiSourceNames(std::vector<String>& names);

/** "@MIDI CC %1" filled with the controller number. */
String MidiControllerSourceName(int controller);
} // namespace SynthBuiltInSources
} // namespace vyr
