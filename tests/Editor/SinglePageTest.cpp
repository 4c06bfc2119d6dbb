// The single page against the product's engine: macro rows for each count and after a macro is added, the
// program page's layout at scale 1 and 2, knobs that move the macro (and through it every keygroup it
// drives) and follow the engine, the macro strip's cells, descriptions from the program and from a sound
// bank (broken ones too), the script's own page and the loop view for the programs that have them, drops, and
// the shell's switch to the page.
#include "Editor/SinglePageTestSupport.h"
#include "Editor/WidgetTestSupport.h"

#include "BankBuilder/BankBuilder.h"
#include "Tessorin/UI/Single/LoopView.h"
#include "Tessorin/UI/Single/MacroComponent.h"
#include "Tessorin/UI/Single/MacroKnobs.h"
#include "Tessorin/UI/Single/MacroParamSlider.h"
#include "Tessorin/UI/Single/ProgramInfoPanel.h"
#include "Tessorin/UI/Single/SimpleMacroComponent.h"
#include "Tessorin/UI/Single/SimpleMacroKnobs.h"
#include "Tessorin/UI/Single/SingleModeView.h"
#include "Tessorin/UI/Single/StandardProgramView.h"
#include "Tessorin/UI/SoundImageDisplay.h"
#include "Tessorin/UI/TessorinUI.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSource.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/Modulation/ConstantModulation.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptTestSupport.h"
#include "Vyr/Script/ScriptUI/ScriptUIContent.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"
#include "Vyr/UI/Widgets/ParamLabel.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tzr
{
namespace
{
using test::EditorFirstPart;
using test::PumpEditorMessagesUntil;

/** Records the content sizes the panel announces. */
struct SinglePageSizeRecorder : vyr::Trackable
{
    // Keeps the sizes in the order they arrive, so back() is the latest announcement and an empty
    // list means none has come since the recorder was connected.
    void OnSize(int width, int height) { sizes.emplace_back(width, height); }
    std::vector<std::pair<int, int>> sizes;
};

// Gives each test its own product, temporary folder and list of mounted banks. Widgets are built
// against the live engine, so the tests change something on one side, pump messages or render a
// block, and then look at the other side.
class SinglePageTest : public ::testing::Test
{
  protected:
    // createTempFile only picks an unused name, so the folder has to be created before a program
    // or bank can be written into it. prepareToPlay comes before any test renders through
    // processBlock.
    SinglePageTest() : folder(juce::File::createTempFile("single-page"))
    {
        EXPECT_TRUE(folder.createDirectory());
        product.prepareToPlay(test::kEditorRate, test::kEditorBlock);
    }
    // Banks are unmounted before the folder that holds their files is deleted. The product is
    // still alive here, because members are destroyed after this body has run. The null check is
    // needed because MountBank stores whatever the volume lookup returned.
    ~SinglePageTest() override
    {
        for (const std::shared_ptr<vyr::Volume>& volume : mounted)
            if (volume != nullptr)
                vyr::VFSHolder::GetInstance()->Unmount(volume.get());
        folder.deleteRecursively();
    }

    vyr::EngineProxy& proxy() { return *product.GetEngineProxy(); }
    vyr::Program* program() { return EditorFirstPart(product).GetProgram(); }
    // False when the file can't be written or the engine reports a failed load. With the default
    // name, a second Load in the same test overwrites the first file and loads the new content
    // into the same part.
    bool Load(const std::string& xml, const char* name = "Macros.vyrp")
    {
        return test::LoadSinglePageProgram(proxy(), folder, name, xml);
    }
    // The index counts from 1, as the macro names do, while GetKnobs() counts from 0: Macro(2)
    // belongs to GetKnobs()[1]. The program is looked up on every call, so the result belongs to
    // the program loaded at that moment.
    vyr::Element* Macro(int index)
    {
        return program()->FindElement(vyr::String("MacroKnob ") + vyr::String::FromInt(index));
    }

    /** The RMS of the left output while `note` is held (after 5 blocks of settling), then the note ends. */
    double Level(int note)
    {
        juce::AudioBuffer<float> buffer(product.getTotalNumOutputChannels(), test::kEditorBlock);
        double sum = 0.0;
        int count = 0;
        for (int block = 0; block < 15; ++block)
        {
            buffer.clear();
            juce::MidiBuffer midi;
            // The note-on goes out with the first block only; the later blocks carry an empty MIDI
            // buffer and the note simply stays held.
            if (block == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(127)), 0);
            product.processBlock(buffer, midi);
            if (block < 5)
                continue;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                sum += static_cast<double>(buffer.getSample(0, i)) * buffer.getSample(0, i);
            // Blocks 5 to 14 are measured, so the count ends at ten times the block size and the
            // division below can't be by zero.
            count += buffer.getNumSamples();
        }
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::noteOff(1, note), 0);
        // These ten blocks let the release fade, so that one measurement doesn't leak into the
        // next. The note-off is cleared after the first block and is therefore sent once.
        for (int block = 0; block < 10; ++block)
        {
            buffer.clear();
            product.processBlock(buffer, off);
            off.clear();
        }
        return std::sqrt(sum / count);
    }

    /** Writes and mounts "<name>.vyf"; the root path of the mounted bank. */
    std::string MountBank(const std::string& name, const std::vector<vyr::test::BankEntry>& entries)
    {
        const juce::File file = folder.getChildFile(name + ".vyf");
        vyr::test::WriteBank(file, entries);
        vyr::String error;
        // The expectation doesn't stop the helper: after a failed mount the test goes on, with the
        // error text in its output.
        EXPECT_TRUE(vyr::Path(file.getFullPathName().toRawUTF8()).Mount(true, error)) << error.CStr();
        // The volume is looked up by file name with its extension. Keeping the shared pointer lets
        // the destructor unmount the bank even when the test stopped early at an ASSERT.
        mounted.push_back(vyr::VFSHolder::GetInstance()->GetVolumeByName(vyr::String(name + ".vyf")));
        // Callers append the path inside the bank, which gives for example "$Single
        // Good.vyf/Presets/Demo.vyrp".
        return "$" + name + ".vyf";
    }

    /** Knob counts per row, rows in order of their top edge. */
    static std::vector<int> RowsOf(const MacroKnobs& page)
    {
        // Knobs belong to one row when their top edges are exactly equal, and the map sorts the
        // rows from top to bottom. Three knobs at y 100 and two at y 200 give {3, 2}.
        std::map<int, int> rows;
        for (const auto& knob : page.GetKnobs())
            ++rows[knob->getY()];
        std::vector<int> counts;
        for (const auto& [y, count] : rows)
            counts.push_back(count);
        return counts;
    }

    // Builds a macro page on its own, without the panel around it. The knobs needn't be there on
    // return, so callers pump messages until their number fits.
    std::unique_ptr<MacroKnobs> MakeMacroPage()
    {
        auto page = std::make_unique<MacroKnobs>(proxy());
        page->setSize(ProgramInfoPanel::kReferenceWidth, ProgramInfoPanel::kReferenceHeight);
        // The order is top, left, bottom, right. setSize has already laid the page out without
        // these margins, so resized() runs once more before the path brings in the program's
        // macros.
        page->SetMargins(juce::BorderSize<int>(40, 15, 0, 15));
        page->resized();
        page->SetPath(vyr::String(test::kSinglePageProgramPath));
        return page;
    }

    // Declared first and so destroyed last: the engine outlives the folder, the volume pointers
    // and every page or panel a test makes as a local.
    Tessorin product;
    juce::File folder;
    std::vector<std::shared_ptr<vyr::Volume>> mounted;
};

