#include "Vyr/FileSystem/FileCopy.h"

#include "Vyr/FileSystem/FolderWalk.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/NativeFileReplace.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Utils/DefaultOutputStream.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <unistd.h>

namespace vyr
{
namespace
{
// Block of a single-file copy.
constexpr int kFileCopyBlock = 4096;

int PageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 && size <= (1 << 20) ? static_cast<int>(size) : 4096;
}

enum class Transfer
{
    Complete,
    NoInput,
    NoOutput,
    Incomplete,
};

/** Moves every byte of input into output, block by block. A read that yields nothing before the end, or a
    failed write, makes the copy incomplete; with stopAtFailure a failed write ends it at once. */
Transfer CopyStream(InputStream& input, OutputStream& output, int blockSize, bool stopAtFailure)
{
    std::vector<char> block(static_cast<std::size_t>(blockSize));
    bool complete = true;
    while (!input.IsExhausted())
    {
        const int count = input.Read(block.data(), blockSize);
        if (count <= 0)
        {
            // Not at the end and nothing arrives: a read error, which would otherwise loop for ever.
            complete = false;
            break;
        }
        if (!output.Write(block.data(), count))
        {
            complete = false;
            if (stopAtFailure)
                break;
        }
    }
    output.Flush();
    return complete ? Transfer::Complete : Transfer::Incomplete;
}

/** Copies source over destination. On a native disk the copy is written aside and moved over the
    destination once complete, so a failed copy leaves the file that was there; volumes without a move (the
    product's only writable ones are native) are written in place. */
Transfer TransferBytes(const Path& source, const Path& destination, int blockSize, bool stopAtFailure)
{
    std::unique_ptr<InputStream> input = source.CreateInputStream();
    if (input == nullptr)
        return Transfer::NoInput;

    const Path target = destination.Resolve();
    const std::shared_ptr<Volume> volume = target.GetVolume();
    if (volume != nullptr && volume->GetKind() == Volume::KindNative)
    {
        const juce::File file =
            NativeFS::FileFromText(volume->GetAbsolutePath(target.GetLocalPath()).ToString());
        if (file == juce::File())
            return Transfer::NoOutput;
        Transfer transfer = Transfer::NoOutput;
        // As the volume's own streams do, a missing folder is made.
        const bool replaced = ReplaceNativeFile(file, true,
                                                [&](juce::OutputStream& out)
                                                {
                                                    DefaultOutputStream stream(&out, false);
                                                    transfer = CopyStream(*input, stream, blockSize, true);
                                                    return transfer == Transfer::Complete;
                                                });
        if (replaced)
            return Transfer::Complete;
        return transfer == Transfer::Complete ? Transfer::Incomplete : transfer;
    }

    std::unique_ptr<OutputStream> output = destination.CreateOutputStream(false);
    if (output == nullptr)
        return Transfer::NoOutput;
    return CopyStream(*input, *output, blockSize, stopAtFailure);
}
} // namespace

bool FileCopy::CopyFileTo(const Path& source, const Path& destination)
{
    const PathAttributes attributes = source.GetAttributes();
    if (!attributes.exists || !attributes.isFile || attributes.isDirectory)
        return false;
    // Opening the destination empties it: for the source itself that would lose the file.
    if (FolderWalk::IsSameOrInside(destination, source))
        return false;
    return TransferBytes(source, destination, kFileCopyBlock, true) == Transfer::Complete;
}

bool FileCopy::CopyTo(const Path& source, const Path& destination, bool recursive)
{
    if (FolderWalk::IsSameOrInside(destination, source))
        return false;

    const int pageSize = PageSize();
    bool ok = true;
    std::vector<std::pair<Path, Path>> pending{{source, destination}};
    std::unordered_set<std::string> copiedFolders;
    while (!pending.empty())
    {
        auto [from, to] = std::move(pending.back());
        pending.pop_back();

        const bool folder = from.GetAttributes().isDirectory;
        if (!folder)
        {
            if (TransferBytes(from, to, pageSize, false) != Transfer::Complete)
                ok = false;
            continue;
        }
        if (!recursive)
        {
            ok = false; // a folder has no bytes of its own to copy
            continue;
        }
        // A folder reached again through a link is copied once: a link to an ancestor would never end.
        if (!copiedFolders.insert(FolderWalk::GetLocationKey(from)).second)
            continue;

        std::vector<Path> entries;
        from.List(entries);
        // Reversed onto the stack, so entries are copied in listing order.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        {
            Path child = to.Join(it->GetFileName());
            if (it->GetAttributes().isDirectory && !child.CreateDirectory(true))
            {
                ok = false;
                continue;
            }
            pending.emplace_back(*it, std::move(child));
        }
    }
    return ok;
}
} // namespace vyr
