/*
 * Resolves the path first and then chooses by the kind of its volume how the caller's writer gets
 * a stream: through a native file replacement, or straight from the volume.
 */
#include "Vyr/FileSystem/ExportFile.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/NativeFileReplace.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Utils/DefaultOutputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <memory>

namespace vyr
{
bool WriteExportFile(const Path& path, const std::function<bool(OutputStream&)>& write)
{
    if (path.IsEmpty())
        return false;
    const Path resolved = path.Resolve();
    const std::shared_ptr<Volume> volume = resolved.GetVolume();
    // A path on no volume also takes this branch, and its text is read as a native file name.
    if (volume == nullptr || volume->GetKind() == Volume::KindNative)
    {
        return ReplaceNativeFile(NativeFS::FileFromText(resolved.ToString()), false,
                                 [&write](juce::OutputStream& out)
                                 {
                                     DefaultOutputStream stream(&out, false);
                                     return write(stream);
                                 });
    }
    if (!volume->IsWritable())
        return false;
    std::unique_ptr<OutputStream> stream = resolved.CreateOutputStream(false);
    if (stream == nullptr)
        return false;
    const bool written = write(*stream);
    // The stream is destroyed before Delete, so this function no longer holds the file open when
    // it is removed.
    stream.reset();
    if (!written)
        resolved.Delete(false);
    return written;
}
} // namespace vyr
