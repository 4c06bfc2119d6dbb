/*
 * Lays out a fixed row of transport controls and ties them to the engine root through the proxy.
 * Play, sync, auto-play, tap and the tempo display are each given the root path and a parameter
 * id, with tap and display sharing the tempo id; stop has no parameter of its own and works
 * through its click handler. The sync button's toggle state decides whether the tempo display is
 * enabled, first in the constructor and then on its clicks. The display's label borrows a
 * look-and-feel owned by the bar, which the destructor detaches before deleting it.
 */
#include "Tessorin/UI/TransportBarView.h"

#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/UI/Binding/EngineProxy.h"

namespace tzr
{
namespace
{
const char* const kTransportRootPath = "/";
const char* const kTapOff = "resource/images/header/b_tap_off.svg";
const char* const kTapOn = "resource/images/header/b_tap_on.svg";
const char* const kTapOver = "resource/images/header/b_tap_off-over.svg";
const char* const kSyncOff = "resource/images/header/b_sync_off.svg";
const char* const kSyncOn = "resource/images/header/b_sync_on.svg";
const char* const kSyncOver = "resource/images/header/b_sync_off-over.svg";
const char* const kAutoPlayOff = "resource/images/transport/trans_autoplay_off_20x19.svg";
const char* const kAutoPlayOn = "resource/images/transport/trans_autoplay_on_20x19.svg";
const char* const kStopOff = "resource/images/header/b_stop_off.svg";
const char* const kStopOn = "resource/images/header/b_stop_on.svg";
const char* const kStopOver = "resource/images/header/b_stop_off-over.svg";
const char* const kPlayOff = "resource/images/header/b_play_off.svg";
const char* const kPlayOn = "resource/images/header/b_play-on.svg";
const char* const kPlayOver = "resource/images/header/b_play_off-over.svg";
/** The tempo display's font height. */
constexpr float kTempoFontHeight = 11.0f;

// Passing nullptr for over, as auto-play does, leaves the hover path empty. The placement centres
// a picture and may shrink it to fit, but never enlarges it.
vyr::Button::Images TransportImages(const char* normal, const char* on, const char* over, int width,
                                    int height)
{
    vyr::Button::Images images = vyr::Button::Images::Pictures(normal, on, width, height);
    images.over = over != nullptr ? vyr::String(over) : vyr::String();
    images.placement = juce::RectanglePlacement(juce::RectanglePlacement::centred |
                                                juce::RectanglePlacement::onlyReduceInSize);
    return images;
}
} // namespace

// The text keeps its full colour when the label is disabled, where JUCE's stock drawing would fade
// it, so the tempo stays readable while sync is on. During editing the text is left out, because
// the label's own editor component shows it.
void CustomLnf::drawLabel(juce::Graphics& g, juce::Label& label)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));
    const juce::Rectangle<int> bounds = label.getLocalBounds();
    if (!label.isBeingEdited())
    {
        g.setColour(label.findColour(juce::Label::textColourId));
        const juce::Font font = label.getFont();
        g.setFont(font);
        // The border shrinks only the text area; the frame below still follows the full bounds.
        // The bar gives its tempo label a zero border, so there the two rectangles are equal.
        const juce::Rectangle<int> textArea = label.getBorderSize().subtractedFrom(bounds);
        // Whole lines that fit, but at least one: a label 25 high with a font height of 11 gives
        // 25 / 11 = 2.27, so 2 lines.
        const int lines =
            std::max(1, static_cast<int>(static_cast<float>(label.getHeight()) / font.getHeight()));
        g.drawFittedText(label.getText(), textArea, label.getJustificationType(), lines,
                         label.getMinimumHorizontalScale());
        g.setColour(label.findColour(juce::Label::outlineColourId));
        g.drawRect(bounds, 1);
    }
    else if (label.isEnabled())
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
        g.drawRect(bounds, 1);
    }
}

