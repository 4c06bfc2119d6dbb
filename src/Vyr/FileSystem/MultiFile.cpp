/*
 * Maps one logical position onto a row of part files: dividing it by the part size gives the part,
 * the remainder the offset inside it. The constructor opens or clears the parts, and Read and
 * Write then loop, handling at most one part per round. ReachInputPart and GetOutputPart extend
 * the lists as the position arrives at a new part. An index in either list equals the part's
 * number, so a part that failed to open keeps its place as a null pointer.
 */
#include "Vyr/FileSystem/MultiFile.h"

#include <algorithm>
#include <limits>

namespace vyr
{
namespace
{
Path NumberedSibling(const Path& folder, const String& name, uint32_t index)
{
    if (index == 0)
        return folder.GetChild(Path(name));
    return folder.GetChild(Path(String("%1%2").Arg(name).Arg(index)));
}
} // namespace

MultiFile::MultiFile(const Path& base, uint64_t partSize, bool write, bool append)
    : partSize_(partSize), basePath_(base)
{
    const Path absolute = base.GetAbsolutePath();
    folder_ = absolute.GetParent();
    name_ = absolute.GetFileName();
    // Leaves before any file is opened or deleted. The methods that divide by the part size test
    // for 0 first.
    if (partSize_ == 0)
        return;

    reading_ = !write;
    if (!write || append)
    {
        for (uint32_t k = 0;; ++k)
        {
            const Path current = PartFile(k);
            if (!current.GetAttributes().exists)
                break;
            if (write)
                outputParts_.push_back(std::shared_ptr<OutputStream>(current.CreateOutputStream(true)));
            else
                inputParts_.push_back(std::shared_ptr<InputStream>(current.CreateInputStream()));
        }
        return;
    }

    // Old parts must go before writing starts: a shorter new file would otherwise be followed by
    // stale parts that a reader takes as its continuation.
    for (uint32_t k = 0;; ++k)
    {
        const Path current = PartFile(k);
        if (!current.GetAttributes().exists)
            break;
        current.Delete(false);
    }
    outputParts_.push_back(std::shared_ptr<OutputStream>(basePath_.CreateOutputStream(false)));
}

MultiFile::~MultiFile() = default;

Path MultiFile::PartPath(const Path& base, uint32_t index)
{
    return NumberedSibling(base.GetParent(), base.GetFileName(), index);
}

Path MultiFile::PartFile(uint32_t index) const
{
    return NumberedSibling(folder_, name_, index);
}

bool MultiFile::Seek(uint64_t position)
{
    position_ = position;
    return true;
}

int64_t MultiFile::GetPosition()
{
    // Positions beyond the signed range are reported as the largest int64_t, not as negative
    // numbers.
    return static_cast<int64_t>(std::min<uint64_t>(position_, std::numeric_limits<int64_t>::max()));
}

bool MultiFile::ReachInputPart(uint64_t index)
{
    // A part made since the parts were opened (by a writer beside this reader) is taken in as it is reached.
    while (reading_ && index >= inputParts_.size() && index <= std::numeric_limits<uint32_t>::max())
    {
        // The next part to open is the one numbered by the list's size, so parts are added without
        // gaps until index is reached or a file is missing.
        const Path next = PartFile(static_cast<uint32_t>(inputParts_.size()));
        if (!next.GetAttributes().exists)
            return false;
        std::shared_ptr<InputStream> part(next.CreateInputStream());
        // Unlike in the constructor, a part that cannot be opened is not stored here, so a later
        // call tries it again.
        if (part == nullptr)
            return false;
        inputParts_.push_back(std::move(part));
    }
    return index < inputParts_.size();
}

bool MultiFile::IsExhausted()
{
    if (partSize_ == 0)
        return true;
    // Called for its effect on the list: a part that has appeared since also raises the GetLength
    // used below.
    ReachInputPart(position_ / partSize_);
    if (inputParts_.empty())
        return true;
    const uint64_t index = position_ / partSize_;
    if (index >= inputParts_.size() || inputParts_[index] == nullptr)
        return true;
    return position_ >= static_cast<uint64_t>(GetLength());
}

bool MultiFile::Skip(int64_t count)
{
    // The distance is computed as -(count + 1) + 1 because negating the smallest int64_t would
    // overflow. For -5 this gives 4 + 1 = 5, so a position of 4 is refused.
    if (count < 0 && static_cast<uint64_t>(-(count + 1)) + 1 > position_)
        return false;
    // A negative count wraps to a huge unsigned value, and the modular addition then subtracts it.
    position_ += static_cast<uint64_t>(count);
    return true;
}

int64_t MultiFile::GetLength()
{
    if (inputParts_.empty())
        return 0;
    const std::shared_ptr<InputStream>& last = inputParts_.back();
    const int64_t lastLength = last != nullptr ? std::max<int64_t>(0, last->GetLength()) : 0;
    // Parts before the last count as full without being asked: three parts of 1000 bytes with 200
    // in the last give 2 * 1000 + 200 = 2200.
    return static_cast<int64_t>((inputParts_.size() - 1) * partSize_) + lastLength;
}

int MultiFile::Read(void* destination, int size)
{
    if (size <= 0 || destination == nullptr || partSize_ == 0)
        return 0;
    auto* buffer = static_cast<char*>(destination);
    int total = 0;
    int remaining = size;
    while (true)
    {
        const uint64_t index = position_ / partSize_;
        if (!ReachInputPart(index))
            break;
        InputStream* part = inputParts_[index].get();
        if (part == nullptr)
            break;
        const uint64_t offset = position_ % partSize_;
        // Each round seeks anew, since Seek and Skip change only the logical position and leave
        // the part streams where they were.
        if (!part->Seek(offset))
            break;
        const uint64_t leftInPart = partSize_ - offset;
        // With parts of 1000 bytes, reading 800 at position 2500 takes 500 from part 2 at offset
        // 500, then 300 from the start of part 3. A part that delivers less than wanted is asked
        // again from the new position.
        const int wanted = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(remaining), leftInPart));
        const int got = part->Read(buffer, wanted);
        if (got <= 0)
            break;
        position_ += static_cast<uint64_t>(got);
        total += got;
        remaining -= got;
        if (remaining == 0)
            break;
        buffer += got;
    }
    return total;
}

