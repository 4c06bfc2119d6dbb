// The loop-slicing oscillator's exports, from an instrument that plays the loop: one MIDI note per slice from
// "SliceStart" on (wrapped, and without notes past 127 but with their time), the loop rendered once at its
// tempo into a WAV in the sample's own format and rate while the voices' loop keeps its render rate, and no
// file at all where the path cannot be written.
#include "LupexTestSupport.h"

#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Utils/DefaultInputStream.h"
#include "Vyr/Utils/MidiFileReader.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
using vyr::LupexOscillator;
using vyr::Path;
using vyr::String;
using vyr::test::lupex::LupexRig;

/** Loop data cutting `frames` into `slices` equal slices: 1 bar of 4/4 playing at `tempo`, `gain` dB. */
std::vector<std::uint8_t> ExportLoopData(std::uint32_t frames, std::uint32_t slices, float tempo,
                                         float gain = 0.0f)
{
    vyr::Scoopex::SliceSettings settings;
    settings.useSampleSlices = true;
    // The first slice starts at frame 0 without a marker, so one marker fewer than the slice count
    // is enough: 10 slices take 9 markers.
    for (std::uint32_t k = 1; k < slices; ++k)
    {
        vyr::Scoopex::SliceMarker marker;
        marker.kind = vyr::Scoopex::SliceMarker::SampleSlice;
        // The product is taken in 64 bits so that a long loop cannot overflow it, and the division
        // rounds down. 96,000 frames in 10 slices cut at 9,600, 19,200 and so on; in 130 slices
        // they cut at 738, 1,476 and 2,215, so slice lengths may differ by a frame.
        marker.position = marker.detectedPosition =
            static_cast<std::uint32_t>(std::uint64_t{frames} * k / slices);
        marker.forced = true;
        settings.markers.push_back(marker);
    }
    settings.regionEnd = frames;
    vyr::Scoopex::SlicePlayback playback;
    playback.decay = 0.5f;
    playback.sliceExtension = 1.0f;
    playback.extensionTime = 0.5f;
    playback.autoSliceExtension = true;
    playback.gain = gain;
    std::vector<std::uint8_t> block;
    vyr::Scoopex::Loop::WriteLoopData(settings, vyr::Scoopex::LoopTiming{1, 0, 4, 4, tempo, false}, playback,
                                      block);
    return block;
}

/** A mono 16-bit WAV of `frames` at `rate` with the loop data as "Qorv"; value(n) in -1..1. */
void WriteExportSourceWav(const std::string& path, std::uint32_t rate, std::uint32_t frames,
                          const std::vector<std::uint8_t>& loopData,
                          const std::function<double(std::uint32_t)>& value)
{
    using vyr::test::sampler::PutTag;
    using vyr::test::sampler::PutU16;
    using vyr::test::sampler::PutU32;
    // The body is collected first because the RIFF header ahead of it holds its size. That size
    // counts from the "WAVE" tag on, without the 8 bytes of the "RIFF" tag and the size itself.
    std::vector<std::uint8_t> body;
    PutTag(body, "WAVE");
    PutTag(body, "fmt ");
    // A 16-byte PCM format chunk: format 1, one channel, the rate, the bytes per second (88,200 at
    // 44,100 Hz), 2 bytes per frame and 16 bits per sample. A change of the channel count or
    // sample width has to change the derived fields too.
    PutU32(body, 16);
    PutU16(body, 1);
    PutU16(body, 1);
    PutU32(body, rate);
    PutU32(body, rate * 2);
    PutU16(body, 2);
    PutU16(body, 16);
    PutTag(body, "Qorv");
    PutU32(body, static_cast<std::uint32_t>(loopData.size()));
    body.insert(body.end(), loopData.begin(), loopData.end());
    // RIFF chunks start at even offsets, so an odd chunk is followed by a zero byte that its size
    // field does not count. Without it a reader would look for "data" one byte off.
    if (loopData.size() % 2 != 0)
        body.push_back(0);
    PutTag(body, "data");
    PutU32(body, frames * 2);
    // A value of 0.5 becomes 16,383.5 and rounds away from zero to 16,384. The clamp comes before
    // the narrowing cast, so a value past full scale sticks at the limit instead of wrapping to
    // the other sign.
    for (std::uint32_t n = 0; n < frames; ++n)
        PutU16(body, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                         std::clamp(std::lround(value(n) * 32767.0), -32768L, 32767L))));
    std::vector<std::uint8_t> file;
    PutTag(file, "RIFF");
    PutU32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

