#include "Tessorin/UI/Multi/MultiModeFXView.h"

#include "Tessorin/UI/Effects/TzrTabbedEffectsEditor.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"

namespace tzr
{
namespace
{
/** The rack's tab strip and the band painted behind it. */
constexpr int kMultiFXTabBandHeight = 31;
constexpr int kMultiFXTabLineTop = 27;
constexpr int kMultiFXTabLineHeight = 4;
} // namespace

MultiModeFXView::MultiModeFXView(vyr::EngineProxy& proxy) : vyr::SimpleElementView(proxy)
{
    Rebuild();
    SetPath(vyr::String(kProgramPath));
}

MultiModeFXView::~MultiModeFXView()
{
    rack.reset();
    ClearPath();
}

void MultiModeFXView::ElementChanged(const vyr::ElementChange& change)
{
    if (GetElement() != nullptr && rack != nullptr)
        rememberedTab = rack->GetCurrentTab();
    vyr::SimpleElementView::ElementChanged(change);
    Rebuild();
    resized();
}

void MultiModeFXView::Rebuild()
{
    const auto* program = dynamic_cast<const vyr::Program*>(GetElement());
    const bool unlocked = program != nullptr && program->IsPasswordEmpty();
    const juce::Image background = vyr::DrawableCache::Instance().GetImage(vyr::String(kBackgroundImage), true);

    auto fresh = std::make_unique<vyr::TzrTabbedEffectsEditor>(GetEngineProxy());
    rack = std::move(fresh);
    rack->backgroundImage = background;
    rack->backgroundTop = kMultiFXTabBandHeight;
    rack->repaint();
    if (unlocked)
        rack->AddTab(vyr::String("PRESET"), vyr::String(kProgramPath), false);
    rack->AddTab(vyr::String("PART"), vyr::String("/vyr/Selected Part"), false);
    rack->AddTab(vyr::String("AUX1"), vyr::String("/vyr/Aux0"), true);
    rack->AddTab(vyr::String("AUX2"), vyr::String("/vyr/Aux1"), true);
    rack->AddTab(vyr::String("MASTER"), vyr::String("/vyr"), false);
    addAndMakeVisible(*rack);
    rack->SetCurrentTab(rememberedTab < rack->GetNumTabs() ? rememberedTab : 0);
}

void MultiModeFXView::paint(juce::Graphics& g)
{
    const int width = getWidth();
    g.fillAll(juce::Colour(0xff262626));
    g.setColour(juce::Colours::black.withAlpha(0.3f));
    g.fillRect(0, getHeight() - 1, width, 1);
    g.setColour(juce::Colour(0xff212121));
    g.fillRect(0, 0, width, kMultiFXTabBandHeight);
    g.setColour(juce::Colour(0xff3b3b3b));
    g.fillRect(0, kMultiFXTabLineTop, width, kMultiFXTabLineHeight);
}

void MultiModeFXView::resized()
{
    if (rack != nullptr)
        rack->setBounds(getLocalBounds());
}
} // namespace tzr
