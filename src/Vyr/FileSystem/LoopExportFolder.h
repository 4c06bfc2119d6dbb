#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vyr
{
/*  The private folder where dragged-out loops are written before the system takes them: one per process
    (mode 0700, made with mkdtemp in the system's temporary folder), so no other user can read the
    exports, plant a link under a predictable name or race the write. The folder and its files go with the
    object; the process's own folder goes at shutdown.

    Threads: message thread. */
class LoopExportFolder
{
  public:
    LoopExportFolder() = default;
    ~LoopExportFolder();
    LoopExportFolder(const LoopExportFolder&) = delete;
    LoopExportFolder& operator=(const LoopExportFolder&) = delete;

    /** The process's folder, removed at shutdown. */
    static LoopExportFolder& ForProcess();

    /** The folder, made on first use; an invalid file when it cannot be made. */
    juce::File GetFolder();
    /** A scratch file for a writer that replaces its target (empty folder "staging" inside). */
    juce::File GetStagingFile(const juce::String& name);
    /** Writes the bytes as name in the folder: an earlier file of that name is removed and the new one
        created with O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600. The file, or nothing when any step fails
        (no file is left behind then). */
    std::optional<juce::File> Publish(const juce::String& name, const juce::MemoryBlock& bytes);

  private:
    juce::File folder;
};
} // namespace vyr
