// The simple edit page's filter and drive setters over every keygroup of the selected program: removal,
// replacement in place with connections and main values carried over, the canonical insert order, the
// first filter's envelope connection, and the rendered spectrum of a noise program before and after.
#include "Editor/EffectEditorsTestSupport.h"

#include "Vyr/Effects/Filters/FilterParameters.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Binding/ElementProxy.h"
#include "Vyr/UI/Editors/KeygroupInsertSetters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tzr
{
namespace
{
using test::FxChainNames;
using test::MakeFxEffect;
using FxNames = std::vector<std::string>;

// Each test gets a product of its own with the effects program installed. The tests call the
// setters through the engine proxy, then read the insert chains straight from the keygroups, so
// they check the engine's elements and not the proxy's view of them.
class KeygroupInsertSettersTest : public ::testing::Test
{
  protected:
    KeygroupInsertSettersTest() : program(test::InstallFxProgram(product)) {}

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    // Looks the keygroups up afresh by path, with Layer 1's always at index 0 and Layer 2's at
    // index 1. A path that finds no keygroup leaves a null entry.
    std::vector<vyr::Keygroup*> Keygroups()
    {
        std::vector<vyr::Keygroup*> result;
        for (const char* path : {"/vyr/Part 0/Program/Layer 1/Keygroup 1", "/vyr/Part 0/Program/Layer 2/Keygroup 1"})
            result.push_back(dynamic_cast<vyr::Keygroup*>(product.GetEngine()->FindElement(vyr::String(path))));
        return result;
    }
    // The fixed 0 is the vowel mode, which only the TalkBox test sets. The slot decides the name:
    // slot 0 makes "Filter", slot 1 makes "Filter 2".
    void SetFilter(const char* type, int mode = 0, int slot = 0)
    {
        vyr::SetKeygroupFilter(proxy(), vyr::String(test::kFxKeygroupsPath), vyr::String(type), mode, 0, slot);
    }
    static std::vector<vyr::String> ConnectionsOf(vyr::Element& effect, vyr::ParameterId id)
    {
        std::vector<vyr::String> names;
        effect.GetParameterConnections(id, names, 0);
        return names;
    }

    // Must stay declared before program: members are initialised in declaration order, and the
    // constructor passes product to InstallFxProgram to obtain the reference.
    Tessorin product;
    vyr::Program& program;
};

TEST_F(KeygroupInsertSettersTest, OffOrAnUnknownTypeRemovesTheFilterOfEveryKeygroup)
{
    SetFilter("BiquadFilter");
    for (vyr::Keygroup* keygroup : Keygroups())
        EXPECT_EQ(FxChainNames(*keygroup), FxNames{"Filter"});
    SetFilter("");
    for (vyr::Keygroup* keygroup : Keygroups())
        EXPECT_TRUE(FxChainNames(*keygroup).empty());
    // The filter is put back first, so that the next call has something to remove and the empty
    // chain proves the removal.
    SetFilter("BiquadFilter");
    SetFilter(test::UnbuiltEffectType().CStr()); // known, but not made by this build
    for (vyr::Keygroup* keygroup : Keygroups())
        EXPECT_TRUE(FxChainNames(*keygroup).empty());
    // The pattern matches no keygroup. Nothing is expected of the call except that it returns.
    vyr::SetKeygroupFilter(proxy(), vyr::String("/vyr/Part 0/Program/Nothing*"), vyr::String("BiquadFilter"), 0, 0, 0);
}

TEST_F(KeygroupInsertSettersTest, AReplacedFilterKeepsItsPlaceConnectionsCutoffAndResonance)
{
    vyr::Keygroup* keygroup = Keygroups()[0];
    SetFilter("BiquadFilter", 1);
    // A neighbour on either side makes the place visible: the filter sits at index 1, and a
    // replacement that was appended or put in front would change the order of names.
    keygroup->AddInsertEffectAt(MakeFxEffect("Tremolo", "Before").get(), 0);
    keygroup->AddInsertEffect(MakeFxEffect("Tremolo", "After").get());
    vyr::Element* old = keygroup->FindElement(vyr::String("Filter"));
    ASSERT_NE(old, nullptr);
    const vyr::ParameterId freq = vyr::FilterParameters::FreqId();
    const vyr::ParameterId q = vyr::FilterParameters::QId();
    EXPECT_EQ(ConnectionsOf(*old, freq), std::vector<vyr::String>{vyr::String("FilterFreqEnv")});
    old->SetParameter(freq, 432.0f);
    old->SetParameter(q, 0.7f);
    // A newly wired envelope connection has ratio 0, so 0.6 under the same name tells a connection
    // carried over from one made anew.
    vyr::ModulationRequest raise;
    raise.name = "FilterFreqEnv";
    raise.parameterId = freq;
    raise.source = "$Keygroup/Filter Env";
    raise.ratio = 0.6f;
    old->RemoveConnection(freq, vyr::String("FilterFreqEnv"), true);
    old->AddConnection(raise, true);

    SetFilter("BiquadFilter", 2);
    ASSERT_EQ(FxChainNames(*keygroup), (FxNames{"Before", "Filter", "After"}));
    vyr::ProcessingElement* successor = keygroup->GetInsertEffects()[1];
    // From here old serves only as an address to compare with; it has been replaced in the chain
    // and is not read again.
    EXPECT_NE(successor, old);
    // The mode comes from the call and not from the predecessor, which had mode 1, while cutoff,
    // resonance and connections come from the predecessor.
    EXPECT_EQ(successor->GetParameter<std::int32_t>(successor->GetParameterId("Mode")), 2);
    EXPECT_FLOAT_EQ(successor->GetParameter<float>(freq), 432.0f);
    EXPECT_FLOAT_EQ(successor->GetParameter<float>(q), 0.7f);
    EXPECT_EQ(ConnectionsOf(*successor, freq), std::vector<vyr::String>{vyr::String("FilterFreqEnv")});
    vyr::Element* connection = successor->FindElement(vyr::String(">Freq/FilterFreqEnv"));
    ASSERT_NE(connection, nullptr);
    EXPECT_FLOAT_EQ(connection->GetParameter<float>(vyr::SignalConnection::GetRatioId()), 0.6f);

    // A type outside the mode table is made and named, no mode set; cutoff and resonance still carry over.
    SetFilter("MoogLadder", 3);
    vyr::ProcessingElement* ladder = keygroup->GetInsertEffects()[1];
    EXPECT_EQ(ladder->GetTypeName().Get(), vyr::String("MoogLadder"));
    EXPECT_EQ(std::string(ladder->GetName().CStr()), "Filter");
    // The 432 has now passed through two replacements, from the first filter to the second and on
    // to the ladder, across a change of type.
    EXPECT_FLOAT_EQ(ladder->GetParameter<float>(freq), 432.0f);
}

TEST_F(KeygroupInsertSettersTest, TheTalkBoxIsMadeWithItsFilterAndVowelModes)
{
    // The two modes differ, 2 and 3, so swapping them on the way to the parameters would show.
    vyr::SetKeygroupFilter(proxy(), vyr::String(test::kFxKeygroupsPath), vyr::String("TalkBox"), 2, 3, 0);
    for (vyr::Keygroup* keygroup : Keygroups())
    {
        ASSERT_EQ(FxChainNames(*keygroup), FxNames{"Filter"});
        vyr::ProcessingElement* box = keygroup->GetInsertEffects()[0];
        EXPECT_EQ(box->GetTypeName().Get(), vyr::String("TalkBox"));
        EXPECT_EQ(box->GetParameter<std::int32_t>(box->GetParameterId("FilterMode")), 2);
        EXPECT_EQ(box->GetParameter<std::int32_t>(box->GetParameterId("VowelMode")), 3);
    }
}

TEST_F(KeygroupInsertSettersTest, AFirstFilterJoinsACanonicalChainInOrderAndOthersAtTheEnd)
{
    std::vector<vyr::Keygroup*> keygroups = Keygroups();
    // The same two effects go into the keygroups in opposite orders, so one call to the setter
    // meets a canonical chain and one that is not. The effect named "Chorus" is a Tremolo by type.
    keygroups[0]->AddInsertEffect(MakeFxEffect("Drive", "Drive").get());
    keygroups[0]->AddInsertEffect(MakeFxEffect("Tremolo", "Chorus").get());
    keygroups[1]->AddInsertEffect(MakeFxEffect("Tremolo", "Chorus").get());
    keygroups[1]->AddInsertEffect(MakeFxEffect("Drive", "Drive").get());
    EXPECT_TRUE(vyr::IsCanonicalInsertOrder(*keygroups[0]));
    EXPECT_FALSE(vyr::IsCanonicalInsertOrder(*keygroups[1]));
    SetFilter("BiquadFilter");
    EXPECT_EQ(FxChainNames(*keygroups[0]), (FxNames{"Filter", "Drive", "Chorus"}));
    // This chain is out of canonical order, so its existing effects stay where they are and the
    // filter goes behind them.
    EXPECT_EQ(FxChainNames(*keygroups[1]), (FxNames{"Chorus", "Drive", "Filter"}));
    // In the canonical chain the second slot belongs between "Drive" and "Chorus", so the new
    // filter goes to index 2, neither beside the first filter nor at the end.
    SetFilter("BiquadFilter", 0, 1);
    EXPECT_EQ(FxChainNames(*keygroups[0]), (FxNames{"Filter", "Drive", "Filter 2", "Chorus"}));
}

TEST_F(KeygroupInsertSettersTest, OnlyAFirstFilterIsWiredToTheFilterEnvelope)
{
    // Slot 1 is filled while slot 0 is still empty: the filter is named "Filter 2" and left
    // unwired because of its slot, although it is the only filter in the chain.
    SetFilter("BiquadFilter", 1, 1);
    vyr::Keygroup* keygroup = Keygroups()[0];
    vyr::Element* second = keygroup->FindElement(vyr::String("Filter 2"));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(ConnectionsOf(*second, vyr::FilterParameters::FreqId()).empty());
    SetFilter("BiquadFilter", 1, 0);
    vyr::Element* first = keygroup->FindElement(vyr::String("Filter"));
    ASSERT_NE(first, nullptr);
    vyr::Element* connection = first->FindElement(vyr::String(">Freq/FilterFreqEnv"));
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetParameter<vyr::String>(vyr::SignalConnection::GetSourceId()),
              vyr::String("$Keygroup/Filter Env"));
    EXPECT_FLOAT_EQ(connection->GetParameter<float>(vyr::SignalConnection::GetRatioId()), 0.0f);
}

TEST_F(KeygroupInsertSettersTest, ADriveIsReplacedKeepingItsAmountAndOversamplingOrRemoved)
{
    vyr::SetKeygroupDrive(proxy(), vyr::String(test::kFxKeygroupsPath), vyr::String("Drive"));
    // The second keygroup is examined here, which also shows that the setter reaches past the
    // first match of the path.
    vyr::Keygroup* keygroup = Keygroups()[1];
    vyr::Element* old = keygroup->FindElement(vyr::String("Drive"));
    ASSERT_NE(old, nullptr);
    old->SetParameter(old->GetParameterId("DriveAmount"), 0.8f);
    old->SetParameter(old->GetParameterId("Oversampling"), std::int32_t{1});
    EXPECT_TRUE(ConnectionsOf(*old, old->GetParameterId("DriveAmount")).empty()) << "no envelope for a drive";
    vyr::SetKeygroupDrive(proxy(), vyr::String(test::kFxKeygroupsPath), vyr::String("StrongDrive"));
    vyr::Element* successor = keygroup->FindElement(vyr::String("Drive"));
    ASSERT_NE(successor, nullptr);
    EXPECT_NE(successor, old);
    EXPECT_FLOAT_EQ(successor->GetParameter<float>(successor->GetParameterId("DriveAmount")), 0.8f);
    EXPECT_EQ(successor->GetParameter<std::int32_t>(successor->GetParameterId("Oversampling")), 1);
    vyr::SetKeygroupDrive(proxy(), vyr::String(test::kFxKeygroupsPath), vyr::String());
    for (vyr::Keygroup* each : Keygroups())
        EXPECT_EQ(each->FindElement(vyr::String("Drive")), nullptr);
}

/** Energy of the first difference over energy: about 2 for white noise, small for a low-passed signal. */
double KeygroupSettersBrightness(Tessorin& product)
{
    std::vector<float> out;
    juce::MidiBuffer midi = test::EditorMidi(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)));
    for (int block = 0; block < 24; ++block)
    {
        juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), test::kEditorBlock);
        buffer.clear();
        product.processBlock(buffer, midi);
        // Without this the note-on would be sent again with every block; it belongs to the first
        // one only.
        midi.clear();
        // The first 8 of the 24 blocks are left out so that the note's onset does not weigh on the
        // measure; 16 blocks of channel 0 remain.
        if (block >= 8)
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + test::kEditorBlock);
    }
    // The note is ended and 40 more blocks are rendered, so that its release does not run into the
    // next measurement on the same product.
    juce::MidiBuffer off = test::EditorMidi(juce::MidiMessage::allNotesOff(1));
    test::RenderEditorBlock(product, off);
    for (int block = 0; block < 40; ++block)
        test::RenderEditorBlock(product);
    double energy = 0.0;
    double difference = 0.0;
    // Starts at 1 because each step needs the sample before it. A constant signal gives 0, and one
    // alternating between 1 and -1 gives 4, since each difference of 2 squares to 4 over an energy
    // of 1.
    for (std::size_t n = 1; n < out.size(); ++n)
    {
        energy += static_cast<double>(out[n]) * out[n];
        const double d = static_cast<double>(out[n]) - out[n - 1];
        difference += d * d;
    }
    // Silence has no ratio; -1 lies below every real result, so the callers' checks for more than
    // 0 catch it.
    return energy > 0.0 ? difference / energy : -1.0;
}

