// The loop page over a loop program in the first part: its modes follow the oscillator, switching modes
// replaces the oscillator (or keeps it when the sample no longer loads), slices map onto keys, the Speed
// control snaps to powers of two, and the drag-out writes its file in a private folder.
#include "Editor/EditorTestSupport.h"
#include "Editor/WidgetTestSupport.h"

#include "Tessorin/UI/Single/BaseNoteFormatter.h"
#include "Tessorin/UI/Single/DnDButton.h"
#include "Vyr/FileSystem/LoopExportFolder.h"
#include "Tessorin/UI/Single/LoopView.h"
#include "Tessorin/UI/Single/TempoMultiplicator.h"

#include "Vyr/Engine/Elements/Error.h"
#include "Vyr/Engine/Elements/ErrorListener.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Oscillators/SamplePlayer.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Utils/HugePageHeap.h"
#include "Vyr/UI/Widgets/ElementToggleButton.h"
#include "Vyr/UI/Widgets/ParamSlider.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tzr
{
namespace
{
constexpr std::uint32_t kLoopViewRate = 48000;
// Four beats of half a second are 2 s, and 2 x 48000 gives 96000 frames. The number divides evenly
// by 4, 16 and 100, the slice counts used below, so every slice boundary falls on a whole frame.
constexpr std::uint32_t kLoopViewBarFrames = 96000; // one bar of 4/4 at 120

// Lowest byte first, as RIFF requires, whatever the machine's own order: 96000 is 0x00017700 and
// is written as 00 77 01 00.
void LoopViewPut32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void LoopViewPut16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Copies exactly four characters and no terminator, so shorter tags need padding, as the trailing
// space in "fmt " shows.
void LoopViewPutTag(std::vector<std::uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

/** An oscillator made for the loop's keygroups lies on the elements' heap (when the system gave it). */
bool OnElementsHeap(const vyr::Element* element)
{
    const vyr::HugePageHeap& heap = vyr::HugePageHeap::ForElements();
    return heap.GetCapacity() == 0 || heap.Owns(element);
}

/** A mono 16-bit bar of clicks cut into `slices` equal slices by its loop-analysis chunk. */
void WriteLoopViewWav(const juce::File& file, std::size_t slices)
{
    vyr::Scoopex::SliceSettings settings;
    settings.useSampleSlices = true;
    // Starts at 1 because the first slice begins at frame 0 without a marker: four slices need
    // three markers, at 24000, 48000 and 72000.
    for (std::size_t i = 1; i < slices; ++i)
    {
        vyr::Scoopex::SliceMarker marker;
        marker.kind = vyr::Scoopex::SliceMarker::SampleSlice;
        // Multiplying before dividing keeps the position from being rounded down early. Both
        // positions are set to the same frame, as for a marker nobody has moved.
        marker.position = marker.detectedPosition = static_cast<std::uint32_t>(i * kLoopViewBarFrames / slices);
        marker.forced = true;
        marker.strength = 0.75f;
        settings.markers.push_back(marker);
    }
    // The region ends with the bar, which gives the last slice its end, since no marker follows
    // it.
    settings.regionEnd = kLoopViewBarFrames;
    std::vector<std::uint8_t> chunk;
    vyr::Scoopex::Loop::WriteLoopData(settings, vyr::Scoopex::LoopTiming{1, 0, 4, 4, 120.0f, false},
                                      vyr::Scoopex::SlicePlayback{}, chunk);
    std::vector<std::uint8_t> body;
    // The body begins with the form type because the RIFF size counts it; the eight bytes of the
    // RIFF tag and size are added at the end, once the length is known.
    LoopViewPutTag(body, "WAVE");
    LoopViewPutTag(body, "fmt ");
    // Sixteen bytes of plain PCM format follow: format 1, one channel, the rate, bytes per second
    // (48000 x 2 = 96000), two bytes per frame and 16 bits per sample. They have to agree with the
    // data written below.
    LoopViewPut32(body, 16);
    LoopViewPut16(body, 1);
    LoopViewPut16(body, 1);
    LoopViewPut32(body, kLoopViewRate);
    LoopViewPut32(body, kLoopViewRate * 2);
    LoopViewPut16(body, 2);
    LoopViewPut16(body, 16);
    LoopViewPutTag(body, "Qorv");
    // The size is that of the chunk without its padding; the byte added below keeps the next chunk
    // on an even offset, as RIFF demands, and is not counted.
    LoopViewPut32(body, static_cast<std::uint32_t>(chunk.size()));
    body.insert(body.end(), chunk.begin(), chunk.end());
    if (chunk.size() % 2 != 0)
        body.push_back(0);
    LoopViewPutTag(body, "data");
    LoopViewPut32(body, kLoopViewBarFrames * 2);
    for (std::uint32_t f = 0; f < kLoopViewBarFrames; ++f)
    {
        // Position within the beat, 24000 frames long. Its first 480 frames hold a 1 kHz sine at
        // half level, the rest is silence. At 48 frames a period that is ten whole periods, so the
        // click begins and ends at zero.
        const std::uint32_t into = f % (kLoopViewBarFrames / 4);
        const double value = into < 480 ? 0.5 * std::sin(2.0 * M_PI * 1000.0 * into / kLoopViewRate) : 0.0;
        // Going through a signed 16-bit value first keeps the two's complement bits of negative
        // samples.
        LoopViewPut16(body, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767.0))));
    }
    std::vector<std::uint8_t> whole;
    LoopViewPutTag(whole, "RIFF");
    LoopViewPut32(whole, static_cast<std::uint32_t>(body.size()));
    whole.insert(whole.end(), body.begin(), body.end());
    file.replaceWithData(whole.data(), whole.size());
}