/** The beat bar of the support (48 kHz, 96,000 frames) cut into `slices`, loaded into the rig. */
void LoadSlicedBar(LupexRig& s, const char* name, std::uint32_t slices, float gain = 0.0f)
{
    using vyr::test::lupex::kLupexBarFrames;
    // 96,000 frames at 48 kHz last two seconds, which is four beats at 120 beats per minute. The
    // tempo written here is therefore the natural one, and the loop plays unstretched.
    vyr::test::lupex::WriteLupexBeatWav(s.File(name), ExportLoopData(kLupexBarFrames, slices, 120.0f, gain));
    s.oscillator->LoadSample(Path(String(s.File(name).c_str())));
    ASSERT_TRUE(s.oscillator->IsReady());
    ASSERT_EQ(s.oscillator->GetLoop()->slices.size(), slices);
}

// Times are in MIDI ticks. The reader below stores -1 as the end of a note until its note-off is
// found.
struct ExportedNote
{
    std::int64_t on = 0;
    std::int64_t off = 0;
    int key = 0;
};

/** The notes of the file's event track (after the conductor track), in order. */
std::vector<ExportedNote> ReadExportedNotes(const std::string& file)
{
    juce::FileInputStream in{juce::File(file)};
    EXPECT_TRUE(in.openedOk());
    vyr::DefaultInputStream stream(&in, false);
    std::vector<vyr::MidiEventList> tracks;
    vyr::MidiFileInfo info;
    vyr::MidiFileReader(stream).ReadTracks(tracks, info);
    // These checks are EXPECT_ because ASSERT_ returns without a value and cannot stand in a
    // function that returns one. The size test below therefore guards the access to the second
    // track by itself.
    EXPECT_EQ(info.division, 480);
    EXPECT_EQ(tracks.size(), 2u);
    std::vector<ExportedNote> notes;
    if (tracks.size() < 2)
        return notes;
    for (const vyr::MidiEvent& event : tracks[1])
    {
        // A note-off closes just the latest note, and just if the keys match. Back-to-back notes
        // thus need the note-off ahead of the next note-on at the same tick; in the other order
        // the earlier note would keep its -1 and fail the caller's comparison.
        if (event.IsNoteOn())
        {
            EXPECT_EQ(event.GetByte2(), 127);
            notes.push_back({event.timestamp, -1, event.GetByte1()});
        }
        else if (event.IsNoteOff() && !notes.empty() && notes.back().key == event.GetByte1())
            notes.back().off = event.timestamp;
    }
    return notes;
}
} // namespace

TEST(LupexExport, SliceNotesStartAtTheWrappedSliceStartAndFollowEachOther)
{
    LupexRig s;
    LoadSlicedBar(s, "ten.wav", 10);
    EXPECT_EQ(LupexOscillator::SliceMidiBaseNote(10), 60);
    // 9,600 frames per slice at 48 kHz and the natural 120 beats per minute: 192 ticks of 480 per beat.
    const std::int64_t ticks = 192;
    // All three starts name slice 3 of 10: 13 - 10 and -7 + 10 both give 3, so one expected
    // sequence serves them all. The negative one matters because the C++ remainder of -7 by 10 is
    // -7, not 3.
    for (const std::int32_t sliceStart : {3, 13, -7})
    {
        SCOPED_TRACE(sliceStart);
        s.oscillator->SetParameter(LupexOscillator::GetParameterIds().sliceStart, sliceStart);
        // The name is the same in each pass, so the second and third exports must replace the file
        // left by the one before.
        const std::string file = s.File("slices.mid");
        ASSERT_TRUE(s.oscillator->WriteSliceMidiFile(Path(String(file.c_str())), 60));
        const std::vector<ExportedNote> notes = ReadExportedNotes(file);
        ASSERT_EQ(notes.size(), 10u);
        for (std::size_t k = 0; k < notes.size(); ++k)
        {
            // From slice 3 the keys run 63 to 69, then wrap to 60, 61 and 62.
            EXPECT_EQ(notes[k].key, 60 + static_cast<int>((k + 3) % 10)) << k;
            EXPECT_EQ(notes[k].on, static_cast<std::int64_t>(k) * ticks) << k;
            EXPECT_EQ(notes[k].off, static_cast<std::int64_t>(k + 1) * ticks) << "back to back, " << k;
        }
    }
}

