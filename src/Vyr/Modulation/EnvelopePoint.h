#pragma once

namespace vyr
{
/** One breakpoint of a multi-point envelope: the segment that ends here takes `time` to reach `level` along
    `curve`. A plain record, copied by value. */
struct EnvelopePoint
{
    /** Seconds, or beats while the envelope follows the host tempo; 0 reaches the level at once. */
    float time = 0.0f;
    /** 0 to 1, or -1 to 1 while the envelope is bipolar; scaled by the start's velocity gain. */
    float level = 0.0f;
    /** -1 to 1; 0 is a straight line, above 0 starts slowly, below 0 starts fast. */
    float curve = 0.0f;

    bool operator==(const EnvelopePoint&) const = default;
};
} // namespace vyr
