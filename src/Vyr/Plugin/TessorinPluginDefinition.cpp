/*
 * Supplies the identity strings of one plug-in product from a single shared object; the getters
 * return string literals, which live as long as the process.
 */
#include "Vyr/Plugin/TessorinPluginDefinition.h"

#ifndef VYR_PRODUCT_VERSION
#define VYR_PRODUCT_VERSION "0.0.0"
#endif

namespace vyr
{
const TessorinPluginDefinition& TessorinPluginDefinition::Instance()
{
    // The language runs this initialisation once, even when several threads arrive together.
    static const TessorinPluginDefinition definition;
    return definition;
}

const char* TessorinPluginDefinition::GetBundleIdentifier() const
{
    return "com.vantor.Tessorin";
}

const char* TessorinPluginDefinition::GetVersion() const
{
    return VYR_PRODUCT_VERSION;
}

const char* TessorinPluginDefinition::GetMakerPrefix() const
{
    return "com.vantor";
}

const char* TessorinPluginDefinition::GetProductName() const
{
    return "Tessorin";
}
} // namespace vyr
