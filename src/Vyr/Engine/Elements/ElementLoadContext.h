#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/String.h"

namespace vyr
{
class ElementLoadListener;

/** The document format handed to LoadState and on to the connection, mapper and class loaders. */
namespace DocumentFormat
{
/** Documents of the older sampler product (root "HalvaneProgram", or any root but "VYR4"). */
inline constexpr int legacy = -1;
/** Documents whose root is "VYR4". */
inline constexpr int current = 2147483647;
} // namespace DocumentFormat

/** The options of one load, handed to every element's LoadState. Threads: the loading thread. */
class ElementLoadContext
{
  public:
    /** The folder of the file being loaded (empty when loading from memory), for elements that refer to
        files. */
    Path baseFolder;
    /** When present, loaded programs take it as their "Streaming" setting. */
    bool streaming = false;
    bool hasStreaming = false;
    /** When false, LoadState leaves the "Connections" child alone. */
    bool loadConnections = true;
    /** Sample players raise an old interpolation setting to the current default. */
    bool upgradeInterpolation = false;
    /** When not empty, only what it names is loaded (the caller's filter text). */
    String loadFilter;
    /** Told of each element loaded and of every node before it is loaded; may be null. Not owned. */
    ElementLoadListener* loadListener = nullptr;

    void SetStreamingOverride(bool value) noexcept
    {
        streaming = value;
        hasStreaming = true;
    }
};
} // namespace vyr
