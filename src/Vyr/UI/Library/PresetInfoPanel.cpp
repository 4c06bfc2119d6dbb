/*
 * Shows the context's selected document in a foldable panel: its location, its tags or the tag
 * editor, and the preview controls. The context's signals are connected to the Trigger methods and
 * the forwarders to the On handlers; a new selection and new results both lead to
 * ShowSelectedDocument, which keeps its own copy of the document, fills the children and has the
 * parent lay out again. The preview level and the two toggles live in the store picked by
 * InfoPanelStore, while sound goes through the engine element at the preview path, which may be
 * absent.
 */
#include "Vyr/UI/Library/PresetInfoPanel.h"

#include "Vyr/Engine/Parts/SamplePlayback.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/PreferencesDomainStore.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Library/LibraryBrowser.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Library/LibraryBrowserLooks.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"
#include "Vyr/Utils/Event.h"

#include <algorithm>

namespace
{
constexpr const char* kInfoPanelPreviewPath = "/BrowserPreview";
constexpr const char* kInfoPanelAutoCloseKey = "Browser.autoclose";
constexpr const char* kInfoPanelAutoPreviewKey = "browser.autoPreview";
constexpr const char* kInfoPanelPreviewLevelKey = "browser.previewLevel";
constexpr juce::uint32 kInfoPanelGreyText = 0xff8c8c8c;
constexpr juce::uint32 kInfoPanelTint = 0xffb2b2b2;
constexpr juce::uint32 kInfoPanelTintOn = 0xffaee9fb;
/** Centred, only shrunk. */
constexpr int kInfoPanelPlacement = 292;
/** The names of sound-bank files end with ".vyf", which the location text leaves out. */
constexpr int kInfoPanelBankExtensionLength = 4;

/** The plug-in's store; the shared one, or a table of the panel's own, when the proxy has no plug-in. */
vyr::ConfigFile& InfoPanelStore(vyr::EngineProxy& proxy, std::unique_ptr<vyr::ConfigFile>& own)
{
    // In the last case the table belongs to own, so the returned reference is good only as long as
    // own is. The constructor passes ownStore while initialising store, which needs ownStore to be
    // declared before it.
    if (vyr::ConfigFile* store = proxy.GetConfigFile())
        return *store;
    if (vyr::ConfigFile* shared = vyr::ConfigFileHolder::Instance().Get())
        return *shared;
    own = std::make_unique<vyr::ConfigFile>(
        std::make_shared<vyr::PreferencesDomainStore>("vyr.infopanel", std::filesystem::path(), false));
    return *own;
}

vyr::Button::Images InfoPanelImages(const char* normal, const char* on, bool inset, bool tintOn)
{
    vyr::Button::Images images;
    images.normal = vyr::String(normal);
    images.on = vyr::String(on);
    images.colour = juce::Colour(kInfoPanelTint);
    images.onColour = juce::Colour(tintOn ? kInfoPanelTintOn : kInfoPanelTint);
    if (inset)
        images.border = juce::BorderSize<int>(3);
    // 292 is JUCE's xMid (4) + yMid (32) + onlyReduceInSize (256).
    images.placement = juce::RectanglePlacement(kInfoPanelPlacement);
    return images;
}

/** Pictures only when the normal one can be read: otherwise the button keeps its text ("A", "AC", ">"). */
void InfoPanelSetImages(vyr::Button& button, const vyr::Button::Images& images)
{
    // Each caller sets the text beforehand, so there is a label to fall back on; the "on" picture
    // is not tested.
    if (vyr::DrawableCache::Instance().GetDrawable(images.normal) != nullptr)
        button.SetImages(images, false);
}

// Controller 120 is All Sound Off in MIDI: it silences voices at once, without waiting for their
// release.
vyr::Event InfoPanelAllSoundOff()
{
    vyr::Event event(0, static_cast<int>(vyr::EventType::Controller), -1, -1, 120, 127);
    event.layer = -1;
    return event;
}
} // namespace

