/*
 * Hands a moving source's block to the caller in place when the connection neither inverts nor
 * maps it, so this path copies nothing. Everything else goes to ReadChangedSource.
 */
#pragma once

// ParameterModulationType::ReadSource, for the modulation types' own files.

#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Parameters/ParameterModulationType.h"

namespace vyr
{
inline ParameterModulationType::SourceValues
ParameterModulationType::ReadSource(RenderContext& context, const SignalConnection& connection,
                                    std::uint32_t count, const ControlSignalMapper* mapper,
                                    const ControlSignalSource& source,
                                    const ControlSignalSourceState& sourceState)
{
    if (sourceState.IsOutputConstant() || connection.IsInverted() || mapper != nullptr)
        return ReadChangedSource(context, connection, count, mapper, source, sourceState);
    const float* values = sourceState.GetOutputBlock(context);
    // Without a block the result reads as a constant 0, so callers must check constant before
    // touching values.
    if (values == nullptr)
        return {nullptr, 0.0f, true};
    return {values, 0.0f, false};
}
} // namespace vyr
