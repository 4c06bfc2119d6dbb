#pragma once

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

namespace vyr
{
/** RenderContext::GetElementState, with its common answers (a shared element's live state, a voice's state
    in its home slot) made without a call: the render path asks this several times per voice and block. */
inline ElementState* StateOf(RenderContext& context, Element& element)
{
    VoiceContext* const voice = context.GetCurrentVoice();
    if (voice == nullptr || !element.IsPerVoice())
        return element.GetLiveState();
    if (ElementState* state = voice->StateAtHome(element, element.GetSerial()))
        return state;
    return context.GetElementState(element);
}
} // namespace vyr