// Checks three things for each count: how the knobs split into rows, that the places are written
// back to the macros, and that each row is centred.
TEST_F(SinglePageTest, MacroKnobsFormCentredRowsForEachCount)
{
    struct Case
    {
        int macros;
        std::vector<int> rows;
    };
    // The rows of a case add up to its macro count, such as 7 + 5 + 6 + 5 = 23. Rows needn't
    // shrink downwards: 14 macros give 5, 4, 5, with the shorter row in the middle.
    for (const Case& c : {Case{1, {1}}, Case{4, {4}}, Case{5, {3, 2}}, Case{7, {4, 3}}, Case{13, {5, 4, 4}},
                          Case{14, {5, 4, 5}}, Case{23, {7, 5, 6, 5}}})
    {
        // Each round replaces the program and then makes a new page, so no knobs from the previous
        // count can be left over.
        ASSERT_TRUE(Load(test::SinglePageProgramXml(c.macros, "BackgroundImagePath=\"none.png\"")));
        std::unique_ptr<MacroKnobs> page = MakeMacroPage();
        ASSERT_TRUE(PumpEditorMessagesUntil([&] { return page->GetKnobs().size() == std::size_t(c.macros); }))
            << c.macros;
        EXPECT_EQ(RowsOf(*page), c.rows) << c.macros << " macros";
        const int areaWidth = page->GetKnobArea().getWidth();
        // The page width less the left and right margins of 15 each.
        EXPECT_EQ(areaWidth, 690);
        for (const auto& knob : page->GetKnobs())
        {
            vyr::Element* macro = knob->GetElement();
            ASSERT_NE(macro, nullptr);
            // The default of -1 shows up as a mismatch when the property was never written. A
            // customPosition of 0 marks a place that the automatic layout chose, and persistence
            // lets the place be saved with the program.
            EXPECT_EQ(macro->GetProperty(vyr::String("x")).GetInt(-1), knob->getX());
            EXPECT_EQ(macro->GetProperty(vyr::String("y")).GetInt(-1), knob->getY());
            EXPECT_EQ(macro->GetProperty(vyr::String("customPosition")).GetInt(-1), 0);
            EXPECT_TRUE(macro->GetProperty(vyr::String("x")).IsPersistent());
        }
        // Each row is centred: the free space left and right of it differs by rounding to 5 at most.
        std::map<int, std::pair<int, int>> extents;
        for (const auto& knob : page->GetKnobs())
        {
            // The first knob of a row sets both ends of its extent, and each further knob can only
            // widen it, so the order of the knobs doesn't matter.
            auto [it, added] = extents.try_emplace(knob->getY(), knob->getX(), knob->getRight());
            it->second.first = std::min(it->second.first, knob->getX());
            it->second.second = std::max(it->second.second, knob->getRight());
        }
        // Compares the gap on the left with the gap on the right. A row from 100 to 587 in an area
        // of 690 leaves 100 and 103, a difference of 3, which passes.
        for (const auto& [y, extent] : extents)
            EXPECT_LE(std::abs(extent.first - (areaWidth - extent.second)), 5) << c.macros << " row at " << y;
    }
}

