#pragma once

#include <cstdint>
#include <memory>

namespace tinyxml2
{
class XMLElement;
}

namespace vyr
{
/** What a rule node's child needs for its parent's rule type: the base of the rule objects. Each writes its
    attributes into the child's own "DimensionNode" element and reads them back. Threads: any, one at a time. */
class DimensionProperties
{
  public:
    virtual ~DimensionProperties();
    virtual void SaveState(tinyxml2::XMLElement& node) const = 0;
    /** Missing or malformed attributes take the class's own fallbacks. */
    virtual void LoadState(const tinyxml2::XMLElement& node) = 0;
};

/** The child of a key-switch node: the key that selects it. Public: the multi view sets it directly. */
class KeySwitchDimensionProperties : public DimensionProperties
{
  public:
    static constexpr std::int32_t kDefaultKey = 60;

    void SaveState(tinyxml2::XMLElement& node) const override;
    /** "Key"; 60 when missing. */
    void LoadState(const tinyxml2::XMLElement& node) override;
    /** The older documents' "DimKey0"; 60 when missing. */
    void LoadLegacyState(const tinyxml2::XMLElement& node);

    std::int32_t key = kDefaultKey;
};

/** The rule object a child of a node of `parentType` carries, as freshly built; null for the types whose
    children need none, and for the types this engine does not route yet. */
std::unique_ptr<DimensionProperties> MakeDimensionChildProperties(std::int32_t parentType);
} // namespace vyr
