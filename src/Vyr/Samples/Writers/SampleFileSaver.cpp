/*
 * Encodes a whole sample through a SampleWriter, either into a file that replaces the target or
 * into memory. Both routes build the same chain, a juce stream under a DefaultOutputStream under a
 * writer, and run header, frames and Finish on it. The Path overload only turns its target into a
 * juce::File and hands it to the other one.
 */
#include "Vyr/Samples/Writers/SampleFileSaver.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/NativeFileReplace.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vyr
{
bool SaveSampleFile(const juce::File& target, const MemorySample& sample, const SampleFileFormat& format)
{
    return ReplaceNativeFile(target, true,
                             [&sample, &format](juce::OutputStream& out)
                             {
                                 DefaultOutputStream stream(&out, false);
                                 const std::unique_ptr<SampleWriter> writer(SampleWriter::Create(&stream, 0, format));
                                 if (writer == nullptr)
                                     return false;
                                 WriteSampleFile(*writer, sample);
                                 writer->Finish();
                                 // WriteSampleFile returns nothing, so failures show only in
                                 // IsGood(), which is asked last to cover what Finish does as
                                 // well.
                                 return writer->IsGood();
                             });
}

bool SaveSampleFile(const Path& target, const MemorySample& sample, const SampleFileFormat& format)
{
    const Path resolved = target.Resolve();
    const std::shared_ptr<Volume> volume = resolved.GetVolume();
    if (volume != nullptr && volume->GetKind() != Volume::KindNative)
        return false;
    const juce::File file = NativeFS::FileFromText(resolved.ToString());
    return file != juce::File() && SaveSampleFile(file, sample, format);
}

std::optional<juce::MemoryBlock> EncodeSampleAsWav(const MemorySample& sample)
{
    juce::MemoryBlock bytes;
    {
        // The inner scope ends this stream before bytes is returned: a MemoryOutputStream lets its
        // block grow past the data and trims it when destroyed.
        juce::MemoryOutputStream out(bytes, false);
        DefaultOutputStream stream(&out, false);
        const std::unique_ptr<SampleWriter> writer(SampleWriter::Create(&stream, 0, SampleFileFormat::Wav));
        if (writer == nullptr)
            return std::nullopt;
        WriteSampleFile(*writer, sample);
        writer->Finish();
        if (!writer->IsGood())
            return std::nullopt;
    }
    return bytes;
}
} // namespace vyr
