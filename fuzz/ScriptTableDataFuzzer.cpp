// The saved cells of a script's tables, hostile or broken, as a document load reads them: a script processor
// whose script makes a float table, an integer table and a knob loads a state whose "ScriptData" holds the
// input as both tables' text (and the knob's saved value). Every float cell stays finite, every table keeps
// its length, and from the first save on a save loads back to the same cells.
#include "support/FuzzEnvironment.h"
#include "support/FuzzTarget.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/Panel.h"
#include "Vyr/Script/ScriptUI/Table.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ScriptTableDataFuzzing
{
const char* const kTableFuzzScript = "local k = Knob('Level', 1, 0, 1)\n"
                                     "local f = Table('Floats', 6, 0.5, -1, 1)\n"
                                     "local i = Table('Ints', 5, 3, 0, 10, true)\n"
                                     "function onNote(e) postEvent(e) end\n";

struct TableFuzzRig
{
    TableFuzzRig()
    {
        (void)vyr::fuzz::ScratchFolder();
        vyr::Engine::RegisterParameters();
        vyr::RegisterSynthElementTypes();
        vyr::ScriptProcessor::RegisterParameters();
        engine = std::make_shared<vyr::Engine>();
        auto* synth = new vyr::Synth();
        auto* part = new vyr::Part(0, 0, false);
        synth->AddPart(part);
        auto* program = new vyr::Program();
        part->SetProgram(program);
        script = new vyr::ScriptProcessor();
        program->AddEventProcessor(script);
        engine->AddProcessingChild(synth);
    }

    /** The cells of every table on the main panel, in order. */
    std::vector<std::vector<double>> Cells() const
    {
        std::vector<std::vector<double>> tables;
        vyr::ScriptUI::WidgetManager* widgets = script->GetWidgetManager();
        if (widgets == nullptr)
            return tables;
        for (vyr::ScriptUI::Widget* widget : widgets->GetMainPanel()->GetChildren())
        {
            std::vector<double> cells;
            if (auto* floats = dynamic_cast<vyr::ScriptUI::Table<float>*>(widget))
                for (std::uint32_t c = 1; c <= floats->GetLength(); ++c)
                {
                    const float cell = floats->GetCell(c);
                    if (!std::isfinite(cell))
                        vyr::fuzz::Fail("a saved table text put a non-finite value into a cell");
                    cells.push_back(cell);
                }
            else if (auto* ints = dynamic_cast<vyr::ScriptUI::Table<std::int32_t>*>(widget))
                for (std::uint32_t c = 1; c <= ints->GetLength(); ++c)
                    cells.push_back(ints->GetCell(c));
            else
                continue;
            tables.push_back(cells);
        }
        return tables;
    }

    std::shared_ptr<vyr::Engine> engine;
    vyr::ScriptProcessor* script = nullptr;
};

TableFuzzRig& Rig()
{
    // Kept for the life of the process, as the script fuzzer keeps its own (JUCE's shutdown objects).
    static TableFuzzRig* const rig = new TableFuzzRig();
    return *rig;
}

std::string TableFuzzState(const std::string& text)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* node = document.NewElement("ScriptProcessor");
    node->SetAttribute("Name", "Script");
    node->SetAttribute("API_version", "22");
    node->SetAttribute("Level", text.c_str());
    tinyxml2::XMLElement* source = document.NewElement("script");
    source->InsertEndChild(document.NewText(kTableFuzzScript))->ToText()->SetCData(true);
    node->InsertEndChild(source);
    tinyxml2::XMLElement* data = document.NewElement("ScriptData");
    data->SetAttribute("Floats", text.c_str());
    data->SetAttribute("Ints", text.c_str());
    node->InsertEndChild(data);
    document.InsertEndChild(node);
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    return printer.CStr();
}

bool LoadTableFuzzState(vyr::ScriptProcessor& script, const std::string& xml)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.c_str()) != tinyxml2::XML_SUCCESS)
        return false;
    return script.LoadStateAndFinish(document.FirstChildElement(), vyr::ElementLoadContext(),
                                     vyr::DocumentFormat::current);
}

/** Saves the processor and loads the save; the cells then. */
std::vector<std::vector<double>> SaveAndLoad(TableFuzzRig& rig)
{
    tinyxml2::XMLDocument saved;
    vyr::ElementIOContext io;
    rig.script->SaveState(&saved, io);
    tinyxml2::XMLPrinter printer(nullptr, true);
    saved.Print(&printer);
    LoadTableFuzzState(*rig.script, printer.CStr());
    rig.script->DeliverPendingMessages();
    return rig.Cells();
}

void Run(const std::uint8_t* data, std::size_t size)
{
    TableFuzzRig& rig = Rig();
    const std::string text(reinterpret_cast<const char*>(data), size);
    LoadTableFuzzState(*rig.script, TableFuzzState(text));
    rig.script->DeliverPendingMessages();
    if (rig.script->HasError())
        vyr::fuzz::Fail("the tables' script failed on a saved text");
    const std::vector<std::vector<double>> loaded = rig.Cells();
    if (loaded.size() != 2 || loaded[0].size() != 6 || loaded[1].size() != 5)
        vyr::fuzz::Fail("a saved text changed a table's length");

    // The save writes floats at a fixed precision: from the first save on, saving and loading again changes
    // nothing.
    const std::vector<std::vector<double>> once = SaveAndLoad(rig);
    if (SaveAndLoad(rig) != once)
        vyr::fuzz::Fail("saved cells load back as other cells");
}

std::vector<std::string> Seeds()
{
    // Texts as the tables write them, and the kinds a damaged or hostile state holds.
    return {
        "0.250000 0.500000 -1.000000 1.000000 0.000000 0.750000",
        "1 2 3 4 5",
        "1 nan 3",
        "inf -inf 1e39 -1e39",
        "1e-45 -0 0x10 1,5 2.5e3",
        "",
        " 1  2",
        "7 8 9 10 11 12 13 14 15 16 17 18",
        "-2147483649 2147483648 99999999999999999999",
        "x",
    };
}
} // namespace ScriptTableDataFuzzing

VYR_FUZZ_TARGET(ScriptTableData, ScriptTableDataFuzzing::Run, ScriptTableDataFuzzing::Seeds)
