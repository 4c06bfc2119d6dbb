#pragma once

#include "Vyr/Utils/String.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vyr
{
class Element;

/** The role of an element type; records store the number, which documents and menus rely on. No type has
    kind 6. */
enum class ElementKind : int32_t
{
    Effect = 0,
    ModulationSource = 1,
    EventProcessor = 2,
    Oscillator = 3,
    /** Effects that older documents use: loadable, never offered in menus. */
    LegacyEffect = 4,
    Mapper = 5,
    /** Tree, routing and transport elements, and anything registered without a kind. */
    Structural = 7,
};

/** Menu groups of the two effect kinds. */
enum class EffectCategory : int32_t
{
    Delay = 0,
    Reverb = 1,
    Modulation = 2,
    Filter = 3,
    Equalizer = 4,
    AmpStereo = 5,
    DriveDistortion = 6,
    Dynamic = 7,
    Pitch = 8,
    Analysis = 9,
    EffectRack = 10,
    Miscellaneous = 11,
};

/** Whether an oscillator plays samples. */
enum class OscillatorCategory : int32_t
{
    Sampling = 0,
    Synthesis = 1,
};

/** The category of every type that is neither an effect nor an oscillator. It shares its number with
    EffectCategory::Miscellaneous, which is why a record registered without a category lands there. */
inline constexpr int32_t kUncategorised = 11;

/** Makes a new element for the name the caller of ElementFactory::Create asked for, which may be a legacy
    name leading to this type; null when it does not accept that name. The caller owns the result. */
using ElementCreator = std::function<std::shared_ptr<Element>(const String& requestedName)>;

/** One registered element type: type name (the element's tag in documents), display name (shown in menus),
    creator, kind, category and hidden flag (never listed in menus). A plain value: copies copy every field,
    the creator included. A record whose class is not built yet has an empty creator and creates nothing.

    Threads: any; one record is not synchronised. */
class ElementTypeInfo
{
  public:
    /** Display name = type name; kind Structural, category kUncategorised and visible unless given. */
    ElementTypeInfo(String typeName, ElementCreator creator, ElementKind kind = ElementKind::Structural,
                    int32_t category = kUncategorised, bool hidden = false);
    /** An empty display name stands for the type name. */
    ElementTypeInfo(String typeName, String displayName, ElementCreator creator, ElementKind kind,
                    int32_t category, bool hidden);

    const String& GetTypeName() const noexcept { return typeName_; }
    const String& GetDisplayName() const noexcept { return displayName_; }
    const ElementCreator& GetCreator() const noexcept { return creator_; }
    bool HasCreator() const noexcept { return static_cast<bool>(creator_); }
    ElementKind GetKind() const noexcept { return kind_; }
    int32_t GetCategory() const noexcept { return category_; }
    bool IsHidden() const noexcept { return hidden_; }

    void SetCreator(ElementCreator creator) { creator_ = std::move(creator); }

    /** The creator's element for requestedName; null when the record has no creator yet. */
    std::shared_ptr<Element> Create(const String& requestedName) const;

  private:
    String typeName_;
    String displayName_;
    ElementCreator creator_;
    ElementKind kind_;
    int32_t category_;
    bool hidden_;
};
} // namespace vyr
