/*
 * Draws the drop area and answers the drag calls made on it. IsInterestedInPaths decides by the
 * accepted format, enter and exit switch the highlight, and a drop clears it and posts the first
 * path through the wrapper. Hit testing depends on the same highlight and on the page's drag flag,
 * so the area catches the mouse just while one of them is set.
 */
#include "Vyr/Script/ScriptUI/DnDAreaComponent.h"

#include "Vyr/Utils/InputStream.h"
#include "Vyr/Script/ScriptUI/DnDArea.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/Utils/MidiFileReader.h"

#include <exception>

namespace vyr::ScriptUI
{
namespace
{
/** Centred (36) plus only-reduce-in-size (256). */
constexpr int kPicturePlacement = 292;

// Looks at the file's content, not its extension. A file that can't be opened counts as not MIDI,
// so an exception never reaches the drag code.
bool IsMidiPath(const Path& path)
{
    try
    {
        const std::unique_ptr<InputStream> stream = path.CreateInputStream();
        return stream != nullptr && MidiFileReader::IsMidiFile(*stream);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool IsSamplePath(const Path& path)
{
    try
    {
        // The reader is created just for the test and dropped at once.
        return path.CreateSampleReader() != nullptr;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

void DrawPicture(juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area)
{
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // A 100 x 50 picture in a 200 x 200 area keeps its size and lands at (50, 75); in a 50 x 50
    // area it shrinks to 50 x 25.
    g.drawImageWithin(picture, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                      juce::RectanglePlacement(kPicturePlacement), false);
}
} // namespace

DnDAreaComponent::DnDAreaComponent()
{
    setColour(kBackgroundColourId, juce::Colour(0xff808080));
    setColour(kDroppingColourId, juce::Colour(0xffd3d3d3));
}

void DnDAreaComponent::SetImage(const juce::Image& picture)
{
    image = picture;
    repaint();
}

void DnDAreaComponent::SetDroppingImage(const juce::Image& picture)
{
    droppingImage = picture;
    repaint();
}

bool DnDAreaComponent::IsPageDragActive()
{
    // Stays false when the component has no wrapper, so clicks then pass through.
    bool active = false;
    if (WidgetWrapper* wrapper = WidgetWrapper::OfChild(*this))
        wrapper->WithWidgetManager([&](WidgetManager& manager) { active = manager.pathDragActive; });
    return active;
}

bool DnDAreaComponent::hitTest(int, int)
{
    return highlighted || IsPageDragActive();
}

void DnDAreaComponent::paint(juce::Graphics& g)
{
    g.fillAll(findColour(kBackgroundColourId));
    if (image.isValid())
        DrawPicture(g, image, getLocalBounds());
    if (!highlighted)
        return;
    // The dropping picture goes on top of the normal one; the plain colour is a fill over the
    // whole area.
    if (droppingImage.isValid())
        DrawPicture(g, droppingImage, getLocalBounds());
    else
        g.fillAll(findColour(kDroppingColourId));
}

bool DnDAreaComponent::IsInterestedInPaths(const std::vector<Path>& paths)
{
    // MIDI and Audio take exactly one path, so two MIDI files together are refused. All opens no
    // file and accepts even an empty list; an unknown number accepts nothing.
    switch (acceptedFormat)
    {
    case All:
        return true;
    case MIDI:
        return paths.size() == 1 && IsMidiPath(paths.front());
    case Audio:
        return paths.size() == 1 && IsSamplePath(paths.front());
    default:
        return false;
    }
}

void DnDAreaComponent::SetHighlighted(bool on)
{
    highlighted = on;
    repaint();
}

void DnDAreaComponent::PathDragEnter(const std::vector<Path>&, int, int)
{
    SetHighlighted(true);
}

void DnDAreaComponent::PathDragExit(const std::vector<Path>&)
{
    SetHighlighted(false);
}

void DnDAreaComponent::PathDropped(const std::vector<Path>& paths, int, int)
{
    // Cleared before the empty check, so a drop without paths doesn't leave the area highlighted.
    SetHighlighted(false);
    if (paths.empty())
        return;
    droppedPath = paths.front().ToString().ToJuceString();
    if (WidgetWrapper* wrapper = WidgetWrapper::OfChild(*this))
        wrapper->PostMessage(kFileDroppedMessage, 0, 0.0, paths.front().ToString());
}
} // namespace vyr::ScriptUI
