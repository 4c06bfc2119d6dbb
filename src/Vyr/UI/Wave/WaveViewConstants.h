#pragma once

namespace vyr::wave
{
/** Marker kinds: the numbers the wave editor and the look-and-feel's tags share. */
enum MarkerKind : int
{
    kStartMarker = 1,
    kEndMarker = 2,
    kLoopStartMarker = 3,
    kLoopEndMarker = 4,
    kPlayCursorMarker = 5,
    kSliceMarker = 6,
    kCrossfadeMarker = 8,
};

/** Start, end, loop and cursor markers: wide enough to grab a 1-pixel line. */
inline constexpr int kMarkerWidth = 20;
/** Slices are denser than the region markers. */
inline constexpr int kSliceMarkerWidth = 10;
/** Largest slice glyph, in pixels. */
inline constexpr int kSliceGlyphSize = 7;
/** Pixels on each side of a marker line (and of the crossfade handle) that take a click. */
inline constexpr int kMarkerHitTolerance = 5;
/** Height of the strip at the top of the marker view where markers can be grabbed anywhere. */
inline constexpr int kHandleStripHeight = 10;
/** Context menus of the editors share this item height. */
inline constexpr int kMenuItemHeight = 18;
/** The length in beats that the slice grid divides (one 4/4 bar). */
inline constexpr double kGridBeats = 4.0;

/** The crossfade handle keeps both curve parameters strictly inside (0, 1): the curves take their logarithms.
 */
inline constexpr float kCrossfadeParameterMin = 1e-7f;
inline constexpr float kCrossfadeParameterMax = 0.9999999f;

/** The closest zoom: 40 pixels per frame, beyond which a frame is only a wider bar. */
inline constexpr float kMinFramesPerPixel = 0.025f;
/** Scale of a newly shown sample. */
inline constexpr double kDefaultFramesPerPixel = 1000.0;
/** Below this, columns hold single frames rather than peaks. */
inline constexpr double kPeakFramesPerPixel = 2.0;
/** From this on, a column's peak comes from the sample's 128-frame summary instead of a scan. */
inline constexpr double kSummaryFramesPerPixel = 64.0;
/** A frame wider than this many pixels is drawn as a bar instead of a point on a line. */
inline constexpr double kFrameBarPixels = 5.0;
/** Pixels around a selection end within which a press moves that end. */
inline constexpr int kSelectionEdgePixels = 10;
/** Frames inside both selection ends where Shift+Alt drags the selection out. */
inline constexpr int kDragOutMarginFrames = 10;
/** Logarithmic display floor: -100 dB and below draw at the lane centre. */
inline constexpr float kLogFloorDecibels = -100.0f;
/** Components are int-sized: a long sample zoomed far in is capped here, well away from overflow. */
inline constexpr int kMaxViewWidth = 1 << 30;

/** Default ruler and marker strip heights of a wave view. */
inline constexpr int kRulerHeight = 10;
inline constexpr int kMarkerAreaHeight = 10;
/** Labels of the selection and of a dragged marker. */
inline constexpr float kWaveLabelFontHeight = 12.0f;
/** Ruler labels. */
inline constexpr float kRulerFontHeight = 11.0f;
/** Smallest distance between ruler ticks (seconds, samples) or labels (beats), in pixels. */
inline constexpr int kRulerMinimumSpacing = 10;

/** Preference holding the ruler's unit (0 seconds, 1 bars and beats, 2 samples). */
inline constexpr const char* kDisplayFormatKey = "TimeView.displayFormat";
} // namespace vyr::wave
