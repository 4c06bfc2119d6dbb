// The envelope editor's drops: shape files, point lists, MIDI files and audio files replace the envelope.

#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewContent.h"

#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/XmlDocument.h"
#include "Vyr/Modulation/MultiPointEnvelope.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleInfo.h"
#include "Vyr/Samples/SampleReader.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Scoopex/Loop.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/EnvelopeEditor/EnvelopeFileReaders.h"
#include "Vyr/UI/EnvelopeEditor/EnvelopeImportWriters.h"
#include "Vyr/UI/EnvelopeEditor/ExtractAudioEnvelope.h"
#include "Vyr/Utils/InputStream.h"

#include <tinyxml2.h>

#include <array>
#include <memory>
#include <utility>

namespace vyr
{
namespace
{
constexpr const char* kErrorContext = "Loading";
constexpr const char* kImportError = "Couldn't import the envelope file '%1': %2";
constexpr const char* kUnreadable = "the file cannot be read";
constexpr const char* kLoopImportTitle = "Loop import";
constexpr const char* kLoopImportError = "couldn't import loop named %1. No Slice detected";
constexpr const char* kDialogTitle = "Extract Audio Envelope";
constexpr const char* kDialogMessage = "Extract an audio envelope from a given sound file";
// The token order matters: the dialog's combo box is filled from this list, and the selected index
// is turned back into a name by splitting it again. Counting from 0, Transients is token 3, which
// kTransientsIndex has to match, and the names must equal those MethodOfKeysHeld returns.
constexpr const char* kMethods = "RMS Peak Brightness Transients PitchMod";
constexpr int kTransientsIndex = 3;

String LoweredExtension(const Path& path)
{
    // Lowered so that a name ending in ".MID" passes the same comparisons as ".mid".
    return path.GetExtension().ToLower();
}

bool IsEnvelopeFile(const String& extension)
{
    return extension == String(".shp") || extension == String(".env") || extension == String(".mid") ||
           extension == String(".midi");
}

/** The extraction method of the key held, tested in this order; empty for none. */
String MethodOfKeysHeld()
{
    // The order settles ties: with R and T both down, R is met first and "RMS" is returned.
    static const std::array<std::pair<int, const char*>, 5> keys{
        {{'R', "RMS"}, {'P', "Peak"}, {'B', "Brightness"}, {'T', "Transients"}, {'M', "PitchMod"}}};
    // Both cases of the letter are asked for, so the answer does not depend on which one the key
    // state is kept under.
    for (const auto& [key, method] : keys)
        if (juce::KeyPress::isKeyCurrentlyDown(key) ||
            juce::KeyPress::isKeyCurrentlyDown(juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(key))))
            return String(method);
    return String();
}

/** The slice markers and musical length of a file's loop analysis: its stored chunk, else an analysis of
    the loaded sample. */
bool ReadLoopAnalysis(const Path& path, Scoopex::SliceSettings& settings, Scoopex::LoopTiming& timing,
                      std::uint32_t& frames)
{
    std::shared_ptr<SampleReader> reader = path.CreateSampleReader();
    if (reader == nullptr)
        return false;
    const SampleInfo info = reader->ReadInfo();
    // The reader is let go before the sample is acquired below; info is a local value and stays
    // usable.
    reader.reset();
    frames = info.frames;
    if (!info.lupexChunk.empty())
    {
        // ReadLoopData has to be given a playback object, but the callers here need just the
        // markers, the timing and the frame count, so it is dropped.
        Scoopex::SlicePlayback playback;
        return Scoopex::Loop::ReadLoopData(info.lupexChunk, settings, timing, playback);
    }
    // From here on there is no early return: the result goes through analysed, so that a
    // successful Acquire always reaches the Release below with the same kInMemory flag.
    SampleRef* sample = SampleRef::Acquire(path, SampleRef::kInMemory);
    if (sample == nullptr)
        return false;
    bool analysed = false;
    if (sample->IsLoaded() && sample->GetMemorySample() != nullptr)
    {
        // The loop is built on the sample's memory, so it lives in this inner block and is
        // destroyed before the sample is released. Its settings and timing are copied out first.
        const Scoopex::Loop loop(sample->GetMemorySample(), false);
        settings = loop.settings;
        timing = loop.timing;
        // Replaces the count from the file's info with that of the loaded sample, the one the
        // analysis ran on.
        frames = sample->GetMemorySample()->GetInfo().frames;
        analysed = true;
    }
    SampleRef::Release(sample, SampleRef::kInMemory);
    return analysed;
}
} // namespace

bool MultiEnvelopeViewContent::IsInterestedInPaths(const std::vector<Path>& paths)
{
    if (!freeMode || paths.empty())
        return false;
    // The extension is tested first, so envelope files are accepted without being opened; other
    // files qualify if a sample reader can be created for them.
    if (IsEnvelopeFile(LoweredExtension(paths.front())))
        return true;
    return paths.front().CreateSampleReader() != nullptr;
}

void MultiEnvelopeViewContent::PathDragEnter(const std::vector<Path>&, int, int)
{
    dropHighlight = true;
    repaint();
}

void MultiEnvelopeViewContent::PathDragExit(const std::vector<Path>&)
{
    dropHighlight = false;
    repaint();
}

void MultiEnvelopeViewContent::PathDropped(const std::vector<Path>& paths, int, int)
{
    // Cleared before the empty check, so that a drop without paths also takes away the highlight
    // set by PathDragEnter.
    dropHighlight = false;
    repaint();
    if (paths.empty())
        return;
    ImportPath(paths.front(), MethodOfKeysHeld());
}

