#include "Tessorin/UI/FileInfoPanel.h"

#include "Tessorin/UI/SoundBankDescription.h"
#include "Tessorin/UI/SoundImageDisplay.h"

#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/Utils/InputStream.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <sstream>

namespace tzr
{
namespace
{
const char* const kBankPictureName = ".soundbank";
const char* const kResourceBankPictures = "$Resource/resource/images/soundbank/";

/** Locale-independent, as the C++ stream default writes floats (six significant digits). */
juce::String GeneralNumber(float value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return juce::String(out.str());
}

juce::String FixedNumber(double value, int decimals)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(decimals);
    out << value;
    return juce::String(out.str());
}
} // namespace

juce::String DescribeSampleInfo(const vyr::SampleInfo& info)
{
    juce::String facts;
    facts << juce::String(info.channels) << " channel(s) " << juce::String(info.bitsPerSample) << " bits\n"
          << GeneralNumber(info.sampleRate) << " Hz\n";
    // A header without a rate gives no length (it would be infinite).
    if (info.sampleRate > 0.0f)
        facts << FixedNumber(static_cast<float>(info.frames) / info.sampleRate, 3) << " sec\n";
    const bool musical = !info.lupexChunk.empty() ? info.HasMusicalLength() : !info.markers.empty();
    if (musical)
    {
        std::uint32_t bars = 0, beats = 0, perBar = 0, unit = 0;
        info.GetMusicalLength(bars, beats, perBar, unit);
        facts << "\n"
              << juce::String(bars) << " Bars " << juce::String(beats) << " Beats - " << juce::String(perBar) << "/"
              << juce::String(unit) << "\n"
              << "Tempo: " << FixedNumber(info.tempo, 2) << "\n";
    }
    return facts;
}

juce::String DescribeSampleFile(const vyr::Path& path)
{
    try
    {
        std::unique_ptr<vyr::InputStream> stream = path.CreateInputStream();
        if (stream == nullptr)
            return {};
        const std::unique_ptr<vyr::SampleReader> reader(vyr::SampleReader::Create(path, stream.release(), 0, true));
        if (reader == nullptr)
            return {};
        return DescribeSampleInfo(reader->ReadInfo());
    }
    catch (const std::exception&)
    {
        // A header the reader cannot make sense of shows no facts.
        return {};
    }
}

FileInfoPanel::FileInfoPanel(bool showSample) : showSampleInfo(showSample)
{
    auto* system = dynamic_cast<vyr::VyrLookAndFeel*>(&getLookAndFeel());
    infoEditor.setFont(system != nullptr ? system->GetDefaultFont(14.0f) : juce::Font(14.0f));
    infoEditor.setMultiLine(true, true);
    infoEditor.setReadOnly(true);
    infoEditor.setCaretVisible(false);
    infoEditor.setPopupMenuEnabled(true);
    infoEditor.setWantsKeyboardFocus(false);
    infoEditor.setBorder(juce::BorderSize<int>(5));
    infoEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x1a000000u));
    infoEditor.setColour(juce::TextEditor::textColourId, juce::Colour(0xd9ffffffu));
    infoEditor.setColour(juce::TextEditor::shadowColourId, juce::Colour(0x1a000000u));
    addAndMakeVisible(infoEditor);
}

FileInfoPanel::~FileInfoPanel() = default;

void FileInfoPanel::ShowBankFacts(const vyr::Path& path)
{
    std::shared_ptr<vyr::Volume> volume = path.GetVolume();
    if (volume == nullptr || !IsSoundBankContainer(*volume))
        return;
    const vyr::Path description = LocateDescriptionFile(*volume);
    vyr::Path bankPicture = volume->GetRootPath().GetChild(vyr::Path(kBankPictureName));
    if (volume->IsVersionOneContainer() || !bankPicture.GetAttributes().exists)
    {
        const vyr::Path resource(vyr::String(kResourceBankPictures) +
                                 vyr::Path(volume->GetName()).GetFileNameWithoutExtension() + ".png");
        if (resource.GetAttributes().exists)
            bankPicture = resource;
    }
    const juce::String version =
        (volume->GetManifestValue(vyr::String("Main"), vyr::String("ContentVersion"), vyr::String("1.0"))).ToJuceString();

    if (description.GetAttributes().exists)
    {
        if (std::unique_ptr<vyr::InputStream> probe = description.CreateInputStream())
        {
            probe.reset();
            const std::unique_ptr<juce::XmlElement> document = ReadDescriptionDocument(description);
            const juce::String pathText = path.ToString().ToJuceString();
            juce::String text = ReadDescriptionText(document.get(), pathText).trimCharactersAtEnd("\n");
            infoEditor.setText(text + "\n\nVersion " + version, false);
            std::vector<SoundImageEntry> images;
            ReadDescriptionImages(document.get(), pathText, *volume, images);
            if (!images.empty())
            {
                picture = std::make_unique<SoundImageDisplay>(std::move(images));
                picture->setInterceptsMouseClicks(false, true);
                addAndMakeVisible(*picture);
            }
        }
    }
    if (picture == nullptr && bankPicture.GetAttributes().exists)
    {
        picture = std::make_unique<SoundbankImageDisplay>(bankPicture);
        addAndMakeVisible(*picture);
    }
}

void FileInfoPanel::AppendSampleFacts(const vyr::Path& path)
{
    const juce::String facts = DescribeSampleFile(path);
    if (facts.isEmpty())
        return;
    const juce::String current = infoEditor.getText();
    infoEditor.setText(current + (current.isNotEmpty() ? "\n\n" : "") + facts, false);
}

void FileInfoPanel::SetFile(const vyr::Path& path)
{
    picture.reset();
    infoEditor.setText({}, false);
    ShowBankFacts(path);
    if (showSampleInfo)
    {
        const vyr::PathAttributes attributes = path.GetAttributes();
        if (attributes.exists && !attributes.isDirectory)
            AppendSampleFacts(path);
    }
    resized();
}

void FileInfoPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int half = w / 2;
    infoEditor.setBounds(half + 5, 0, half - 5, h);
    if (picture != nullptr && w > 0 && h > 0)
        picture->setBounds(0, 0, half - 5, h);
}
} // namespace tzr
