#pragma once

#include "Vyr/Engine/Elements/ElementTypeInfo.h"
#include "Vyr/Utils/String.h"

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

namespace vyr
{
class Element;

/** Creates elements by type name: the tags of loaded documents, the importers' names and the types picked
    from menus. Holds one record per type and the legacy names older documents use; lists the visible
    types of a kind sorted by display name for menus.

    The process-wide factory (Instance) is filled with the engine's type table on first use. A type whose
    class is not built yet has an empty creator, which its subsystem fills with SetCreator at start-up;
    until then creating it gives null. Tests may build factories of their own.

    Thread safety: records are written at start-up (SetCreator, the product's Replace and Register) and read
    afterwards by the message thread and program-loading threads at once; a shared mutex keeps a late
    writer from racing those readers. Creators run outside the lock, so a creator may create elements
    itself. The audio thread never calls the factory. */
class ElementFactory
{
  public:
    /** A factory holding the engine's type table and legacy names. Threads: any. */
    ElementFactory();
    ElementFactory(const ElementFactory&) = delete;
    ElementFactory& operator=(const ElementFactory&) = delete;

    /** The process-wide factory, built by the first call; concurrent first callers wait for it. It lives
        until the process exits. Threads: any but the audio thread. */
    static ElementFactory& Instance();

    /** Stores a copy under its type name; false (nothing changes) when the name is taken, empty or holds a
        NUL byte.
        Threads: any but the audio thread. */
    bool Register(const ElementTypeInfo& info);

    /** Copies every field of info over the record of the same type name, except an empty creator: the
        record keeps the creator it has. False (nothing changes) when no such record exists. Threads: any but
        the audio thread. */
    bool Replace(const ElementTypeInfo& info);

    /** Fills the empty creator of a registered type; false when the type is unknown or already has a
        creator (Replace changes one). So a subsystem registering its classes cannot undo the product's
        replacements, whichever runs first. Threads: any but the audio thread. */
    bool SetCreator(const String& typeName, ElementCreator creator);

    /** A new element for the type name or legacy name, made by the type's creator, which receives the name
        as asked. Null for null, empty and unknown names (case matters; a NUL byte inside makes a name
        unknown), for a type without a creator yet
        and when the creator refuses the name; nothing is reported. Threads: any but the audio thread. */
    std::shared_ptr<Element> Create(const String& typeName) const;

    /** Appends copies of the visible records of the kind, then sorts the whole vector, records it held
        before included, by display name (byte order: upper case before lower case). Threads: any but the
        audio thread. */
    void GetTypes(std::vector<ElementTypeInfo>& types, ElementKind kind) const;
    /** The same, for the records of one category of the kind only. */
    void GetTypes(std::vector<ElementTypeInfo>& types, ElementKind kind, int32_t category) const;

    /** A copy of the record registered under exactly this name (legacy names are not resolved). */
    std::optional<ElementTypeInfo> FindType(const String& typeName) const;
    /** The current type name a legacy name loads as; any other name unchanged. One step only. */
    String ResolveLegacyName(const String& name) const;

    /** The menu text of a category: the effect categories for Effect and LegacyEffect (0 to 11),
        "Sampling" and "Synthesis" for oscillators (0 and 1); an empty, non-null text otherwise.
        Threads: any. */
    static String GetCategoryName(ElementKind kind, int32_t category);

  private:
    using TypeMap = std::map<String, ElementTypeInfo>;

    void GetTypesWhere(std::vector<ElementTypeInfo>& types, ElementKind kind,
                       std::optional<int32_t> category) const;
    const String& ResolveLocked(const String& name) const;

    mutable std::shared_mutex mutex_;
    TypeMap types_;
    /** Legacy name to current type name; filled by the constructor only. */
    std::map<String, String> aliases_;
};
} // namespace vyr
