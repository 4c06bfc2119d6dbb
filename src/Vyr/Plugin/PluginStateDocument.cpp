/*
 * Joins the engine's own XML and the host parameter bindings into one text, and takes them apart
 * again. Writing lets the engine save itself, parses that text into a tree and appends the
 * bindings under the root. Reading parses the text for itself but gives the engine the same
 * unchanged text to load, with a temporary listener collecting the errors. The bindings are read
 * last, so they are filled only when the engine has loaded.
 */
#include "Vyr/Plugin/PluginStateDocument.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"
#include "Vyr/Plugin/PluginConstants.h"

#include <tinyxml2.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace vyr
{
namespace
{
// Writing and reading share these names; a changed one would make the entries of states already
// stored go unnoticed.
const char* const kAutomationTag = "HostAutomation";
const char* const kBindingTag = "Binding";
const char* const kIndexAttribute = "index";
const char* const kPathAttribute = "path";
const char* const kParameterAttribute = "parameter";
const char* const kDisplayNameAttribute = "displayName";

/** Copies what the engine reports while it loads: the message of a refused state, the problems of an accepted
    one. */
class StateLoadErrorListener : public ErrorListener
{
  public:
    void ErrorReported(Error* error) override
    {
        if (error != nullptr)
            errors.push_back(*error);
    }
    std::vector<Error> errors;
};
} // namespace

std::string PluginStateDocument::Write(Engine& engine,
                                       const std::vector<HostParameterBindingRecord>& bindings)
{
    ElementIOContext context;
    std::vector<char> engineText;
    SaveElementDocument(engine, engineText, context);

    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    document.Parse(engineText.data(), engineText.size());
    tinyxml2::XMLElement* root = document.RootElement();
    // Text that yields no root element still gets one here, so the bindings have a place to hang.
    if (root == nullptr)
    {
        root = document.NewElement("VYR4");
        document.InsertEndChild(root);
    }
    if (!bindings.empty())
    {
        tinyxml2::XMLElement* automation = document.NewElement(kAutomationTag);
        for (const HostParameterBindingRecord& binding : bindings)
        {
            tinyxml2::XMLElement* entry = document.NewElement(kBindingTag);
            entry->SetAttribute(kIndexAttribute, binding.index);
            entry->SetAttribute(kPathAttribute, binding.key.elementPath.CStr());
            entry->SetAttribute(kParameterAttribute, binding.key.parameterName.CStr());
            if (!binding.displayName.IsEmpty())
                entry->SetAttribute(kDisplayNameAttribute, binding.displayName.CStr());
            automation->InsertEndChild(entry);
        }
        root->InsertEndChild(automation);
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // The printer's size counts the closing zero: "<a/>" reports 5 and gives 4 characters. The
    // lower bound keeps a size of 0 from turning into a huge unsigned length.
    return std::string(printer.CStr(), static_cast<std::size_t>(std::max(0, printer.CStrSize() - 1)));
}

bool PluginStateDocument::Read(const std::string& xml, Engine& engine,
                               std::vector<HostParameterBindingRecord>& bindings, String& error,
                               std::vector<Error>& problems)
{
    bindings.clear();
    problems.clear();
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // Checked before the engine is touched, so malformed text leaves it as it was.
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS || document.RootElement() == nullptr)
    {
        error = String("The plug-in state is damaged (not well-formed XML at line %1)")
                    .Arg(document.ErrorLineNum());
        return false;
    }

    StateLoadErrorListener listener;
    engine.AddErrorListener(&listener);
    const ElementLoadContext context;
    const bool loaded = LoadElementDocument(engine, xml.data(), xml.size(), context);
    // Must run while the listener is attached, or the errors queued during loading would not reach
    // it. The listener lives on the stack, so it is removed before either return below.
    engine.UpdateErrors();
    engine.RemoveErrorListener(&listener);
    if (!loaded)
    {
        error = listener.errors.empty() ? String("The plug-in state holds no engine that could be loaded")
                                        : String("The plug-in state could not be loaded: %1")
                                              .Arg(listener.errors.front().GetDetail());
        return false;
    }
    // Taken from the queue only to be read: they wait there again for whoever shows the engine's errors.
    for (const Error& reported : listener.errors)
        engine.AddError(std::make_unique<Error>(reported));
    problems = std::move(listener.errors);

    // A state without this element is accepted, with no bindings.
    const tinyxml2::XMLElement* automation = document.RootElement()->FirstChildElement(kAutomationTag);
    for (const tinyxml2::XMLElement* entry =
             automation != nullptr ? automation->FirstChildElement(kBindingTag) : nullptr;
         entry != nullptr; entry = entry->NextSiblingElement(kBindingTag))
    {
        HostParameterBindingRecord record;
        const char* path = entry->Attribute(kPathAttribute);
        const char* parameter = entry->Attribute(kParameterAttribute);
        // A faulty entry is skipped and the rest still load. With 128 parameters, index 127 is
        // kept and 128 is not. The query comes first because it fills the index the range checks
        // read, and the null tests guard the strings built below. Two entries with the same index
        // are both kept, in file order.
        if (entry->QueryIntAttribute(kIndexAttribute, &record.index) != tinyxml2::XML_SUCCESS ||
            record.index < 0 || record.index >= kNumHostParameters || path == nullptr || parameter == nullptr)
            continue;
        record.key = HostParameterKey{String(path), String(parameter)};
        if (const char* shown = entry->Attribute(kDisplayNameAttribute))
            record.displayName = String(shown);
        if (!record.key.IsEmpty())
            bindings.push_back(std::move(record));
    }
    return true;
}
} // namespace vyr