void MultiEnvelopeViewContent::ReportImportError(const Path& path, const String& reason)
{
    engineProxy->ReportError(kErrorContext, String(kImportError).Arg(path.ToString()).Arg(reason));
}

// Runs at the end of ImportPath and again after a confirmed dialog, because the dialog's import
// happens long after ImportPath has returned.
void MultiEnvelopeViewContent::FitAfterImport()
{
    fitPending = true;
    FitToViewport();
}

// The extension picks the reader. Each envelope format is parsed completely before the first
// envelope is touched, so a failed parse changes none of them, and one parsed result is applied to
// all matching envelopes.
void MultiEnvelopeViewContent::ImportPath(const Path& path, const String& heldMethod)
{
    const String extension = LoweredExtension(path);
    String error;
    if (extension == String(".shp"))
    {
        if (std::unique_ptr<InputStream> stream = path.CreateInputStream())
        {
            // The for loop is the whole branch of this if, so the else below belongs to the parse:
            // error is reported when the optional comes back empty.
            if (const std::optional<ShapeFile> shape = ReadShapeFile(*stream, error))
                for (MultiPointEnvelope* envelope : Envelopes())
                    ApplyShapeFile(*shape, *envelope);
            else
                ReportImportError(path, error);
        }
        else
            ReportImportError(path, String(kUnreadable));
    }
    else if (extension == String(".env"))
    {
        tinyxml2::XMLDocument document;
        if (ReadXmlDocument(document, path))
        {
            if (const auto points = ParseEnvDocument(document, error))
                for (MultiPointEnvelope* envelope : Envelopes())
                    ApplyEnvFile(*points, *envelope);
            else
                ReportImportError(path, error);
        }
        else
            ReportImportError(path, String("the point list is not an XML document that can be read"));
    }
    else if (extension == String(".mid") || extension == String(".midi"))
    {
        if (std::unique_ptr<InputStream> stream = path.CreateInputStream())
        {
            if (const auto notes = ReadMidiNotes(*stream, error))
                for (MultiPointEnvelope* envelope : Envelopes())
                    ApplyNoteList(*envelope, *notes);
            else
                ReportImportError(path, error);
        }
        else
            ReportImportError(path, String(kUnreadable));
    }
    else if (path.CreateSampleReader() != nullptr)
    {
        // Transients become a list of notes, one per slice, and so take their own route; the other
        // methods go to ExtractAudioEnvelope by name.
        if (heldMethod == String("Transients"))
            ImportTransients(path);
        else if (!heldMethod.IsEmpty())
            ExtractAudioEnvelope(GetElement(), path, heldMethod);
        else
        {
            // The dialog is posted so that the drop callback can finish first. The content may be
            // deleted before the message runs, hence the safe pointer, and path is captured by
            // copy because the caller's reference may be gone by then.
            juce::Component::SafePointer<MultiEnvelopeViewContent> content(this);
            juce::MessageManager::callAsync(
                [content, path]
                {
                    if (content != nullptr)
                        content->ShowExtractDialog(path);
                });
        }
    }
    FitAfterImport();
}

void MultiEnvelopeViewContent::ImportTransients(const Path& path)
{
    Scoopex::SliceSettings settings;
    Scoopex::LoopTiming timing;
    std::uint32_t frames = 0;
    // On failure the user gets a message box that does not block, and the function returns before
    // any envelope is changed.
    if (!ReadLoopAnalysis(path, settings, timing, frames))
    {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, kLoopImportTitle,
                                               String(kLoopImportError).Arg(path.ToString()).ToJuceString());
        return;
    }
    const std::vector<EnvelopeNote> notes = NotesFromSlices(settings, timing, frames);
    for (MultiPointEnvelope* envelope : Envelopes())
        ApplyNoteList(*envelope, notes);
}

juce::AlertWindow* MultiEnvelopeViewContent::ShowExtractDialog(const Path& path)
{
    auto* window = new juce::AlertWindow(kDialogTitle, kDialogMessage, juce::MessageBoxIconType::QuestionIcon);
    window->addComboBox("Method", juce::StringArray::fromTokens(kMethods, " ", ""), "Method");
    if (juce::ComboBox* methods = window->getComboBoxComponent("Method"))
        methods->setSelectedItemIndex(0, juce::dontSendNotification);
    window->addButton("Ok", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0);
    juce::Component::SafePointer<MultiEnvelopeViewContent> content(this);
    // The final true makes JUCE delete the window once it is dismissed, after the callback has
    // run. That is why the callback may use the raw window pointer, while content, which can
    // vanish while the dialog is open, needs a safe one.
    window->enterModalState(
        true,
        juce::ModalCallbackFunction::create(
            [content, path, window](int result)
            {
                juce::ComboBox* methods = window->getComboBoxComponent("Method");
                const int index = methods != nullptr ? methods->getSelectedItemIndex() : -1;
                // Ok and the return key give 1; any other result leaves the envelope and the view
                // as they were.
                if (result != 1 || content == nullptr)
                    return;
                // Index 3 goes to the slice import, and 0, 1, 2 and 4 are looked up in kMethods,
                // so 1 passes "Peak". An index of -1, meaning no selection, imports nothing.
                if (index == kTransientsIndex)
                    content->ImportTransients(path);
                else if (index >= 0 && index <= 4)
                    ExtractAudioEnvelope(content->GetElement(), path,
                                         String(juce::StringArray::fromTokens(kMethods, " ", "")[index].toRawUTF8()));
                // Tested again because the import ran in between, and the safe pointer turns null
                // if the content was deleted meanwhile.
                if (content != nullptr)
                    content->FitAfterImport();
            }),
        true);
    return window;
}
} // namespace vyr