struct LoopViewErrors : vyr::ErrorListener
{
    // The text is copied, so the list can still be read after the engine is done with the error.
    void ErrorReported(vyr::Error* error) override { details.push_back(error->GetDetail().CStr()); }
    std::vector<std::string> details;
};

/** Records the file of each drag instead of handing it to the system. */
struct LoopViewDragRecorder : ExternalFileDragger
{
    // Holds the caller's list by reference, so the list must outlive the recorder. Here the list
    // is a member of the fixture, which destroys the view before it.
    explicit LoopViewDragRecorder(std::vector<juce::File>& out) : files(out) {}
    bool StartDrag(const juce::File& file, bool) override
    {
        files.push_back(file);
        return true;
    }
    std::vector<juce::File>& files;
};

// The fixture keeps plain pointers to the program and keygroup it installs; they hold only while
// that program stays in the part. The oscillator has no such pointer, since a mode switch replaces
// it.
class LoopViewTest : public ::testing::Test
{
  protected:
    LoopViewTest()
    {
        Tessorin::RegisterTypesOnce();
        product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
        folder.createDirectory();
    }
    ~LoopViewTest() override
    {
        // The view goes first, while the product, export folder and drag list it was given still
        // exist, and before the sample is deleted from under it.
        view.reset();
        folder.deleteRecursively();
    }

