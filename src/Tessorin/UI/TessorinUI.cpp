#include "Tessorin/UI/TessorinUI.h"

#include "Tessorin/Tessorin.h"
#include "Tessorin/UI/Single/SingleModeView.h"
#include "Tessorin/UI/TessorinHeader.h"
#include "Tessorin/UI/TzrLookAndFeel.h"
#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/LookAndFeel/UIScale.h"
#include "Vyr/UI/Widgets/MidiKeyboardView.h"

#include <algorithm>

namespace tzr
{
namespace
{
const char* const kSelectedPartPath = "/vyr/Selected Part";
const char* const kSingleView = "Single";
const char* const kMultiView = "Multi";

/** The area the pages fill; empty until they exist. */
class TessorinMainArea : public juce::Component
{
  public:
    void paint(juce::Graphics& g) override { g.fillAll(findColour(TzrLookAndFeel::mainAreaBackgroundColourId)); }
};

/** The content: header, main area and keyboard strip, stacked. */
class TessorinContent : public juce::Component
{
  public:
    void paint(juce::Graphics& g) override
    {
        g.fillAll(findColour(TzrLookAndFeel::keyboardStripBackgroundColourId));
    }
};
} // namespace

TessorinUI::TessorinUI(Tessorin& owner) : juce::AudioProcessorEditor(owner), product(owner)
{
    // Before anything is built, so that every child starts with the product's look.
    TzrLookAndFeel::GetShared();
    vyr::gSamplesOnlyFromNativeDisks.store(true, std::memory_order_relaxed);

    content = std::make_unique<TessorinContent>();
    addAndMakeVisible(*content);
    header = std::make_unique<TessorinHeader>(product.GetEngineProxy());
    header->onViewRequested = [this](const juce::String& name) { SwitchView(name); };
    header->SetLoadMeter(product.GetLoadMeter());
    header->SetBankMountProgress(&Tessorin::GetStartupMountProgress);
    content->addAndMakeVisible(*header);
    mainArea = std::make_unique<TessorinMainArea>();
    content->addAndMakeVisible(*mainArea);
    if (vyr::EngineProxy* proxy = product.GetEngineProxy())
    {
        keyboardView = std::make_unique<vyr::MidiKeyboardView>(*proxy, vyr::String(kSelectedPartPath),
                                                               juce::KeyboardComponentBase::horizontalKeyboard);
        keyboardView->SetAvailableRange(kLowestKey, kHighestKey);
        keyboardView->SetScrollButtonsVisible(false);
        keyboardView->SetShowKeyColours(true);
        keyboardView->SetShowMappedKeys(true);
        keyboardView->SetShowRootKey(false);
        content->addAndMakeVisible(*keyboardView);
    }

    juce::String view = kMultiView;
    if (vyr::ConfigFile* config = product.GetConfigFile())
        view = juce::String::fromUTF8(
            config->GetString(vyr::String(kMainWindowViewKey), vyr::String(kMultiView)).CStr());
    SwitchView(view);

    product.ContentSizeChanged.Connect(this, &TessorinUI::SetContentSize);
    setResizable(false, false);
    setSize(contentWidth, contentHeight);
    UpdateScaleFactor();
}

TessorinUI::~TessorinUI()
{
    DisconnectAll();
    mainView.reset();
    keyboardView.reset();
    mainArea.reset();
    header.reset();
    content.reset();
}

void TessorinUI::SetContentSize(int width, int height)
{
    contentWidth = std::max(width, kMinContentWidth);
    contentHeight = std::max(height, kMinContentHeight);
    setSize(contentWidth, contentHeight);
    resized();
}

void TessorinUI::SwitchView(const juce::String& name)
{
    if (name != kSingleView && name != kMultiView)
        return;
    if (vyr::ConfigFile* config = product.GetConfigFile())
        config->SetString(vyr::String(kMainWindowViewKey), vyr::String(name.toRawUTF8()));
    header->SetCurrentView(name);
    if (name == currentView)
        return;
    currentView = name;
    // The single page: a new one unless it already shows (the previous page goes once this one exists).
    if (vyr::EngineProxy* proxy = product.GetEngineProxy();
        proxy != nullptr && name == kSingleView && dynamic_cast<SingleModeView*>(mainView.get()) == nullptr)
    {
        auto single = std::make_unique<SingleModeView>(*proxy);
        mainView = std::move(single);
        mainArea->addAndMakeVisible(*mainView);
        mainView->setBounds(mainArea->getLocalBounds());
    }
    else if (name != kSingleView && dynamic_cast<SingleModeView*>(mainView.get()) != nullptr)
        mainView.reset();
    mainArea->repaint();
}

void TessorinUI::resized()
{
    content->setBounds(getLocalBounds());
    juce::Rectangle<int> area = content->getLocalBounds();
    header->setBounds(area.removeFromTop(TessorinHeader::kHeight));
    const juce::Rectangle<int> strip = area.removeFromBottom(kKeyboardStripHeight);
    if (keyboardView != nullptr)
    {
        // White keys as wide as a fifth of the strip's height: the proportions of a real key.
        keyboardView->SetKeyWidth(static_cast<float>(strip.getHeight()) / 5.0f);
        keyboardView->setBounds(strip);
    }
    mainArea->setBounds(area);
    if (mainView != nullptr)
        mainView->setBounds(mainArea->getLocalBounds());
}

void TessorinUI::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
}

void TessorinUI::parentHierarchyChanged()
{
    UpdateScaleFactor();
}

void TessorinUI::UpdateScaleFactor()
{
    vyr::UIScaleFactor.store(juce::Component::getApproximateScaleFactorForComponent(this),
                             std::memory_order_relaxed);
}
} // namespace tzr
