/*
 * Loads the REX library at run time and shares it between readers through one process-wide state:
 * the handle, the function table and a user count, guarded by a recursive lock. The first
 * IsAvailable or AcquireUser searches the bundle unless LoadFrom or Unload has already settled the
 * matter. The first user initialises the library and the last one uninitialises it; while users
 * remain, it is neither replaced nor unloaded.
 */
#include "Vyr/Samples/Readers/RexLibrary.h"

#include "Vyr/FileSystem/BundleLocation.h"

#include <dlfcn.h>

namespace vyr
{
namespace
{
struct LibraryState
{
    std::recursive_mutex lock;
    void* handle = nullptr;
    RexLibrary::Functions functions;
    int32_t users = 0;
    /** The bundle is searched once; LoadFrom and Unload decide from then on. */
    bool bundleSearched = false;
};

LibraryState& State()
{
    static LibraryState state;
    return state;
}

template <typename F> bool Find(void* handle, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(handle, name));
    return function != nullptr;
}

bool LoadLocked(LibraryState& state, const String& libraryFile)
{
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols from resolving references in libraries loaded afterwards.
    void* handle = dlopen(libraryFile.CStr(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    RexLibrary::Functions functions;
    const bool complete =
        Find(handle, "REXInitializeDLL", functions.initialize) &&
        Find(handle, "REXUninitializeDLL", functions.uninitialize) &&
        Find(handle, "REXCreate", functions.create) && Find(handle, "REXGetInfo", functions.getInfo) &&
        Find(handle, "REXGetSliceInfo", functions.getSliceInfo) &&
        Find(handle, "REXRenderSlice", functions.renderSlice) && Find(handle, "REXDelete", functions.destroy);
    if (!complete)
    {
        dlclose(handle);
        return false;
    }
    // The state changes only once all the functions are found, so a handle is not stored with a
    // partial table.
    state.handle = handle;
    state.functions = functions;
    return true;
}

void UnloadLocked(LibraryState& state)
{
    if (state.handle != nullptr)
        dlclose(state.handle);
    state.handle = nullptr;
    // The old pointers would lead into unmapped code after dlclose.
    state.functions = RexLibrary::Functions{};
}

void SearchBundleLocked(LibraryState& state)
{
    if (state.bundleSearched)
        return;
    // Set before the search, so a missing or unusable library is not looked for again.
    state.bundleSearched = true;
    const juce::File bundle = BundleLocation::FindBundleForBinary(BundleLocation::GetOwnBinary());
    if (!bundle.isDirectory())
        return;
    const juce::File library = bundle.getChildFile("Contents/Frameworks").getChildFile(RexLibrary::kFileName);
    if (library.existsAsFile())
        LoadLocked(state, String(library.getFullPathName().toRawUTF8()));
}
} // namespace

bool RexLibrary::IsAvailable()
{
    LibraryState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (state.users > 0)
        return true;
    SearchBundleLocked(state);
    if (state.handle == nullptr)
        return false;
    // A trial initialisation, undone at once. It is reached only without users, as uninitialising
    // would otherwise pull the library from under a reader.
    if (state.functions.initialize() != 1)
        return false;
    state.functions.uninitialize();
    return true;
}

bool RexLibrary::LoadFrom(const String& libraryFile)
{
    LibraryState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (state.users > 0)
        return false;
    // Even if this load fails, a later IsAvailable will not fall back to the bundle's copy.
    state.bundleSearched = true;
    UnloadLocked(state);
    return LoadLocked(state, libraryFile);
}

void RexLibrary::Unload()
{
    LibraryState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.bundleSearched = true;
    if (state.users == 0)
        UnloadLocked(state);
}

void RexLibrary::Lock()
{
    State().lock.lock();
}

void RexLibrary::Unlock()
{
    State().lock.unlock();
}

bool RexLibrary::AcquireUser()
{
    LibraryState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (state.users > 0)
    {
        ++state.users;
        return true;
    }
    SearchBundleLocked(state);
    // A failed initialisation leaves the count at 0, so the next call tries again.
    if (state.handle == nullptr || state.functions.initialize() != 1)
        return false;
    state.users = 1;
    return true;
}

void RexLibrary::ReleaseUser()
{
    LibraryState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // A surplus release is ignored, which keeps the count from going negative.
    if (state.users <= 0)
        return;
    if (--state.users == 0)
        state.functions.uninitialize();
}

const RexLibrary::Functions& RexLibrary::GetFunctions()
{
    return State().functions;
}
} // namespace vyr
