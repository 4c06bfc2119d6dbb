#include "Vyr/Samples/Writers/SampleFileSaver.h"

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Utils/DefaultOutputStream.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vyr
{
bool SaveSampleFile(const juce::File& target, const MemorySample& sample, const SampleFileFormat& format)
{
    juce::File file = target;
    if (file.isSymbolicLink())
        file = file.getLinkedTarget();
    if (file == juce::File() || file.isDirectory() || !file.getParentDirectory().createDirectory())
        return false;

    const juce::TemporaryFile aside(file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(aside.getFile());
        if (!out.openedOk() || !out.truncate().wasOk())
            return false;
        DefaultOutputStream stream(&out, false);
        const std::unique_ptr<SampleWriter> writer(SampleWriter::Create(&stream, 0, format));
        if (writer == nullptr)
            return false;
        WriteSampleFile(*writer, sample);
        writer->Finish();
        out.flush();
        if (!writer->IsGood() || out.getStatus().failed())
            return false;
    }
    return aside.overwriteTargetFileWithTemporary();
}
} // namespace vyr
