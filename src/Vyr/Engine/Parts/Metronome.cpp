/*
 * Registers the synth element types on construction and otherwise relies on the processing
 * element, with a render step that does nothing.
 */
#include "Vyr/Engine/Parts/Metronome.h"

#include "Vyr/Engine/Synth/SynthElementTypes.h"

namespace vyr
{
void Metronome::RegisterParameters()
{
    ProcessingElement::RegisterParameters();
}

Metronome::Metronome() : ProcessingElement("Metronome", String())
{
    RegisterSynthElementTypes();
}

Metronome::~Metronome() = default;

void Metronome::Render(RenderContext&, std::uint32_t, ProcessingElementState&) {}
} // namespace vyr