TEST_F(KeygroupInsertSettersTest, AFilterSetOnTheSelectedProgramDarkensTheRenderedNoise)
{
    product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    const double open = KeygroupSettersBrightness(product);
    ASSERT_GT(open, 0.0) << "the noise sounds";
    SetFilter("BiquadFilter", 1); // low-pass
    // Fetched after SetFilter, when the filters exist. The wildcards let one SetParameter reach
    // the filter of every matching keygroup, here through the selected part's path.
    auto* filters = proxy().getElement(vyr::String("/vyr/Selected Part/Program/Layer*/Keygroup*/Filter"), true);
    ASSERT_NE(filters, nullptr);
    filters->SetParameter(vyr::FilterParameters::FreqId(), 400.0f);
    const double filtered = KeygroupSettersBrightness(product);
    // Needed beside the next check, which a silent render would pass with its -1.
    EXPECT_GT(filtered, 0.0);
    EXPECT_LT(filtered, 0.1 * open) << "the low-pass takes the highs away: " << open << " -> " << filtered;
    SetFilter("");
    // Half of the first value is enough: the filtered sound had to stay below a tenth of it, so a
    // filter left in place could not reach this.
    EXPECT_GT(KeygroupSettersBrightness(product), 0.5 * open) << "open again";
}
} // namespace
} // namespace tzr