// Adding a macro to a program already on show must lay out all the knobs again, not just find room
// for the new one.
TEST_F(SinglePageTest, AFifthMacroMovesAllFourIntoTwoRows)
{
    ASSERT_TRUE(Load(test::SinglePageProgramXml(4, "BackgroundImagePath=\"none.png\"")));
    std::unique_ptr<MacroKnobs> page = MakeMacroPage();
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return page->GetKnobs().size() == 4u; }));
    ASSERT_EQ(RowsOf(*page), std::vector<int>{4});
    // The places are read from the engine's properties and not from the widgets, so the comparison
    // below covers what would be stored.
    std::vector<std::pair<int, int>> before;
    for (int i = 1; i <= 4; ++i)
        before.emplace_back(Macro(i)->GetProperty(vyr::String("x")).GetInt(-1),
                            Macro(i)->GetProperty(vyr::String("y")).GetInt(-1));

    // The program gets the raw pointer. The test doesn't delete it and goes on using it to read
    // the new macro's place.
    auto* fifth = new vyr::ConstantModulation(vyr::String("MacroKnob 5"));
    program()->AddControlSignalSource(fifth);
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return page->GetKnobs().size() == 5u; }));
    EXPECT_EQ(RowsOf(*page), (std::vector<int>{3, 2}));
    for (int i = 1; i <= 4; ++i)
    {
        const std::pair<int, int> now(Macro(i)->GetProperty(vyr::String("x")).GetInt(-1),
                                      Macro(i)->GetProperty(vyr::String("y")).GetInt(-1));
        // The pairs differ as soon as one coordinate does, so a knob that keeps its x but moves to
        // another row counts as placed again.
        EXPECT_NE(now, before[static_cast<std::size_t>(i - 1)]) << "macro " << i << " was placed again";
    }
    EXPECT_EQ(fifth->GetProperty(vyr::String("y")).GetInt(-1), page->GetKnobs().back()->getY());
}

// A single macro with customPosition 1 is enough to stop the layout for all of them: the others
// stay where their own properties put them, or in the corner when they have none.
TEST_F(SinglePageTest, OneHandPlacedMacroTurnsTheAutomaticLayoutOff)
{
    std::string xml = test::SinglePageProgramXml(3, "BackgroundImagePath=\"none.png\"");
    // Finds the end of the second macro's self-closing tag, so that the tag can be opened up to
    // hold a Properties child. If the name were missing, the inner search would give npos and so
    // would the outer one, which the assertion catches.
    const std::size_t end = xml.find("/>", xml.find("Name=\"MacroKnob 2\""));
    ASSERT_NE(end, std::string::npos);
    xml.replace(end, 2, "><Properties x=\"100\" y=\"200\" customPosition=\"1\"/></ConstantModulation>");
    ASSERT_TRUE(Load(xml));
    std::unique_ptr<MacroKnobs> page = MakeMacroPage();
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return page->GetKnobs().size() == 3u; }));
    EXPECT_EQ(page->GetKnobs()[1]->getPosition(), juce::Point<int>(100, 200));
    EXPECT_EQ(page->GetKnobs()[0]->getPosition(), juce::Point<int>(0, 0)) << "no stored place: the corner";
    // The automatic layout writes x to each macro it places, so the missing property shows that it
    // didn't run at all.
    EXPECT_FALSE(Macro(1)->HasProperty(vyr::String("x")));
}

// Without a background picture, a program with macros gets the standard page with the macro strip
// below it. The test pins the geometry of both and shows that scaling leaves their own coordinates
// alone.
TEST_F(SinglePageTest, TheStandardPageAndItsMacroStripAtScaleOneAndTwo)
{
    ASSERT_TRUE(Load(test::SinglePageProgramXml(2, {})));
    SinglePageSizeRecorder recorder;
    // Connected before the panel exists, so that its first announcement is recorded too.
    product.ContentSizeChanged.Connect(vyr::adaptors::MakeDelegate(&recorder, &SinglePageSizeRecorder::OnSize));
    ProgramInfoPanel panel(proxy());
    panel.setSize(720, 480);
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return panel.GetContent() != nullptr; }));
    auto* standard = dynamic_cast<StandardProgramView*>(panel.GetContent());
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->GetEditPage(), nullptr) << "a program with macros has no edit page";
    ASSERT_NE(panel.GetMacroStrip(), nullptr);
    // The strip takes the bottom 90 of 480 and so starts at 390. The page gets the rest less 15 on
    // each side: 720 - 30 = 690 wide and 390 - 30 = 360 high.
    EXPECT_EQ(panel.GetMacroStrip()->getBounds(), juce::Rectangle<int>(0, 390, 720, 90));
    EXPECT_EQ(standard->getBounds(), juce::Rectangle<int>(15, 15, 690, 360));
    ASSERT_FALSE(recorder.sizes.empty());
    EXPECT_EQ(recorder.sizes.back(), std::make_pair(720, 480));

    panel.setSize(1440, 960);
    // The size and the scale are set separately, and both are needed for a panel drawn at double
    // size.
    panel.OnScriptScalingChanged(2.0f);
    EXPECT_EQ(panel.GetMacroStrip()->getBounds(), juce::Rectangle<int>(0, 390, 720, 90));
    EXPECT_EQ(standard->getBounds(), juce::Rectangle<int>(15, 15, 690, 360));
    // getBounds() ignores a component's transform and getBoundsInParent() applies it. At scale 2
    // the position 15 becomes 30, and 690 x 360 becomes 1380 x 720.
    EXPECT_EQ(standard->getBoundsInParent(), juce::Rectangle<int>(30, 30, 1380, 720)) << "drawn twice as large";
    EXPECT_EQ(recorder.sizes.back(), std::make_pair(1440, 960));
}

