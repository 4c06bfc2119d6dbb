#pragma once

#include "Vyr/FileSystem/Path.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vyr
{
class Volume;
}

namespace tzr
{
/*  A sound bank's "description.xml": descriptive text and pictures for the whole bank and for any folder or
    file inside it, as nested "PATH_NODE" elements one path component per level. The deepest node along a
    path that has what is asked for ("DESCRIPTION" or "IMAGE") answers. Element names match ignoring case,
    except "br", which is lower case.

    The file is outside input: a picture path that climbs out of the bank with ".." is refused.

    Threads: message thread. */

/** One picture of a list and the colour behind it. */
struct SoundImageEntry
{
    vyr::Path picture;
    juce::Colour background;
};

/** Whether the volume is a sound-bank container (either version). */
bool IsSoundBankContainer(const vyr::Volume& volume);
/** The bank's own "description.xml", or the resource copy named after the bank where that one overrides
    (version 1) or fills in (version 2 without its own). */
vyr::Path LocateDescriptionFile(const vyr::Volume& volume);
/** The parsed description; null when the file is missing, unreadable or not XML. */
std::unique_ptr<juce::XmlElement> ReadDescriptionDocument(const vyr::Path& descriptionFile);

const juce::XmlElement* FindPathNode(const juce::XmlElement* root, const juce::String& key, const juce::String& tag);
/** The text for a path of the bank ("$Bank.vyf/Presets/Lead.vyrp"); the bank itself reads "Presets". */
juce::String ReadDescriptionText(const juce::XmlElement* root, const juce::String& path);
/** Appends the pictures for a path of the bank. */
void ReadDescriptionImages(const juce::XmlElement* root, const juce::String& path, const vyr::Volume& volume,
                           std::vector<SoundImageEntry>& list);
/** Runs of three or more line breaks become two. */
juce::String RemoveExtraLineBreaks(juce::String text);
/** A "bgcolor": empty gives 0x00FFFFFF; up to 7 characters are opaque, 8 digits keep their alpha. */
juce::Colour ParseDescriptionColour(const juce::String& text);
} // namespace tzr