TEST(LupexExport, SlicesWhoseNotePassesOneHundredTwentySevenKeepTheirTimeWithoutANote)
{
    LupexRig s;
    LoadSlicedBar(s, "many.wav", 130);
    EXPECT_EQ(LupexOscillator::SliceMidiBaseNote(130), 0);
    EXPECT_EQ(LupexOscillator::SliceMidiBaseNote(127), 0);
    // With base note 27, 100 slices take the keys 27 to 126.
    EXPECT_EQ(LupexOscillator::SliceMidiBaseNote(100), 27);
    // Starting at slice 3 puts the two slices without a note in the middle: the order is 3 to 129,
    // then 0, 1, 2. The last three notes would come too early if the skipped slices lost their
    // time.
    s.oscillator->SetParameter(LupexOscillator::GetParameterIds().sliceStart, std::int32_t{3});
    const std::string file = s.File("many.mid");
    ASSERT_TRUE(s.oscillator->WriteSliceMidiFile(Path(String(file.c_str())), 0));
    const std::vector<ExportedNote> notes = ReadExportedNotes(file);
    ASSERT_EQ(notes.size(), 128u) << "slices 128 and 129 have no note";
    const std::vector<vyr::Scoopex::Slice>& slices = s.oscillator->GetLoop()->slices;
    // Sample frames to ticks at 48 kHz and 120 beats per minute.
    const auto toTicks = [](std::int64_t frames)
    { return std::llround(480.0 * 120.0 * frames / 60.0 / 48000.0); };
    // Frames are summed and the sum is converted, so rounding does not pile up. A slice of about
    // 738.5 frames is 14.77 ticks; rounded to 15 each, 130 slices would end at tick 1,950 instead
    // of 1,920.
    std::int64_t frame = 0;
    std::size_t next = 0;
    for (std::uint32_t i = 3; i < 3 + 130; ++i)
    {
        const std::uint32_t index = i % 130;
        if (index <= 127)
        {
            ASSERT_LT(next, notes.size());
            EXPECT_EQ(notes[next].key, static_cast<int>(index));
            EXPECT_EQ(notes[next].on, toTicks(frame)) << index;
            ++next;
        }
        // This stands outside the condition so that slices 128 and 129 advance the time as well.
        frame += slices[index].length;
    }
    EXPECT_EQ(notes.back().key, 2);
    EXPECT_EQ(notes.back().off, toTicks(frame)) << "the skipped slices still take their time";
}

TEST(LupexExport, SixteenBitExportsClipToTheFullScale)
{
    LupexRig s;
    // The bursts of 0.5 raised by 12 dB pass full scale both ways.
    LoadSlicedBar(s, "loud.wav", 4, 12.0f);
    const std::string file = s.File("loud-export.wav");
    ASSERT_TRUE(s.oscillator->RenderLoopForExport(Path(String(file.c_str()))));

    vyr::SampleRef* exported = vyr::SampleRef::Acquire(Path(String(file.c_str())), vyr::SampleRef::kInMemory);
    ASSERT_TRUE(exported != nullptr && exported->IsLoaded() && exported->GetMemorySample() != nullptr);
    const vyr::SampleInfo& info = exported->GetInfo();
    EXPECT_EQ(info.bitsPerSample, 16u);
    EXPECT_EQ(info.channels, 1u);
    EXPECT_EQ(info.frames, vyr::test::lupex::kLupexBarFrames) << "natural tempo: the bar's own length";
    EXPECT_FALSE(info.playbackOptions.loopEnabled);
    // The range starts one 16-bit value into the raw data and spans one value per frame, as the
    // export is mono.
    const auto* values = static_cast<const std::int16_t*>(exported->GetMemorySample()->GetRawData()) + 1;
    const auto [low, high] = std::minmax_element(values, values + info.frames);
    // 12 dB is a factor of about 3.98, which takes 0.5 to 1.99 times full scale. Reaching both
    // exact limits shows that the peaks were clipped, since a wrapped 1.99 would land close to
    // zero.
    EXPECT_EQ(*high, 32767);
    EXPECT_EQ(*low, -32768);
    // The release passes the same mode as the acquire it balances.
    vyr::SampleRef::Release(exported, vyr::SampleRef::kInMemory);
}