// Names LookAndFeel_V4 outright, which passes over an override in any class in between. The thumb
// radius below comes from the same class, so that it fits this drawing.
void PresetInfoPanel::SliderLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width,
                                                          int height, float sliderPos, float minSliderPos,
                                                          float maxSliderPos, juce::Slider::SliderStyle style,
                                                          juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                           style, slider);
}

int PresetInfoPanel::SliderLookAndFeel::getSliderThumbRadius(juce::Slider& slider)
{
    return juce::LookAndFeel_V4::getSliderThumbRadius(slider);
}

// The callback of autoClose touches autoCloseButton and so needs it constructed. It sets the
// toggle without a notification, so a change that comes from the store is not written back by
// onClick.
PresetInfoPanel::PresetInfoPanel(vyr::EngineProxy& proxy, vyr::LibraryBrowserContext& browserContext)
    : vyr::Panel("Info", "resource/tagbrowser/svg/info-off.svg", "resource/tagbrowser/svg/info-on.svg"),
      engineProxy(proxy), context(browserContext), store(InfoPanelStore(proxy, ownStore)),
      editButton("edit", "edit"), tagEditor(browserContext), autoPreviewButton("AutoPreview"),
      autoCloseButton("AutoClose"), playButton(proxy),
      levelSlider(proxy, vyr::String(kInfoPanelPreviewPath), vyr::BasicSynthElement::GetGainId(),
                  juce::Slider::LinearHorizontal),
      autoClose(store, vyr::String(kInfoPanelAutoCloseKey), true,
                [this](const bool& on) { autoCloseButton.setToggleState(on, juce::dontSendNotification); }),
      autoPreview(store, vyr::String(kInfoPanelAutoPreviewKey), true),
      previewLevel(store, vyr::String(kInfoPanelPreviewLevelKey), 1.0f)
{
    setTooltip("Result info");
    // The panel starts closed. No notification is sent, so the two titles are switched by hand
    // here.
    titleButton.setToggleState(false, juce::dontSendNotification);
    closedTitle.setVisible(true);
    openTitle.setVisible(false);

    locationLabel.setJustificationType(juce::Justification::centredLeft);
    locationLabel.setBorderSize(juce::BorderSize<int>(0));
    locationLabel.setColour(juce::Label::textColourId, juce::Colour(kInfoPanelGreyText));
    locationLabel.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    locationLabel.setFont(vyr::LibraryBrowserFonts::Regular(13.0f));
    locationLabel.setMinimumHorizontalScale(1.0f);
    addAndMakeVisible(editButton);
    addAndMakeVisible(locationLabel);

    editButton.setClickingTogglesState(true);
    editButton.onClick = [this] { OnEditClicked(); };
    editButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff333333));
    editButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffd8d8d8));
    editButton.setColour(juce::TextButton::textColourOffId, juce::Colour(0xffd8d8d8));
    editButton.setColour(juce::TextButton::textColourOnId, juce::Colour(0xff222222));
    editButton.setLookAndFeel(&tagLookAndFeel);

    addAndMakeVisible(tagCloud);
    tagCloud.setInterceptsMouseClicks(false, false);
    addChildComponent(tagEditor);

    addAndMakeVisible(autoPreviewButton);
    autoPreviewButton.setClickingTogglesState(true);
    autoPreviewButton.SetText(vyr::String("A"));
    InfoPanelSetImages(autoPreviewButton, InfoPanelImages("resource/icons/autoplay2.svg", "", true, true));
    autoPreviewButton.setTooltip("Enable auto previewing of results");
    // The toggle starts from the same key and default as the autoPreview member.
    // ShowSelectedDocument later asks the button, not the store, so the two have to agree from the
    // start.
    autoPreviewButton.setToggleState(store.GetBool(vyr::String(kInfoPanelAutoPreviewKey), true),
                                     juce::dontSendNotification);
    autoPreviewButton.onClick = [this]
    { store.SetBool(vyr::String(kInfoPanelAutoPreviewKey), autoPreviewButton.getToggleState()); };

    addAndMakeVisible(autoCloseButton);
    autoCloseButton.setClickingTogglesState(true);
    autoCloseButton.SetText(vyr::String("AC"));
    InfoPanelSetImages(autoCloseButton, InfoPanelImages("resource/icons/cancel.svg", "", true, true));
    autoCloseButton.setTooltip("automatically close browser after loading");
    autoCloseButton.setToggleState(store.GetBool(vyr::String(kInfoPanelAutoCloseKey), true),
                                   juce::dontSendNotification);
    autoCloseButton.onClick = [this]
    { store.SetBool(vyr::String(kInfoPanelAutoCloseKey), autoCloseButton.getToggleState()); };

    addAndMakeVisible(playButton);
    playButton.SetText(vyr::String(">"));
    InfoPanelSetImages(playButton, InfoPanelImages("resource/icons/speaker_mute.svg",
                                                   "resource/icons/speaker_full.svg", false, false));
    playButton.SetParameter(vyr::String(kInfoPanelPreviewPath), vyr::SamplePlayback::GetPlayingId());
    // Shown by the panel when the document has a preview, whatever the binding says.
    playButton.SetAlwaysVisible(true);
    playButton.setVisible(false);
    playButton.setTooltip("Click to play/stop the selected audio sample");

    addAndMakeVisible(levelSlider);
    levelSlider.setLookAndFeel(&sliderLookAndFeel);
    levelSlider.setColour(juce::Slider::backgroundColourId, juce::Colour(0xff313131));
    levelSlider.setColour(juce::Slider::thumbColourId, juce::Colour(0xff747474));
    levelSlider.setColour(juce::Slider::trackColourId, juce::Colour(0xff747474));
    // Each change of the slider goes into the store; the next panel hands that level to the
    // preview element when it is built.
    levelSlider.onValueChange = [this]
    { store.SetFloat(vyr::String(kInfoPanelPreviewLevelKey), static_cast<float>(levelSlider.getValue())); };

    // Pushes the saved level into the element, or 1 when none has been saved.
    if (vyr::Element* preview = engineProxy.getElement(vyr::String(kInfoPanelPreviewPath)))
        preview->SetParameterDeferred(vyr::BasicSynthElement::GetGainId(),
                                      store.GetFloat(vyr::String(kInfoPanelPreviewLevelKey), 1.0f), true);

    context.selectionChanged.Connect(this, &PresetInfoPanel::TriggerSelection);
    context.documentActivated.Connect(this, &PresetInfoPanel::TriggerActivation);
    context.resultsChanged.Connect(this, &PresetInfoPanel::TriggerResults);
    selectionForwarder.Connect(this, &PresetInfoPanel::OnSelectionChanged);
    activationForwarder.Connect(this, &PresetInfoPanel::OnDocumentActivated);
    resultsForwarder.Connect(this, &PresetInfoPanel::OnResultsChanged);
}

