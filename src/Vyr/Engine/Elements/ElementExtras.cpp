// What few elements carry: errors waiting for a parent, named properties, child aliases, and free names.
#include "Vyr/Engine/Elements/ElementExtras.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/Error.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace vyr
{
namespace
{
/** Name and source joined as paths are: exactly one "/" between (a trailing "/" of the name and a leading
    "/" of the source fold into it); an empty source leaves the name followed by "/". */
String PrefixSource(const String& elementName, const String& source)
{
    String left = elementName.ReplaceChar('\\', '/');
    String right = source.ReplaceChar('\\', '/');
    if (left.EndsWith("/"))
        left.Truncate(left.Length() - 1);
    if (right.StartsWith("/"))
        right = right.Mid(1);
    return left + "/" + right;
}
} // namespace

ElementExtras::ElementExtras() = default;

ElementExtras::~ElementExtras() = default;

ElementExtras& Element::GetExtras()
{
    if (ElementExtras* existing = GetExtrasIfAny())
        return *existing;
    // A kept error's walk may make one on another thread at the same moment: the first one published stays.
    auto fresh = std::make_unique<ElementExtras>();
    ElementExtras* expected = nullptr;
    if (extras.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel))
        return *fresh.release();
    return *expected;
}

std::size_t Element::GetKeptErrorCount() const noexcept
{
    const std::lock_guard<std::mutex> links(LinkGuard());
    const ElementExtras* const block = GetExtrasIfAny();
    return block != nullptr ? block->keptErrors.size() : 0;
}

// ---- Errors -----------------------------------------------------------------------------------------------

void Element::AddError(std::unique_ptr<Error> error)
{
    if (error == nullptr)
        return;
    // A loading thread may take the element or an ancestor out of the tree meanwhile: the walk holds the
    // links' guard, so every parent it reaches stays whole until it is done (see the class comment).
    std::unique_lock<std::mutex> links(LinkGuard(), std::defer_lock);
    if (!LockLinksForWalk(links))
        return;
    HandErrorToTop(std::move(error));
}

void Element::HandErrorToTop(std::unique_ptr<Error> error)
{
    Element* top = this;
    for (Element* up = top->GetParent(); up != nullptr; up = top->GetParent())
    {
        error->SetSource(PrefixSource(top->name.Get(), error->GetSource()));
        top = up;
    }
    // The flag is cleared under the guard as the taker's end begins, so its AddError still finds it whole.
    if (top->HasFlag(ElementFlag::takesErrors))
        top->AddError(std::move(error));
    else
        top->GetExtras().keptErrors.push_back(std::move(error));
}

void Element::UpdateErrors()
{
    ElementExtras* const block = GetExtrasIfAny();
    if (GetParent() == nullptr || block == nullptr)
        return;
    const std::lock_guard<std::mutex> links(LinkGuard());
    while (!block->keptErrors.empty() && GetParent() != nullptr)
    {
        std::unique_ptr<Error> error = std::move(block->keptErrors.front());
        block->keptErrors.pop_front();
        HandErrorToTop(std::move(error));
    }
}

void Element::ReportError(const String& context, const String& detail)
{
    AddError(std::make_unique<Error>(String(), detail, context));
}

// ---- Properties
// ---------------------------------------------------------------------------------------------

bool Element::SetProperty(const String& propertyName, const ElementProperty& property)
{
    auto [place, inserted] = GetExtras().properties.insert_or_assign(propertyName, property);
    (void)place;
    if (ElementSignals* block = GetSignalsIfAny())
        block->PropertyChanged.Emit(propertyName, property);
    return inserted;
}

ElementProperty Element::GetProperty(const String& propertyName) const
{
    const ElementExtras* const block = GetExtrasIfAny();
    if (block == nullptr)
        return ElementProperty();
    auto found = block->properties.find(propertyName);
    return found != block->properties.end() ? found->second : ElementProperty();
}

bool Element::HasProperty(const String& propertyName) const
{
    const ElementExtras* const block = GetExtrasIfAny();
    return block != nullptr && block->properties.count(propertyName) != 0;
}

bool Element::RemoveProperty(const String& propertyName)
{
    ElementExtras* const block = GetExtrasIfAny();
    if (block == nullptr || block->properties.erase(propertyName) == 0)
        return false;
    if (ElementSignals* signalBlock = GetSignalsIfAny())
        signalBlock->PropertyChanged.Emit(propertyName, ElementProperty());
    return true;
}

// ---- Aliases and names
// --------------------------------------------------------------------------------------

void Element::AddChildAlias(const String& alias, const String& target)
{
    std::map<String, String>& aliases = GetExtras().aliases;
    auto found = aliases.find(alias);
    if (found == aliases.end())
    {
        aliases.emplace(alias, target);
        ElementSignals* block = GetSignalsIfAny();
        if (block == nullptr)
            return;
        block->AliasAdded.Emit(this, alias);
        block->AliasChanged.Emit(this, alias);
    }
    else
    {
        if (found->second == target)
            return;
        found->second = target;
        ElementSignals* block = GetSignalsIfAny();
        if (block == nullptr)
            return;
        block->AliasChanged.Emit(this, alias);
    }
    // Aliases that stand for this one moved with it ("Selected Oscillators" follows "Oscillators").
    std::vector<String> announced{alias};
    NotifyAliasDependents(alias, announced);
}

void Element::NotifyAliasDependents(const String& alias, std::vector<String>& announced)
{
    // Each alias is announced once, so aliases that lead in a circle end the walk.
    std::vector<String> dependents;
    for (const auto& [candidate, target] : GetExtras().aliases)
    {
        if (target == alias && std::find(announced.begin(), announced.end(), candidate) == announced.end())
            dependents.push_back(candidate);
    }
    for (const String& dependent : dependents)
    {
        if (std::find(announced.begin(), announced.end(), dependent) != announced.end())
            continue;
        announced.push_back(dependent);
        if (ElementSignals* block = GetSignalsIfAny())
            block->AliasChanged.Emit(this, dependent);
        NotifyAliasDependents(dependent, announced);
    }
}

bool Element::HasChildAlias(const String& alias) const
{
    const ElementExtras* const block = GetExtrasIfAny();
    return block != nullptr && block->aliases.count(alias) != 0;
}

String Element::MakeUniqueName(const String& prefix, std::uint32_t first)
{
    for (std::uint32_t number = first;; ++number)
    {
        String candidate = prefix + String::FromUInt(number);
        if (FindElement(candidate) == nullptr || number == UINT32_MAX)
            return candidate;
    }
}
} // namespace vyr
