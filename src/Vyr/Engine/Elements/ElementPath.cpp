// Element paths: "/"-separated element names, absolute ("/vyr/Selected Part/Program"), relative ("../Aux1"),
// typed ("$Program/GlobalLFO1"), through child aliases, and with wildcards ("Layer*/Keygroup*/Amp. Env").
#include "Vyr/Engine/Elements/Element.h"

#include "Vyr/Engine/Elements/ElementExtras.h"

#include <vector>

namespace vyr
{
namespace
{
String AfterFirstCharacter(const String& text)
{
    return text.Mid(1);
}
} // namespace

String Element::GetPath() const
{
    // A loading script's export and a worker's save ask too: the owner may take an ancestor out meanwhile.
    const std::unique_lock<std::mutex> links = LockLinksForLookup();
    String path = name.Get();
    for (const Element* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
        path = ancestor->name.Get() + "/" + path;
    return path;
}

String Element::GetPathFromRoot() const
{
    const std::unique_lock<std::mutex> links = LockLinksForLookup();
    String path;
    for (const Element* at = this; at->GetParent() != nullptr; at = at->GetParent())
        path = String("/") + at->name.Get() + path;
    return path.IsEmpty() ? String("/") : path;
}

bool Element::ResolveChildAlias(String& text) const
{
    const ElementExtras* const block = GetExtrasIfAny();
    if (block == nullptr || block->aliases.empty())
        return false;
    // A chain longer than the table is a cycle: stop there instead of going round for ever.
    bool replaced = false;
    for (std::size_t step = 0; step < block->aliases.size(); ++step)
    {
        auto found = block->aliases.find(text);
        if (found == block->aliases.end())
            break;
        text = found->second;
        replaced = true;
    }
    return replaced;
}

Element* Element::FindElement(const String& path)
{
    String working = path;
    ResolveChildAlias(working);

    // An exact child name comes first, so a child whose name holds "/" or starts with "$" is found as such.
    if (ElementPtr child = FindOwnedChildByName(working))
        return child.get();

    const bool startsTyped = working.StartsWith("$");
    if (!path.Contains('/') && !startsTyped)
        return nullptr;

    Element* current = this;
    if (working.StartsWith("/"))
    {
        current = GetRoot();
        working = AfterFirstCharacter(working);
    }
    else if (startsTyped)
    {
        const std::optional<std::uint32_t> slash = working.IndexOf('/');
        const String wantedType = working.Mid(1, slash ? *slash - 1 : String::kAll);
        current = FindAncestorOfType(wantedType);
        if (current == nullptr || !slash)
            return current;
        working = working.Mid(*slash + 1);
    }

    std::vector<String> segments;
    working.Split('/', segments);
    for (const String& segment : segments)
    {
        if (segment.IsEmpty() || segment == ".")
            continue;
        if (segment == "..")
            current = current->GetParent();
        else
            current = current->FindElement(segment);
        if (current == nullptr)
            return nullptr;
    }
    return current;
}

void Element::CollectMatches(const String& pattern, std::vector<Element*>& matches)
{
    if (!pattern.Contains('/'))
    {
        String working = pattern;
        ResolveChildAlias(working);
        // "*" matches type names ("Layer*"); the other glob forms, and plain names, match element names.
        const bool byType = working.Contains('*');
        for (const ElementPtr& child : children)
        {
            const String& candidate = byType ? child->typeName.Get() : child->name.Get();
            if (candidate.MatchesWildcard(working))
                matches.push_back(child.get());
        }
        return;
    }

    Element* start = this;
    String working = pattern;
    if (working.StartsWith("/"))
    {
        start = GetRoot();
        working = AfterFirstCharacter(working);
    }
    const std::optional<std::uint32_t> slash = working.IndexOf('/');
    String head = slash ? working.Left(*slash) : working;
    const String rest = slash ? working.Mid(*slash + 1) : String();
    if (head.IsEmpty())
        return;
    start->ResolveChildAlias(head);

    // Only the editor's bindings collect matches, on the message thread, which owns the tree.
    if (head == "..")
    {
        if (start->GetParent() != nullptr)
            start->GetParent()->CollectMatches(rest, matches);
        return;
    }

    const bool glob = head.HasWildcards();
    if (rest.IsNotEmpty())
    {
        if (glob)
        {
            std::vector<Element*> heads;
            start->CollectMatches(head, heads);
            for (Element* match : heads)
                match->CollectMatches(rest, matches);
        }
        else if (Element* found = start->FindElement(head))
        {
            found->CollectMatches(rest, matches);
        }
        return;
    }

    if (glob)
        start->CollectMatches(head, matches);
    else if (Element* found = start->FindElement(head))
        matches.push_back(found);
}
} // namespace vyr
