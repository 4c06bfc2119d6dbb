/*
 * Builds the header strip and shares its width among the title, view buttons, bank button, status
 * labels and transport bar. resized cuts slices from both ends of one rectangle, so the order of
 * the cuts decides who gets space first. The two status labels arrive later through their setters,
 * which lay the strip out again. View clicks go out through onViewRequested; SetCurrentView brings
 * the actual view back in without a callback.
 */
#include "Tessorin/UI/TessorinHeader.h"

#include "Tessorin/UI/BankMountProgressLabel.h"
#include "Tessorin/UI/LoadMeterLabel.h"
#include "Tessorin/UI/SearchFoldersTable.h"
#include "Tessorin/UI/TransportBarView.h"
#include "Tessorin/UI/TzrLookAndFeel.h"

namespace tzr
{
namespace
{
constexpr int kHeaderMargin = 8;
constexpr int kTitleWidth = 140;
constexpr int kViewButtonWidth = 64;
/** Room kept on the right for the transport bar. */
constexpr int kViewRadioGroup = 4401;
constexpr int kSoundBanksButtonWidth = 96;
/** Room for "CPU 100.0%" in the label's font, with its border. */
constexpr int kLoadLabelWidth = 96;
constexpr int kBankMountLabelWidth = 220;
constexpr int kTransportToggleWidth = 12;
} // namespace

TessorinHeader::TessorinHeader(vyr::EngineProxy* proxy)
{
    title.setText("Tessorin", juce::dontSendNotification);
    title.setFont(juce::Font(20.0f, juce::Font::bold));
    // Looked up once, before this component has a parent; a later change of look-and-feel does not
    // reach the title, whereas paint asks for its colour each time.
    title.setColour(juce::Label::textColourId, findColour(TzrLookAndFeel::headerTextColourId));
    addAndMakeVisible(title);
    for (juce::TextButton* button : {&singleButton, &multiButton})
    {
        button->setClickingTogglesState(true);
        button->setRadioGroupId(kViewRadioGroup);
        button->onClick = [this, button]
        {
            // The button being switched off in the radio group gets a click callback as well; the
            // toggle test passes on just the newly chosen view. The button's text doubles as the
            // view's name.
            if (button->getToggleState() && onViewRequested)
                onViewRequested(button->getButtonText());
        };
        addAndMakeVisible(*button);
    }
    soundBanksButton.onClick = [this] { ShowSearchFoldersTable(soundBanksButton); };
    addAndMakeVisible(soundBanksButton);
    // Without a proxy there is neither transport bar nor toggle, and resized tests for that.
    if (proxy != nullptr)
    {
        transportBar = std::make_unique<TransportBarView>(*proxy);
        addAndMakeVisible(*transportBar);
        transportToggle.setTooltip(transportToggle.getName());
        transportToggle.setClickingTogglesState(true);
        // Starts on to match the bar, which has just been made visible.
        transportToggle.setToggleState(true, juce::dontSendNotification);
        transportToggle.onClick = [this]
        {
            transportBar->setVisible(transportToggle.getToggleState());
            // Hiding a child does not make JUCE lay out its parent, so the freed width is handed
            // out here.
            resized();
        };
        addAndMakeVisible(transportToggle);
    }
}

TessorinHeader::~TessorinHeader() = default;

void TessorinHeader::SetLoadMeter(const vyr::CpuLoadMeter& meter)
{
    loadLabel = std::make_unique<LoadMeterLabel>(meter);
    loadLabel->setColour(juce::Label::textColourId, findColour(TzrLookAndFeel::headerTextColourId));
    addAndMakeVisible(*loadLabel);
    resized();
}

void TessorinHeader::SetBankMountProgress(std::function<std::optional<std::pair<int, int>>()> counts)
{
    bankMountLabel = std::make_unique<BankMountProgressLabel>(std::move(counts));
    bankMountLabel->setColour(juce::Label::textColourId, findColour(TzrLookAndFeel::headerTextColourId));
    // Added without being made visible, unlike the load label.
    addChildComponent(*bankMountLabel);
    bankMountLabel->Refresh();
    resized();
}

void TessorinHeader::SetCurrentView(const juce::String& name)
{
    // Silent, or the button would request the view that is already being shown. A name matching
    // neither button turns both off.
    singleButton.setToggleState(name == singleButton.getButtonText(), juce::dontSendNotification);
    multiButton.setToggleState(name == multiButton.getButtonText(), juce::dontSendNotification);
}

void TessorinHeader::paint(juce::Graphics& g)
{
    g.fillAll(findColour(TzrLookAndFeel::headerBackgroundColourId));
}

void TessorinHeader::resized()
{
    // At width 720 with the bar hidden, the area runs from 8 to 712. The left-hand buttons end at
    // 380, the toggle takes 700 to 712, the load 596 to 692, and the mount label gets the
    // remaining 216 pixels.
    juce::Rectangle<int> area = getLocalBounds().reduced(kHeaderMargin, kHeaderMargin / 2);
    title.setBounds(area.removeFromLeft(kTitleWidth));
    singleButton.setBounds(area.removeFromLeft(kViewButtonWidth));
    multiButton.setBounds(area.removeFromLeft(kViewButtonWidth));
    area.removeFromLeft(kHeaderMargin);
    soundBanksButton.setBounds(area.removeFromLeft(std::min(kSoundBanksButtonWidth, area.getWidth())));
    // The transport bar takes its own width and no more, so that the load stays readable at the smallest
    // content width (720) and the bank-mount progress has the rest.
    const bool transportShown = transportBar != nullptr && transportBar->isVisible();
    // The extra margin becomes the gap to the left of the bar. A hidden bar takes no width.
    const int transportWidth = transportShown ? transportBar->getWidth() + kHeaderMargin : 0;
    transportSlot = area.removeFromRight(std::min(transportWidth, area.getWidth()));
    if (transportBar != nullptr)
    {
        // The slot is a margin wider than the box, which sits at its right end, so the load label
        // keeps its distance.
        juce::Rectangle<int> toggle = area.removeFromRight(std::min(kTransportToggleWidth + kHeaderMargin, area.getWidth()));
        transportToggle.setBounds(toggle.removeFromRight(kTransportToggleWidth).withSizeKeepingCentre(kTransportToggleWidth, kTransportToggleWidth));
    }
    if (loadLabel != nullptr)
        loadLabel->setBounds(area.removeFromRight(std::min(kLoadLabelWidth, area.getWidth())));
    // What is left between the "Sound Banks" button and the load.
    if (bankMountLabel != nullptr)
        bankMountLabel->setBounds(area.removeFromLeft(std::min(kBankMountLabelWidth, area.getWidth())));
    // The bar is moved but keeps its own size: its right edge meets the slot's and it is centred
    // vertically.
    if (transportBar != nullptr)
        transportBar->setBounds(transportSlot.getRight() - transportBar->getWidth(),
                                transportSlot.getCentreY() - transportBar->getHeight() / 2, transportBar->getWidth(),
                                transportBar->getHeight());
}
} // namespace tzr
