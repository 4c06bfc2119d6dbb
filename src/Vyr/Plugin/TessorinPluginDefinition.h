#pragma once

#include "Vyr/Plugin/PluginDefinition.h"

namespace vyr
{
/** The product's definition: "Tessorin" by Vantor. Threads: any. */
class TessorinPluginDefinition final : public PluginDefinition
{
  public:
    /** The process's definition, made on first use. */
    static const TessorinPluginDefinition& Instance();

    const char* GetBundleIdentifier() const override;
    const char* GetVersion() const override;
    const char* GetMakerPrefix() const override;
    const char* GetProductName() const override;
};
} // namespace vyr
