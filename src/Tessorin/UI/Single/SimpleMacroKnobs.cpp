/*
 * Lays out a row of macro cells and replaces them all when the followed program changes.
 * ElementChanged() makes one cell per macro path and calls resized(), which divides the width
 * among them; each cell then follows its macro by itself.
 */
#include "Tessorin/UI/Single/SimpleMacroKnobs.h"

#include "Tessorin/UI/Single/SimpleMacroComponent.h"
#include "Vyr/FileSystem/Path.h"

namespace tzr
{
SimpleMacroKnobs::SimpleMacroKnobs(vyr::EngineProxy& proxy) : vyr::SimpleElementView(proxy)
{
    setName("SimpleMacroKnobs");
}

SimpleMacroKnobs::~SimpleMacroKnobs()
{
    ClearPath();
    cells.clear();
    deleteAllChildren();
}

void SimpleMacroKnobs::ElementChanged(const vyr::ElementChange& change)
{
    vyr::SimpleElementView::ElementChanged(change);
    // The vector holds plain pointers to child components, so it is emptied before they are
    // deleted.
    cells.clear();
    deleteAllChildren();
    if (change.element == nullptr)
        return;
    for (int i = 1; i <= kNumCells; ++i)
    {
        const vyr::String name = vyr::String("MacroKnob ") + vyr::String::FromInt(i);
        const vyr::Path macroPath = vyr::Path(GetPath()).GetChild(vyr::Path(name));
        auto* cell = new SimpleMacroComponent(GetEngineProxy(), macroPath.ToString());
        addAndMakeVisible(cell);
        cells.push_back(cell);
    }
    resized();
}

void SimpleMacroKnobs::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int n = static_cast<int>(cells.size());
    if (w <= 0 || h <= 0 || n == 0)
        return;
    for (int i = 0; i < n; ++i)
    {
        SimpleMacroComponent* cell = cells[static_cast<std::size_t>(i)];
        // The size is set again because fitting only shrinks. In a strip of 720 x 90 each column
        // is 90 wide and leaves 80 x 90 for an 80 x 100 cell, which becomes 72 x 90.
        cell->setSize(kCellWidth, kCellHeight);
        cell->setBoundsToFit(juce::Rectangle<int>(i * w / n + 5, 0, w / n - 10, h), juce::Justification::centred,
                             true);
    }
}

void SimpleMacroKnobs::paint(juce::Graphics& g)
{
    const float h = static_cast<float>(getHeight());
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff363636u), 0.0f, 0.0f, juce::Colour(0xff2b2b2bu), 0.0f, h, false));
    g.fillAll();
    g.setColour(juce::Colour(0x1affffffu));
    g.fillRect(0, 0, getWidth(), 1);
    g.setColour(juce::Colour(0x4c000000u));
    g.fillRect(0, getHeight() - 1, getWidth(), 1);
}
} // namespace tzr