// The announced size comes from the panel's base size times the scale and doesn't depend on there
// being a view: 720 x 480 at 1.5 gives 1080 x 720.
TEST_F(SinglePageTest, WithoutAProgramThePanelIsEmptyAndStillAnnouncesItsSize)
{
    product.GetEngineProxy()->ResetElement(vyr::String(test::kSinglePagePartPath));
    SinglePageSizeRecorder recorder;
    product.ContentSizeChanged.Connect(vyr::adaptors::MakeDelegate(&recorder, &SinglePageSizeRecorder::OnSize));
    ProgramInfoPanel panel(proxy());
    panel.setSize(720, 480);
    // Waits for the announcement because no content will appear here that could be waited for.
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return !recorder.sizes.empty(); }));
    EXPECT_EQ(panel.GetContent(), nullptr);
    EXPECT_EQ(panel.GetMacroStrip(), nullptr);
    panel.OnScriptScalingChanged(1.5f);
    EXPECT_EQ(recorder.sizes.back(), std::make_pair(1080, 720));
}

// Follows a value in both directions: from the knob through the macro to the sound of both
// keygroups, and from the engine back to the knob and its value label.
TEST_F(SinglePageTest, AMacroPageFillsThePanelAndItsKnobDrivesEveryKeygroup)
{
    ASSERT_TRUE(Load(test::SinglePageProgramXml(1, "BackgroundImagePath=\"none.png\"", 1.0f)));
    ProgramInfoPanel panel(proxy());
    panel.setSize(720, 480);
    // The cast gives null while there is no content or content of another kind, so the condition
    // can be polled from the start.
    ASSERT_TRUE(PumpEditorMessagesUntil([&] {
        auto* page = dynamic_cast<MacroKnobs*>(panel.GetContent());
        return page != nullptr && page->GetKnobs().size() == 1u;
    }));
    auto& page = dynamic_cast<MacroKnobs&>(*panel.GetContent());
    EXPECT_EQ(page.getBounds(), juce::Rectangle<int>(0, 0, 720, 480));
    // The margins of the macro page inside the panel: 15 left and right leave 690 of 720, and 40
    // at the top with none at the bottom leaves 440 of 480.
    EXPECT_EQ(page.GetKnobArea().getBounds(), juce::Rectangle<int>(15, 40, 690, 440));
    auto* knob = dynamic_cast<MacroParamSlider*>(page.GetKnobs().front()->GetControl());
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(page.GetKnobs().front()->GetNameLabel()->getText(), "Level");

    // Note 40 lies in the first keygroup's range of 0 to 63 and note 90 in the second's range of
    // 64 to 127, so each level measures one keygroup.
    const double lowOpen = Level(40);
    const double highOpen = Level(90);
    // The open levels must be real sound first, otherwise the 5 percent limits below would compare
    // silence with silence.
    ASSERT_GT(lowOpen, 0.01);
    ASSERT_GT(highOpen, 0.01);

    // The synchronous notification runs the knob's listeners before setValue returns. A block is
    // rendered before the value is read back from the macro.
    knob->setValue(0.0, juce::sendNotificationSync);
    test::RenderEditorBlock(product);
    const vyr::ParameterId value = vyr::ConstantModulation::GetParameterIds().value;
    EXPECT_FLOAT_EQ(Macro(1)->GetParameter<float>(value), 0.0f);
    EXPECT_LT(Level(40), 0.05 * lowOpen) << "the first keygroup follows the knob";
    EXPECT_LT(Level(90), 0.05 * highOpen) << "the second keygroup follows the knob";

    // An engine-side change (automation, a script) moves the knob and its value label.
    Macro(1)->SetParameter(value, 0.5f);
    EXPECT_TRUE(PumpEditorMessagesUntil([&] { return std::abs(knob->getValue() - 0.5) < 1e-6; }))
        << knob->getValue();
    // The label is awaited on its own, as it needn't change in the same message as the knob. A
    // value of 0.5 reads as 50, and the check leaves any unit after the number open.
    EXPECT_TRUE(PumpEditorMessagesUntil(
        [&] { return page.GetKnobs().front()->GetValueLabel()->getText().startsWith("50"); }))
        << page.GetKnobs().front()->GetValueLabel()->getText();
}

