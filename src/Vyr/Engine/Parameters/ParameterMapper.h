#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"

#include <cstdint>

namespace vyr
{
class ParameterOwner;

/** Converts between a float parameter's value and its normalised position 0..1. Shared by the
    descriptions that use it and unchanged after construction, so one mapper serves every thread.
    The element argument may be null; only the tempo-synced mappers read it ("SyncToHost").

    Degenerate ranges (max = min, log ranges with min + offset <= 0) give infinite or NaN results, never
    undefined behaviour; descriptions never build them. */
class ParameterMapper
{
public:
    explicit ParameterMapper(ParameterRange range) noexcept : range_(range) {}
    ParameterMapper(const ParameterMapper&) = delete;
    ParameterMapper& operator=(const ParameterMapper&) = delete;
    virtual ~ParameterMapper() = default;

    /** Normalised position to value, in place. Threads: any; the audio thread too. */
    virtual void Map(const ParameterOwner* element, float& value) const = 0;
    /** Map over count values in place; the same results as Map on each. Threads: any. */
    virtual void MapBlock(const ParameterOwner* element, float* values, uint32_t count) const;
    /** Value to normalised position, in place. Threads: any; the audio thread too. */
    virtual void Unmap(const ParameterOwner* element, float& value) const = 0;

    const ParameterRange& GetRange() const noexcept { return range_; }
    /** Whether Map and Unmap leave every value as it is: callers on the render path skip the calls. */
    bool IsIdentity() const noexcept { return identity_; }

  protected:
    ParameterMapper(ParameterRange range, bool identity) noexcept : range_(range), identity_(identity) {}

    /** Whether the element is given and follows the host tempo. */
    static bool IsSynced(const ParameterOwner* element);

    const ParameterRange range_;

  private:
    const bool identity_ = false;
};
} // namespace vyr
