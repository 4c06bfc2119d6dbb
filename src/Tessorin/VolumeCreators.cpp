#include "Tessorin/VolumeCreators.h"

#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/FileSystem/fs1/VyrFS.h"
#include "Vyr/Import/Vyr1Volume.h"

namespace tzr
{
void RegisterVolumeCreators(vyr::VFSHolder& registry)
{
    registry.RegisterVolumeCreator(std::make_unique<vyr::VyrFSVolumeCreator>());
    registry.RegisterVolumeCreator(std::make_unique<vyr::VyrFS2VolumeCreator>());
    registry.RegisterVolumeCreator(std::make_unique<vyr::Vyr1VolumeCreator>());
}
} // namespace tzr
