#pragma once

#include <cstdint>

namespace vyr
{
class ControlSignalMapper;
class ControlSignalSource;
class ControlSignalSourceState;
class RenderContext;
class SignalConnection;

/** How one modulation connection acts on a parameter's value. A stateless strategy shared by every
    description that uses it; its Apply works on a modulation holder's values in normalised units.

    Threads: Apply runs on the audio thread; it takes temporary memory from the render context's first pool
    only and allocates nothing else. */
class ParameterModulationType
{
public:
    ParameterModulationType() = default;
    ParameterModulationType(const ParameterModulationType&) = delete;
    ParameterModulationType& operator=(const ParameterModulationType&) = delete;
    virtual ~ParameterModulationType() = default;

    /** Acts with one connection on the holder's values.
        values: room for count values; while valuesAreScalar only values[0] counts (one value for the block),
        and a type that needs per-slot values fills all count entries and clears the mark.
        ratio: one value (ratioIsScalar) or count values, the connection's evaluated amount.
        modulated: set when the values were changed, so that the holder writes them.
        mapper may be null; the source state has been rendered for this render. */
    virtual void Apply(RenderContext& context, float* values, const SignalConnection& connection,
                       const float* ratio, bool ratioIsScalar, bool& valuesAreScalar, bool& modulated,
                       std::uint32_t count, const ControlSignalMapper* mapper, const ControlSignalSource& source,
                       const ControlSignalSourceState& sourceState) const = 0;

    /** Whether Apply multiplies the values by MultiplicativeParameterModulation's factor: a holder may then
        draw a lone moving source's factors straight into its per-sample values. Asked when a holder is
        made. */
    virtual bool MultipliesByFactor() const noexcept { return false; }

protected:
    /** The source's value as a connection sees it (inverted, then mapped): one value when the source is
        constant over the block, else count values. */
    struct SourceValues
    {
        const float* values;
        float scalar;
        bool constant;
    };

    /** Null values (and a constant 0) when the render context's pool refuses the temporary buffer. Defined in
        ParameterModulationSource.h, which the types include: a moving source read as it is (an envelope on a
        gain) takes no call. */
    static inline SourceValues ReadSource(RenderContext& context, const SignalConnection& connection,
                                          std::uint32_t count, const ControlSignalMapper* mapper,
                                          const ControlSignalSource& source,
                                          const ControlSignalSourceState& sourceState);
    /** ReadSource for a constant source, an inverted connection or a mapper. */
    static SourceValues ReadChangedSource(RenderContext& context, const SignalConnection& connection,
                                          std::uint32_t count, const ControlSignalMapper* mapper,
                                          const ControlSignalSource& source,
                                          const ControlSignalSourceState& sourceState);

    /** Spreads a scalar values buffer over all count entries and clears the mark. */
    static void FillOut(float* values, bool& valuesAreScalar, std::uint32_t count);
};
} // namespace vyr
