/*
 * Builds the arpeggiator page of a part and keeps it in step with the engine. A click on the
 * enable button only changes the part's event processors; the widgets follow when the
 * arpeggiator's path is reported to ElementChanged, which deletes the old set and builds a new one
 * if an element is there. The page holds its widgets as raw pointers and deletes them itself,
 * while the widgets inside ArpeggiatorEditor belong to its base class.
 */
#include "Tessorin/UI/Arp/SingleModeArpView.h"

#include "Tessorin/UI/Arp/ArpeggiatorStepEditor.h"
#include "Tessorin/UI/Effects/ArpPresetDisplay.h"

#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/EventProcessors/Arpeggiator.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/Widgets/ElementToggleButton.h"
#include "Vyr/UI/Widgets/ParamButton.h"

namespace tzr
{
namespace
{
const juce::Rectangle<int> kArpEnableBounds(15, 13, 75, 23);
const juce::Rectangle<int> kArpBypassBounds(92, 13, 75, 23);
constexpr int kArpPresetRowY = 13;
constexpr int kArpPresetRowHeight = 23;

vyr::Button::Images ArpPageButtonImages(const char* off, const char* on)
{
    vyr::Button::Images images;
    images.normal = vyr::String(off);
    images.on = vyr::String(on);
    images.colour = juce::Colour(0xff000000);
    images.width = 75;
    images.height = 23;
    images.placement = juce::RectanglePlacement(juce::RectanglePlacement::centred |
                                                juce::RectanglePlacement::onlyReduceInSize);
    return images;
}

// Leaves row and column at -1, so the item goes to the open box's cursor; ArpSpans(1, 2) takes one
// row and two columns from there.
vyr::CellPosition ArpSpans(int rows, int columns)
{
    return {-1, -1, rows, columns};
}
} // namespace

ArpeggiatorEditor::ArpeggiatorEditor(vyr::EngineProxy& proxy, const vyr::String& path)
    : vyr::AutoLayoutEditor(proxy, path)
{
    const vyr::Arpeggiator::ParameterIds& ids = vyr::Arpeggiator::GetParameterIds();
    stepEditor = new ArpeggiatorStepEditor(proxy, path);
    // Three rows here and one for the control box below make four equal rows, which is where the
    // step editor's share of the height comes from.
    AddComponent(stepEditor, ArpSpans(3, 1));
    BeginVerticalBox({}, ArpSpans(1, 1), 5, 0);
    // The spans in this row add up to 13 columns: four parameters of 2, the hold button of 1, the
    // repeat box of 2 and the last parameter of 2. The cells are equal, so changing one span
    // resizes the whole row.
    BeginHorizontalBox({}, ArpSpans(1, 1), 5, 0);
    AddParameter(ids.triggerMode, ArpSpans(1, 2));
    AddParameter(ids.mode, ArpSpans(1, 2));
    AddParameter(ids.octaveMode, ArpSpans(1, 2));
    AddParameter(ids.resolution, ArpSpans(1, 2));
    auto* hold = new vyr::ParamButton(proxy, path, ids.hold);
    hold->SetText(vyr::String("Hold"));
    AddComponent(hold, ArpSpans(1, 1));
    BeginVerticalBox({}, ArpSpans(1, 2), 2, 0);
    auto* bottom = new vyr::ParamButton(proxy, path, ids.repeatBottomNote);
    bottom->SetText(vyr::String("Repeat bottom"));
    AddComponent(bottom, ArpSpans(1, 1));
    auto* top = new vyr::ParamButton(proxy, path, ids.repeatTopNote);
    top->SetText(vyr::String("Repeat top"));
    AddComponent(top, ArpSpans(1, 1));
    // Closes the box of the two repeat buttons, so the next parameter lands in the horizontal row
    // again.
    EndBox();
    AddParameter(ids.stepCCId, ArpSpans(1, 2));
    EndBox();
    BeginHorizontalBox({}, ArpSpans(1, 1), 5, 0);
    for (vyr::ParameterId id :
         {ids.velocityBlend, ids.octave, ids.stepLength, ids.numStrike, ids.numSteps, ids.grooveAmount})
        AddParameter(id, ArpSpans(1, 1));
    EndBox();
    EndBox();
}

void ArpeggiatorEditor::paint(juce::Graphics& g)
{
    // At a height of 380 the dark fill covers y 0 to 189 and the gradient y 190 to 199. Nothing is
    // painted below that, so the page's own background shows; the gradient ends in that same
    // colour to avoid an edge.
    const int half = getHeight() / 2;
    g.setColour(juce::Colour(0xff262626));
    g.fillRect(0, 0, getWidth(), half);
    const juce::Colour base(0xff333333);
    g.setGradientFill(juce::ColourGradient(base.brighter(0.1f), 0.0f, static_cast<float>(half), base, 0.0f,
                                           static_cast<float>(half + 10), false));
    g.fillRect(0, half, getWidth(), 10);
}

SingleModeArpView::SingleModeArpView(vyr::EngineProxy& proxy, const vyr::String& path)
    : vyr::ElementView(proxy), partPath(path), arpeggiatorPath(path + vyr::String("/Arpeggiator"))
{
    enableButton = new vyr::ElementToggleButton(proxy, partPath, arpeggiatorPath);
    enableButton->SetImages(ArpPageButtonImages("resource/images/arp/arp_enable_off_75x23.svg",
                                                "resource/images/arp/arp_enable_on_75x23.svg"),
                            false);
    enableButton->setBounds(kArpEnableBounds);
    addAndMakeVisible(enableButton);
    enableButton->addListener(this);
    enableButton->setTooltip("Enable arpeggiator");
    // Binding comes last, when the page is set up, because a report leads to ElementChanged, which
    // adds children and lays them out.
    Bind(partPath);
    Bind(arpeggiatorPath);
}

SingleModeArpView::~SingleModeArpView()
{
    // Reports must stop first, or one could rebuild widgets that are being deleted.
    UnbindAll();
    enableButton->removeListener(this);
    RemoveArpeggiatorWidgets();
    delete enableButton;
}

// Deleting a component also takes it out of its parent. The pointers are cleared because resized()
// and the getters read them while no arpeggiator exists; calling this with nothing built does
// nothing.
void SingleModeArpView::RemoveArpeggiatorWidgets()
{
    delete editor;
    editor = nullptr;
    delete presetDisplay;
    presetDisplay = nullptr;
    delete bypassButton;
    bypassButton = nullptr;
}

void SingleModeArpView::ElementChanged(const vyr::ElementChange& change)
{
    if (change.path == partPath)
    {
        // Becomes null when the part is gone or is of another type, and buttonClicked then ignores
        // clicks.
        part = dynamic_cast<vyr::ProcessingElement*>(change.element);
        return;
    }
    if (change.path != arpeggiatorPath)
        return;
    RemoveArpeggiatorWidgets();
    if (change.element != nullptr)
    {
        vyr::EngineProxy& proxy = GetEngineProxy();
        editor = new ArpeggiatorEditor(proxy, arpeggiatorPath);
        addAndMakeVisible(editor);

        const vyr::Path documents(
            vyr::String(juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getFullPathName()));
        const vyr::Path userFolder = documents.GetChild(vyr::Path("/VYR/Tessorin/User Presets/Arpeggiator/"));
        presetDisplay = new ArpPresetDisplay(proxy, vyr::Path("$Resource/resource/FactoryPresets/Arpeggiator"),
                                             userFolder, vyr::String(".arp"));
        presetDisplay->SetPath(arpeggiatorPath);
        // The display spans the full page width and lies over the enable button, which was added
        // earlier, so that button gets clicks only where the display lets them through. The bypass
        // button is added afterwards and lies on top.
        addAndMakeVisible(presetDisplay);

        bypassButton = new vyr::ParamButton(proxy, arpeggiatorPath, vyr::Element::GetBypassId());
        bypassButton->SetText(vyr::String("bypass"));
        bypassButton->SetImages(ArpPageButtonImages("resource/images/arp/arp_bypass_off_75x23.svg",
                                                    "resource/images/arp/arp_bypass_on_75x23.svg"),
                                false);
        bypassButton->setBounds(kArpBypassBounds);
        addAndMakeVisible(bypassButton);
    }
    // Adding children does not trigger a layout, so the new widgets would keep empty bounds
    // without this call.
    resized();
}

void SingleModeArpView::buttonClicked(juce::Button* button)
{
    if (button != enableButton || part == nullptr)
        return;
    // Held over both the lookup and the change, so the test for an existing arpeggiator still
    // holds when one is added or removed.
    vyr::ScopedRecursiveLock hold(part->GetLock());
    if (enableButton->getToggleState())
    {
        if (part->FindElement(vyr::String("Arpeggiator")) == nullptr)
            part->AddEventProcessor(new vyr::Arpeggiator(vyr::String("Arpeggiator")));
    }
    else if (auto* arpeggiator = dynamic_cast<vyr::EventProcessor*>(part->FindElement(vyr::String("Arpeggiator"))))
    {
        part->RemoveEventProcessor(arpeggiator);
    }
}

void SingleModeArpView::resized()
{
    if (editor == nullptr)
        return;
    if (presetDisplay != nullptr)
        presetDisplay->setBounds(0, kArpPresetRowY, getWidth(), kArpPresetRowHeight);
    editor->centreWithSize(getWidth(), kEditorHeight);
}

void SingleModeArpView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff333333));
    g.setColour(juce::Colour(0x4c000000));
    g.fillRect(0, getHeight() - 1, getWidth(), 1);
}
} // namespace tzr
