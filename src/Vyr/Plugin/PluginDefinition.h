#pragma once

namespace vyr
{
/** What a product built on the plug-in shell states about itself: identifiers, version and names, used
    for the preferences domains, the resource volume, favourite places and the data folders.
    Every text lives as long as the program. Threads: any. */
class PluginDefinition
{
  public:
    virtual ~PluginDefinition() = default;

    /** The full bundle identifier ("com.vantor.Tessorin"). */
    virtual const char* GetBundleIdentifier() const = 0;
    /** The product's version ("1.2.3"). */
    virtual const char* GetVersion() const = 0;
    /** The maker's reverse-domain prefix ("com.vantor"): the first half of every preferences domain. */
    virtual const char* GetMakerPrefix() const = 0;
    /** The product's name: the second half of the preferences domains and the name of its data folders. */
    virtual const char* GetProductName() const = 0;
    /** True when every plug-in format shares one per-instance preferences domain. */
    virtual bool UsesOneDomainForAllFormats() const { return false; }
};
} // namespace vyr
