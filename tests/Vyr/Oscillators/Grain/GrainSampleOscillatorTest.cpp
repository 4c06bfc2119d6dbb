// What both granular oscillators do with their sample: edits move the playback options and replace the copy
// while no voice reads it, documents keep the options and the format version, and equal programs render
// equal samples.

#include "GrainTestSupport.h"

#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Oscillators/Grain/GranularOscillator.h"
#include "Vyr/Oscillators/Grain/MultiGrainOscillator.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace vyr
{
namespace
{
using namespace test::grains;

/** One granular oscillator of a type in a keygroup, its sample loaded. */
struct SampleOscillatorRig : SamplerFiles
{
    // The types must be registered before the factory can create one. The cast gives null for a
    // type not derived from GrainSampleOscillator. No sample is loaded here: each test calls
    // LoadSample itself, after setting the options or parameters it needs.
    explicit SampleOscillatorRig(const char* type)
    {
        RegisterOscillatorElementTypes();
        made = std::dynamic_pointer_cast<GrainSampleOscillator>(ElementFactory::Instance().Create(String(type)));
        rig.keygroup->AddOscillator(made);
    }

    // The largest magnitude from sample `from` to the end of what was rendered, or 0 if nothing
    // lies there.
    float Peak(std::size_t from) const
    {
        float peak = 0.0f;
        for (std::size_t n = from; n < rig.out.size(); ++n)
            peak = std::max(peak, std::abs(rig.out[n]));
        return peak;
    }

    test::instrument::Instrument rig;
    // Shared with the keygroup, so a test can edit the very oscillator that the voices play.
    std::shared_ptr<GrainSampleOscillator> made;
};

/** The ids of the three variations of a type. */
std::array<ParameterId, 3> VariationIds(const std::string& type)
{
    RegisterOscillatorElementTypes();
    // Any other name is taken as the multi-grain type. Both branches return jitter, pitch
    // variation and position variation in that order, which the render test relies on by index.
    if (type == "GranularOscillator")
    {
        const auto& g = GranularOscillator::GetParameterIds();
        return {g.jitter, g.pitchVariation, g.positionVariation};
    }
    const auto& m = MultiGrainOscillator::GetParameterIds();
    return {m.jitter, m.pitchVariation, m.positionVariation};
}

// The parameter is the element's type name, which also begins the name of its version attribute.
class GrainSampleOscillators : public testing::TestWithParam<const char*>
{
};

TEST_P(GrainSampleOscillators, AnEditMovesTheOptionsAndNoVoiceReadsTheOldCopy)
{
    SampleOscillatorRig s(GetParam());
    const std::string file = WriteGrainWav(s, "edit.wav", 48000, 440.0);
    tinyxml2::XMLDocument document;
    document.Parse("<X><PlaybackOptions Start=\"2000\" Stop=\"40000\" PlayDirection=\"0\"/></X>");
    s.made->ReadPlaybackOptions(document.FirstChildElement());
    s.made->LoadSample(GrainPath(file));
    ASSERT_TRUE(s.made->IsReady());
    // This is a copy, so the adjustment made to it below leaves the oscillator's own options alone
    // and can serve as the expected result.
    SamplePlaybackOptions expected = s.made->GetPlaybackOptions();

    // A voice sounds while the frames before the region are removed.
    s.rig.Block({test::instrument::KeyDown(60)});
    s.rig.Run(0.1);
    ASSERT_GT(s.Peak(0), 0.01f);
    // Remove takes a first and an end frame, AdjustForEdit a first frame and a count. Frames 500
    // to 1499 go, 1000 in all, which leaves 47000 of the 48000.
    s.made->GetSample()->GetMemorySample()->Remove(500, 1500);
    expected.AdjustForEdit(500, 1000, false, 47000);
    EXPECT_EQ(s.made->GetPlaybackOptions().start, expected.start);
    EXPECT_EQ(s.made->GetPlaybackOptions().stop, expected.stop);
    EXPECT_EQ(s.made->GetSampleFrameCount(), 47000);
    // The held note goes on rendering after the edit, while its oscillator has changed to the
    // shorter sample.
    s.rig.Run(0.05);

    // A new note plays the edited copy.
    const std::size_t from = s.rig.Rendered();
    s.rig.Block({test::instrument::KeyDown(64)});
    s.rig.Run(0.1);
    EXPECT_GT(s.Peak(from), 0.01f);
}

TEST_P(GrainSampleOscillators, DocumentsKeepTheOptionsAndTheFormatVersion)
{
    SampleOscillatorRig s(GetParam());
    const std::string file = WriteGrainWav(s, "doc.wav", 24000, 440.0);
    tinyxml2::XMLDocument options;
    options.Parse("<X><PlaybackOptions Start=\"1000\" Stop=\"20000\" PlayDirection=\"0\"/></X>");
    s.made->ReadPlaybackOptions(options.FirstChildElement());
    s.made->LoadSample(GrainPath(file));

    tinyxml2::XMLDocument saved;
    ElementIOContext saving;
    s.made->SaveState(&saved, saving);
    const tinyxml2::XMLElement* node = saved.FirstChildElement();
    ASSERT_NE(node, nullptr);
    // The attribute's name is the type name followed by Version, for example
    // GranularOscillatorVersion.
    EXPECT_EQ(node->IntAttribute((std::string(GetParam()) + "Version").c_str()), 1);

    auto loaded = std::dynamic_pointer_cast<GrainSampleOscillator>(ElementFactory::Instance().Create(String(GetParam())));
    ElementLoadContext loading;
    ASSERT_TRUE(loaded->LoadState(node, loading, DocumentFormat::current));
    EXPECT_EQ(loaded->GetPlaybackOptions().start, 1000u);
    EXPECT_EQ(loaded->GetPlaybackOptions().stop, 20000);
    EXPECT_EQ(loaded->GetFormatVersion(), 1);
    // LoadSample is not called on this element, so being ready shows that loading the document
    // brought the sample back as well.
    EXPECT_TRUE(loaded->IsReady());

    // Without the attribute a document is of the older form, and stays so through later saves.
    tinyxml2::XMLDocument older;
    // A tinyxml2 node belongs to its document, so the saved one is cloned into `older`, and
    // deleting the attribute leaves the first document as it was.
    older.InsertEndChild(node->DeepClone(&older));
    older.FirstChildElement()->DeleteAttribute((std::string(GetParam()) + "Version").c_str());
    auto old = std::dynamic_pointer_cast<GrainSampleOscillator>(ElementFactory::Instance().Create(String(GetParam())));
    ASSERT_TRUE(old->LoadState(older.FirstChildElement(), loading, DocumentFormat::current));
    EXPECT_EQ(old->GetFormatVersion(), 0);
    tinyxml2::XMLDocument again;
    old->SaveState(&again, saving);
    // Version 0 is saved by leaving the attribute out. Writing it as 1 would turn an old program
    // into the newer form on its first save.
    EXPECT_EQ(again.FirstChildElement()->Attribute((std::string(GetParam()) + "Version").c_str()), nullptr);
}

TEST_P(GrainSampleOscillators, TwoRendersOfOneProgramAreEqual)
{
    std::vector<float> renders[2];
    for (auto& out : renders)
    {
        // A new rig for each pass, so that no state carries over from the first render to the
        // second.
        SampleOscillatorRig s(GetParam());
        const auto ids = VariationIds(GetParam());
        // Variations above zero bring random draws into the render, so the results are equal only
        // if the draws repeat.
        s.made->SetParameter(ids[0], 0.5f);
        s.made->SetParameter(ids[1], 50.0f);
        s.made->SetParameter(ids[2], 20.0f);
        s.made->LoadSample(GrainPath(WriteGrainWav(s, "same.wav", 24000, 330.0)));
        s.rig.Block({test::instrument::KeyDown(60), test::instrument::KeyDown(67)});
        s.rig.Run(0.2);
        // The samples are copied out because the rig ends with this pass.
        out = s.rig.out;
        // Two silent renders would be equal too, so each must be heard.
        EXPECT_GT(s.Peak(0), 0.01f);
    }
    EXPECT_EQ(renders[0], renders[1]);
}

// Each test above runs once for each type. The names must match those the factory knows.
INSTANTIATE_TEST_SUITE_P(Both, GrainSampleOscillators, testing::Values("GranularOscillator", "MultiGrainOscillator"));
} // namespace
} // namespace vyr
