#pragma once

// The marker texts of multi-frame (wavetable) sample files. Outside wavetable editors mark such a file with a
// text in its marker-text field (a WAV file's "clm " chunk): "<!>", the frame size in decimal and a blank,
// then, further on, the editor's marker. FLAC files from the first editor carry an "MsHk" application block
// instead, which the FLAC reader turns into that editor's text. The wavetable loader reads the frame size
// from any text holding one of the markers. One place for both, so that the two sides cannot drift apart.

namespace vyr::WavetableMarkers
{
/** Each editor's marker: the word wavetable, a blank and the editor's address in parentheses. */
inline constexpr const char* kFirstEditor = "wavetable (first-editor.invalid)";
inline constexpr const char* kSecondEditor = "wavetable (second-editor.invalid)";
/** What the FLAC reader sets for an "MsHk" block: 2048-frame cycles, marked by the first editor. */
inline constexpr const char* kFlacMarkerText = "<!>2048 wavetable (first-editor.invalid)";
} // namespace vyr::WavetableMarkers
