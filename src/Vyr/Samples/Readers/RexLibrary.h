#pragma once

#include "Vyr/Utils/String.h"

#include <cstdint>
#include <mutex>

namespace vyr
{
/** The REX shared library, a closed library for REX2 loops: loaded at run time from the bundle's
    Contents/Frameworks folder when it is there, absent by default. When it is absent IsAvailable answers
    no and nothing calls into it.

    Every call into the library happens under the process-wide recursive lock (Lock/Unlock, or a
    RexLibrary::ScopedLock); the library stays initialised while at least one reader holds a user.

    Threads: any thread but the audio thread. */
class RexLibrary
{
  public:
    /** The library's records as the call sites use them: 32-bit signed values in native order. */
    struct Info
    {
        int32_t channels;
        int32_t sampleRate;
        int32_t sliceCount;
        int32_t unused3;
        /** Thousandths of a beat per minute. */
        int32_t tempo;
        /** Ticks: 1/15360 of a quarter note. */
        int32_t loopLength;
        int32_t numerator;
        int32_t denominator;
        int32_t unused8;
    };
    struct SliceInfo
    {
        /** Ticks. */
        int32_t position;
        /** Frames. */
        int32_t length;
    };

    using InitializeFn = int32_t (*)();
    using UninitializeFn = void (*)();
    using CreateFn = int32_t (*)(void** handle, const char* bytes, int32_t size, void* reserved1,
                                 void* reserved2);
    using GetInfoFn = int32_t (*)(void* handle, int32_t size, Info* info);
    using GetSliceInfoFn = int32_t (*)(void* handle, int32_t slice, int32_t size, SliceInfo* info);
    using RenderSliceFn = int32_t (*)(void* handle, int32_t slice, int32_t frames, float* outputs[2]);
    using DeleteFn = void (*)(void** handle);

    struct Functions
    {
        InitializeFn initialize = nullptr;
        UninitializeFn uninitialize = nullptr;
        CreateFn create = nullptr;
        GetInfoFn getInfo = nullptr;
        GetSliceInfoFn getSliceInfo = nullptr;
        RenderSliceFn renderSlice = nullptr;
        DeleteFn destroy = nullptr;
    };

    /** The library file inside the bundle's Contents/Frameworks folder. */
    static constexpr const char* kFileName = "REXSharedLibrary.so";

    /** True when the library is loaded and initialises (or is initialised by a reader already). */
    static bool IsAvailable();

    /** Loads the library from a file, replacing one loaded before when no reader holds it; false (nothing
        loaded) when the file does not open or lacks one of the seven functions. Tests load a stand-in
        with it. */
    static bool LoadFrom(const String& libraryFile);
    /** Unloads the library when no reader holds it; afterwards it stays absent until the next LoadFrom. */
    static void Unload();

    static void Lock();
    static void Unlock();

    class ScopedLock
    {
      public:
        ScopedLock() { Lock(); }
        ~ScopedLock() { Unlock(); }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;
    };

    /** Under the lock: takes one user, initialising the library for the first; false when it cannot. */
    static bool AcquireUser();
    /** Under the lock: gives one user back, uninitialising the library after the last. */
    static void ReleaseUser();
    /** The loaded functions; only meaningful while a user is held. */
    static const Functions& GetFunctions();
};
} // namespace vyr