PresetInfoPanel::~PresetInfoPanel()
{
    // Takes the level from the element, so a gain changed by other means than the slider is kept
    // too; without the element the last stored level stands.
    if (vyr::Element* preview = engineProxy.getElement(vyr::String(kInfoPanelPreviewPath)))
        store.SetFloat(vyr::String(kInfoPanelPreviewLevelKey),
                       preview->GetParameter<float>(vyr::BasicSynthElement::GetGainId()));
    editButton.setLookAndFeel(nullptr);
    levelSlider.setLookAndFeel(nullptr);
}

void PresetInfoPanel::OnSelectionChanged()
{
    ShowSelectedDocument(true);
}

// New results can put another document at the selected row. If the row still holds the id on show,
// nothing is done, so the tags and a running preview are left alone; a different id is shown, but
// without auto preview, since new results are not a choice by the user. A missing or out-of-range
// index leaves the panel as it was.
void PresetInfoPanel::OnResultsChanged()
{
    if (!context.selectedIndex.has_value())
        return;
    const int index = *context.selectedIndex;
    if (index < 0 || static_cast<std::size_t>(index) >= context.results.size())
        return;
    if (!document.has_value() || document->id != context.results[static_cast<std::size_t>(index)].id)
        ShowSelectedDocument(false);
}