// The proxy is kept by reference and must outlive the bar. The tap and auto-play buttons are
// created in the body, and their getters dereference the pointers without a check.
TransportBarView::TransportBarView(vyr::EngineProxy& proxy)
    : engineProxy(proxy), playButton(proxy, vyr::String(kTransportRootPath), vyr::Engine::GetPlayingId()),
      stopButton("Stop", "Stop"),
      syncButton(proxy, vyr::String(kTransportRootPath), vyr::ProcessingElement::GetSyncToHostId()),
      tempoDisplay(proxy, vyr::String(kTransportRootPath), vyr::Engine::GetTempoId())
{
    setName("TransportSection");

    tapButton =
        std::make_unique<TapTempoButton>(proxy, vyr::String(kTransportRootPath), vyr::Engine::GetTempoId());
    tapButton->SetImages(TransportImages(kTapOff, kTapOn, kTapOver, 26, 25), false);
    // The slots are placed by hand, each starting where the previous one ends: tap 0 to 26, tempo
    // 26 to 62, sync 62 to 79 and so on. Widening one means moving all those to its right.
    tapButton->setBounds(0, 0, 26, kHeight);
    addAndMakeVisible(*tapButton);

    tempoDisplay.SetEmptyText(vyr::String("120"));
    tempoDisplay.setBounds(26, 0, 36, kHeight);
    if (juce::Label* label = tempoDisplay.GetValueLabel())
    {
        label->setBorderSize(juce::BorderSize<int>(0));
        label->setColour(juce::Label::textColourId, juce::Colours::white);
        juce::Font font(kTempoFontHeight);
        // The bar has no parent yet, so this finds the application's default look-and-feel, which
        // must already be installed. If it is of another type, the plain font of the same height
        // stays.
        if (auto* system = dynamic_cast<vyr::VyrLookAndFeel*>(&getLookAndFeel()))
            font = system->GetDefaultFont(kTempoFontHeight);
        label->setFont(font);
        label->setJustificationType(juce::Justification::centred);
        labelLookAndFeel = std::make_unique<CustomLnf>();
        label->setLookAndFeel(labelLookAndFeel.get());
    }
    addAndMakeVisible(tempoDisplay);

    syncButton.SetImages(TransportImages(kSyncOff, kSyncOn, kSyncOver, 17, 25), false);
    syncButton.setBounds(62, 0, 17, kHeight);
    syncButton.dimWhenDisabled = false;
    syncButton.onClick = [this] { SyncClicked(); };
    addAndMakeVisible(syncButton);

    autoPlayButton = std::make_unique<vyr::ParamButton>(proxy, vyr::String(kTransportRootPath),
                                                        vyr::Engine::GetAutoPlayId());
    autoPlayButton->SetImages(TransportImages(kAutoPlayOff, kAutoPlayOn, nullptr, 17, 25), false);
    autoPlayButton->setBounds(79, 0, 17, kHeight);
    addAndMakeVisible(*autoPlayButton);

    // No click has happened yet, so the state the sync button starts with is applied here. It must
    // come after the button is built, and a disabled sync button leaves the tempo editable.
    if (syncButton.isEnabled() && syncButton.getToggleState())
        tempoDisplay.setEnabled(false);

    stopButton.SetImages(TransportImages(kStopOff, kStopOn, kStopOver, 17, 25), false);
    stopButton.setBounds(96, 0, 17, kHeight);
    stopButton.onClick = [this] { StopClicked(); };
    addAndMakeVisible(stopButton);

    playButton.SetImages(TransportImages(kPlayOff, kPlayOn, kPlayOver, 0, 0), false);
    playButton.setBounds(113, 0, 17, kHeight);
    playButton.addShortcut(juce::KeyPress(juce::KeyPress::spaceKey));
    addAndMakeVisible(playButton);

    // The right edge of play is 113 + 17 = 130, which has to agree with kWidth.
    setSize(playButton.getRight(), kHeight);
}

TransportBarView::~TransportBarView()
{
    // A look-and-feel never dies while a component still uses it.
    if (juce::Label* label = tempoDisplay.GetValueLabel())
        label->setLookAndFeel(nullptr);
    // As the last member declared, this would otherwise be destroyed before the tempo display
    // whose label points to it.
    labelLookAndFeel.reset();
}

// The list is written by hand, so a new picture constant must be added here too. The pointers
// refer to string literals and stay valid after the return.
std::vector<const char*> TransportBarView::GetImagePaths()
{
    return {kTapOff,     kTapOn,   kTapOver, kSyncOff,  kSyncOn,  kSyncOver, kAutoPlayOff,
            kAutoPlayOn, kStopOff, kStopOn,  kStopOver, kPlayOff, kPlayOn,   kPlayOver};
}

void TransportBarView::SyncClicked()
{
    tempoDisplay.setEnabled(!syncButton.getToggleState());
}

void TransportBarView::StopClicked()
{
    auto* root =
        dynamic_cast<vyr::ProcessingElement*>(engineProxy.getElement(vyr::String(kTransportRootPath), false));
    // Without a root element of the expected type the click does nothing.
    if (root == nullptr)
        return;
    root->SetParameterDeferred(vyr::Engine::GetPlayingId(), false, false);
    root->QueueEvent(0.0);
}
} // namespace tzr