TEST(LupexExport, TheLoopIsRenderedOnceAtItsTempoAndTheSamplesRateWhateverTheVoicesRate)
{
    LupexRig s;
    // Two seconds at 44.1 kHz, one bar of 4/4 (natural tempo 120) set to play at 60.
    constexpr std::uint32_t kRate = 44100;
    constexpr std::uint32_t kFrames = 2 * kRate;
    const std::string source = s.File("slow.wav");
    // The source has a burst of 441 frames (10 ms) every 22,050 frames, which is at the start of
    // each of the four slices.
    WriteExportSourceWav(source, kRate, kFrames, ExportLoopData(kFrames, 4, 60.0f),
                         [](std::uint32_t n) { return n % 22050 < 441 ? 0.5 * std::sin(0.1 * n) : 0.0; });
    s.oscillator->LoadSample(Path(String(source.c_str())));
    ASSERT_TRUE(s.oscillator->IsReady());
    const vyr::Scoopex::Loop& shared = *s.oscillator->GetLoop();
    ASSERT_EQ(shared.GetSampleRate(), 48000.0f) << "the voices render at the instrument's rate";
    // The table's address and the stretched length are noted before the export, so that comparing
    // them afterwards shows whether the export touched the loop the voices share.
    const vyr::Scoopex::SliceTable* published = shared.PeekTable();
    const std::uint32_t voicesLength = shared.stretchedLength;

    const std::string file = s.File("slow-export.wav");
    ASSERT_TRUE(s.oscillator->RenderLoopForExport(Path(String(file.c_str()))));
    EXPECT_EQ(shared.GetSampleRate(), 48000.0f);
    EXPECT_EQ(shared.PeekTable(), published) << "the voices' loop published nothing";
    EXPECT_EQ(shared.stretchedLength, voicesLength);

    vyr::SampleRef* exported = vyr::SampleRef::Acquire(Path(String(file.c_str())), vyr::SampleRef::kInMemory);
    ASSERT_TRUE(exported != nullptr && exported->IsLoaded());
    // Four beats at 60 beats per minute last 4 seconds, and 4 * 44,100 is 176,400. Rendering at
    // the voices' 48 kHz would give 192,000 frames, and the natural tempo 88,200.
    EXPECT_EQ(exported->GetInfo().frames, 176400u);
    EXPECT_EQ(exported->GetInfo().sampleRate, 44100.0f);
    vyr::SampleRef::Release(exported, vyr::SampleRef::kInMemory);
}

TEST(LupexExport, AnUnwritablePathWritesNoFileAndSaysSo)
{
    LupexRig s;
    // The folder is writable here, so it is the missing loop that makes both exports fail, and
    // they must do so before creating a file.
    EXPECT_FALSE(s.oscillator->RenderLoopForExport(Path(String(s.File("none.wav").c_str()))))
        << "no sample, no loop";
    EXPECT_FALSE(s.oscillator->WriteSliceMidiFile(Path(String(s.File("none.mid").c_str())), 60));
    EXPECT_FALSE(juce::File(s.File("none.wav")).exists());
    EXPECT_FALSE(juce::File(s.File("none.mid")).exists());

    LoadSlicedBar(s, "bar.wav", 4);
    // A folder that does not exist, and one that no one may write into.
    for (const std::string& target : {s.File("missing") + "/export", std::string("/proc/vyr-loop-export")})
    {
        // /proc is the Linux kernel's own file system, where even root cannot create a file, so
        // this case holds whatever user runs the tests.
        SCOPED_TRACE(target);
        EXPECT_FALSE(s.oscillator->RenderLoopForExport(Path(String((target + ".wav").c_str()))));
        EXPECT_FALSE(s.oscillator->WriteSliceMidiFile(Path(String((target + ".mid").c_str())), 60));
        EXPECT_FALSE(juce::File(target + ".wav").exists());
        EXPECT_FALSE(juce::File(target + ".mid").exists());
    }
    // The folder itself is no file to replace.
    EXPECT_FALSE(s.oscillator->RenderLoopForExport(Path(String(s.File("").c_str()))));
    EXPECT_FALSE(s.oscillator->WriteSliceMidiFile(Path(String(s.File("").c_str())), 60));
    // A refused export must also leave its target alone: the folder has to survive both attempts.
    EXPECT_TRUE(juce::File(s.File("")).isDirectory());
    EXPECT_FALSE(s.oscillator->RenderLoopForExport(Path()));
}