    /** Installs Program/Layer/Lupex playing a slicing oscillator on a bar of `slices` slices. */
    vyr::LupexOscillator& InstallLoop(std::size_t slices)
    {
        // The WAV is written anew for each slice count and must be on disk before the oscillator
        // loads it.
        WriteLoopViewWav(sampleFile, slices);
        auto* program = new vyr::Program();
        auto* layer = new vyr::Layer(vyr::String("Layer"));
        program->AddLayer(layer);
        auto* keygroup = new vyr::Keygroup(vyr::String("Lupex"));
        layer->AddKeygroup(keygroup);
        auto oscillator = std::make_shared<vyr::LupexOscillator>(vyr::String("Oscillator"));
        oscillator->LoadSample(vyr::Path(sampleFile.getFullPathName().toRawUTF8()));
        // Note 62, D3, is the value that the key box and the mode switch are later checked
        // against.
        oscillator->SetBaseNote(62);
        keygroup->SetOscillator(oscillator);
        test::EditorFirstPart(product).SetProgram(program);
        loopProgram = program;
        loopKeygroup = keygroup;
        // The keygroup's share keeps the oscillator alive after the local pointer is gone. The
        // reference is good only until a mode switch puts another oscillator in its place.
        return *oscillator;
    }
    void OpenView()
    {
        view = std::make_unique<LoopView>(*product.GetEngineProxy());
        view->setSize(720, 400);
        // Made before the button is given it, and declared ahead of the view so that it also
        // outlives it. The recorder then takes the place of the system's drag, which a test could
        // not finish.
        exportFolder = std::make_unique<vyr::LoopExportFolder>();
        view->GetDragButton().SetExportFolder(*exportFolder);
        view->GetDragButton().SetDragger(std::make_unique<LoopViewDragRecorder>(drags));
    }
    // Looked up by name on every call, so it gives the oscillator that is in place now. Every mode
    // uses the same element name.
    vyr::Element* Oscillator() { return loopKeygroup->FindElement(vyr::String("Oscillator")); }
    bool ModeIs(LoopView::Mode mode)
    {
        // The page learns of a replaced oscillator through messages, so the mode is waited for
        // rather than read right after the switch.
        return test::PumpEditorMessagesUntil([&] { return view->GetMode() == mode; });
    }

    Tessorin product;
    juce::File folder = juce::File::createTempFile("loopview");
    juce::File sampleFile = folder.getChildFile("loop.wav");
    vyr::Program* loopProgram = nullptr;
    vyr::Keygroup* loopKeygroup = nullptr;
    std::unique_ptr<vyr::LoopExportFolder> exportFolder;
    std::unique_ptr<LoopView> view;
    std::vector<juce::File> drags;
};

TEST(LoopViewPartsTest, KeyNamesSpeedCellsAndMappedKeys)
{
    BaseNoteFormatter formatter;
    // Octaves count from -2: note 60 / 12 is 5, less 2 makes C3, and note 0 is C-2.
    EXPECT_EQ(std::string(formatter.ValueToText(nullptr, 60).CStr()), "C3");
    EXPECT_EQ(std::string(formatter.ValueToText(nullptr, 61).CStr()), "C#3");
    EXPECT_EQ(std::string(formatter.ValueToText(nullptr, 0).CStr()), "C-2");
    struct Cell
    {
        float value;
        int cell;
    };
    // The cells stand for 0.25, 0.5, 1, 2 and 4, and the nearest is chosen by ratio, not by
    // difference. The border between 0.5 and 1 is about 0.707, so 0.7 goes to cell 1 and 0.75 to
    // cell 2; 3 is nearer to 4 than to 2. Values outside the range take the end cells.
    for (const Cell& c : {Cell{0.25f, 0}, Cell{0.7f, 1}, Cell{0.75f, 2}, Cell{1.0f, 2}, Cell{3.0f, 4}, Cell{100.0f, 4}, Cell{0.01f, 0}})
        EXPECT_EQ(TempoMultiplicator::CellFor(c.value), c.cell) << c.value;
    EXPECT_EQ(LoopView::FirstMappedKey(16), 60);
    EXPECT_EQ(LoopView::FirstMappedKey(100), 27);
    EXPECT_EQ(LoopView::FirstMappedKey(200), 0);
    EXPECT_EQ(LoopView::FirstMappedKey(0), 60);

}

TEST_F(LoopViewTest, ASliceProgramOpensInSliceModeWithItsControls)
{
    InstallLoop(4);
    OpenView();
    EXPECT_EQ(view->GetMode(), LoopView::kSlice);
    EXPECT_TRUE(view->GetModeButton(LoopView::kSlice).getToggleState());
    EXPECT_TRUE(view->GetModeButton(LoopView::kSlice).isEnabled()) << "the sample holds loop data";
    EXPECT_EQ(view->GetStartLabel().getText(), "Slice start");
    // The start slider counts slices from zero, so four slices give the positions 0 to 3.
    EXPECT_DOUBLE_EQ(view->GetStartSlider().getMaximum(), 3.0) << "one step per slice";
    EXPECT_TRUE(view->GetSpeed().isVisible() && view->GetSpeed().isEnabled());
    EXPECT_TRUE(view->GetMapButton().isVisible());
    EXPECT_EQ(view->GetKeyBox().getTextFromValue(62).toStdString(), "D3");
    EXPECT_EQ(view->GetDragButton().GetKind(), DnDButton::kSlice);
}

