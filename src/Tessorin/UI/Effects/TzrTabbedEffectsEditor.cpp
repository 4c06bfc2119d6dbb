#include "Tessorin/UI/Effects/TzrTabbedEffectsEditor.h"

#include "Tessorin/UI/Effects/TzrEffectsEditor.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/HasInsertEffectsInterface.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ParamSlider.h"

#include <utility>

namespace vyr
{
namespace
{
/** Rows of the chain editors under the tabs. */
constexpr int kFxRackRowHeight = 70;
constexpr int kFxRackTabHeight = 23;
constexpr int kFxRackTabTop = 3;
constexpr int kFxRackReturnWidth = 60;
constexpr int kFxRackReturnHeight = 15;
/** Room between the return slider and the rack's right edge. */
constexpr int kFxRackReturnMargin = 6;
constexpr float kFxRackLabelFontHeight = 13.0f;

/** Centred, never enlarged: the pictures keep their pixel size. */
constexpr int kFxRackImagePlacement =
    juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

Button::Images FxRackImages(const char* normal, const char* on)
{
    Button::Images images = Button::Images::Pictures(normal, on);
    images.placement = juce::RectanglePlacement(kFxRackImagePlacement);
    return images;
}

struct FxRackTabWord
{
    const char* name;
    const char* word;
};

constexpr FxRackTabWord kFxRackTabWords[] = {
    {"PRESET", "preset"}, {"PART", "part"}, {"AUX1", "aux1"}, {"AUX2", "aux2"}, {"MASTER", "master"},
};

juce::Font FxRackDefaultFont(juce::Component& component, float height)
{
    if (auto* system = dynamic_cast<VyrLookAndFeel*>(&component.getLookAndFeel()))
        return system->GetDefaultFont(height);
    return juce::Font(height);
}
} // namespace

// ---- BypassButton
// --------------------------------------------------------------------------------------------

BypassButton::BypassButton(EngineProxy& proxy, const String& elementPath, unsigned parameterId)
    : ParamButton(proxy, elementPath, parameterId)
{
    SetImages(FxRackImages(kNotBypassedImage, kBypassedImage), false);
}

// ---- TabButton
// -----------------------------------------------------------------------------------------------

TabButton::TabButton(const juce::String& name, juce::TabbedButtonBar& owner, EngineProxy& proxy,
                     const String& elementPath, bool aux)
    : juce::TabBarButton(name, owner)
{
    const unsigned id = aux ? Element::GetBypassId() : HasInsertEffectsInterface::GetBypassInsertFxId();
    bypassButton = std::make_unique<BypassButton>(proxy, elementPath, id);
    bypassButton->setTooltip("Bypass");
    bypassButton->dimWhenDisabled = false;
    bypassButton->setBounds(0, 0, 20, 22);
    addAndMakeVisible(*bypassButton);
    offDrawable = DrawableCache::Instance().GetDrawable(GetImagePath(name, false));
    onDrawable = DrawableCache::Instance().GetDrawable(GetImagePath(name, true));
}

TabButton::~TabButton() = default;

String TabButton::GetImagePath(const juce::String& tabName, bool on)
{
    const char* word = "";
    for (const FxRackTabWord& entry : kFxRackTabWords)
        if (tabName == entry.name)
            word = entry.word;
    return String("resource/svg/multiFX_tab_") + String(word) +
           String(on ? "_on_84x23.svg" : "_off_84x23.svg");
}

void TabButton::paintButton(juce::Graphics& g, bool, bool down)
{
    juce::Drawable* drawable = (down || getToggleState()) ? onDrawable.get() : offDrawable.get();
    if (drawable != nullptr)
        drawable->drawWithin(g, getLocalBounds().toFloat(), juce::RectanglePlacement(kFxRackImagePlacement),
                             1.0f);
}

int TabButton::getBestTabLength(int)
{
    return kTabWidth;
}

// ---- TabbedEffectTabbedButtonBar
// -----------------------------------------------------------------------------

TabbedEffectTabbedButtonBar::TabbedEffectTabbedButtonBar(EngineProxy& proxy)
    : juce::TabbedButtonBar(juce::TabbedButtonBar::TabsAtTop), engineProxy(proxy)
{
}

void TabbedEffectTabbedButtonBar::AddTab(const juce::String& name, const String& elementPath, bool aux,
                                         int index)
{
    const int at = (index < 0 || index > getNumTabs()) ? getNumTabs() : index;
    entries.insert(entries.begin() + at, TabEntry{elementPath, aux});
    addTab(name, juce::Colours::transparentBlack, at);
}

juce::TabBarButton* TabbedEffectTabbedButtonBar::createTabButton(const juce::String& name, int index)
{
    const TabEntry& entry = entries.at(static_cast<std::size_t>(index));
    return new TabButton(name, *this, engineProxy, entry.elementPath, entry.aux);
}

// ---- TzrTabbedEffectsEditor
// ----------------------------------------------------------------------------------

TzrTabbedEffectsEditor::TzrTabbedEffectsEditor(EngineProxy& proxy) : engineProxy(proxy)
{
    tabBar = std::make_unique<TabbedEffectTabbedButtonBar>(proxy);
    addAndMakeVisible(*tabBar);
    tabBar->addChangeListener(this);

    addButton = std::make_unique<Button>("add FX");
    addAndMakeVisible(*addButton);
    addButton->SetImages(FxRackImages(kAddImageOff, kAddImageOn), false);
    addButton->setBounds(0, 0, 54, kStripHeight);
    addButton->setTooltip("Add new FX");
    addButton->addListener(this);
}

TzrTabbedEffectsEditor::~TzrTabbedEffectsEditor()
{
    tabBar->removeChangeListener(this);
    // The chain editor takes an open preset browser (a child of this rack) with it.
    effectsEditor.reset();
    returnLabel.reset();
    returnSlider.reset();
}

std::vector<String> TzrTabbedEffectsEditor::GetImagePaths()
{
    std::vector<String> paths{String(kAddImageOff), String(kAddImageOn),
                              String(BypassButton::kNotBypassedImage), String(BypassButton::kBypassedImage)};
    for (const FxRackTabWord& entry : kFxRackTabWords)
        for (bool on : {false, true})
            paths.push_back(TabButton::GetImagePath(entry.name, on));
    return paths;
}

void TzrTabbedEffectsEditor::AddTab(const String& name, const String& elementPath, bool aux)
{
    tabBar->AddTab(name.ToJuceString(), elementPath, aux, -1);
    entries.push_back(TabEntry{elementPath, aux});
}

void TzrTabbedEffectsEditor::SetCurrentTab(int index)
{
    if (index >= 0 && index < GetNumTabs())
        tabBar->setCurrentTabIndex(index, true);
}

int TzrTabbedEffectsEditor::GetCurrentTab() const
{
    return tabBar->getCurrentTabIndex();
}

int TzrTabbedEffectsEditor::GetNumTabs() const
{
    return tabBar->getNumTabs();
}

EffectsEditor* TzrTabbedEffectsEditor::CreateEffectsEditor(const String& elementPath)
{
    auto* editor = new TzrEffectsEditor(engineProxy);
    editor->SetPath(elementPath);
    editor->SetRowHeight(kFxRackRowHeight);
    return editor;
}

void TzrTabbedEffectsEditor::paint(juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage(backgroundImage,
                    juce::Rectangle<float>(0.0f, static_cast<float>(backgroundTop),
                                           static_cast<float>(getWidth()),
                                           static_cast<float>(getHeight() - kStripHeight)),
                    juce::RectanglePlacement::stretchToFit);
}

void TzrTabbedEffectsEditor::resized()
{
    tabBar->setSize(GetNumTabs() * TabButton::kTabWidth, kFxRackTabHeight);
    tabBar->setBoundsToFit(juce::Rectangle<int>(0, kFxRackTabTop, getWidth(), kFxRackTabHeight),
                           juce::Justification::centred, true);
    if (effectsEditor != nullptr)
        effectsEditor->setBounds(0, kStripHeight, getWidth(), getHeight() - kStripHeight);
    if (returnSlider != nullptr)
    {
        if (returnLabel != nullptr)
            returnLabel->setFont(FxRackDefaultFont(*this, kFxRackLabelFontHeight));
        const int bottom = effectsEditor != nullptr ? effectsEditor->getY() : kStripHeight;
        returnSlider->setSize(kFxRackReturnWidth, kFxRackReturnHeight);
        returnSlider->setBoundsToFit(
            juce::Rectangle<int>(0, kFxRackTabTop, getWidth() - kFxRackReturnMargin, bottom),
            juce::Justification::centredRight, true);
    }
}

void TzrTabbedEffectsEditor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != tabBar.get())
        return;
    const int index = tabBar->getCurrentTabIndex();
    effectsEditor.reset();
    returnSlider.reset();
    returnLabel.reset();
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
        return;
    const TabEntry& entry = entries[static_cast<std::size_t>(index)];
    effectsEditor.reset(CreateEffectsEditor(entry.elementPath));
    addAndMakeVisible(*effectsEditor);
    if (entry.aux)
    {
        returnSlider =
            std::make_unique<ParamSlider>(engineProxy, entry.elementPath, AuxEffect::GetGainId(), 0);
        addAndMakeVisible(*returnSlider);
        returnLabel = std::make_unique<juce::Label>("Return", "Return: ");
        returnLabel->setFont(FxRackDefaultFont(*this, kFxRackLabelFontHeight));
        returnLabel->setJustificationType(juce::Justification::centredRight);
        returnLabel->setColour(juce::Label::textColourId,
                               getLookAndFeel().findColour(juce::TextButton::textColourOffId));
        returnLabel->attachToComponent(returnSlider.get(), true);
        addAndMakeVisible(*returnLabel);
    }
    resized();
}

void TzrTabbedEffectsEditor::buttonClicked(juce::Button* button)
{
    if (button != addButton.get() || effectsEditor == nullptr)
        return;
    if (engineProxy.getElement(effectsEditor->GetPath(), false) == nullptr)
        return;
    effectsEditor->ChooseEffect(static_cast<int>(effectsEditor->GetNumEffects()));
}
} // namespace vyr
