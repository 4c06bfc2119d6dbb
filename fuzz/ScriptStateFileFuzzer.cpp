// A state file a script loads with loadState ("VYR4" holding "ScriptProcessor"), hostile or broken: parsed
// as the load command parses it and handed to a script element as its pending state, whose attributes and
// widget values are prepared there. A state the element saves reads back as a pending state again.
#include "support/FuzzEnvironment.h"
#include "support/FuzzTarget.h"

#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/FileSystem/XmlDocument.h"
#include "Vyr/Script/Async/StateCommands.h"
#include "Vyr/Script/ScriptProcessor.h"

#include <juce_core/juce_core.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

namespace ScriptStateFileFuzzing
{
vyr::ScriptProcessor& Processor()
{
    static const std::shared_ptr<vyr::ScriptProcessor> processor = []
    {
        (void)vyr::fuzz::ScratchFolder();
        vyr::Engine::RegisterParameters();
        vyr::ScriptProcessor::RegisterParameters();
        return std::make_shared<vyr::ScriptProcessor>();
    }();
    return *processor;
}

std::string SavedStateFile(vyr::ScriptProcessor& processor)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("VYR4");
    document.InsertEndChild(root);
    processor.SaveScriptState(*root);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}

void Run(const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream stream(data, size, false);
    tinyxml2::XMLDocument document;
    if (!vyr::ParseXmlStream(document, &stream))
        return;
    std::unique_ptr<tinyxml2::XMLDocument> pending = vyr::script_commands::ScriptStateOf(document);
    if (pending == nullptr)
        return;
    vyr::ScriptProcessor& processor = Processor();
    processor.SetPendingState(std::move(pending));

    const std::string saved = SavedStateFile(processor);
    tinyxml2::XMLDocument again;
    if (again.Parse(saved.c_str(), saved.size()) != tinyxml2::XML_SUCCESS ||
        vyr::script_commands::ScriptStateOf(again) == nullptr)
        vyr::fuzz::Fail("a saved state file does not read back", saved);
}

std::vector<std::string> Seeds()
{
    return {SavedStateFile(Processor()),
            R"(<VYR4><ScriptProcessor API_version="22"><ScriptData/><state><![CDATA[{"counter":3}]]></state>)"
            R"(</ScriptProcessor></VYR4>)",
            R"(<VYR4><ScriptProcessor><Dummy/></ScriptProcessor><ScriptProcessor/></VYR4>)"};
}
} // namespace ScriptStateFileFuzzing

VYR_FUZZ_TARGET(ScriptStateFile, ScriptStateFileFuzzing::Run, ScriptStateFileFuzzing::Seeds)