TEST_F(LoopViewTest, SpeedHalvesDoublesAndStopsAtAQuarterAndFour)
{
    vyr::LupexOscillator& loop = InstallLoop(4);
    OpenView();
    const vyr::ParameterId id = vyr::LupexOscillator::GetParameterIds().tempoMultiplicator;
    TempoMultiplicator& speed = view->GetSpeed();
    auto setSpeed = [&](float value)
    {
        // The change is deferred: a rendered block applies it to the oscillator, and the message
        // loop then carries it to the control. Clicking before the control has seen the value
        // would step from the old speed.
        loop.SetParameterDeferred(id, value, true);
        test::RenderEditorBlock(product);
        test::PumpEditorMessagesUntil([&] { return speed.GetLastValue() == value; });
    };
    auto speedNow = [&]
    {
        // A click's change is deferred too, so a block is rendered before the parameter is read.
        test::RenderEditorBlock(product);
        return Oscillator()->GetParameter<float>(id);
    };
    setSpeed(1.0f);
    speed.GetHalveButton().triggerClick();
    // JUCE delivers triggerClick through a message, so the loop must run before the effect can be
    // read. A fixed wait also suits the clicks at either limit, where no change would ever end a
    // conditional one.
    test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FLOAT_EQ(speedNow(), 0.5f);
    setSpeed(0.25f);
    speed.GetHalveButton().triggerClick();
    test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FLOAT_EQ(speedNow(), 0.25f) << "never under a quarter";
    setSpeed(4.0f);
    speed.GetDoubleButton().triggerClick();
    test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FLOAT_EQ(speedNow(), 4.0f) << "never above four";
    setSpeed(3.0f);
    // Halving starts from the lit cell, not from the raw value: 3 counts as 4, so the next speed
    // down is 2 and not 1.5.
    EXPECT_TRUE(speed.GetCell(4).getToggleState()) << "3 lights the cell for 4";
    speed.GetHalveButton().triggerClick();
    test::PumpEditorMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FLOAT_EQ(speedNow(), 2.0f);
    speed.setSize(150, 20);
    EXPECT_EQ(speed.GetCell(0).getWidth(), 10);
}