// Silences the preview when a document is activated. The cast gives null both for a missing
// element and for one of another class, and with an empty sample path there is nothing to stop.
// The event goes to the first layer only.
void PresetInfoPanel::OnDocumentActivated()
{
    auto* preview =
        dynamic_cast<vyr::SamplePlayback*>(engineProxy.getElement(vyr::String(kInfoPanelPreviewPath)));
    if (preview == nullptr || preview->GetSamplePath().IsEmpty())
        return;
    const std::vector<vyr::BasicSynthElement*>& layers = preview->GetLayers();
    if (!layers.empty() && layers.front() != nullptr)
        layers.front()->QueueEvent(InfoPanelAllSoundOff());
}

// allowAutoPreview only permits: the toggle has to be on as well. handlePreview is called in
// either case, because its answer also decides whether the play button shows.
void PresetInfoPanel::ShowSelectedDocument(bool allowAutoPreview)
{
    document.reset();
    if (context.selectedIndex.has_value() && *context.selectedIndex >= 0 &&
        static_cast<std::size_t>(*context.selectedIndex) < context.results.size())
        document = context.results[static_cast<std::size_t>(*context.selectedIndex)];

    if (document.has_value())
    {
        locationLabel.setText(GetLocationText(*document), juce::dontSendNotification);
        const bool previewable =
            vyr::LibraryBrowser::handlePreview(engineProxy, vyr::Path(vyr::String(document->filepath)),
                                               allowAutoPreview && autoPreviewButton.getToggleState());
        playButton.setVisible(previewable);
        std::vector<vyr::DatabaseV2::Tag> tags;
        // Without a connection the list stays empty, so the tags of the document shown before are
        // still cleared.
        if (vyr::DatabaseV2* database = context.GetDatabase())
            tags = document->GetTags(*database);
        tagCloud.setTags(tags);
    }
    else
    {
        tagCloud.setTags({});
        locationLabel.setText({}, juce::dontSendNotification);
    }
    // Other tags can need another height, so the parent has to lay out again. JUCE calls resized
    // on a child only when its size changes, so the panel's own call covers the case where it
    // stays the same.
    resized();
    if (juce::Component* parent = getParentComponent())
        parent->resized();
}

juce::String PresetInfoPanel::GetLocationText(const vyr::DatabaseV2::Document& shown)
{
    const vyr::Path path{vyr::String(shown.filepath)};
    const vyr::String& text = path.ToString();
    vyr::String result;
    if (const std::shared_ptr<vyr::Volume> volume = path.GetVolume())
    {
        const vyr::String folder =
            volume->GetManifestValue(vyr::String("Sounds"), vyr::String("Instruments"), vyr::String(""));
        // Compared with its final "/", so that a sibling folder sharing the name's start is not taken for it
        // and the rest starts below it ("Bank.vyf://Pads/Warm", not "Bank.vyf:///Pads/Warm").
        vyr::String base = volume->GetRootPath().GetChild(vyr::Path(folder)).ToString();
        if (!base.EndsWith("/"))
            base += vyr::String("/");
        if (text.StartsWith(base, true))
            result = volume->GetDisplayName() + vyr::String("://") + text.Mid(base.Length());
        else
            result = text;
    }
    else
    {
        const vyr::String name = path.GetVolumeName();
        // Documents outside "Presets" keep their folders: only a prefix that is there is cut.
        const vyr::String presets = vyr::String("$") + name + vyr::String("/Presets/");
        const vyr::String root = vyr::String("$") + name + vyr::String("/");
        const vyr::String& prefix = text.StartsWith(presets, true) ? presets : root;
        // A name shorter than the extension gives no negative cut.
        const std::uint32_t kept =
            name.Length() > kInfoPanelBankExtensionLength ? name.Length() - kInfoPanelBankExtensionLength : 0;
        result = name.Mid(0, kept) + vyr::String("://") + text.Mid(prefix.Length());
    }
    return result.ToJuceString();
}

