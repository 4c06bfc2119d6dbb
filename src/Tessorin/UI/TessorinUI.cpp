#include "Tessorin/UI/TessorinUI.h"

#include "Tessorin/Tessorin.h"
#include "Tessorin/UI/ErrorFooter.h"
#include "Tessorin/UI/Multi/CompactFileBrowser.h"
#include "Tessorin/UI/Multi/MultiModeView.h"
#include "Tessorin/UI/Single/SingleModeView.h"
#include "Tessorin/UI/TessorinFileBrowser.h"
#include "Tessorin/UI/TessorinHeader.h"
#include "Tessorin/UI/TzrLookAndFeel.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/Synth.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Library/LibraryBrowser.h"
#include "Vyr/UI/LookAndFeel/UIScale.h"
#include "Vyr/UI/Widgets/MidiKeyboardView.h"
#include "Vyr/UI/Widgets/MidiWheel.h"

#include <algorithm>
#include <cmath>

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
        pitchWheel = std::make_unique<vyr::MidiWheel>(*proxy, vyr::String(kSelectedPartPath),
                                                      vyr::MidiWheel::kPitchBendStatus, 0);
        modulationWheel = std::make_unique<vyr::MidiWheel>(*proxy, vyr::String(kSelectedPartPath),
                                                           vyr::MidiWheel::kControllerStatus, 1);
        for (vyr::MidiWheel* wheel : {pitchWheel.get(), modulationWheel.get()})
        {
            wheel->SetImages(vyr::String(kWheelThumbImage), vyr::String(kWheelBackgroundImage));
            content->addAndMakeVisible(*wheel);
        }
    }

    errorFooter = std::make_unique<ErrorFooter>(product.GetErrorLog());
    content->addChildComponent(*errorFooter);

    // The page this instance showed last: another instance's choice is no guide to this one's parts.
    SwitchView(product.GetUIState().getValue(kMainWindowViewKey, kMultiView));

    product.ContentSizeChanged.Connect(this, &TessorinUI::SetContentSize);
    product.BrowseRequested.Connect(this, &TessorinUI::ShowBrowser);
    setResizable(false, false);
    setSize(contentWidth, contentHeight);
    UpdateScaleFactor();
}

TessorinUI::~TessorinUI()
{
    DisconnectAll();
    libraryBrowser.reset();
    // ---- Multi page
    compactBrowser.reset();
    mainView.reset();
    errorFooter.reset();
    modulationWheel.reset();
    pitchWheel.reset();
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
    product.GetUIState().setValue(kMainWindowViewKey, name);
    header->SetCurrentView(name);
    if (name == currentView)
        return;
    currentView = name;
    // The previous page goes once the new one exists; the compact browser lay over the multi page.
    if (name == kMultiView)
        ShowMultiPage();
    else
    {
        compactBrowser.reset();
        ShowSinglePage();
    }
    mainArea->repaint();
}

// ---- Multi page
// -----------------------------------------------------------------------------------------------------

void TessorinUI::ShowSinglePage()
{
    vyr::EngineProxy* proxy = product.GetEngineProxy();
    if (proxy == nullptr || dynamic_cast<SingleModeView*>(mainView.get()) != nullptr)
        return;
    mainView = std::make_unique<SingleModeView>(*proxy);
    mainArea->addAndMakeVisible(*mainView);
    mainView->setBounds(mainArea->getLocalBounds());
}

void TessorinUI::ShowMultiPage()
{
    vyr::EngineProxy* proxy = product.GetEngineProxy();
    if (proxy == nullptr || dynamic_cast<MultiModeView*>(mainView.get()) != nullptr)
        return;
    // The browser lies over the page it belongs to.
    compactBrowser.reset();
    // The single page sized the window to its program; the multi page has the default size.
    contentWidth = kDefaultContentWidth;
    contentHeight = kDefaultContentHeight;
    setSize(contentWidth, contentHeight);
    auto page = std::make_unique<MultiModeView>(*proxy);
    mainView = std::move(page);
    mainArea->addAndMakeVisible(*mainView);
    mainView->setBounds(mainArea->getLocalBounds());
}

void TessorinUI::ShowCompactBrowser(const vyr::String& elementPath)
{
    vyr::EngineProxy* proxy = product.GetEngineProxy();
    auto* page = dynamic_cast<MultiModeView*>(mainView.get());
    if (proxy == nullptr || page == nullptr)
        return;
    auto browser = std::make_unique<CompactFileBrowser>(*proxy, elementPath);
    const int generation = ++compactBrowserGeneration;
    browser->onFinished = [this, generation] { CloseCompactBrowser(generation); };
    compactBrowser = std::move(browser);
    mainArea->addAndMakeVisible(*compactBrowser);
    compactBrowser->setBounds(page->GetFXViewBounds() + page->getPosition());
}