TEST_F(LoopViewTest, MappingSixteenSlicesMakesKeysSixtyToSeventyFive)
{
    InstallLoop(16);
    OpenView();
    LoopViewErrors errors;
    product.GetEngine()->AddErrorListener(&errors);
    view->SetMapped(true);
    // Reported errors reach the listeners when the engine is told to update them, so this comes
    // after the mapping and before the listener is removed. The listener lives on the stack and
    // must not stay registered past its scope.
    product.GetEngine()->UpdateErrors();
    product.GetEngine()->RemoveErrorListener(&errors);
    // The message is evaluated only when the check fails, that is, when the list has a first
    // entry.
    EXPECT_TRUE(errors.details.empty()) << errors.details.front();
    EXPECT_EQ(view->GetMode(), LoopView::kMapped);
    auto* mapped = dynamic_cast<vyr::Layer*>(loopProgram->FindElement(vyr::String("LupexMapped")));
    ASSERT_NE(mapped, nullptr);
    ASSERT_EQ(mapped->GetKeygroups().size(), 16u);
    const std::string folderText = sampleFile.getParentDirectory().getFullPathName().toStdString();
    for (std::size_t i = 0; i < 16; ++i)
    {
        auto* keygroup = dynamic_cast<vyr::Keygroup*>(mapped->GetKeygroups()[i]);
        ASSERT_NE(keygroup, nullptr);
        // Sixteen slices fit above middle C, so they take keys 60 to 75 in slice order.
        EXPECT_EQ(keygroup->GetLowKey(), 60 + static_cast<int>(i));
        EXPECT_EQ(keygroup->GetHighKey(), 60 + static_cast<int>(i));
        EXPECT_EQ(keygroup->GetLowVelocity(), 1);
        EXPECT_EQ(keygroup->GetHighVelocity(), 127);
        auto* player = dynamic_cast<vyr::SamplePlayer*>(keygroup->FindElement(vyr::String("Oscillator")));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->GetBaseNote(), 60 + static_cast<int>(i));
        // A slice is named as a sample of its own: its index, a question mark, then the file, as
        // in "0?loop.wav" in the sample's folder. The player loads through that path, so the index
        // has to match the key's place.
        EXPECT_EQ(std::string(player->GetSamplePath().CStr()), folderText + "/" + std::to_string(i) + "?loop.wav");
        EXPECT_TRUE(player->IsSampleLoaded());
        EXPECT_TRUE(OnElementsHeap(player)) << "its voices read it every block";
    }
    auto* loopLayer = loopProgram->GetLayers().front();
    EXPECT_TRUE(loopLayer->GetMute() && loopLayer->GetMidiMute()) << "the loop layer is silenced";
    // The button follows the new layer through messages, so its kind is waited for, although the
    // page's own mode was right at once.
    EXPECT_TRUE(test::PumpEditorMessagesUntil([&] { return view->GetDragButton().GetKind() == DnDButton::kMapped; }));

    // A drag now writes the slices as MIDI.
    const std::optional<juce::File> midi = view->GetDragButton().ExportLoop();
    ASSERT_TRUE(midi.has_value());
    EXPECT_EQ(midi->getFileName(), "loop.mid");

    view->SwitchMode(LoopView::kStretch);
    // Leaving the mapped mode removes the layer and gives the loop layer its sound back before the
    // oscillator is replaced. Were the mutes left on, the stretched loop would be silent.
    EXPECT_EQ(loopProgram->FindElement(vyr::String("LupexMapped")), nullptr) << "unmapped first";
    EXPECT_FALSE(loopLayer->GetMute() || loopLayer->GetMidiMute());
    EXPECT_TRUE(ModeIs(LoopView::kStretch));
}

TEST_F(LoopViewTest, AHundredSlicesStartAtKeyTwentySeven)
{
    InstallLoop(100);
    OpenView();
    view->SetMapped(true);
    auto* mapped = dynamic_cast<vyr::Layer*>(loopProgram->FindElement(vyr::String("LupexMapped")));
    ASSERT_NE(mapped, nullptr);
    ASSERT_EQ(mapped->GetKeygroups().size(), 100u);
    // The first key is 127 - 100 = 27 and the last 27 + 99 = 126, so all hundred slices have a key
    // although they would not fit above 60.
    EXPECT_EQ(dynamic_cast<vyr::Keygroup*>(mapped->GetKeygroups().front())->GetLowKey(), 27);
    EXPECT_EQ(dynamic_cast<vyr::Keygroup*>(mapped->GetKeygroups().back())->GetLowKey(), 126);
}

TEST_F(LoopViewTest, SwitchingModesReplacesTheOscillatorKeepingSampleAndKey)
{
    InstallLoop(4);
    OpenView();
    view->SwitchMode(LoopView::kStretch);
    EXPECT_TRUE(ModeIs(LoopView::kStretch));
    // Fetched again after the switch, since the slicing oscillator returned by InstallLoop is no
    // longer the one in the keygroup.
    vyr::Element* stretch = Oscillator();
    ASSERT_NE(stretch, nullptr);
    EXPECT_EQ(std::string(stretch->GetTypeName().Get().CStr()), "OmegaOscillator");
    EXPECT_TRUE(OnElementsHeap(stretch));
    // The path and base note are read through the base class that the loop page's oscillators
    // share, which is what lets them be carried from one type to the next.
    auto* player = dynamic_cast<vyr::SampleBasedOscillator*>(stretch);
    EXPECT_EQ(player->GetSamplePath().CStr(), sampleFile.getFullPathName().toStdString());
    EXPECT_EQ(player->GetBaseNote(), 62);
    view->SwitchMode(LoopView::kSample);
    EXPECT_TRUE(ModeIs(LoopView::kSample));
    EXPECT_TRUE(OnElementsHeap(Oscillator()));
    EXPECT_EQ(view->GetStartLabel().getText(), "Start");
    EXPECT_FALSE(view->GetSpeed().isVisible());
    view->SwitchMode(LoopView::kSlice);
    EXPECT_TRUE(ModeIs(LoopView::kSlice));
    EXPECT_TRUE(OnElementsHeap(Oscillator()));
    // The new slicing oscillator has to be given autoPlay, as a switch builds a fresh element and
    // does not bring the first one back.
    EXPECT_TRUE(Oscillator()->GetParameter<bool>(vyr::LupexOscillator::GetParameterIds().autoPlay));
}

