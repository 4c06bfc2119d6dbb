/*
 * Checks how a processing element writes its control signal sources and event processors to XML
 * and how it reads them back, in the current format and the legacy one. The test types are
 * registered with the factory before a document is loaded, because loading creates the children
 * from their tags; the owner fixture does this even before its own element exists. The saving test
 * compares exact text, and the loading test feeds that kind of text to a second element and saves
 * it again, so that writer and reader are held against each other. The last test gives the reader
 * tags it has to pass over.
 */
#include "Vyr/Engine/Elements/ElementXmlTestSupport.h"
#include "Vyr/Engine/Runtime/EngineTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace vyr
{
namespace
{
using test::RecordingElement;
using test::TransposingProcessor;

/** The test's sources and processors, created by tag like those of real documents; hidden, so that no
    listing of the process-wide factory sees them. */
void RegisterTestTypesOnce()
{
    // The static's initializer runs once per process, however many tests come here, so each tag is
    // registered a single time.
    static const bool registered = []
    {
        test::RegisterEngineTestParameters();
        ElementFactory& factory = ElementFactory::Instance();
        factory.Register(ElementTypeInfo(
            String("Recorder"), String(),
            [](const String&) { return std::make_shared<RecordingElement>(String()); },
            ElementKind::ModulationSource, kUncategorised, true));
        factory.Register(ElementTypeInfo(
            String("Transposer"), String(),
            [](const String&) { return std::make_shared<TransposingProcessor>(String(), 0); },
            ElementKind::EventProcessor, kUncategorised, true));
        return true;
    }();
    (void)registered;
}

/** A processing element with two saved sources, one built-in source and one event processor. */
struct Owner
{
    // The comma expression registers the types first and then yields the name, since the element
    // is constructed before the constructor's body runs.
    Owner() : element((RegisterTestTypesOnce(), "Owner"))
    {
        auto* first = new RecordingElement("LFO A");
        first->SetParameter(test::RegisterEngineTestParameters(), 0.25f);
        element.AddControlSignalSource(first);
        // It stands between the two saved sources, so that leaving it out has to keep LFO A and
        // LFO B in their order.
        auto* builtIn = new RecordingElement("Built-in");
        builtIn->SetSavedWithParent(false);
        element.AddControlSignalSource(builtIn);
        auto* second = new RecordingElement("LFO B");
        second->SetParameter(test::RegisterEngineTestParameters(), 0.75f);
        element.AddControlSignalSource(second);
        element.AddEventProcessor(new TransposingProcessor("Shift", 12));
    }
    RecordingElement element;
};

std::vector<std::string> Names(const std::vector<ProcessingElement*>& list)
{
    std::vector<std::string> names;
    for (const ProcessingElement* each : list)
        names.push_back(each->GetName().Get().ToStdString());
    return names;
}

TEST(ProcessingElementXml, SourcesAndProcessorsGoUnderTheirWrappersAfterTheBaseContent)
{
    Owner owner;
    ElementIOContext context;
    EXPECT_EQ(test::SaveToText(owner.element, context),
              R"(<Recorder Name="Owner" Bypass="0" Level="0.5">)"
              R"(<ControlSignalSources><Recorder Name="LFO A" Bypass="0" Level="0.25"/>)"
              R"(<Recorder Name="LFO B" Bypass="0" Level="0.75"/></ControlSignalSources>)"
              R"(<EventProcessors><Transposer Name="Shift" Bypass="0"/></EventProcessors></Recorder>)");

    // Empty lists, or lists of built-in sources only, leave no wrapper behind.
    RecordingElement bare("Bare");
    auto* builtIn = new RecordingElement("Built-in");
    builtIn->SetSavedWithParent(false);
    bare.AddControlSignalSource(builtIn);
    EXPECT_EQ(test::SaveToText(bare, context), R"(<Recorder Name="Bare" Bypass="0" Level="0.5"/>)");

    // The legacy format has no wrappers: sources and then processors lie directly under the
    // element, told apart by their tags alone.
    context.legacyFormat = true;
    EXPECT_EQ(
        test::SaveToText(owner.element, context),
        R"(<Recorder Name="Owner" Bypass="0" Level="0.5"><Recorder Name="LFO A" Bypass="0" Level="0.25"/>)"
        R"(<Recorder Name="LFO B" Bypass="0" Level="0.75"/><Transposer Name="Shift" Bypass="0"/></Recorder>)");
}

TEST(ProcessingElementXml, LoadingReplacesTheListsInEitherFormat)
{
    for (const bool legacy : {false, true})
    {
        Owner owner;
        ElementIOContext saveContext;
        saveContext.legacyFormat = legacy;
        const std::string text = test::SaveToText(owner.element, saveContext);

        RecordingElement target("Target");
        // The stale children show that loading replaces the lists; a loader that appended would
        // leave three sources and two processors.
        target.AddControlSignalSource(new RecordingElement("Stale"));
        target.AddEventProcessor(new TransposingProcessor("Stale processor", 1));
        // The document owns the nodes that the load walks through, so it is kept in a variable
        // until the load is done.
        const auto document = test::ParseText(text);
        ASSERT_TRUE(target.LoadStateAndFinish(document->FirstChildElement(), ElementLoadContext(),
                                              legacy ? DocumentFormat::legacy : DocumentFormat::current));
        EXPECT_EQ(Names(target.GetControlSignalSources()), (std::vector<std::string>{"LFO A", "LFO B"}))
            << legacy;
        ASSERT_EQ(target.GetEventProcessors().size(), 1u);
        EXPECT_EQ(target.GetEventProcessors()[0]->GetName().Get().ToStdString(), "Shift");
        EXPECT_EQ(target.FindOwnedChildByName("Stale"), nullptr);
        // A recorder left alone saves a level of 0.5, so 0.75 must have come from the text. The
        // cast holds because the sources in that text are recorders.
        EXPECT_FLOAT_EQ(
            static_cast<RecordingElement*>(target.GetControlSignalSources()[1])->GetPrototypeLevel(), 0.75f);
        // Owned through the tree: the lists' elements are children.
        EXPECT_EQ(target.FindOwnedChildByName("LFO A").get(), target.GetControlSignalSources()[0]);
        // The text comes out the same again. The built-in source was never written, so its absence
        // from the target changes nothing.
        EXPECT_EQ(test::SaveToText(target, saveContext), text);
    }
}

TEST(ProcessingElementXml, UnknownOrMisplacedTagsAreSkipped)
{
    RegisterTestTypesOnce();
    RecordingElement target("Target");
    // NoSuchType has no creator, and Recorder is registered as a modulation source, so it is
    // refused among the event processors although its tag is known. Neither makes the load fail.
    const auto document = test::ParseText(
        R"(<Recorder Name="T"><ControlSignalSources><NoSuchType Name="x"/><Recorder Name="ok"/></ControlSignalSources>)"
        R"(<EventProcessors><Recorder Name="not a processor"/></EventProcessors></Recorder>)");
    ASSERT_TRUE(
        target.LoadState(document->FirstChildElement(), ElementLoadContext(), DocumentFormat::current));
    EXPECT_EQ(Names(target.GetControlSignalSources()), std::vector<std::string>{"ok"});
    EXPECT_TRUE(target.GetEventProcessors().empty());
}
} // namespace
} // namespace vyr
