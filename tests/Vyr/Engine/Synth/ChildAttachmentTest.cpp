// A child let go from a synth element's lists (an insert, an aux effect, a child synth element) must
// use no bus of its parent's subtree from the moment it is let go: another thread may take it up from a weak
// reference at any moment and end it there, after the buses.
#include "SynthElementTestSupport.h"

#include "Vyr/Engine/Elements/ElementSignals.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <functional>

namespace vyr::test::synth
{
namespace
{
/** Whether the removed child still wrote into a bus when its parent announced the removal. */
struct ChildAttachmentWatch : Trackable
{
    void OnChildRemoved(Element*, Element* child)
    {
        auto* element = dynamic_cast<ProcessingElement*>(child);
        if (element == nullptr)
            return;
        heard = true;
        for (unsigned index = 0; index < static_cast<unsigned>(element->GetNumOutputBuses()); ++index)
            busesAtRemoval += element->GetOutputBus(index) != nullptr ? 1 : 0;
    }

    bool heard = false;
    int busesAtRemoval = 0;
};

struct ChildAttachmentCase
{
    const char* name;
    /** Adds the child to the part and answers it. */
    std::function<ProcessingElement*(BasicSynthElement& part)> add;
    std::function<void(BasicSynthElement& part, ProcessingElement& child)> remove;
};

TEST(ChildAttachment, AChildLetGoFromASynthElementsListsUsesNoBusOnceItIsLetGo)
{
    juce::MessageManager::getInstance();
    const ChildAttachmentCase cases[] = {
        {"an insert effect",
         [](BasicSynthElement& part)
         {
             auto* effect = new ScaleInsert();
             part.AddInsertEffect(effect);
             return static_cast<ProcessingElement*>(effect);
         },
         [](BasicSynthElement& part, ProcessingElement& child) { part.RemoveInsertEffect(&child); }},
        {"an aux effect",
         [](BasicSynthElement& part)
         {
             auto* aux = new AuxEffect();
             part.AddAuxEffect(aux);
             return static_cast<ProcessingElement*>(aux);
         },
         [](BasicSynthElement& part, ProcessingElement& child) { part.RemoveAuxEffect(&child); }},
        {"a child synth element",
         [](BasicSynthElement& part)
         {
             auto* layer = new TestSynthElement("Layer");
             part.AddChild(layer);
             return static_cast<ProcessingElement*>(layer);
         },
         [](BasicSynthElement& part, ProcessingElement& child)
         { part.RemoveChild(static_cast<BasicSynthElement*>(&child)); }},
    };
    for (const ChildAttachmentCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto part = Make<TestSynthElement>("Part");
        SynthRig rig(part);
        ProcessingElement* child = c.add(*part);
        ASSERT_NE(child->GetOutputBus(0), nullptr) << "attached to a bus of the part's subtree";
        ChildAttachmentWatch watch;
        part->GetSignals().ChildRemoved.Connect(&watch, &ChildAttachmentWatch::OnChildRemoved);

        c.remove(*part, *child);

        EXPECT_TRUE(watch.heard);
        EXPECT_EQ(watch.busesAtRemoval, 0);
    }
}
} // namespace
} // namespace vyr::test::synth
