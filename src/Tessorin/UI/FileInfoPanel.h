#pragma once

#include "Vyr/FileSystem/Path.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vyr
{
class SampleInfo;
}

namespace tzr
{
/*  What is known about the file or folder selected in the file browser: the description, pictures and
    content version of the sound bank it belongs to, and, when asked for, a sample file's facts (channels,
    bits, rate, length, and a loop's musical length and tempo). Pictures on the left half, text on the right.

    Threads: message thread (SetFile reads the description and the sample header synchronously). */
class FileInfoPanel : public juce::Component
{
  public:
    explicit FileInfoPanel(bool showSampleInfo);
    ~FileInfoPanel() override;

    /** Replaces everything shown with the facts of the path. */
    void SetFile(const vyr::Path& path);

    juce::String GetText() const { return infoEditor.getText(); }
    juce::Component* GetPicture() const noexcept { return picture.get(); }

    void paint(juce::Graphics&) override {}
    void resized() override;

  private:
    void ShowBankFacts(const vyr::Path& path);
    void AppendSampleFacts(const vyr::Path& path);

    const bool showSampleInfo;
    std::unique_ptr<juce::Component> picture;
    juce::TextEditor infoEditor;
};

/** The facts of a sample's header, one per line; the length line is left out for a header without a sample
    rate. */
juce::String DescribeSampleInfo(const vyr::SampleInfo& info);
/** A sample's facts as the panel writes them; empty when no reader takes the file. The length line is left
    out for a header that gives no sample rate. */
juce::String DescribeSampleFile(const vyr::Path& path);
} // namespace tzr
