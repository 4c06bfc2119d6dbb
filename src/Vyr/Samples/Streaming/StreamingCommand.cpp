#include "Vyr/Samples/Streaming/StreamingCommand.h"

#include "Vyr/Samples/Streaming/SampleDataBlock.h"
#include "Vyr/Samples/Streaming/StreamedSample.h"

#include <limits>

namespace vyr
{
void StreamingCommand::Reset() noexcept
{
    kind = None;
    request.reset();
    block.reset();
    sample.reset();
    position = 0;
    streamId = 0;
    timeStamp = 0;
    discard = false;
    returned.Release();
}

int64_t StreamingCommand::GetKey() const noexcept
{
    if (kind == RegisterStream || kind == UnregisterStream || kind == ReadBlock)
    {
        // Ticks of the monotonic clock stay far below the signed range for centuries of uptime.
        return timeStamp > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - 1)
                   ? std::numeric_limits<int64_t>::max() - 1
                   : static_cast<int64_t>(timeStamp);
    }
    return std::numeric_limits<int64_t>::max();
}
} // namespace vyr
