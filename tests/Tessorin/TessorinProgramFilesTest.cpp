// Program files through the product: a program saved to a folder, plain and zipped, loads through
// Path::LoadElement into a part of the plug-in's engine and plays exactly as the program it was saved from;
// a truncated or corrupt file loads nothing, says why, and the part keeps the program it had.
#include "Tessorin/Tessorin.h"
#include "TessorinTestSupport.h"

#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Oscillators/MinBlepGenerator.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tzr
{
namespace
{
using test::FirstPart;
using test::kBlock;
using test::kRate;

/** One layer, one keygroup, a band-limited oscillator through the default amplitude envelope. */
std::shared_ptr<vyr::Program> MakeProgram()
{
    // The fixture builds a program before a test body has made any plug-in, so the types are
    // registered here, ahead of the first element.
    Tessorin::RegisterTypesOnce();
    auto program = std::make_shared<vyr::Program>();
    auto* layer = new vyr::Layer(vyr::String("Layer 1"));
    program->AddLayer(layer);
    auto* keygroup = new vyr::Keygroup(vyr::String("Keygroup 1"));
    layer->AddKeygroup(keygroup);
    keygroup->AddOscillator(std::make_shared<vyr::MinBlepGenerator>(vyr::String("Osc")));
    // release() gives up the unique pointer's ownership, so from here the keygroup is answerable
    // for the envelope.
    keygroup->AddControlSignalSource(vyr::DAHDSR::CreateDefault(vyr::String("Amp. Env")).release());
    vyr::ModulationRequest request;
    request.name = "AmpEnvMod";
    request.parameterId = vyr::Keygroup::GetGainId();
    // The source is given by name and has to match the envelope's name above letter for letter.
    // The envelope is added before the connection that refers to it.
    request.source = "Amp. Env";
    keygroup->AddConnection(request, true);
    return program;
}

/** The program's oscillator seeded alike, so that two copies play the same samples. */
void Seed(vyr::Element& program)
{
    // The argument must be a Program with at least one layer, whose first layer has a keygroup
    // with an oscillator: the static casts and front() check nothing.
    auto& layer = *static_cast<vyr::Program&>(program).GetLayers().front();
    auto* keygroup = dynamic_cast<vyr::Keygroup*>(static_cast<vyr::Layer&>(layer).GetKeygroups().front());
    ASSERT_NE(keygroup, nullptr);
    auto* oscillator = dynamic_cast<vyr::MinBlepGenerator*>(keygroup->GetOscillators().front());
    ASSERT_NE(oscillator, nullptr);
    // The number itself doesn't matter, only that each copy to be compared gets the same one.
    oscillator->SetRandomSeed(7);
}


/** The main output's left channel over a held note of eight blocks. */
std::vector<float> Play(Tessorin& product)
{
    product.prepareToPlay(kRate, kBlock);
    std::vector<float> out;
    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), kBlock);
        // A new buffer's samples are not initialised, so it is cleared before the plug-in sees it.
        buffer.clear();
        juce::MidiBuffer midi;
        // The note starts in the first block and no note-off follows, so it sounds through all
        // eight and the result has 8 * kBlock samples.
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 57, static_cast<juce::uint8>(100)), 0);
        product.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
    }
    return out;
}

class FailureListener : public vyr::ElementLoadListener
{
  public:
    void ElementLoadFailed(const vyr::Path&, const vyr::String& why) override { reason = why.ToStdString(); }
    std::string reason;
};

/** Loads the file into the part as a caller does: under the part's lock, and only when a program came. */
bool LoadInto(vyr::Part& part, const juce::File& file, FailureListener* listener = nullptr)
{
    std::shared_ptr<vyr::Element> loaded =
        vyr::Path(file.getFullPathName().toRawUTF8()).LoadElement(true, listener);
    // The cast gives null both when nothing was loaded and when the element is no program.
    // Returning here, before SetProgram, is what leaves the part with the program it had.
    auto* program = dynamic_cast<vyr::Program*>(loaded.get());
    if (program == nullptr)
        return false;
    // Seeding comes first, while the program is still known only to this function and cannot be
    // playing.
    Seed(*program);
    // Declared after `loaded`, the guard is destroyed before it, so the lock is let go before the
    // local reference to the program.
    vyr::ScopedRecursiveLock guard(part.GetLock());
    part.SetProgram(program);
    return true;
}

