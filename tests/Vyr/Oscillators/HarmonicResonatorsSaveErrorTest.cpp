// A Harmonic Resonators save whose copy of a sample cannot be written: the element reports the save error
// with the file it tried, keeps the path the slot had, and leaves the other slot's copy and the file already
// there alone.

#include "SamplePlayerTestSupport.h"
#include "support/ScopedFileSizeLimit.h"

#include "Vyr/Engine/Elements/ElementExtras.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Oscillators/HarmonicResonatorsOscillator.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace vyr
{
namespace
{
using namespace test::sampler;

std::string ResonatorSaveErrorText(const Element& element)
{
    const ElementExtras* extras = element.GetExtrasIfAny();
    if (extras == nullptr || extras->keptErrors.empty())
        return "";
    return std::string(extras->keptErrors.back()->GetContext().CStr()) + "|" +
           extras->keptErrors.back()->GetDetail().CStr();
}

TEST(HarmonicResonatorsSaveError, AFailedCopyReportsTheFileAndKeepsTheSlotsPath)
{
    SamplerFiles files;
    RegisterOscillatorElementTypes();
    // On its own, as the saving tests keep their elements: the error stays with the element.
    auto resonators = std::make_shared<HarmonicResonatorsOscillator>();
    std::filesystem::create_directories(files.folder.GetPathText() + "/export");
    WriteSamplerWav(files.File("texture.wav"), 1, 48000, SamplerRamp(48000));
    resonators->SetSamplePath(Path(String(files.File("texture.wav").c_str())), 0);
    resonators->SetSamplePath(Path(), 1);
    ASSERT_TRUE(resonators->IsReady());
    std::ofstream(files.File("export/texture.wav")) << "someone else's texture";

    ElementIOContext saving;
    saving.copyReferencedFiles = true;
    saving.destinationFolder = Path(String(files.File("export").c_str()));
    tinyxml2::XMLDocument document;
    {
        test::ScopedFileSizeLimit full(1024);
        resonators->SaveState(&document, saving);
    }
    const tinyxml2::XMLElement* node = document.FirstChildElement();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::string(node->Attribute("SamplePath")), files.File("texture.wav"));
    EXPECT_EQ(std::string(node->Attribute("SamplePath2")), "");
    EXPECT_EQ(ResonatorSaveErrorText(*resonators),
              "Resource Writing|Couldn't save the file '" + files.File("export/texture(2).wav") + "'");
    EXPECT_EQ(std::string(resonators->GetSamplePathValue(0).ToString().CStr()), files.File("texture.wav"));
    EXPECT_TRUE(resonators->IsReady());
    std::ifstream other(files.File("export/texture.wav"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "someone else's texture");
    EXPECT_FALSE(std::filesystem::exists(files.File("export/texture(2).wav")));
}
} // namespace
} // namespace vyr
