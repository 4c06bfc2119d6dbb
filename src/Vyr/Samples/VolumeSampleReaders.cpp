/*
 * Picks the way to read a sample from its name, its attributes and the kind of volume, and
 * installs that choice as the volumes' default loader; a folder or a stream that does not open
 * gives null.
 */
#include "Vyr/Samples/VolumeSampleReaders.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Samples/Readers/MultiFileSampleReader.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Utils/InputStream.h"

namespace vyr
{
std::shared_ptr<SampleReader> CreateVolumeSampleReader(Volume& volume, const Path& localPath)
{
    const Path fullPath = volume.GetRootPath().GetChild(localPath);
    const String fileName = localPath.GetFileName();
    // Tested before the attributes: the name alone decides here, and the parts are looked for in
    // the parent folder.
    if (fileName.StartsWith("*"))
        return CreateSplitSampleReader(fullPath.GetParent(), fileName);
    if (volume.GetAttributes(localPath).isDirectory)
        return nullptr;
    // Files on the disk are read through a block: the header walks would otherwise reach the system for
    // every few bytes.
    auto* native = dynamic_cast<NativeFS*>(&volume);
    std::unique_ptr<InputStream> stream = native != nullptr ? native->CreateBufferedInputStream(localPath)
                                                            : volume.CreateInputStream(localPath);
    if (stream == nullptr)
        return nullptr;
    // release() ends this function's ownership, so nothing here frees the stream afterwards.
    return std::shared_ptr<SampleReader>(SampleReader::Create(Path(fileName), stream.release(), 0, true));
}

void InstallVolumeSampleReaders()
{
    Volume::DefaultLoaders loaders = Volume::GetDefaultLoaders();
    loaders.createSampleReader = &CreateVolumeSampleReader;
    Volume::SetDefaultLoaders(std::move(loaders));
}
} // namespace vyr
