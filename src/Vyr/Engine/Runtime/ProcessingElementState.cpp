#include "Vyr/Engine/Runtime/ProcessingElementState.h"

#include "Vyr/Engine/Runtime/ProcessingElement.h"

namespace vyr
{
float ProcessingElementState::GetSampleRate() const noexcept
{
    return GetOwner() != nullptr ? GetOwner()->GetSampleRate() : 0.0f;
}

std::uint16_t ProcessingElementState::GetMaxBlockSize() const noexcept
{
    return GetOwner() != nullptr ? GetOwner()->GetMaxBlockSize() : 0;
}

bool ProcessingElementState::IsFlagged() const noexcept
{
    return GetOwner() != nullptr && GetOwner()->IsPrepared();
}

int ProcessingElementState::GetOutputNumChannels(unsigned bus) const noexcept
{
    // Processing states belong to processing elements only.
    const auto* owner = static_cast<const ProcessingElement*>(GetOwner());
    return owner != nullptr ? owner->GetOutputNumChannels(bus) : 0;
}
} // namespace vyr
