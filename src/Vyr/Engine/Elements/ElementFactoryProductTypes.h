#pragma once

#include "Vyr/Engine/Elements/ElementTypeInfo.h"

namespace vyr
{
class ElementFactory;

/** The product's own element classes: its subclasses of the program, layer and keygroup, and the script
    processor, which only the product offers. */
struct ProductElementCreators
{
    ElementCreator program;
    ElementCreator layer;
    ElementCreator keygroup;
    ElementCreator scriptProcessor;
};

/** Replaces the records of "Program", "Layer" and "Keygroup" by visible structural records with the
    product's creators, and registers "ScriptProcessor" (shown as "Script Processor", an event processor).
    Repeating it with the same creators changes nothing; a second "ScriptProcessor" creator is ignored.
    Threads: any but the audio thread, before documents load. */
void InstallProductElementTypes(ElementFactory& factory, const ProductElementCreators& creators);

/** InstallProductElementTypes on the process-wide factory, done by the first call of the process only;
    concurrent callers wait until it is done. True for the call that did it. The product processor's
    constructor calls it, so every later plug-in instance leaves the factory as the first one set it.
    Threads: any but the audio thread. */
bool InstallProductElementTypesOnce(const ProductElementCreators& creators);
} // namespace vyr
