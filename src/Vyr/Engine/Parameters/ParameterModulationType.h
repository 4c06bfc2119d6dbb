#pragma once

namespace vyr
{
/** How one modulation connection acts on a parameter's value. A stateless strategy shared by every
    description that uses it; its Apply works on the render context's modulation buffers. */
class ParameterModulationType
{
public:
    ParameterModulationType() = default;
    ParameterModulationType(const ParameterModulationType&) = delete;
    ParameterModulationType& operator=(const ParameterModulationType&) = delete;
    virtual ~ParameterModulationType() = default;
};
} // namespace vyr
