/*
 * Shows the query's active filters as a row of chips, each with a cross that removes its filter.
 * On queryChanged the chips are thrown away and built anew from the query; each holds a copy of
 * its record. A cross emits one of the bar's removal signals, the strip answers by giving the
 * context a list without that record, and the display follows when the context announces the new
 * query.
 */
#include "Vyr/UI/Library/SelectedFilters.h"

#include "Vyr/UI/Library/LibraryBrowserContext.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
const juce::Colour kFilterChipVolumeBackground(0xff555555);
const juce::Colour kFilterChipCross(0xffcccccc);
constexpr float kFilterChipCornerRadius = 5.0f;
/** The distance between two chips, beside the room each chip takes. */
constexpr int kFilterChipGap = 5;
/** Row distance when the chips wrap (the bar narrower than its content). */
constexpr int kFilterChipRowStep = 23;

// Works on a copy of the list, leaving the query itself to the setter. Records match by id alone:
// taking 7 from ids 3, 7, 9 passes 3, 9 on. For an id that is not found the setter is not called.
template <typename Record>
void RemoveFilterById(std::vector<Record> list, std::int64_t id,
                      void (LibraryBrowserContext::*setter)(const std::vector<Record>&, bool),
                      LibraryBrowserContext& context)
{
    const auto found = std::find_if(list.begin(), list.end(), [id](const Record& record) { return record.id == id; });
    if (found == list.end())
        return;
    list.erase(found);
    (context.*setter)(list, true);
}
} // namespace

// ---- Chips ---------------------------------------------------------------------------------------------------

FilterBar::BarElement::BarElement(const juce::String& text) : label(text)
{
    addAndMakeVisible(closeButton);
    closeButton.setLookAndFeel(&buttonLookAndFeel);
    closeButton.setButtonText("X");
    const std::shared_ptr<juce::Drawable> cross =
        makeColouredDrawable("resource/tagbrowser/svg/close.svg", {{juce::Colours::black, kFilterChipCross}});
    closeButton.setImages(cross.get());
    closeButton.setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
}

FilterBar::BarElement::~BarElement()
{
    // The button must drop the look-and-feel before either member is destroyed.
    closeButton.setLookAndFeel(nullptr);
}

void FilterBar::BarElement::paint(juce::Graphics& g)
{
    g.setColour(backgroundColour);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), kFilterChipCornerRadius);
    juce::Rectangle<int> area = getLocalBounds().reduced(kMargin);
    // Keeps the label clear of the square cross that resized() puts at the right end; the min
    // stops a narrow chip from giving up more than it has.
    area.removeFromRight(std::min(area.getHeight() + kMargin, area.getWidth()));
    g.setColour(textColour);
    g.setFont(juce::Font(kLabelFontHeight));
    g.drawText(label, area, juce::Justification::centred, true);
}

void FilterBar::BarElement::resized()
{
    const juce::Rectangle<int> area = getLocalBounds().reduced(kMargin);
    closeButton.setBounds(area.withLeft(area.getRight() - area.getHeight()));
}

FilterBar::TagBarElement::TagBarElement(const DatabaseV2::Tag& filterTag)
    : BarElement(ToJuceString(filterTag.name)), tag(filterTag)
{
}

// LabelFor runs before the base is built, so it may depend on its argument alone.
FilterBar::VolumeBarElement::VolumeBarElement(const DatabaseV2::Volume& filterVolume)
    : BarElement(LabelFor(filterVolume.name)), volume(filterVolume)
{
    backgroundColour = kFilterChipVolumeBackground;
}

// "Strings.vyf" becomes "Strings". The test minds case, so "Strings.VYF" stays as it is.
juce::String FilterBar::VolumeBarElement::LabelFor(const std::string& volumeName)
{
    const juce::String name = ToJuceString(volumeName);
    return name.endsWith(".vyf") ? name.replace(".vyf", "") : name;
}

// ---- Bar -----------------------------------------------------------------------------------------------------

FilterBar::~FilterBar()
{
    clearElements();
}

void FilterBar::AddTags(const std::vector<DatabaseV2::Tag>& tags, SignalN<dummy_mutex, const DatabaseV2::Tag&>& removed)
{
    for (const DatabaseV2::Tag& tag : tags)
    {
        auto element = std::make_shared<TagBarElement>(tag);
        // Refers to the chip itself, not to the vector's slot, so it stays valid while the vector
        // grows.
        TagBarElement& chip = *element;
        elements.push_back(std::move(element));
        addAndMakeVisible(chip);
        // The emission destroys this chip (the strip is rebuilt): pass a copy and touch nothing after it.
        chip.closeButton.onClick = [&removed, &chip]
        {
            const DatabaseV2::Tag record = chip.tag;
            removed.Emit(record);
        };
    }
}

void FilterBar::addInstrumentTags(const std::vector<DatabaseV2::Tag>& tags)
{
    AddTags(tags, instrumentTagRemoved);
}

void FilterBar::addInstrumentSubTags(const std::vector<DatabaseV2::Tag>& tags)
{
    AddTags(tags, instrumentSubTagRemoved);
}

void FilterBar::addTimbreTags(const std::vector<DatabaseV2::Tag>& tags)
{
    AddTags(tags, timbreTagRemoved);
}

