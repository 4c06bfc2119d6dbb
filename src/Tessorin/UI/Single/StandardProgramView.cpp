/*
 * Shows a program's description beside its picture, with an edit page below when the program has
 * no macros. Each change of the followed program runs UpdateInfo(), which fills text and picture
 * anew from the sound bank's description file, the program's own property and fallback pictures,
 * then calls resized(). paint() draws the frame and the backdrop of the transparent text editor,
 * so it relies on the bounds that resized() gave the editor.
 */
#include "Tessorin/UI/Single/StandardProgramView.h"

#include "Tessorin/UI/Single/GenericEditView.h"
#include "Tessorin/UI/SoundBankDescription.h"
#include "Tessorin/UI/SoundImageDisplay.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/Utils/InputStream.h"

#include <algorithm>

namespace tzr
{
namespace
{
const char* const kStandardProgramPath = "/vyr/Selected Part/Program";
const char* const kStandardProgramBankPictures = "$Resource/resource/images/soundbank/";
const char* const kStandardProgramEmptyPicture = "$Resource/resource/images/soundbank/empty.png";
constexpr int kStandardProgramMargin = 15;
/** The edit page's height and its distance from the text and picture above it. */
constexpr int kStandardProgramEditHeight = 204;
// The 204 of the edit page plus a gap of 10.
constexpr int kStandardProgramEditRoom = 214;
} // namespace

StandardProgramView::StandardProgramView(vyr::EngineProxy& proxy, bool hasMacros) : vyr::SimpleElementView(proxy)
{
    setName("StandardProgramView");
    auto* system = dynamic_cast<vyr::VyrLookAndFeel*>(&getLookAndFeel());
    // Font and text colour are set before any text arrives, because a TextEditor applies them to
    // text added later.
    descriptionEditor.setFont(system != nullptr ? system->GetDefaultFont(14.0f) : juce::Font(14.0f));
    descriptionEditor.setMultiLine(true, true);
    descriptionEditor.setReadOnly(true);
    descriptionEditor.setCaretVisible(false);
    descriptionEditor.setReturnKeyStartsNewLine(true);
    descriptionEditor.setPopupMenuEnabled(true);
    descriptionEditor.setWantsKeyboardFocus(false);
    descriptionEditor.setBorder(juce::BorderSize<int>(5));
    // Fully transparent, so the gradient that paint() draws behind the editor shows through.
    descriptionEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00ffffffu));
    descriptionEditor.setColour(juce::TextEditor::textColourId, juce::Colour(0xd9ffffffu));
    descriptionEditor.setColour(juce::TextEditor::shadowColourId, juce::Colour(0x1a000000u));
    descriptionEditor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    descriptionEditor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(descriptionEditor);
    if (!hasMacros)
    {
        editPage = std::make_unique<GenericEditView>(proxy, vyr::String(kStandardProgramPath));
        addAndMakeVisible(*editPage);
    }
    // Following starts last, when the editor and the edit page that a change lays out are in
    // place.
    SetPath(vyr::String(kStandardProgramPath));
}

StandardProgramView::~StandardProgramView()
{
    ClearPath();
    imageDisplay.reset();
}

void StandardProgramView::ElementChanged(const vyr::ElementChange& change)
{
    vyr::SimpleElementView::ElementChanged(change);
    UpdateInfo();
}

