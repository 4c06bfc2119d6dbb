#pragma once

#include "Vyr/UI/Wave/SampleMarkerItem.h"

#include <cstdint>

namespace vyr
{
/** The slice as listeners receive it with the marker. Only muted, deleted and the positions mean anything
    here; the other fields travel with it unchanged. */
struct SliceRecord
{
    int kind = 2;
    uint32_t createdAt = 0;
    /** The marker's position rounded to whole frames. */
    uint32_t position = 0;
    bool flag = false;
    bool muted = false;
    bool deleted = false;
    float weight = 1.0f;
};

/** A slice point: unlocked at creation, with a glyph instead of a tag and a menu to lock, mute or delete it.

    Threads: message thread. */
class SliceMarkerItem : public SampleMarkerItem
{
  public:
    /** Menu ids of the slice menu. */
    enum MenuIds
    {
        kMenuToggleLock = 1,
        kMenuToggleMute = 2,
        kMenuDelete = 3,
    };

    explicit SliceMarkerItem(double frames);

    void SetPosition(double frames) override;
    int GetKind() const override { return wave::kSliceMarker; }
    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    bool IsMuted() const noexcept { return slice.muted; }
    /** With notify and a view, emits the view's sliceMuteChanged. */
    void SetMuted(bool shouldBeMuted, bool notify);
    bool IsDeleted() const noexcept { return slice.deleted; }
    const SliceRecord& GetSlice() const noexcept { return slice; }

    /** The slice menu: "lock"/"unlock", "mute"/"unmute", "delete". */
    juce::PopupMenu BuildSliceMenu() const;
    /** Acts on an id of the slice menu (0: dismissed). */
    void SliceMenuFinished(int result);

  private:
    juce::Path BuildGlyph() const;

    SliceRecord slice;
};
} // namespace vyr