void FilterBar::addVolumes(const std::vector<DatabaseV2::Volume>& volumes)
{
    for (const DatabaseV2::Volume& volume : volumes)
    {
        auto element = std::make_shared<VolumeBarElement>(volume);
        VolumeBarElement& chip = *element;
        elements.push_back(std::move(element));
        addAndMakeVisible(chip);
        // As with tags, the emission ends the chip and this handler with it, hence the local copy.
        chip.closeButton.onClick = [this, &chip]
        {
            const DatabaseV2::Volume record = chip.volume;
            volumeRemoved.Emit(record);
        };
    }
}

// Detaches the chips before dropping the shared pointers to them. A chip's own click can lead
// here, so its handler may not use the chip afterwards.
void FilterBar::clearElements()
{
    for (const std::shared_ptr<BarElement>& element : elements)
        removeChildComponent(element.get());
    elements.clear();
}

// Uses the font paint() draws with and rounds up, so 41.2 gives 42 and the label is not cut short.
int FilterBar::LabelWidth(const juce::String& label)
{
    return static_cast<int>(std::ceil(juce::Font(kLabelFontHeight).getStringWidthFloat(label)));
}

// The width at which layoutElements needs just one row. The gap after the last chip is counted
// too, so labels of 30 and 40 give 70 + 2 * (kElementExtra + 5) + 2 * kMargin.
int FilterBar::getContentWidth() const
{
    int width = 2 * kMargin;
    for (const std::shared_ptr<BarElement>& element : elements)
        width += LabelWidth(element->label) + kElementExtra + kFilterChipGap;
    return width;
}

void FilterBar::layoutElements(int width)
{
    int x = kMargin;
    int y = kMargin;
    for (const std::shared_ptr<BarElement>& element : elements)
    {
        const int w = LabelWidth(element->label);
        // The first chip of a row is never wrapped, so one wider than the bar stays where it is
        // instead of leaving an empty row.
        if (x > kMargin && x + w + kElementExtra > width - kMargin)
        {
            x = kMargin;
            y += kFilterChipRowStep;
        }
        element->setBounds(x, y, w + kElementExtra, kElementHeight);
        x += w + kElementExtra + kFilterChipGap;
    }
}

void FilterBar::resized()
{
    if (getWidth() > 0)
        layoutElements(getWidth());
}

// ---- Strip ---------------------------------------------------------------------------------------------------

SelectedFilters::SelectedFilters(LibraryBrowserContext& browserContext) : context(browserContext)
{
    addAndMakeVisible(viewport);
    // The bar is a member, so the viewport must not delete it.
    viewport.setViewedComponent(&bar, false);
    // No scrollbars, but sideways scrolling still works without one.
    viewport.setScrollBarsShown(false, false, false, true);
    context.queryChanged.Connect(this, &SelectedFilters::updateFilters);
    bar.instrumentTagRemoved.Connect(this, &SelectedFilters::removeInstrumentTag);
    bar.instrumentSubTagRemoved.Connect(this, &SelectedFilters::removeInstrumentSubTag);
    bar.timbreTagRemoved.Connect(this, &SelectedFilters::removeTimbreTag);
    bar.volumeRemoved.Connect(this, &SelectedFilters::removeVolume);
}

SelectedFilters::~SelectedFilters()
{
    // No signal may reach this object once its members start to go.
    DisconnectAll();
    viewport.setViewedComponent(nullptr, false);
}

void SelectedFilters::updateFilters()
{
    bar.clearElements();
    bar.addInstrumentTags(context.query.instrumentTags);
    bar.addInstrumentSubTags(context.query.instrumentSubTags);
    bar.addTimbreTags(context.query.timbreTags);
    bar.addVolumes(context.query.volumes);
    juce::Component* parent = getParentComponent();
    if (parent == nullptr)
        return;
    // The header places the strip by its content width.
    parent->resized();
    // If the new content is as wide as the old, the bar's bounds do not change and JUCE does not
    // call its resized(), which would leave the new chips without bounds; so they are laid out
    // here.
    if (bar.getWidth() > 0)
        bar.layoutElements(bar.getWidth());
}

void SelectedFilters::removeInstrumentTag(const DatabaseV2::Tag& tag)
{
    RemoveFilterById(context.query.instrumentTags, tag.id, &LibraryBrowserContext::SetInstrumentTags, context);
}

void SelectedFilters::removeInstrumentSubTag(const DatabaseV2::Tag& tag)
{
    RemoveFilterById(context.query.instrumentSubTags, tag.id, &LibraryBrowserContext::SetInstrumentSubTags, context);
}

void SelectedFilters::removeTimbreTag(const DatabaseV2::Tag& tag)
{
    RemoveFilterById(context.query.timbreTags, tag.id, &LibraryBrowserContext::SetTimbreTags, context);
}

void SelectedFilters::removeVolume(const DatabaseV2::Volume& volume)
{
    RemoveFilterById(context.query.volumes, volume.id, &LibraryBrowserContext::SetVolumes, context);
}

void SelectedFilters::resized()
{
    viewport.setBounds(getLocalBounds());
    // As wide as the content, not the strip: the chips stay in one row and the viewport scrolls
    // over the excess.
    bar.setBounds(0, 0, bar.getContentWidth(), getHeight());
}
} // namespace vyr
