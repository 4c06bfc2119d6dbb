#include "Vyr/Engine/Parts/Synth.h"

#include "Vyr/Engine/Synth/SynthElementTypes.h"

#include <algorithm>

namespace vyr
{
namespace
{
/** Events posted to the synth between two blocks: editors' commands, a few at a time. */
constexpr std::size_t kSynthPendingEventCapacity = 64;
} // namespace

void Synth::RegisterParameters()
{
    // Nothing of its own: the common synth-element parameters.
    BasicSynthElement::RegisterParameters();
}

Synth::Synth() : PartsContainer("Synth", kElementName)
{
    RegisterSynthElementTypes();
    namespace P = SynthElementParameter;
    BindCommonParameters(P::gain | P::pan | P::panLaw | P::displayName | P::outputName);
    // Editors post to the whole multi (the key-switch learn's all-notes-off) from the message thread.
    ReservePendingEvents(kSynthPendingEventCapacity);
}

Synth::~Synth() = default;

void Synth::SelectPart(const BasicSynthElement& part)
{
    const auto& list = GetParts();
    if (std::find(list.begin(), list.end(), &part) == list.end())
        return;
    AddChildAlias(String(kSelectedPartAlias), part.GetName().Get());
}

BasicSynthElement* Synth::GetSelectedPart()
{
    if (!HasChildAlias(String(kSelectedPartAlias)))
        return nullptr;
    String target(kSelectedPartAlias);
    ResolveChildAlias(target);
    for (BasicSynthElement* part : GetParts())
        if (part->GetName().Get() == target)
            return part;
    return nullptr;
}

float Synth::GetTotalTuning() const
{
    return GetOwnTuning();
}

bool Synth::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int documentFormat)
{
    const bool result = PartsContainer::LoadState(node, context, documentFormat);
    if (GetSelectedPart() == nullptr && !GetParts().empty())
        SelectPart(*GetParts().front());
    return result;
}

void Synth::PartInsertedHere(BasicSynthElement& part)
{
    if (GetSelectedPart() == nullptr)
        SelectPart(part);
}

void Synth::PartLeaving(BasicSynthElement& part, std::size_t index)
{
    if (GetSelectedPart() != &part)
        return;
    const auto& list = GetParts();
    // The only part keeps the alias: there is nothing else to select.
    if (index + 1 < list.size())
        SelectPart(*list[index + 1]);
    else if (index > 0)
        SelectPart(*list[index - 1]);
}
} // namespace vyr
