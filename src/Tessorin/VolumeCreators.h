#pragma once

namespace vyr
{
class VFSHolder;
}

namespace tzr
{
/** The product's sound-bank creators, in the order the registry asks them: version-1 containers,
    version-2 containers, legacy banks. Once per process, at start-up. */
void RegisterVolumeCreators(vyr::VFSHolder& registry);
} // namespace tzr
