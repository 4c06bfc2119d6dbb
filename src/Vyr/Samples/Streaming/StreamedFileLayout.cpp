#include "Vyr/Samples/Streaming/StreamedFileLayout.h"

#include "Vyr/FileSystem/BufferedFileInputStream.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Samples/Readers/LibSndFileSampleReader.h"
#include "Vyr/Utils/DefaultInputStream.h"

#include <juce_core/juce_core.h>

#include <new>

#include <sys/stat.h>

namespace vyr
{
bool StreamedFileLayout::IdentityOf(const std::string& nativePath, FileIdentity& identity) noexcept
{
    struct stat status
    {
    };
    if (::stat(nativePath.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    identity.device = static_cast<uint64_t>(status.st_dev);
    identity.node = static_cast<uint64_t>(status.st_ino);
    identity.size = static_cast<int64_t>(status.st_size);
    // A write moves both times; a touch that sets the modification time back still moves the change time.
    identity.modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
    identity.changedSeconds = static_cast<int64_t>(status.st_ctim.tv_sec);
    identity.changedNanoseconds = static_cast<int64_t>(status.st_ctim.tv_nsec);
    return true;
}

std::shared_ptr<SampleReader> StreamedFileLayout::Reopen()
{
    if (!learned_)
        return nullptr;
    FileIdentity now;
    if (!IdentityOf(nativePath_, now) || !(now == identity_))
    {
        learned_ = false;
        return nullptr;
    }
    auto file = std::make_unique<BufferedFileInputStream>(juce::File(nativePath_));
    if (!file->openedOk())
    {
        learned_ = false;
        return nullptr;
    }
    auto stream = std::make_unique<DefaultInputStream>(file.release(), true);
    auto reader =
        std::make_shared<StoredFramesReader>(Path(nativePath_.c_str()), stream.get(), frames_, true);
    stream.release();
    if (!reader->Open())
    {
        learned_ = false;
        return nullptr;
    }
    return reader;
}

std::shared_ptr<SampleReader> StreamedFileLayout::Open(const Path& path)
{
    std::shared_ptr<SampleReader> reader = path.CreateSampleReader();
    if (reader == nullptr)
        learned_ = false;
    else
        Learn(*reader);
    return reader;
}

bool StreamedFileLayout::Learn(SampleReader& reader)
{
    learned_ = false;
    // Only a plain file read from its start by the general reader: its frames can be found again by its
    // native path alone.
    auto* general = dynamic_cast<LibSndFileSampleReader*>(&reader);
    if (general == nullptr || general->GetStartOffset() != 0)
        return false;
    auto* adaptor = dynamic_cast<DefaultInputStream*>(general->GetStream());
    auto* file =
        adaptor != nullptr ? dynamic_cast<juce::FileInputStream*>(adaptor->GetWrappedStream()) : nullptr;
    if (file == nullptr)
        return false;
    try
    {
        nativePath_ = file->getFile().getFullPathName().toStdString();
    }
    catch (const std::bad_alloc&)
    {
        return false; // not learned: the file opens the usual way
    }
    FileIdentity before;
    FileIdentity after;
    // The file asked about before and after the frames are found: a file replaced meanwhile is not learned.
    learned_ = IdentityOf(nativePath_, before) && general->FindStoredFrames(frames_) &&
               IdentityOf(nativePath_, after) && before == after;
    identity_ = before;
    return learned_;
}
} // namespace vyr
