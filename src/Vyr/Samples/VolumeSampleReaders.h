#pragma once

#include "Vyr/FileSystem/Path.h"

#include <memory>

namespace vyr
{
class SampleReader;
class Volume;

/** What every volume does for CreateSampleReader unless it replaces it: a split name ('*' first) gives a
    split-sample reader over the parts in the path's folder; a folder gives null; any other file is opened
    through the volume and handed to SampleReader::Create. Null when nothing reads the file. Threads: any
    thread but the audio thread. */
std::shared_ptr<SampleReader> CreateVolumeSampleReader(Volume& volume, const Path& localPath);

/** Installs CreateVolumeSampleReader as the volumes' default, keeping the installed element loader. Once
    at start-up, before other threads use volumes; calling it again changes nothing. */
void InstallVolumeSampleReaders();
} // namespace vyr
