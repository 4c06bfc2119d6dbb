/*
 * Gives a slice marker its own record, context menu and glyph on top of the general sample marker.
 * Moves, mutes and deletions are written to the record, and the view, when there is one, is told
 * of mutes and deletions. The same muted and locked states choose the menu texts and the shape
 * that paint fills in the handle strip.
 */
#include "Vyr/UI/Wave/SliceMarkerItem.h"

#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Wave/MarkerView.h"
#include "Vyr/UI/Widgets/PopupMenuClick.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
// Rounds half up and saturates: 12.5 gives 13, 0.4 gives 0, and values from 4294967295 on give
// that maximum, so the cast stays in range.
uint32_t SliceFrame(double frames)
{
    // Listeners get whole, non-negative frames; a position that is not a number counts as frame 0.
    if (!(frames > 0.0))
        return 0;
    if (frames >= 4294967295.0)
        return 4294967295u;
    return static_cast<uint32_t>(std::floor(frames + 0.5));
}
} // namespace

SliceMarkerItem::SliceMarkerItem(double frames) : SampleMarkerItem(wave::kSliceMarker, nullptr, frames)
{
    locked = false;
    slice.createdAt = SliceFrame(frames);
    slice.position = slice.createdAt;
}

// Only the position follows a move; createdAt keeps the frame given to the constructor.
void SliceMarkerItem::SetPosition(double frames)
{
    SampleMarkerItem::SetPosition(frames);
    slice.position = SliceFrame(frames);
}

void SliceMarkerItem::SetMuted(bool shouldBeMuted, bool notify)
{
    // Stored before the signal goes out, so listeners that read the marker see the new state.
    slice.muted = shouldBeMuted;
    if (notify && view != nullptr)
        view->sliceMuteChanged.Emit(this);
    repaint();
}

juce::PopupMenu SliceMarkerItem::BuildSliceMenu() const
{
    juce::PopupMenu menu;
    menu.addItem(kMenuToggleLock, locked ? "unlock" : "lock");
    menu.addItem(kMenuToggleMute, slice.muted ? "unmute" : "mute");
    menu.addItem(kMenuDelete, "delete");
    return menu;
}

void SliceMarkerItem::SliceMenuFinished(int result)
{
    switch (result)
    {
    case kMenuToggleLock:
        SetLocked(!locked, true);
        break;
    case kMenuToggleMute:
        SetMuted(!slice.muted, true);
        break;
    case kMenuDelete:
        // Set before DeleteSlice, so that the record already says deleted while the view handles
        // it. Nothing here touches the marker after that call.
        slice.deleted = true;
        if (view != nullptr)
            view->DeleteSlice(this);
        else
            setVisible(false);
        break;
    default:
        break;
    }
}

void SliceMarkerItem::mouseDown(const juce::MouseEvent& event)
{
    if (view == nullptr || !view->editable)
        return;
    if (IsPopupMenuClick(event.mods))
    {
        const auto options = juce::PopupMenu::Options().withTargetComponent(this).withStandardItemHeight(
            wave::kMenuItemHeight);
        // The menu answers later, when the marker may have been deleted; the safe pointer is then
        // null and the answer is dropped.
        juce::Component::SafePointer<SliceMarkerItem> self(this);
        BuildSliceMenu().showMenuAsync(options,
                                       [self](int result)
                                       {
                                           if (SliceMarkerItem* marker = self.getComponent())
                                               marker->SliceMenuFinished(result);
                                       });
        return;
    }
    SampleMarkerItem::mouseDown(event);
}

// Builds the shape in unit lengths, centred on x = 0 with y from 0 at the top to 1 at the bottom.
// Muted wins over locked, so a marker that is both shows the cross.
juce::Path SliceMarkerItem::BuildGlyph() const
{
    juce::Path glyph;
    if (slice.muted)
    {
        // Two 2-pixel bars; the unit shape is scaled afterwards, so the thickness is set in unit lengths.
        const float size = static_cast<float>(std::max(1, std::min(GetHandleStripHeight(), glyphSize)));
        // At a size of 10 the thickness is 0.2 units, which scales back to 2 pixels.
        glyph.addLineSegment(juce::Line<float>(-0.5f, 0.0f, 0.5f, 1.0f), 2.0f / size);
        glyph.addLineSegment(juce::Line<float>(-0.5f, 1.0f, 0.5f, 0.0f), 2.0f / size);
    }
    else if (locked)
    {
        glyph.addRectangle(-0.5f, 0.5f, 1.0f, 0.5f);
        juce::Path shackle;
        // JUCE measures arc angles clockwise from the top, so this runs from the left over the top
        // to the right.
        shackle.addCentredArc(0.0f, 0.5f, 0.3f, 0.35f, 0.0f, 1.5f * juce::MathConstants<float>::pi,
                              2.5f * juce::MathConstants<float>::pi, true);
        juce::Path outline;
        // paint fills the glyph, so the arc is turned into the outline of its stroke; filled as it
        // is, it would be a solid half disc.
        juce::PathStrokeType(0.15f).createStrokedPath(outline, shackle);
        glyph.addPath(outline);
    }
    else
    {
        glyph.addTriangle(-0.66f, 0.0f, 0.66f, 0.0f, 0.0f, 1.0f);
    }
    return glyph;
}

void SliceMarkerItem::paint(juce::Graphics& g)
{
    PaintLine(g);
    const int strip = GetHandleStripHeight();
    const int size = std::min(strip, glyphSize);
    if (size <= 0)
        return;
    const auto s = static_cast<float>(size);
    const juce::Path glyph = BuildGlyph();
    const juce::Component& colourSource = view != nullptr ? static_cast<juce::Component&>(*view) : *this;
    const juce::Colour colour = colourSource.findColour(VyrLookAndFeel::sampleMarkerColourId);
    g.setColour(colour.withMultipliedAlpha(0.4f));
    // The half pixel centres the glyph on the one-pixel column at GetLineX. The vertical offset
    // rests it on the bottom of the strip: a strip of 20 and a size of 12 start it at 8.
    g.fillPath(glyph, juce::AffineTransform::scale(s).translated(static_cast<float>(GetLineX()) + 0.5f,
                                                                 static_cast<float>(strip - size)));
}
} // namespace vyr
