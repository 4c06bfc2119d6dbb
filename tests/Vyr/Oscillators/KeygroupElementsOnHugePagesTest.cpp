// A keygroup's elements that its voices read every block (the keygroup, its sample player, its "Amp. Env",
// the gain's modulation holder and connection) and their heap states lie on the elements' huge-page heap,
// whichever way they are made (the factory or a new-expression), and go back to it when they go; the sample
// player on its line boundary.
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/Synth/SynthElementTypes.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Utils/HugePageHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::Element;
using vyr::ElementFactory;
using vyr::HugePageHeap;
using vyr::String;

TEST(KeygroupElementsOnHugePages, AKeygroupsElementsAndTheirStatesLieOnTheElementsHeapUntilTheyGo)
{
    vyr::RegisterSynthElementTypes();
    vyr::RegisterOscillatorElementTypes();
    vyr::RegisterModulationElementTypes();
    HugePageHeap& heap = HugePageHeap::ForElements();
    if (heap.GetCapacity() == 0)
        GTEST_SKIP() << "the system refused the heap's region";
    const std::size_t before = heap.GetNumBlocksOut();
    {
        std::shared_ptr<Element> made = ElementFactory::Instance().Create(String("Keygroup"));
        auto* keygroup = dynamic_cast<vyr::Keygroup*>(made.get());
        ASSERT_NE(keygroup, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(keygroup) % alignof(vyr::Keygroup), 0u);
        auto player = std::dynamic_pointer_cast<vyr::SamplePlayer>(
            ElementFactory::Instance().Create(String("SamplePlayer")));
        ASSERT_NE(player, nullptr);
        keygroup->AddOscillator(player);
        vyr::test::AddAmpEnvelope(*keygroup, {.sustain = 1.0f});
        std::shared_ptr<Element> envelope = ElementFactory::Instance().Create(String("DAHDSR"));
        ASSERT_NE(envelope, nullptr);

        std::vector<const Element*> elements{keygroup, player.get(), envelope.get()};
        for (vyr::ElementParamEnvelope* holder : keygroup->GetModulationHolders())
            elements.push_back(holder);
        ASSERT_GE(elements.size(), 4u) << "the gain's holder";
        for (const Element* element : elements)
        {
            SCOPED_TRACE(std::string(String(element->GetTypeName()).View()));
            EXPECT_TRUE(heap.Owns(element));
            if (element->GetPrototypeState() != nullptr)
                EXPECT_TRUE(heap.Owns(element->GetPrototypeState()));
            if (element->GetLiveState() != nullptr)
                EXPECT_TRUE(heap.Owns(element->GetLiveState()));
        }
        EXPECT_GT(heap.GetNumBlocksOut(), before + 2 * elements.size());
        // The player's block fields share one line only on its alignment: the heap's, and the normal heap's
        // through std::make_shared.
        const auto shared = std::make_shared<vyr::SamplePlayer>();
        for (const vyr::SamplePlayer* placed : {player.get(), shared.get()})
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(placed) % alignof(vyr::SamplePlayer), 0u);
        EXPECT_GE(alignof(vyr::SamplePlayer), 64u);
    }
    // Gone, they are back: the heap holds no more than before.
    EXPECT_EQ(heap.GetNumBlocksOut(), before);
}
} // namespace