class TessorinProgramFilesTest : public ::testing::Test
{
  protected:
    TessorinProgramFilesTest()
    {
        std::shared_ptr<vyr::Program> program = MakeProgram();
        // This name matches neither file name, so a loaded program that shows its file's name
        // can't have taken it from the document.
        program->SetDisplayName(vyr::String("Saved"));
        vyr::ElementIOContext context;
        vyr::SaveElementDocument(*program, document, context);
        // createTempFile only picks an unused path; the folder itself is made here.
        folder.createDirectory();
        plain = folder.getChildFile("Brass.vyrp");
        plain.replaceWithData(document.data(), document.size());
        zipped = folder.getChildFile("Zipped.vyrp");
        juce::ZipFile::Builder builder;
        // The stream copies the bytes and the builder takes ownership of the stream. The entry is
        // called Brass while the archive is called Zipped, so the test can tell which of the two
        // names a zipped program takes.
        builder.addEntry(new juce::MemoryInputStream(document.data(), document.size(), true), 9, "Brass.vyrp",
                         juce::Time());
        // The stream is buffered and is flushed and closed when it goes out of scope at the end of
        // this constructor, before a test body reads the file.
        juce::FileOutputStream out(zipped);
        builder.writeToStream(out, nullptr);
    }
    ~TessorinProgramFilesTest() override { folder.deleteRecursively(); }

    std::vector<char> document;
    juce::File folder = juce::File::createTempFile("vyr-program-files");
    juce::File plain;
    juce::File zipped;
};
} // namespace

TEST_F(TessorinProgramFilesTest, APlainOrZippedProgramFilePlaysAsTheProgramItWasSavedFrom)
{
    Tessorin inlineProduct;
    std::shared_ptr<vyr::Program> inlineProgram = MakeProgram();
    Seed(*inlineProgram);
    FirstPart(inlineProduct).SetProgram(inlineProgram.get());
    const std::vector<float> expected = Play(inlineProduct);
    double energy = 0.0;
    for (float x : expected)
        energy += static_cast<double>(x) * x;
    // Two silent renders would match sample for sample, so the reference must be shown to sound
    // first.
    ASSERT_GT(energy, 1.0) << "the program plays";

    for (const juce::File* file : {&plain, &zipped})
    {
        SCOPED_TRACE(file->getFileName().toStdString());
        // Each file gets its own plug-in, so no voice or oscillator state from the last render can
        // shift the samples.
        Tessorin product;
        ASSERT_TRUE(LoadInto(FirstPart(product), *file));
        auto* program = FirstPart(product).GetProgram();
        ASSERT_NE(program, nullptr);
        // The shown name is the outer file's, "Brass" or "Zipped", and not the "Saved" in the
        // document or the zip's entry name.
        EXPECT_EQ(program->GetDisplayName().ToStdString(), file->getFileNameWithoutExtension().toStdString());
        const std::vector<float> played = Play(product);
        ASSERT_EQ(played.size(), expected.size());
        for (std::size_t i = 0; i < played.size(); ++i)
            ASSERT_FLOAT_EQ(played[i], expected[i]) << "sample " << i;
    }
}

TEST_F(TessorinProgramFilesTest, ABrokenFileLoadsNothingSaysWhyAndThePartKeepsItsProgram)
{
    Tessorin product;
    vyr::Part& part = FirstPart(product);
    ASSERT_TRUE(LoadInto(part, plain));
    vyr::Program* before = part.GetProgram();

    juce::MemoryBlock zip;
    zipped.loadFileAsData(zip);
    // The zip loses its last 30 bytes. A zip's closing record takes 22 when it has no comment, so
    // that record goes entirely, along with the tail of the directory before it.
    const struct
    {
        const char* name;
        // A string with its own length, as the data may contain zero bytes. The noise case counts
        // 19: 18 characters and the literal's closing null.
        std::string bytes;
    } cases[] = {
        {"truncated.vyrp", std::string(document.data(), document.size() / 2)},
        {"corrupt.vyrp", std::string("<VYR4><Program Name=\"x\"><Layers><Layer ")},
        {"noise.vyrp", std::string("\x01\x02\x03 not xml at all", 19)},
        {"truncated-zip.vyrp", std::string(static_cast<const char*>(zip.getData()), zip.getSize() - 30)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::File file = folder.getChildFile(c.name);
        file.replaceWithData(c.bytes.data(), c.bytes.size());
        // A new listener for each case, so a reason left by the one before can't satisfy the
        // check.
        FailureListener listener;
        EXPECT_FALSE(LoadInto(part, file, &listener));
        EXPECT_NE(listener.reason.find(std::string("Couldn't load the file '") + file.getFullPathName().toStdString()),
                  std::string::npos)
            << listener.reason;
        EXPECT_EQ(part.GetProgram(), before);
    }
    // And still plays.
    double energy = 0.0;
    // The plug-in is prepared for the first time inside Play, after all the failed loads, so this
    // also shows that the kept program can still be prepared and sounded.
    for (float x : Play(product))
        energy += static_cast<double>(x) * x;
    EXPECT_GT(energy, 1.0);
}
} // namespace tzr