// The origin is a proportion of the knob's travel: 0 is the low end and 0.5 the middle. The start
// value of 0.8 matters, because a reset that did nothing would leave 0.8 and not the expected 0.5.
TEST_F(SinglePageTest, BipolarMovesTheOriginAndTheResetValue)
{
    ASSERT_TRUE(Load(test::SinglePageProgramXml(1, "BackgroundImagePath=\"none.png\"", 0.8f)));
    std::unique_ptr<MacroKnobs> page = MakeMacroPage();
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return page->GetKnobs().size() == 1u; }));
    auto* knob = dynamic_cast<MacroParamSlider*>(page->GetKnobs().front()->GetControl());
    ASSERT_NE(knob, nullptr);
    EXPECT_DOUBLE_EQ(knob->GetOriginProportion(), 0.0);
    Macro(1)->SetParameter(vyr::ConstantModulation::GetParameterIds().bipolar, true);
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return knob->IsBipolar(); }));
    EXPECT_DOUBLE_EQ(knob->GetOriginProportion(), 0.5);
    knob->ResetToDefault();
    test::RenderEditorBlock(product);
    EXPECT_FLOAT_EQ(Macro(1)->GetParameter<float>(vyr::ConstantModulation::GetParameterIds().value), 0.5f);
}

// Changing the style swaps the control inside a macro component that itself stays, so the
// reference to it holds for the whole test while GetControl() has to be asked again after each
// change.
TEST_F(SinglePageTest, AnOnOffMacroShowsAButtonWithoutItsValueAndBack)
{
    ASSERT_TRUE(Load(test::SinglePageProgramXml(1, "BackgroundImagePath=\"none.png\"")));
    // Declared before the page, so the page is destroyed first and the window never outlives it
    // with a dangling child.
    test::WidgetTestWindow window(720, 480);
    std::unique_ptr<MacroKnobs> page = MakeMacroPage();
    window.Add(*page, {0, 0, 720, 480});
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return page->GetKnobs().size() == 1u; }));
    MacroComponent& macro = *page->GetKnobs().front();
    EXPECT_TRUE(macro.GetValueLabel()->isVisible());
    EXPECT_EQ(macro.GetNameLabel()->getParentComponent(), &page->GetKnobArea()) << "labels live beside the knob";
    // In whole pixels this means that the label ends at or above the knob's top edge; touching it
    // is allowed.
    EXPECT_LT(macro.GetNameLabel()->getBottom(), macro.getY() + 1);

    const vyr::ParameterId style = vyr::ConstantModulation::GetParameterIds().style;
    // The style is passed as an explicit 32-bit integer, not as the enumerator, so the parameter
    // receives a plain number.
    Macro(1)->SetParameter(style, std::int32_t{vyr::ConstantModulation::OnOff});
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return dynamic_cast<vyr::ParamButton*>(macro.GetControl()) != nullptr; }));
    EXPECT_FALSE(macro.GetValueLabel()->isVisible());
    Macro(1)->SetParameter(style, std::int32_t{vyr::ConstantModulation::Continuous});
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return dynamic_cast<MacroParamSlider*>(macro.GetControl()) != nullptr; }));
    EXPECT_TRUE(macro.GetValueLabel()->isVisible());
}

// The label grows with its text while its bottom edge stays put, so extra lines go upwards and
// never cover the knob.
TEST_F(SinglePageTest, ALongMacroNameWrapsUpwardsAndHidingALabelIsStored)
{
    ASSERT_TRUE(Load(test::SinglePageProgramXml(1, "BackgroundImagePath=\"none.png\"")));
    test::WidgetTestWindow window(720, 480);
    std::unique_ptr<MacroKnobs> page = MakeMacroPage();
    window.Add(*page, {0, 0, 720, 480});
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return page->GetKnobs().size() == 1u; }));
    MacroComponent& macro = *page->GetKnobs().front();
    const int shortHeight = macro.GetNameLabel()->getHeight();
    const int bottom = macro.GetNameLabel()->getBottom();
    EXPECT_EQ(macro.GetNameLabel()->getWidth(), MacroComponent::kSize + 20);

    Macro(1)->SetParameter(vyr::ControlSignalSource::GetDisplayNameId(),
                           vyr::String("A very long macro name that needs several lines"));
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return macro.GetNameLabel()->getHeight() > shortHeight; }));
    EXPECT_GE(macro.GetNameLabel()->getHeight(), 2 * shortHeight);
    EXPECT_EQ(macro.GetNameLabel()->getBottom(), bottom) << "the last line still ends above the knob";

    // Switching the label off goes through the component's value object, and the hiding arrives
    // later through the message loop. The state is kept on the macro as the text "0"; the empty
    // default makes a missing property fail the comparison.
    macro.GetShowLabel().setValue(false);
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return !macro.GetNameLabel()->isVisible(); }));
    EXPECT_EQ(Macro(1)->GetProperty(vyr::String("showLabel")).GetString(vyr::String()), vyr::String("0"));
    EXPECT_TRUE(Macro(1)->GetProperty(vyr::String("showLabel")).IsPersistent());
}

