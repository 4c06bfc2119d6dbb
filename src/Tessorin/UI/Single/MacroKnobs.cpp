/*
 * Builds the macro page from the bound program and keeps it current. ElementChanged and changes in
 * the list of macros only drop the knobs and request an update; handleAsyncUpdate then does the
 * whole rebuild, from the panel height through knobs and layout to the signal connections and the
 * background. A changed background property needs no rebuild and just loads the new image.
 */
#include "Tessorin/UI/Single/MacroKnobs.h"

#include "Tessorin/UI/Single/MacroComponent.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Modulation/ConstantModulation.h"
#include "Vyr/UI/Binding/ElementProxy.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"

#include <algorithm>
#include <cmath>

namespace tzr
{
namespace
{
const char* const kMacroKnobsBackgroundProperty = "BackgroundImagePath";
const char* const kMacroKnobsPanelHeightProperty = "PanelHeight";
/** Room under and above each knob for its two labels. */
constexpr int kMacroKnobsLabelRoom = 30;
/** The first row starts this far below the centred block, the name label's room above it. */
constexpr int kMacroKnobsTopOffset = 15;

/** The nearest multiple of 5, halves going up. */
int MacroKnobsNear5(double value)
{
    // 12 gives 10, 12.5 gives 15 and -3 gives -5; floor, unlike a plain cast, also rounds negative
    // values downwards.
    return 5 * static_cast<int>(std::floor(value * 0.2 + 0.5));
}

// Accepts the program itself or a proxy for it, of which the first target counts. Anything else
// gives null, and the page stays empty.
vyr::ProcessingElement* MacroKnobsProgram(vyr::Element* element)
{
    if (auto* processing = dynamic_cast<vyr::ProcessingElement*>(element))
        return processing;
    if (auto* proxy = dynamic_cast<vyr::ElementProxy*>(element); proxy != nullptr && !proxy->GetTargets().empty())
        return dynamic_cast<vyr::ProcessingElement*>(*proxy->GetTargets().begin());
    return nullptr;
}
} // namespace

MacroKnobs::MacroKnobs(vyr::EngineProxy& proxy) : vyr::SimpleElementView(proxy)
{
    setName("MacroKnobs");
    // Clicks between the knobs pass through the area, while the knobs still receive theirs.
    knobArea.setInterceptsMouseClicks(false, true);
    knobArea.setSize(kInitialAreaWidth, kInitialAreaHeight);
    addAndMakeVisible(knobArea);
}

MacroKnobs::~MacroKnobs()
{
    // A pending rebuild is cancelled and the signals are cut first, so neither can reach the page
    // while it is being taken down.
    cancelPendingUpdate();
    DisconnectAll();
    ClearPath();
    knobs.clear();
}

void MacroKnobs::ElementChanged(const vyr::ElementChange& change)
{
    // The knobs belong to the previous element's macros and go at once; only building the new ones
    // waits.
    knobs.clear();
    vyr::SimpleElementView::ElementChanged(change);
    triggerAsyncUpdate();
}

void MacroKnobs::handleAsyncUpdate()
{
    // Disconnecting first keeps repeated rebuilds from connecting the same handlers twice.
    DisconnectAll();
    knobs.clear();
    vyr::Element* element = GetElement();
    vyr::ProcessingElement* program = MacroKnobsProgram(element);
    if (program == nullptr)
    {
        backgroundImage = {};
        resized();
        return;
    }
    if (program->HasProperty(vyr::String(kMacroKnobsPanelHeightProperty)))
    {
        panelHeight = program->GetProperty(vyr::String(kMacroKnobsPanelHeightProperty)).GetInt(0);
        hasPanelHeight = true;
        // Must precede the layout, which uses the size of the knob area. With a top margin of 20
        // and a PanelHeight of 400 the page becomes 420 high, and resized() passes the change on
        // to the area.
        setSize(getWidth(), margins.getTop() + panelHeight);
    }
    for (vyr::ProcessingElement* source : program->GetControlSignalSources())
    {
        if (dynamic_cast<vyr::ConstantModulation*>(source) == nullptr)
            continue;
        auto knob = std::make_shared<MacroComponent>(GetEngineProxy(), source->GetPath());
        knob->setSize(knobSize, knobSize);
        knobArea.addAndMakeVisible(*knob);
        knobs.push_back(std::move(knob));
    }
    // A single knob placed by hand switches the automatic layout off for all of them, and each
    // keeps its stored place.
    if (std::none_of(knobs.begin(), knobs.end(), [](const auto& knob) { return knob->HasCustomPosition(); }))
        LayoutKnobs();
    repaint();

    program->SourceAdded.Connect(vyr::adaptors::MakeDelegate(this, &MacroKnobs::OnControlSignalSourceChanged));
    program->SourceRemoved.Connect(vyr::adaptors::MakeDelegate(this, &MacroKnobs::OnControlSignalSourceChanged));
    program->GetSignals().PropertyChanged.Connect(vyr::adaptors::MakeDelegate(this, &MacroKnobs::OnPropertyChanged));

    const vyr::String background(kMacroKnobsBackgroundProperty);
    if (program->HasProperty(background))
        OnPropertyChanged(background, program->GetProperty(background));
    else
        backgroundImage = {};
    resized();
}

void MacroKnobs::OnControlSignalSourceChanged(vyr::ProcessingElement*, vyr::ProcessingElement* source)
{
    // Other kinds of source have no knob here, so they cause no rebuild.
    if (dynamic_cast<vyr::ConstantModulation*>(source) == nullptr)
        return;
    knobs.clear();
    triggerAsyncUpdate();
}

void MacroKnobs::OnPropertyChanged(const vyr::String& name, const vyr::ElementProperty& property)
{
    if (name != vyr::String(kMacroKnobsBackgroundProperty))
        return;
    backgroundImage = vyr::DrawableCache::LoadDrawable(property.GetString(vyr::String()), true);
    repaint();
}

void MacroKnobs::LayoutKnobs()
{
    const int n = static_cast<int>(knobs.size());
    if (n == 0)
        return;
    const int k = knobSize;
    const int w = knobArea.getWidth();
    const int h = knobArea.getHeight();
    // Up to 4 knobs make one row, 5 to 12 two, 13 to 20 three.
    const int rows = (n + 3) / 8 + 1;
    std::vector<int> counts(static_cast<std::size_t>(rows), n / rows);
    // Left-over knobs go to every second row, starting at the top: 14 knobs in three rows become
    // 5, 4 and 5.
    for (int extra = 0, row = 0; extra < n % rows; ++extra, row = (row + 2) % rows)
        ++counts[static_cast<std::size_t>(row)];
    const int widest = *std::max_element(counts.begin(), counts.end());
    const int rowHeight = k + kMacroKnobsLabelRoom;
    // The widest row sets the gap for all rows. Six knobs in 720 x 440 form two rows of three with
    // a gap of 135 and a row gap of 85; the rows start at y 100 and 275, the knobs at x 135, 330
    // and 525.
    const int gap = MacroKnobsNear5((w - k * widest) / (widest + 1));
    const int rowGap = MacroKnobsNear5((h - rows * rowHeight) / (rows + 1));
    const int top = MacroKnobsNear5((h - rows * rowHeight - (rows - 1) * rowGap) / 2) + kMacroKnobsTopOffset;
    std::size_t next = 0;
    for (int row = 0; row < rows; ++row)
    {
        const int count = counts[static_cast<std::size_t>(row)];
        const int y = top + row * (rowHeight + rowGap);
        const int left = MacroKnobsNear5((w - count * k - (count - 1) * gap) / 2);
        for (int j = 0; j < count; ++j)
            knobs[next++]->SetPosition(left + j * (k + gap), y, false);
    }
}

void MacroKnobs::paint(juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage(backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void MacroKnobs::resized()
{
    // Only the area follows the new size; the knobs keep their places until LayoutKnobs runs
    // again.
    knobArea.setBounds(margins.subtractedFrom(getLocalBounds()));
}
} // namespace tzr