void PresetInfoPanel::OnEditClicked()
{
    const bool editing = editButton.getToggleState();
    tagEditor.setVisible(editing);
    locationLabel.setVisible(!editing);
    tagCloud.setVisible(!editing);
    if (editing)
    {
        // Sent synchronously, so whatever the title button sets off is done before IsOpen is read
        // below. Leaving the edit mode does not fold the panel up again.
        titleButton.setToggleState(true, juce::sendNotificationSync);
        closedTitle.setVisible(!IsOpen());
        openTitle.setVisible(IsOpen());
    }
    if (juce::Component* parent = getParentComponent())
        parent->resized();
    resized();
}

// Here left is the width still free and right the edge where the next button ends. With w = 300, a
// title of 30 and an edit button 40 wide, b is 20: auto preview takes 30-50, auto close 275-295,
// edit 235-275, play 215-235, and the level slider fills 50-215. Each width is limited to what is
// left, so in a narrow panel the slider gives way first, then play, and no width goes negative.
void PresetInfoPanel::resized()
{
    vyr::Panel::resized();
    const int w = getWidth();
    const int h = getHeight();
    const int title = TitleHeight();
    const int top = 5;
    const int b = std::max(title - 10, 0);
    const int reserve = std::min(w, 25);
    const int room = std::max(w - reserve - 10, 0);

    const int autoWidth = std::min(room, b);
    autoPreviewButton.setBounds(reserve + 5, top, autoWidth, b);
    int left = room - autoWidth;
    int right = w - 5;
    if (autoCloseButton.isVisible())
    {
        const int c = std::min(left, b);
        autoCloseButton.setBounds(right - c, top, c, b);
        right -= c;
        left -= c;
    }
    if (editButton.isVisible())
    {
        const int e = std::min(left, editButton.getBestWidthForHeight(b));
        editButton.setBounds(right - e, top, e, b);
        right -= e;
        left -= e;
    }
    // Play keeps its place even while hidden, so the slider does not change its width from one
    // document to the next.
    const int p = std::min(left, b);
    playButton.setBounds(right - p, top, p, b);
    left -= p;
    levelSlider.setBounds(autoPreviewButton.getRight(), top, std::max(left, 0), b);

    const int contentHeight = std::max(h - title, 0);
    if (IsEditing())
    {
        // The location and the tag cloud are hidden while editing, so their bounds can stay as
        // they are.
        tagEditor.setBounds(0, title, w, std::min(contentHeight, kEditorHeight));
        return;
    }
    int y = title;
    int remaining = contentHeight;
    if (locationLabel.isVisible())
    {
        const int labelHeight = std::min(remaining, kLabelHeight);
        locationLabel.setBounds(5, y, std::max(w - 10, 0), labelHeight);
        y += labelHeight;
        remaining -= labelHeight;
    }
    tagCloud.setBounds(0, y, w, remaining);
}

// Has to add up the same parts that resized places, or the content would be cut off or leave a
// gap: the editor replaces both location and tags, and a hidden location takes no height. The
// height of the tags depends on the width, as they are laid out for it here.
int PresetInfoPanel::getPreferredHeight(int width)
{
    if (!IsOpen())
        return kTitleHeight;
    if (IsEditing())
        return kTitleHeight + kEditorHeight;
    return kTitleHeight + (locationLabel.isVisible() ? kLabelHeight : 0) + tagCloud.layoutTags(width, true);
}
