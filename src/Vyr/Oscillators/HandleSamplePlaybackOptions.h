#pragma once

#include "Vyr/Samples/SamplePlaybackOptions.h"

namespace tinyxml2
{
class XMLElement;
}

namespace vyr
{
/*  The playback options of a sample oscillator with a playback region (a second base, no base of its own):
    start and stop, direction, looped release and the loop. While no "PlaybackOptions" came from a document
    the options follow the attached sample's file and are not written back unless a save forces it.

    Threads: read and written under the owner's oscillator lock; the audio thread reads them at each render. */
class HandleSamplePlaybackOptions
{
  public:
    virtual ~HandleSamplePlaybackOptions() = default;

    /** Appends a "PlaybackOptions" child to element, unless the options follow the sample and force is
        false. */
    void WritePlaybackOptions(tinyxml2::XMLElement* element, bool force) const;
    /** Reads the "PlaybackOptions" child when there is one (the options become the oscillator's own);
        without one the options keep their values and follow the sample. */
    void ReadPlaybackOptions(const tinyxml2::XMLElement* element);

    const SamplePlaybackOptions& GetPlaybackOptions() const noexcept { return playbackOptions; }
    bool OptionsFollowSample() const noexcept { return optionsFollowSample; }
    /** The options for an editor to change: from now on they are the oscillator's own and saved with it.
        Under the oscillator's lock. */
    SamplePlaybackOptions& EditPlaybackOptions() noexcept
    {
        optionsFollowSample = false;
        return playbackOptions;
    }

    /** What the editors may offer for this oscillator. */
    virtual bool SupportsCrossfade() const { return false; }
    virtual bool SupportsPlayDirection() const { return false; }
    virtual bool SupportsLoop() const { return false; }
    virtual bool SupportsAlternateLoop() const { return false; }
    virtual bool SupportsLoopedRelease() const { return false; }
    virtual bool SupportsOneShot() const { return false; }
    /** Called after an editor changed the options. */
    virtual void OnPlaybackOptionsChanged() {}

  protected:
    SamplePlaybackOptions playbackOptions;
    bool optionsFollowSample = true;
};
} // namespace vyr
