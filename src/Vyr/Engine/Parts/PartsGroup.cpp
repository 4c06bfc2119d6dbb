#include "Vyr/Engine/Parts/PartsGroup.h"

#include "Vyr/Engine/Synth/SynthElementTypes.h"

namespace vyr
{
void PartsGroup::RegisterParameters()
{
    // Nothing of its own: the common synth-element parameters.
    BasicSynthElement::RegisterParameters();
}

PartsGroup::PartsGroup() : PartsContainer("PartsGroup", String())
{
    RegisterSynthElementTypes();
    namespace P = SynthElementParameter;
    BindCommonParameters(P::gain | P::pan | P::panLaw | P::mute | P::solo | P::displayName | P::outputName);
}

PartsGroup::~PartsGroup() = default;

float PartsGroup::GetTotalTuning() const
{
    return GetOwnTuning() + GetTuningAbove();
}
} // namespace vyr
