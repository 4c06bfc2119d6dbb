#include "Vyr/Engine/Parts/SamplingUnit.h"

#include "Vyr/Engine/Synth/SynthElementTypes.h"

namespace vyr
{
void SamplingUnit::RegisterParameters()
{
    ProcessingElement::RegisterParameters();
}

SamplingUnit::SamplingUnit(const String& elementName) : ProcessingElement("SamplingUnit", elementName)
{
    RegisterSynthElementTypes();
}

SamplingUnit::~SamplingUnit() = default;

void SamplingUnit::Render(RenderContext&, std::uint32_t, ProcessingElementState&) {}
} // namespace vyr