// Covers the three states of a cell: a macro with a connection, a macro that drives nothing and so
// is built but hidden, and no macro at all.
TEST_F(SinglePageTest, TheMacroStripShowsOnlyMacrosThatDriveSomething)
{
    ASSERT_TRUE(Load(test::SinglePageProgramXml(2, {})));
    SimpleMacroKnobs strip(proxy());
    strip.setSize(720, 90);
    strip.SetPath(vyr::String(test::kSinglePageProgramPath));
    ASSERT_EQ(strip.GetCells().size(), 8u);
    // Eight cells share 720, so they repeat every 90. A cell 72 wide is centred in its slot with
    // (90 - 72) / 2 = 9 on each side, and the last one runs from 639 to 711.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(strip.GetCells()[static_cast<std::size_t>(i)]->getBounds(),
                  juce::Rectangle<int>(90 * i + 9, 0, 72, 90))
            << i;
    const SimpleMacroComponent& first = *strip.GetCells()[0];
    ASSERT_NE(first.GetControl(), nullptr);
    EXPECT_TRUE(first.GetControl()->isVisible()) << "MacroKnob 1 drives both keygroups";
    // The control is centred in the cell, with (72 - 45) / 2 = 13.5 cut to 13.
    EXPECT_EQ(first.GetControl()->getBounds(), juce::Rectangle<int>(13, 12, 45, 45));
    EXPECT_EQ(first.GetNameLabel()->getBounds(), juce::Rectangle<int>(0, 65, 72, 20));
    const SimpleMacroComponent& second = *strip.GetCells()[1];
    ASSERT_NE(second.GetControl(), nullptr);
    EXPECT_FALSE(second.GetControl()->isVisible()) << "MacroKnob 2 drives nothing";
    EXPECT_FALSE(second.GetNameLabel()->isVisible());
    EXPECT_EQ(strip.GetCells()[2]->getNumChildComponents(), 0) << "no MacroKnob 3: an empty cell";
}

// Four line breaks in a row shrink to two, which leaves one blank line between the paragraphs.
TEST_F(SinglePageTest, TheProgramsOwnDescriptionKeepsAtMostTwoLineBreaks)
{
    // The breaks are written as character references because an XML parser turns literal line
    // breaks in an attribute into spaces.
    ASSERT_TRUE(Load(test::SinglePageProgramXml(0, "description=\"One&#10;&#10;&#10;&#10;Two\"")));
    ProgramInfoPanel panel(proxy());
    panel.setSize(720, 480);
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return panel.GetContent() != nullptr; }));
    auto* standard = dynamic_cast<StandardProgramView*>(panel.GetContent());
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->GetDescriptionEditor().getText(), "One\n\nTwo");
    EXPECT_NE(standard->GetEditPage(), nullptr) << "without macros the edit page is there";
    EXPECT_EQ(panel.GetMacroStrip(), nullptr);
    auto* pictures = dynamic_cast<SoundImageDisplay*>(standard->GetImageDisplay());
    ASSERT_NE(pictures, nullptr) << "the empty picture of a program outside a bank";
}

// The bank describes its folders in description.xml, and the node named after the program's folder
// supplies the text and the picture. Faults in that file may cost the description, but never the
// program or the page.
TEST_F(SinglePageTest, ABanksDescriptionShowsAndABrokenOneOrAMissingPictureChangesNothing)
{
    const std::string programXml = test::SinglePageProgramXml(1, {});
    const std::string good = MountBank(
        "Single Good", {{"description.xml", "<Bank><PATH_NODE Name=\"Presets\"><DESCRIPTION>Warm<br/>pads"
                                            "</DESCRIPTION><IMAGE bgcolor=\"#203040\">Pictures/missing.png</IMAGE>"
                                            "</PATH_NODE></Bank>"},
                        {"Presets/Demo.vyrp", programXml}});
    const std::string broken = MountBank(
        "Single Broken", {{"description.xml", "<Bank><DESCRIPTION>never closed"}, {"Presets/Demo.vyrp", programXml}});

    ASSERT_TRUE(proxy().LoadFileInto(vyr::String(test::kSinglePagePartPath),
                                     vyr::Path(vyr::String((good + "/Presets/Demo.vyrp").c_str())), false));
    ProgramInfoPanel panel(proxy());
    panel.setSize(720, 480);
    ASSERT_TRUE(PumpEditorMessagesUntil([&] { return panel.GetContent() != nullptr; }));
    auto* standard = dynamic_cast<StandardProgramView*>(panel.GetContent());
    ASSERT_NE(standard, nullptr);
    // The br element in the description becomes a line break.
    EXPECT_EQ(standard->GetDescriptionEditor().getText(), "Warm\npads");
    ASSERT_NE(standard->GetImageDisplay(), nullptr) << "a missing picture still gets its display";
    // Taking a snapshot makes the display paint itself without its picture. The image is thrown
    // away, as the point is that painting gets through.
    standard->GetImageDisplay()->createComponentSnapshot(standard->GetImageDisplay()->getLocalBounds());

    // Every rebuild announces the content size: the new view is the one built after the load. Its address
    // tells nothing, since the old view's memory may hold it.
    SinglePageSizeRecorder rebuilds;
    // Connected after the first view is up, so that its announcement can't be taken for the
    // rebuild that the next load causes.
    product.ContentSizeChanged.Connect(
        vyr::adaptors::MakeDelegate(&rebuilds, &SinglePageSizeRecorder::OnSize));
    ASSERT_TRUE(proxy().LoadFileInto(vyr::String(test::kSinglePagePartPath),
                                     vyr::Path(vyr::String((broken + "/Presets/Demo.vyrp").c_str())), false));
    ASSERT_TRUE(
        PumpEditorMessagesUntil([&] { return !rebuilds.sizes.empty() && panel.GetContent() != nullptr; }));
    // Fetched again, because the rebuild replaces the content and the earlier pointer must not be
    // used any more.
    standard = dynamic_cast<StandardProgramView*>(panel.GetContent());
    ASSERT_NE(standard, nullptr);
    EXPECT_TRUE(standard->GetDescriptionEditor().getText().isEmpty());
    EXPECT_NE(standard->GetImageDisplay(), nullptr) << "the fallback picture";
    EXPECT_NE(program(), nullptr) << "the program loaded all the same";
}