void MultiFile::Flush()
{
    // Every part: bytes written before the position moved on to a later part may still sit in a buffer.
    for (const auto& part : outputParts_)
        if (part != nullptr)
            part->Flush();
}

bool MultiFile::Write(const void* data, int size)
{
    if (size < 0 || (size > 0 && data == nullptr))
        return false;
    const auto* bytes = static_cast<const char*>(data);
    int remaining = size;
    while (remaining != 0)
    {
        int n = remaining;
        // n goes in as the bytes still to write and comes back cut to what fits in this part, so
        // the Write below stays inside it.
        std::shared_ptr<OutputStream> part = GetOutputPart(n);
        if (part == nullptr || !part->Write(bytes, n))
            break;
        position_ += static_cast<uint64_t>(n);
        bytes += n;
        remaining -= n;
    }
    return remaining == 0;
}

std::shared_ptr<OutputStream> MultiFile::GetOutputPart(int& count)
{
    if (outputParts_.empty() || partSize_ == 0)
        return nullptr;
    const uint64_t index = position_ / partSize_;
    if (index > std::numeric_limits<uint32_t>::max())
        return nullptr;
    // Only the part directly after the last may be created. A higher index falls through to the
    // check below and yields null, which makes Write fail.
    if (index == outputParts_.size())
    {
        std::shared_ptr<OutputStream> created(PartFile(static_cast<uint32_t>(index)).CreateOutputStream(true));
        if (created == nullptr)
            return nullptr;
        outputParts_.push_back(std::move(created));
    }
    if (index >= outputParts_.size() || outputParts_[index] == nullptr)
        return nullptr;

    const uint64_t offset = position_ % partSize_;
    // At position 2900 with parts of 1000 bytes, a count of 300 is cut to 100; the other 200 go to
    // part 3 in the caller's next round.
    count = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(count), partSize_ - offset));
    std::shared_ptr<OutputStream> part = outputParts_[index];
    if (!part->Seek(offset))
        return nullptr;
    return part;
}
} // namespace vyr
