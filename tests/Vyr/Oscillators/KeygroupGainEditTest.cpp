// A playing voice draws its gain's lines from the envelope with the connection's and the source's settings
// as it found them while the routing stood. An edit of any of them must reach the voice in the block after
// it, as it does when the voice is made to look everything up again.
#include "OscillatorTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/LayerTestSupport.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using vyr::Keygroup;
using vyr::SignalConnection;
using vyr::String;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOn;

/** A keygroup whose gain rides on a slow envelope, so that it moves through every block played. */
struct EnvelopeGainVoice
{
    EnvelopeGainVoice()
    {
        // The parameters are registered before the keygroup is made and before their ids are used
        // to set the gain and find its holder.
        Keygroup::RegisterParameters();
        keygroup = new Keygroup(String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
        keygroup->AddOscillator(std::make_shared<vyr::test::WavyMonoOscillator>());
        envelope = &vyr::test::AddAmpEnvelope(*keygroup,
                                              {.attack = 0.05f, .decay = 0.1f, .sustain = 0.3f, .release = 1.0f});
        keygroup->SetParameter(Keygroup::GetGainId(), 0.8f);
    }

    SignalConnection& GainConnection() const
    {
        // The envelope added in the constructor is the gain's first connection, so the front of
        // the list is the one the voice plays through. The reference is writable even though the
        // method is const, because the edits go through it.
        return *keygroup->GetParameterModulation(Keygroup::GetGainId())->GetConnectionList(0).front();
    }

    std::vector<float> Render(const std::vector<vyr::Event>& events)
    {
        rig.Render(events, kFrames);
        // Copies both channels, 128 samples of the first followed by 128 of the second, so that a
        // result stays comparable after later renders. Index 60 in the failure message is
        // therefore frame 60 of the first channel.
        std::vector<float> out(rig.storage[0].begin(), rig.storage[0].begin() + kFrames);
        out.insert(out.end(), rig.storage[1].begin(), rig.storage[1].begin() + kFrames);
        return out;
    }

    static constexpr std::uint32_t kFrames = 128;
    LayerRig rig;
    Keygroup* keygroup = nullptr;
    vyr::DAHDSR* envelope = nullptr;
};

bool SameGainEditSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    // The comparison is of bits, with no tolerance: even a difference in the last place fails, and
    // 0.0 and -0.0 count as different. The sizes are compared first so that memcmp stays within
    // both vectors.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(KeygroupGainEdit, AnEditOfTheGainsConnectionOrSourceReachesAPlayingVoiceAtOnce)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each edit works
        // only on the voice it is given and can be applied to two of them alike.
        void (*edit)(EnvelopeGainVoice&);
    };
    const Case cases[] = {
        {"the envelope made bipolar", [](EnvelopeGainVoice& v) { v.envelope->SetBipolar(true); }},
        {"the connection inverted",
         [](EnvelopeGainVoice& v) { v.GainConnection().SetParameter(SignalConnection::GetInvertedId(), true); }},
        {"a mapper set on the connection",
         [](EnvelopeGainVoice& v)
         {
             auto* shape = new vyr::ControlSignalMapper(String("Half"));
             shape->SetParameter(vyr::ControlSignalMapper::GetMaxId(), 0.5f);
             // The mapper joins the keygroup before the connection is pointed at it, as the
             // connection knows it only by the name "Half".
             v.keygroup->AddMapper(shape);
             v.GainConnection().SetParameter(SignalConnection::GetMapperId(), String("Half"));
         }},
        {"the connection's ratio put on the moving envelope too",
         [](EnvelopeGainVoice& v)
         {
             vyr::ModulationRequest onRatio;
             onRatio.parameterId = SignalConnection::GetRatioId();
             onRatio.source = "$Keygroup/Amp. Env";
             v.GainConnection().AddConnection(onRatio, true);
         }},
    };
    // Blocks 0 to 5 play unedited; the edit comes before block 6, at frame 768 of 1,536, while the
    // note is sounding.
    constexpr int kEditBlock = 6;
    constexpr int kBlocks = 12;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EnvelopeGainVoice edited;
        EnvelopeGainVoice lookedUpAgain;
        EnvelopeGainVoice untouched;
        bool editHeard = false;
        for (int block = 0; block < kBlocks; ++block)
        {
            SCOPED_TRACE(block);
            const std::vector<vyr::Event> events =
                block == 0 ? std::vector<vyr::Event>{NoteOn(0, 60, 127)} : std::vector<vyr::Event>{};
            // Each voice renders right after its own edit: the routing count one moves is seen by all.
            if (block == kEditBlock)
                c.edit(edited);
            // This voice must render before the count is moved below. Otherwise it would look
            // everything up again as well, and the comparison could no longer show that the edit
            // reaches it unaided.
            const std::vector<float> editedOut = edited.Render(events);
            if (block == kEditBlock)
            {
                c.edit(lookedUpAgain);
                vyr::MoveModulationRoutingEpoch();
            }
            const std::vector<float> referenceOut = lookedUpAgain.Render(events);
            const std::vector<float> untouchedOut = untouched.Render(events);
            // Checked in each block, so an edit that arrives even one block late fails at block 6.
            ASSERT_TRUE(SameGainEditSamples(editedOut, referenceOut))
                << "frame 60: " << editedOut[60] << " against " << referenceOut[60];
            if (block >= kEditBlock)
                editHeard = editHeard || !SameGainEditSamples(editedOut, untouchedOut);
            else
                ASSERT_TRUE(SameGainEditSamples(editedOut, untouchedOut));
        }
        EXPECT_TRUE(editHeard) << "the edit changes what the voice plays";
    }
}
} // namespace
