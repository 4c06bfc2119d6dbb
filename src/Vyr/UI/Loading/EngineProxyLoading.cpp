// The engine proxy's program reading and installing, shared by the asynchronous loader and direct loads.
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Loading/AsyncProgramLoader.h"

namespace vyr
{
// Relaxed loads are enough for the reader because the flag stands alone and no other data is
// published through it.
std::atomic<bool> gSamplesOnlyFromNativeDisks{false};

// Gives null for a cancelled load and, under the restriction, for a file on a native disk that is
// neither a sample nor a program. The asynchronous loader calls it on its worker, so it must not
// touch a part; the streaming setting comes in as an argument for that reason.
std::shared_ptr<Element> EngineProxy::ReadElementFromFile(const Path& file, bool streaming,
                                                          ElementLoadListener* listener,
                                                          const std::atomic<bool>* canceled)
{
    // Native disks give samples and program documents only: other documents (multis, bare layers) take
    // roads of their own. Program documents stay allowed: the user's own programs live on native disks.
    const std::shared_ptr<Volume> volume = file.GetVolume();
    const bool restricted = gSamplesOnlyFromNativeDisks.load(std::memory_order_relaxed) &&
                            dynamic_cast<NativeFS*>(volume.get()) != nullptr;
    // The file is probed for a sample only under the restriction; other loads skip this extra
    // step.
    const bool sample = restricted && file.CreateSampleReader() != nullptr;

    std::shared_ptr<Element> result = file.LoadElement(streaming, listener);
    // Tested after the read, so an element that loaded completely is still dropped if the cancel
    // came in meanwhile.
    if (canceled != nullptr && canceled->load())
        return nullptr;
    if (restricted && !sample && dynamic_cast<Program*>(result.get()) == nullptr)
        return nullptr;
    return result;
}

// The blocking counterpart of AsyncProgramLoader: it reads on the calling thread and keeps the
// part pointer across the read, so the part must stay alive until it returns.
bool EngineProxy::LoadFileInto(const String& partPath, const Path& file, bool temporary,
                               ElementLoadListener* listener, const std::atomic<bool>* canceled)
{
    auto* part = dynamic_cast<Part*>(getElement(partPath, false));
    if (part == nullptr)
        return false;
    const std::shared_ptr<Element> loaded =
        ReadElementFromFile(file, part->IsStreaming(), listener, canceled);
    // The cast of a null pointer is null, so failed reads, cancelled loads and elements of another
    // type all end here with the part unchanged.
    if (dynamic_cast<Program*>(loaded.get()) == nullptr)
        return false;
    AsyncProgramLoader::InsertLoadedElement(part, loaded, temporary);
    return true;
}

void EngineProxy::ResetElement(const String& partPath)
{
    ResetPart(getElement(partPath, false));
}

// Accepts null or an element that is no part and then does nothing. The program is removed under
// the same part lock that InsertLoadedElement holds while installing one.
void EngineProxy::ResetPart(Element* element)
{
    auto* part = dynamic_cast<Part*>(element);
    if (part == nullptr)
        return;
    ScopedRecursiveLock guard(part->GetLock());
    part->SetProgram(nullptr);
}

// False means no part, no program or a program without a path text, and out is then left
// untouched. LoadNeighbour relies on this to end without browsing.
bool EngineProxy::GetPartProgramPath(const String& partPath, Path& out)
{
    auto* part = dynamic_cast<Part*>(getElement(partPath, false));
    const Program* program = part != nullptr ? part->GetProgram() : nullptr;
    if (program == nullptr || program->GetProgramPathText().IsEmpty())
        return false;
    out = program->GetProgramPath();
    return true;
}
} // namespace vyr