// The order of preference is the script's own page, then the loop view, then the standard page. A
// script that makes no page doesn't count, so with a loop beside it the loop view still shows.
TEST_F(SinglePageTest, TheScriptsOwnPageOrTheLoopViewShowsForTheProgramsThatHaveThem)
{
    vyr::test::script::LogFolder logs;
    const juce::File sample = folder.getChildFile("loop.wav");
    // A tenth of a second at a constant level: 4800 samples at 48000 per second.
    const std::string wav = vyr::test::Float32MonoWavBytes(48000, std::vector<float>(4800, 0.25f));
    ASSERT_TRUE(sample.replaceWithData(wav.data(), wav.size()));
    const char* const page = "setSize(400, 200)\nmakePerformanceView()\n";
    const char* const noPage = "function onNote(e) end\n";
    enum class Shows
    {
        Script,
        Loop,
        Standard
    };
    struct Case
    {
        const char* name;
        const char* script;
        bool loop;
        Shows shows;
    };
    for (const Case& c : {Case{"a script with its page", page, false, Shows::Script},
                          Case{"a loop", nullptr, true, Shows::Loop},
                          Case{"a script with its page over a loop", page, true, Shows::Script},
                          Case{"a script without a page over a loop", noPage, true, Shows::Loop},
                          Case{"a script without a page", noPage, false, Shows::Standard}})
    {
        // The program reaches the plug-in in a host session: the script runs as the plug-in restores it.
        juce::MemoryBlock session;
        {
            // A second plug-in builds the program and saves it, then goes away at the end of this
            // scope. The session bytes are all that reaches the product under test.
            Tessorin first;
            auto* built = new vyr::Program();
            auto* layer = new vyr::Layer(vyr::String("Layer"));
            built->AddLayer(layer);
            if (c.loop)
            {
                auto* keygroup = new vyr::Keygroup(vyr::String("Lupex"));
                layer->AddKeygroup(keygroup);
                auto oscillator = std::make_shared<vyr::LupexOscillator>(vyr::String("Oscillator"));
                oscillator->LoadSample(vyr::Path(sample.getFullPathName().toRawUTF8()));
                keygroup->SetOscillator(oscillator);
            }
            if (c.script != nullptr)
            {
                auto* script = new vyr::ScriptProcessor();
                script->SetScriptSource(vyr::String(c.script));
                built->AddEventProcessor(script);
            }
            EditorFirstPart(first).SetProgram(built);
            first.getStateInformation(session);
        }
        product.setStateInformation(session.getData(), static_cast<int>(session.getSize()));
        ASSERT_NE(program(), nullptr) << c.name;
        // Each case gets a new panel, which is gone before the next session is restored.
        ProgramInfoPanel panel(proxy());
        panel.setSize(720, 480);
        ASSERT_TRUE(PumpEditorMessagesUntil([&] { return panel.GetContent() != nullptr; })) << c.name;
        // All three kinds are checked in every case, so the test fails for a wrong view as well as
        // for a missing one.
        EXPECT_EQ(dynamic_cast<vyr::ScriptUI::ScriptUIContent*>(panel.GetContent()) != nullptr,
                  c.shows == Shows::Script)
            << c.name;
        EXPECT_EQ(dynamic_cast<LoopView*>(panel.GetContent()) != nullptr, c.shows == Shows::Loop) << c.name;
        EXPECT_EQ(dynamic_cast<StandardProgramView*>(panel.GetContent()) != nullptr,
                  c.shows == Shows::Standard)
            << c.name;
    }
}