TEST_F(LoopViewTest, ASampleThatNoLongerLoadsKeepsThePreviousOscillatorAndReportsIt)
{
    vyr::LupexOscillator& loop = InstallLoop(4);
    OpenView();
    // The program now names a native-disk file that is not a sample.
    const juce::File notes = folder.getChildFile("notes.txt");
    notes.replaceWithText("this is no sample");
    // A mode switch loads the replacement from the path of the current oscillator, so changing
    // that path is enough to make the next load fail.
    loop.SetSamplePath(vyr::String(notes.getFullPathName().toRawUTF8()));
    LoopViewErrors errors;
    std::shared_ptr<vyr::Engine> engine = product.GetEngine();
    engine->AddErrorListener(&errors);
    view->SwitchMode(LoopView::kStretch);
    engine->UpdateErrors();
    engine->RemoveErrorListener(&errors);
    // The address is compared, not just the type: the very same oscillator must still be in place,
    // not a new one like it.
    EXPECT_EQ(Oscillator(), &loop) << "the slicing oscillator stays";
    EXPECT_EQ(view->GetMode(), LoopView::kSlice);
    EXPECT_TRUE(view->GetModeButton(LoopView::kSlice).getToggleState());
    ASSERT_FALSE(errors.details.empty());
    // The newest entry is examined, and it must name the file so that the user can tell which
    // sample failed.
    EXPECT_NE(errors.details.back().find("notes.txt"), std::string::npos) << errors.details.back();

    view->SetMapped(true); // its slices do not load either
    // A failed mapping must leave nothing half done: no layer, the button released again, and the
    // loop layer still audible, or the program would fall silent with no slices to replace it.
    EXPECT_EQ(loopProgram->FindElement(vyr::String("LupexMapped")), nullptr);
    EXPECT_FALSE(view->GetMapButton().getToggleState());
    EXPECT_FALSE(loopProgram->GetLayers().front()->GetMute());
}