void TessorinUI::CloseCompactBrowser(int generation)
{
    // Asked from inside the browser's own click: it goes once that click is over.
    juce::Component::SafePointer<TessorinUI> editor(this);
    juce::MessageManager::callAsync(
        [editor, generation]
        {
            if (editor != nullptr && editor->compactBrowserGeneration == generation)
                editor->compactBrowser.reset();
        });
}

void TessorinUI::resized()
{
    content->setBounds(getLocalBounds());
    juce::Rectangle<int> area = content->getLocalBounds();
    header->setBounds(area.removeFromTop(TessorinHeader::kHeight));
    const juce::Rectangle<int> strip = area.removeFromBottom(kKeyboardStripHeight);
    // The wheels at the strip's left end; the keys stay centred on the strip, clear of them on both sides.
    juce::Rectangle<int> wheels = strip.withWidth(kWheelsWidth).reduced(kWheelMargin);
    for (const auto& wheel : {pitchWheel.get(), modulationWheel.get()})
        if (wheel != nullptr)
        {
            wheel->setBounds(wheels.removeFromLeft(kWheelWidth));
            wheels.removeFromLeft(kWheelMargin);
        }
    if (keyboardView != nullptr)
    {
        // White keys as wide as a fifth of the strip's height: the proportions of a real key. A strip wider
        // than the keys centres them on its own background rather than leaving a blank end.
        keyboardView->SetKeyWidth(static_cast<float>(strip.getHeight()) / 5.0f);
        const auto keysWidth = static_cast<int>(std::ceil(keyboardView->GetKeyboard().getTotalKeyboardWidth()));
        const int room = std::max(0, strip.getWidth() - 2 * kWheelsWidth);
        keyboardView->setBounds(strip.withSizeKeepingCentre(std::min(room, keysWidth), strip.getHeight()));
    }
    mainArea->setBounds(area);
    // Over the bottom of the main area, only while there is something to tell: the pages keep their size.
    errorFooter->setBounds(area.removeFromBottom(ErrorFooter::kHeight));
    // ---- Multi page
    if (mainView != nullptr)
        mainView->setBounds(mainArea->getLocalBounds());
    if (libraryBrowser != nullptr)
        libraryBrowser->setBounds(area);
}

void TessorinUI::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
}

void TessorinUI::parentHierarchyChanged()
{
    UpdateScaleFactor();
}

// ---- Browser page ------------------------------------------------------------------------------------------

void TessorinUI::ShowBrowser(const vyr::String& elementPath, bool compact)
{
    if (compact)
    {
        ShowCompactBrowser(elementPath);
        return;
    }
    vyr::EngineProxy* proxy = product.GetEngineProxy();
    if (proxy == nullptr || libraryBrowser != nullptr)
        return;
    auto* files = new TessorinFileBrowser(*proxy, elementPath);
    libraryBrowser = std::make_unique<vyr::LibraryBrowser>(*proxy);
    libraryBrowser->SetFileBrowser(files);
    libraryBrowser->setBounds(mainArea->getBounds());
    libraryBrowser->closeRequested.Connect(this, &TessorinUI::OnBrowserCloseRequested);
    vyr::Path programFile;
    if (proxy->GetPartProgramPath(elementPath, programFile))
        libraryBrowser->RevealFile(programFile);
    content->addAndMakeVisible(*libraryBrowser);
}

void TessorinUI::OnBrowserCloseRequested(bool keep)
{
    // Asked from inside the page (a button, the file browser's open): it must outlive that call.
    if (browserClosing)
        return;
    browserClosing = true;
    juce::Component::SafePointer<TessorinUI> self(this);
    juce::MessageManager::callAsync(
        [self, keep]
        {
            if (self != nullptr)
                self->CloseBrowser(keep);
        });
}

void TessorinUI::CloseBrowser(bool keep)
{
    browserClosing = false;
    if (libraryBrowser == nullptr)
        return;
    if (vyr::Engine* engine = product.GetEngine().get())
        if (auto* synth = dynamic_cast<vyr::Synth*>(engine->FindElement(vyr::String("/vyr"))))
            for (vyr::BasicSynthElement* element : synth->GetParts())
                if (auto* part = dynamic_cast<vyr::Part*>(element))
                {
                    if (keep)
                        part->DiscardSavedProgram();
                    else
                        part->RestoreSavedProgram();
                }
    libraryBrowser.reset();
}

void TessorinUI::UpdateScaleFactor()
{
    vyr::UIScaleFactor.store(juce::Component::getApproximateScaleFactorForComponent(this),
                             std::memory_order_relaxed);
}
} // namespace tzr
