/*
 * Exports the loop of the bound oscillator to a file and starts a system drag with it. Bound
 * elements report to ElementChanged(), which keeps the current oscillator and derives the kind
 * that decides both the picture and the export format. A press arms one drag, the first drag
 * movement with a ready source runs ExportLoop(), and the resulting file goes to the dragger.
 * ExportLoop() returns nothing when a step fails, and then no drag starts.
 */
#include "Tessorin/UI/Single/DnDButton.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/FileSystem/LoopExportFolder.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/Oscillators/LupexOscillator.h"
#include "Vyr/Oscillators/OmegaOscillator.h"
#include "Vyr/Oscillators/SampleBasedOscillator.h"
#include "Vyr/Samples/MemorySampleImpl.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/Samples/Writers/SampleFileSaver.h"

#include <string>

namespace tzr
{
namespace
{
constexpr int kDnDWidth = 74;
constexpr int kDnDHeight = 44;
constexpr int kDnDImagePlacement = 292;

// Matches exact type names. It never returns kMapped, which depends on a second element that
// ElementChanged() looks up.
int DnDKindOfType(const vyr::Element& element)
{
    const std::string type(element.GetTypeName().Get().CStr());
    if (type == "SamplePlayer")
        return DnDButton::kSample;
    if (type == "OmegaOscillator")
        return DnDButton::kStretch;
    if (type == "LupexOscillator")
        return DnDButton::kSlice;
    return DnDButton::kNone;
}

/** The sample held in memory as a WAV file; nothing for a streamed sample, which has no memory copy. */
std::optional<juce::MemoryBlock> DnDSampleAsWav(const vyr::SampleBasedOscillator& source)
{
    vyr::SampleRef* sample = source.GetSample();
    const vyr::MemorySample* memory = sample != nullptr ? sample->GetMemorySample() : nullptr;
    if (memory == nullptr)
        return std::nullopt;
    return vyr::EncodeSampleAsWav(*memory);
}
} // namespace

DnDButton::DnDButton(vyr::EngineProxy& proxy)
    : vyr::Button({}, {}), vyr::ElementView(proxy), dragger(ExternalFileDragger::CreateSystemDragger())
{
    ShowImages(false);
    Bind(vyr::String(kOscillatorPath));
    Bind(vyr::String(kMappedPath));
}

DnDButton::~DnDButton()
{
    UnbindAll();
}

void DnDButton::SetDragger(std::unique_ptr<ExternalFileDragger> newDragger)
{
    dragger = std::move(newDragger);
}

void DnDButton::ShowImages(bool midi)
{
    vyr::Button::Images images = vyr::Button::Images::Pictures(
        midi ? "resource/images/loop/sample_DnD-MIDI_off_74x44.svg" : "resource/images/loop/sample_DnD-audio_off_74x44.svg",
        midi ? "resource/images/loop/sample_DnD-MIDI_on_74x44.svg" : "resource/images/loop/sample_DnD-audio_on_74x44.svg");
    images.placement = juce::RectanglePlacement(kDnDImagePlacement);
    SetImages(images, false);
    setSize(kDnDWidth, kDnDHeight);
}

void DnDButton::UpdateImages()
{
    // For kNone the last picture stays, so an oscillator of another type does not change the
    // button's look.
    if (kind != kNone)
        ShowImages(kind == kMapped);
}

void DnDButton::ElementChanged(const vyr::ElementChange& change)
{
    // Only a change of the oscillator path replaces the pointer; a change of the mapped path
    // reuses the stored one and just works out the kind again. A null element clears the pointer
    // and leaves the kind at kNone, which makes ExportLoop() refuse.
    kind = kNone;
    if (change.path == vyr::String(kOscillatorPath))
        oscillator = change.element;
    if (oscillator == nullptr)
    {
        ShowImages(false);
        return;
    }
    kind = DnDKindOfType(*oscillator);
    // Overrides the kind found from the type: a LupexOscillator starts as kSlice and becomes
    // kMapped while this element exists, turning the export from audio into MIDI.
    if (GetEngineProxy().getElement(vyr::String("/vyr/Selected Part/Program/LupexMapped/"), false) != nullptr)
        kind = kMapped;
    UpdateImages();
}

std::optional<juce::File> DnDButton::ExportLoop()
{
    auto* source = dynamic_cast<vyr::SampleBasedOscillator*>(oscillator);
    if (source == nullptr || !source->IsReady() || kind == kNone)
        return std::nullopt;
    vyr::LoopExportFolder& folder = exportFolder != nullptr ? *exportFolder : vyr::LoopExportFolder::ForProcess();
    const vyr::Path samplePath(source->GetSamplePath());
    // A sample named Break.aif gives Break.wav, or Break.mid when mapped.
    const juce::String name =
        samplePath.GetFileNameWithoutExtension().ToJuceString() + (kind == kMapped ? ".mid" : ".wav");
    if (kind == kSample)
    {
        std::optional<juce::MemoryBlock> bytes = DnDSampleAsWav(*source);
        return bytes.has_value() ? folder.Publish(name, *bytes) : std::nullopt;
    }
    // The renderers write aside and replace their target: they write a staging file, published as a new file.
    const juce::File staging = folder.GetStagingFile(name);
    if (staging == juce::File())
        return std::nullopt;
    const vyr::Path target(staging.getFullPathName().toRawUTF8());
    bool written = false;
    if (kind == kStretch)
    {
        if (auto* stretch = dynamic_cast<vyr::OmegaOscillator*>(source))
            written = stretch->RenderToSample(target);
    }
    else if (auto* slicer = dynamic_cast<vyr::LupexOscillator*>(source))
    {
        // Any kind but kSlice is kMapped by this point. Its base note is worked out from the
        // number of slices, so without a loop nothing is written.
        if (kind == kSlice)
            written = slicer->RenderLoopForExport(target);
        else if (const std::shared_ptr<vyr::Scoopex::Loop> loop = slicer->GetLoop())
            written = slicer->WriteSliceMidiFile(target, vyr::LupexOscillator::SliceMidiBaseNote(loop->slices.size()));
    }
    // The bytes must be in memory before the staging file is deleted, which happens on failure
    // too, so no leftover stays behind.
    juce::MemoryBlock bytes;
    const bool read = written && staging.loadFileAsData(bytes);
    staging.deleteFile();
    return read ? folder.Publish(name, bytes) : std::nullopt;
}

void DnDButton::mouseDown(const juce::MouseEvent&)
{
    // No click: the press only arms one drag.
    dragDone = false;
}

void DnDButton::mouseUp(const juce::MouseEvent&) {}

void DnDButton::mouseDrag(const juce::MouseEvent&)
{
    if (dragDone || oscillator == nullptr)
        return;
    auto* source = dynamic_cast<vyr::SampleBasedOscillator*>(oscillator);
    if (source == nullptr || !source->IsReady())
        return;
    const std::optional<juce::File> file = ExportLoop();
    // Set even when the export failed, so one press exports at most once. The early returns above
    // leave it unset, so a later movement of the same press can still succeed once the source is
    // ready.
    dragDone = true;
    if (file.has_value() && dragger != nullptr)
        dragger->StartDrag(*file, true);
}
} // namespace tzr