TEST_F(LoopViewTest, TheDragWritesTheLoopInAPrivateFolderOncePerPress)
{
    InstallLoop(4);
    OpenView();
    test::WidgetTestWindow window(720, 400);
    window.Add(*view, {0, 0, 720, 400});
    DnDButton& button = view->GetDragButton();
    // The first Press puts the button down; the following ones, with it still held, act as moves.
    // The jump to {30, 30} starts the drag, and the further move must not start a second.
    window.Press(button, juce::ModifierKeys::leftButtonModifier, {10, 10});
    window.Press(button, juce::ModifierKeys::leftButtonModifier, {30, 30});
    window.Press(button, juce::ModifierKeys::leftButtonModifier, {40, 40});
    window.Release(button, {}, {40, 40});
    ASSERT_EQ(drags.size(), 1u) << "one export per press";
    const juce::File exported = drags.front();
    EXPECT_EQ(exported.getFileName(), "loop.wav");
    // A plain WAV header takes 44 bytes, so a larger file holds more than a header.
    EXPECT_GT(exported.getSize(), 44);
    const juce::File privateFolder = exported.getParentDirectory();
    struct stat info{};
    ASSERT_EQ(::stat(privateFolder.getFullPathName().toRawUTF8(), &info), 0);
    // Only the permission bits are compared: the owner may do everything, the group and others
    // nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_NE(privateFolder, juce::File::getSpecialLocation(juce::File::tempDirectory));

    // A link planted under the name is replaced by a file of our own, never followed.
    const juce::File victim = folder.getChildFile("victim.txt");
    victim.replaceWithText("keep");
    // The earlier export has to go first, because symlink fails when the name is already taken.
    exported.deleteFile();
    ASSERT_EQ(::symlink(victim.getFullPathName().toRawUTF8(), exported.getFullPathName().toRawUTF8()), 0);
    window.Press(button, juce::ModifierKeys::leftButtonModifier, {10, 10});
    window.Press(button, juce::ModifierKeys::leftButtonModifier, {30, 30});
    window.Release(button, {}, {30, 30});
    ASSERT_EQ(drags.size(), 2u) << "a new press allows a new export";
    // Unchanged text shows that the export did not write through the link, and the check below
    // shows that the link itself is gone.
    EXPECT_EQ(victim.loadFileAsString(), "keep");
    EXPECT_FALSE(exported.isSymbolicLink());

    // An export that cannot be written (a folder holds the name) writes nothing and drags nothing.
    exported.deleteFile();
    // A directory under the export's name cannot be replaced by a file, which makes the write fail
    // without depending on permissions.
    ASSERT_TRUE(exported.createDirectory());
    EXPECT_FALSE(button.ExportLoop().has_value());
    // The fixture owns the view and the window is local, so the view is taken out before the
    // window is destroyed. JUCE's removeAllChildren does not delete the children.
    window.window.removeAllChildren();

    // The folder is not empty at this point, as the directory made above is still in it, so its
    // removal has to take the contents along. No export may follow, because the button was given
    // this folder.
    exportFolder.reset();
    EXPECT_FALSE(privateFolder.exists()) << "the folder goes with its owner";
}
} // namespace
} // namespace tzr

namespace tzr
{
namespace
{
TEST_F(LoopViewTest, AStreamedSampleIsNotExportedFromItsMissingMemoryCopy)
{
    InstallLoop(4);
    // Streaming is turned on before the player loads, as it decides at load time whether a copy is
    // kept in memory.
    loopProgram->SetStreaming(true);
    // A plain player of its own file, streamed from disk: the pool holds no memory copy of it.
    const juce::File streamed = folder.getChildFile("streamed.wav");
    WriteLoopViewWav(streamed, 4);
    auto player = std::make_shared<vyr::SamplePlayer>(vyr::String("Oscillator"));
    // The player joins the keygroup before it loads, so the load takes place within the streaming
    // program.
    loopKeygroup->SetOscillator(player);
    player->LoadSample(vyr::Path(streamed.getFullPathName().toRawUTF8()));
    // The button alone: no waveform holds the sample in memory.
    DnDButton button(*product.GetEngineProxy());
    vyr::LoopExportFolder ownFolder;
    button.SetExportFolder(ownFolder);
    ASSERT_EQ(button.GetKind(), DnDButton::kSample);
    ASSERT_TRUE(player->IsRenderingFromDisk());
    ASSERT_EQ(player->GetSample()->GetMemorySample(), nullptr) << "the sample streams";
    EXPECT_FALSE(button.ExportLoop().has_value()) << "refused, not read from a missing copy";

    loopProgram->SetStreaming(false);
    // Turning streaming off does not bring the sample into memory by itself here; the file is
    // loaded again to get the copy that the export reads.
    player->LoadSample(vyr::Path(streamed.getFullPathName().toRawUTF8()));
    ASSERT_NE(player->GetSample()->GetMemorySample(), nullptr);
    const std::optional<juce::File> written = button.ExportLoop();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->getFileName(), "streamed.wav");
    // The written file is opened again with the sample reader, so the check covers what another
    // program would find in it and not just that a file exists.
    const std::shared_ptr<vyr::SampleReader> reader =
        vyr::Path(written->getFullPathName().toRawUTF8()).CreateSampleReader();
    ASSERT_NE(reader, nullptr);
    const vyr::SampleInfo info = reader->ReadInfo();
    EXPECT_EQ(info.frames, kLoopViewBarFrames) << "the sample's own frames";
    EXPECT_FLOAT_EQ(info.sampleRate, static_cast<float>(kLoopViewRate));
}
} // namespace
} // namespace tzr