void StandardProgramView::UpdateInfo()
{
    // Everything is emptied first, so a null or different element leaves nothing of the previous
    // program on show.
    imageDisplay.reset();
    descriptionEditor.setText({}, false);
    descriptionEditor.setReadOnly(true);
    descriptionEditor.setCaretVisible(false);
    auto* program = dynamic_cast<vyr::Program*>(GetElement());
    if (program != nullptr)
    {
        const vyr::Path file = program->GetProgramPath();
        const juce::String fileText = file.ToString().ToJuceString();
        // A program without a path has no volume here and so skips the bank; its text can still
        // come from the property, and its picture is the empty one.
        const std::shared_ptr<vyr::Volume> volume = file.ToString().IsEmpty() ? nullptr : file.GetVolume();
        const bool container = volume != nullptr && IsSoundBankContainer(*volume);
        if (container)
        {
            const vyr::Path description = LocateDescriptionFile(*volume);
            // A missing, unreadable or broken file leaves the text empty and the pictures to the fallback.
            if (description.GetAttributes().exists)
                if (const std::unique_ptr<juce::XmlElement> document = ReadDescriptionDocument(description))
                {
                    descriptionEditor.setText(ReadDescriptionText(document.get(), fileText), false);
                    std::vector<SoundImageEntry> images;
                    ReadDescriptionImages(document.get(), fileText, *volume, images);
                    if (!images.empty())
                        imageDisplay = std::make_unique<SoundImageDisplay>(std::move(images));
                }
        }
        // Coming after the bank's file, a description property replaces the text read there, even
        // when the property is empty.
        const vyr::String descriptionKey("description");
        if (program->HasProperty(descriptionKey))
            descriptionEditor.setText(
                RemoveExtraLineBreaks(program->GetProperty(descriptionKey).GetString(vyr::String()).ToJuceString()),
                false);
        if (imageDisplay == nullptr)
        {
            vyr::Path picture(kStandardProgramEmptyPicture);
            if (container)
            {
                // The resource picture named after the volume comes first, so a volume
                // "Strings.bank" looks for "Strings.png"; next is ".soundbank" in the volume's
                // root, and last the empty picture.
                picture = volume->GetRootPath().GetChild(vyr::Path(".soundbank"));
                const vyr::Path resource(vyr::String(kStandardProgramBankPictures) +
                                         vyr::Path(volume->GetName()).GetFileNameWithoutExtension() + ".png");
                if (resource.GetAttributes().exists)
                    picture = resource;
            }
            if (!picture.GetAttributes().exists)
                picture = vyr::Path(kStandardProgramEmptyPicture);
            imageDisplay = std::make_unique<SoundImageDisplay>(
                std::vector<SoundImageEntry>{SoundImageEntry{picture, juce::Colour(0x00000000u)}});
        }
        addAndMakeVisible(*imageDisplay);
    }
    // A new picture has no bounds yet and the view's own size is unchanged, so the layout is run
    // by hand.
    resized();
}

void StandardProgramView::resized()
{
    const int w = getWidth();
    int h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    // Two equal columns and three margins: a width of 690 gives (690 - 45) / 2 = 322, with the
    // text from 15 to 337 and the picture from 352 to 674.
    const int b = (w - 3 * kStandardProgramMargin) / 2;
    if (editPage != nullptr)
    {
        editPage->setBounds(kStandardProgramMargin, h - kStandardProgramEditHeight - kStandardProgramMargin,
                            w - 2 * kStandardProgramMargin, kStandardProgramEditHeight);
        // The rest is laid out as if the view ended higher: at a height of 450 the edit page
        // covers 231 to 435, and text and picture cover 15 to 221.
        h -= kStandardProgramEditRoom;
    }
    if (imageDisplay != nullptr)
        imageDisplay->setBounds((w + kStandardProgramMargin) / 2, kStandardProgramMargin, b,
                                h - 2 * kStandardProgramMargin);
    descriptionEditor.setBounds(kStandardProgramMargin, kStandardProgramMargin, b, h - 2 * kStandardProgramMargin);
}

void StandardProgramView::paint(juce::Graphics& g)
{
    const juce::Rectangle<int> bounds = getLocalBounds();
    const float x = static_cast<float>(bounds.getX());
    const float y = static_cast<float>(bounds.getY());
    // One pixel less and an offset of 0.5 put the one-pixel outline on whole pixels; the clamp
    // keeps an empty view from giving a negative size.
    const float w = std::max(0.0f, static_cast<float>(bounds.getWidth()) - 1.0f);
    const float h = std::max(0.0f, static_cast<float>(bounds.getHeight()) - 1.0f);
    const juce::Rectangle<float> r(x + 0.5f, y + 0.5f, w, h);

    g.fillAll(juce::Colour(0x80000000u));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff414141u), 0.0f, y + 0.5f, juce::Colour(0xff2d2d2du),
                                           0.0f, y + 0.5f + h, false));
    g.fillRoundedRectangle(r, 3.0f);
    g.setColour(juce::Colour(0x4c000000u));
    g.drawRoundedRectangle(r, 3.0f, 1.0f);
    // The highlight fades out within 5 pixels, so it shows along the top edge only.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x33ffffffu), 0.0f, y + 0.5f, juce::Colour(0x00ffffffu),
                                           0.0f, y + 5.5f, false));
    g.drawRoundedRectangle(r.translated(0.0f, 1.0f), 3.0f, 1.0f);

    const juce::Rectangle<int> e = descriptionEditor.getBounds();
    const float cx = static_cast<float>(e.getX()) + static_cast<float>(e.getWidth()) / 2.0f;
    // The gradient is radial, centred on the middle of the editor's top edge, with the editor's
    // height as its radius.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff3b3b3bu), cx, static_cast<float>(e.getY()),
                                           juce::Colour(0xff1d1d1du), cx, static_cast<float>(e.getBottom()), true));
    g.fillRect(e);
    g.setColour(juce::Colour(0x1affffffu));
    g.fillRect(e.getX(), e.getBottom(), e.getWidth(), 1);
}
} // namespace tzr
