#include "Vyr/Engine/Runtime/VoiceContextPool.h"

#include <new>

namespace vyr
{
VoiceContextPool::VoiceContextPool() = default;

VoiceContextPool::~VoiceContextPool()
{
    freeList.consume_all([](VoiceContext* voice) { delete voice; });
}

VoiceContextPool& VoiceContextPool::Instance()
{
    static VoiceContextPool pool;
    return pool;
}

VoiceContext* VoiceContextPool::Create()
{
    auto* voice = new (std::nothrow) VoiceContext();
    if (voice == nullptr)
        return nullptr;
    voice->pool = this;
    created.fetch_add(1);
    return voice;
}

VoiceContextRef VoiceContextPool::Acquire()
{
    VoiceContext* voice = nullptr;
    if (!freeList.pop(voice))
        voice = Create();
    return VoiceContextRef(voice);
}

void VoiceContextPool::Reserve(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        VoiceContext* voice = Create();
        if (voice == nullptr)
            return;
        if (!freeList.bounded_push(voice))
        {
            created.fetch_sub(1);
            delete voice;
            return;
        }
    }
}

void VoiceContextPool::Release(VoiceContext* voice) noexcept
{
    // Always: a voice may hold states without ever having started.
    voice->Reset();
    if (freeList.bounded_push(voice))
        return;
    created.fetch_sub(1);
    delete voice;
}
} // namespace vyr