// The part starts with one macro and the dropped programs have three, so finding "MacroKnob 3" at
// the end proves which program is loaded.
TEST_F(SinglePageTest, ADroppedBankProgramLoadsIntoThePartAndAProgramFromADiskDoesNot)
{
    const std::string bank = MountBank("Single Drop", {{"Presets/Three.vyrp", test::SinglePageProgramXml(3, {})}});
    ASSERT_TRUE(Load(test::SinglePageProgramXml(1, {})));
    vyr::Program* before = program();
    ProgramInfoPanel panel(proxy());
    panel.setSize(720, 480);

    const juce::File programFile = folder.getChildFile("Other.vyrp");
    // The same program text as in the bank, so the refusal can only come from where the file lies
    // and not from what it contains.
    ASSERT_TRUE(programFile.replaceWithText(test::SinglePageProgramXml(3, {})));
    // Even an empty list of paths turns the hover state on. The drop must turn it off again, also
    // when the file is refused.
    panel.PathDragEnter({}, 10, 10);
    EXPECT_TRUE(panel.IsDragHovering());
    panel.filesDropped({programFile.getFullPathName()}, 10, 10);
    EXPECT_FALSE(panel.IsDragHovering());
    EXPECT_EQ(program(), before) << "a program file from a native disk is refused";
    panel.PathDropped({}, 10, 10);
    EXPECT_EQ(program(), before) << "an empty drop does nothing";
    const juce::File notASample = folder.getChildFile("noise.wav");
    // The name looks like a sample but the content is plain text, so the extension alone can't get
    // a file accepted.
    ASSERT_TRUE(notASample.replaceWithText("not a sound"));
    panel.filesDropped({notASample.getFullPathName()}, 10, 10);
    EXPECT_EQ(program(), before) << "a file that does not open as a sample is refused";

    // Only the first path counts.
    panel.PathDropped({vyr::Path(vyr::String((bank + "/Presets/Three.vyrp").c_str())),
                       vyr::Path(programFile.getFullPathName().toRawUTF8())},
                      10, 10);
    // The second path is the disk program refused above. Listing it after the bank's program shows
    // that it neither replaces the first nor blocks the drop.
    ASSERT_NE(program(), before);
    EXPECT_EQ(program()->GetProgramPath().ToString(), vyr::String((bank + "/Presets/Three.vyrp").c_str()));
    EXPECT_NE(program()->FindElement(vyr::String("MacroKnob 3")), nullptr);
}

// Leaving the single page and coming back makes a new view, while asking for the view already
// shown keeps the old one. The page inside follows the size of its view.
TEST_F(SinglePageTest, TheShellBuildsANewSinglePageEachTimeItSwitchesThere)
{
    ASSERT_TRUE(Load(test::SinglePageProgramXml(1, {})));
    // createEditor hands over ownership, so the unique_ptr deletes the editor before the fixture
    // destroys the product. The cast pointer below only looks at it.
    std::unique_ptr<juce::AudioProcessorEditor> owner(product.createEditor());
    auto* editor = dynamic_cast<TessorinUI*>(owner.get());
    ASSERT_NE(editor, nullptr);
    // Going to the other view first makes sure that the next call is a real switch, whichever view
    // the editor opens with.
    editor->SwitchView("Multi");
    editor->SwitchView("Single");
    auto* single = dynamic_cast<SingleModeView*>(editor->GetMainView());
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->getBounds(), editor->GetMainArea().getLocalBounds());
    auto* panel = dynamic_cast<ProgramInfoPanel*>(&single->GetPage());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getBounds(), single->getLocalBounds());
    single->setSize(500, 300);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 500, 300));
    editor->SwitchView("Single");
    EXPECT_EQ(editor->GetMainView(), single) << "already shown: kept";
    editor->SwitchView("Multi");
    EXPECT_EQ(dynamic_cast<SingleModeView*>(editor->GetMainView()), nullptr);
    editor->SwitchView("Single");
    EXPECT_NE(dynamic_cast<SingleModeView*>(editor->GetMainView()), nullptr);
    ASSERT_TRUE(PumpEditorMessagesUntil([&] {
        // The view is read from the editor on every poll, because the pointer taken earlier
        // belongs to the view that was replaced. Waiting for content shows that the new page also
        // connects to the program.
        auto* now = dynamic_cast<SingleModeView*>(editor->GetMainView());
        return now != nullptr && dynamic_cast<ProgramInfoPanel&>(now->GetPage()).GetContent() != nullptr;
    }));
}

// Pictures are loaded by path at run time, so a wrong or unbundled name wouldn't stop the build.
// The drawings and the bitmaps are read through different calls of the cache, hence the two loops.
TEST_F(SinglePageTest, ThePicturesThePageNamesAreInTheBundle)
{
    for (const char* path :
         {"resource/images/macro/macro_button-off_60x30.svg", "resource/images/macro/macro_button-on_60x30.svg"})
        EXPECT_NE(vyr::DrawableCache::Instance().GetDrawable(vyr::String(path)), nullptr) << path;
    for (const char* path : {"resource/images/backgrounds/_bkg_720x480.png", "resource/images/soundbank/empty.png"})
        EXPECT_TRUE(vyr::DrawableCache::ReadImage(vyr::String(path)).isValid()) << path;
}
} // namespace
} // namespace tzr
