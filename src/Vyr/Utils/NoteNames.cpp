/*
 * Converts between note numbers and note names, and looks up controller names and start values.
 * Writing a name splits the number into pitch class and octave by dividing by 12; parsing rebuilds
 * it from the same two parts, with the caller choosing which octave number holds middle C. Writing
 * fixes that octave at 3, so a written name reads back as the same note only when the parser is
 * given 3. All lookups use constant tables indexed or searched in place.
 */
#include "Vyr/Utils/NoteNames.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

namespace vyr
{
namespace
{
// Indexed by pitch class, the semitones above C, so the order is fixed.
constexpr std::array<const char*, 12> kNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                    "F#", "G",  "G#", "A",  "A#", "B"};

// A spelling the parser accepts. Sharps and flats of one key are separate rows with the same pitch
// class, such as "C#" and "Db".
struct PitchClassName
{
    // Compared exactly: upper-case letter, then "#" or a lower-case "b".
    std::string_view name;
    // Semitones above C, 0 to 11.
    int pitchClass;
};

// Flats are accepted when typed; Cb, Fb, E# and B# are not note names here.
constexpr std::array<PitchClassName, 17> kPitchClasses = {{
    {"C", 0},
    {"C#", 1},
    {"Db", 1},
    {"D", 2},
    {"D#", 3},
    {"Eb", 3},
    {"E", 4},
    {"F", 5},
    {"F#", 6},
    {"Gb", 6},
    {"G", 7},
    {"G#", 8},
    {"Ab", 8},
    {"A", 9},
    {"A#", 10},
    {"Bb", 10},
    {"B", 11},
}};

// The note that a bare "C" stands for, and the anchor from which the parser counts octaves.
constexpr int kMiddleC = 60;

// The index is the controller number, so unnamed controllers need their "CC#" entry to keep later
// ones in place. The low halves sit 32 above their high halves: volume is 7 and 39.
constexpr std::array<const char*, 128> kControllerNames = {
    "Bank Select MSB",
    "Modulation Wheel MSB",
    "Breath Controller MSB",
    "CC#3",
    "Foot Pedal MSB",
    "Portamento Time MSB",
    "Data Entry MSB",
    "Volume MSB",
    "Balance MSB",
    "CC#9",
    "Pan Position MSB",
    "Expression MSB",
    "Effect Control 1 MSB",
    "Effect Control 2 MSB",
    "CC#14",
    "CC#15",
    "General Purpose Slider 1",
    "General Purpose Slider 2",
    "General Purpose Slider 3",
    "General Purpose Slider 4",
    "CC#20",
    "CC#21",
    "CC#22",
    "CC#23",
    "CC#24",
    "CC#25",
    "CC#26",
    "CC#27",
    "CC#28",
    "CC#29",
    "CC#30",
    "CC#31",
    "Bank Select LSB",
    "Modulation Wheel LSB",
    "Breath Controller LSB",
    "CC#35",
    "Foot Pedal LSB",
    "Portamento Time LSB",
    "Data Entry LSB",
    "Volume LSB",
    "Balance LSB",
    "CC#41",
    "Pan Position LSB",
    "Expression LSB",
    "Effect Control 1 LSB",
    "Effect Control 2 LSB",
    "CC#46",
    "CC#47",
    "CC#48",
    "CC#49",
    "CC#50",
    "CC#51",
    "CC#52",
    "CC#53",
    "CC#54",
    "CC#55",
    "CC#56",
    "CC#57",
    "CC#58",
    "CC#59",
    "CC#60",
    "CC#61",
    "CC#62",
    "CC#63",
    "Hold Pedal",
    "Portamento",
    "Sustenuto Pedal",
    "Soft Pedal",
    "Legato Pedal",
    "Hold 2 Pedal",
    "Sound Variation",
    "Sound Timbre",
    "Sound Release Time",
    "Sound Attack Time",
    "Sound Brightness",
    "Sound Control 6",
    "Sound Control 7",
    "Sound Control 8",
    "Sound Control 9",
    "Sound Control 10",
    "General Purpose Button 1",
    "General Purpose Button 2",
    "General Purpose Button 3",
    "General Purpose Button 4",
    "CC#84",
    "CC#85",
    "CC#86",
    "CC#87",
    "CC#88",
    "CC#89",
    "CC#90",
    "Effects Level",
    "Tremolo Level",
    "Chorus Level",
    "Celeste Level",
    "Phaser Level",
    "Data Button Increment",
    "Data Button Decrement",
    "Non Registered Parameter LSB",
    "Non Registered Parameter MSB",
    "Registered Parameter LSB",
    "Registered Parameter MSB",
    "CC#102",
    "CC#103",
    "CC#104",
    "CC#105",
    "CC#106",
    "CC#107",
    "CC#108",
    "CC#109",
    "CC#110",
    "CC#111",
    "CC#112",
    "CC#113",
    "CC#114",
    "CC#115",
    "CC#116",
    "CC#117",
    "CC#118",
    "CC#119",
    "All Sounds Off",
    "All Controllers Off",
    "Local Keyboard",
    "All Notes Off",
    "Omni Mode Off",
    "Omni Mode On",
    "Mono Operation",
    "Poly Operation",
};

// Tests ASCII digits only, independent of the locale and of whether char is signed.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Leaves pitchClass untouched when the name is unknown, as for "E#" or "Cb".
bool FindPitchClass(std::string_view name, int& pitchClass)
{
    for (const auto& entry : kPitchClasses)
    {
        if (entry.name == name)
        {
            pitchClass = entry.pitchClass;
            return true;
        }
    }
    return false;
}
} // namespace

String GetNoteName(unsigned note, bool withOctave)
{
    const char* name = kNoteNames[note % 12];
    if (!withOctave)
        return String(name);
    // The cast comes before the subtraction because unsigned arithmetic would wrap for notes below
    // 24. Note 61 gives 61 / 12 - 2 = 3 and, with 61 % 12 = 1, "C#3".
    const int octave = static_cast<int>(note / 12) - 2;
    return String("%1%2").Arg(name).Arg(octave);
}

// Writes note only on success, so a caller's earlier value survives refused text.
bool ParseNoteName(const String& text, int& note, int octaveOfMiddleC)
{
    if (text.IsEmpty())
        return false;

    char first = text[0];
    // A leading digit means a plain note number, for which octaveOfMiddleC plays no part. A
    // leading minus is not accepted here, so negative numbers are refused by the letter test
    // below.
    if (IsDigit(first))
    {
        bool ok = false;
        const int value = text.ToInt(&ok);
        if (ok)
            note = value;
        return ok;
    }

    // Only the first letter is folded. A leading "b" is thus the note B, and "bb3" reads as B
    // flat.
    if (first >= 'a' && first <= 'g')
        first = static_cast<char>(first - 'a' + 'A');
    if (first < 'A' || first > 'G')
        return false;

    // Only a lower-case "b" is a flat: "DB3" is not D flat, and "B3" is not an octave.
    char key[3] = {first, 0, 0};
    uint32_t nameLength = 1;
    // For a one-letter text, index 1 equals the length, so this relies on String giving a
    // character there that is neither "b" nor "#".
    if (text[1] == 'b' || text[1] == '#')
    {
        key[1] = text[1];
        nameLength = 2;
    }
    int pitchClass = 0;
    if (!FindPitchClass(std::string_view(key, nameLength), pitchClass))
        return false;

    if (text.Length() == nameLength)
    {
        note = pitchClass + kMiddleC;
        return true;
    }

    // The octave must start with a digit or with a minus and a digit. Checking this before ToInt
    // refuses forms such as "C+3" and "C 3", whatever ToInt itself would accept.
    const char c0 = text[nameLength];
    const char c1 = text[nameLength + 1];
    if (!IsDigit(c0) && !(c0 == '-' && IsDigit(c1)))
        return false;
    bool ok = false;
    const int octave = text.Mid(nameLength).ToInt(&ok);
    if (!ok)
        return false;

    // 64-bit so that absurd octaves are refused instead of overflowing.
    const std::int64_t value =
        pitchClass + 12 * (static_cast<std::int64_t>(octave) - octaveOfMiddleC) + kMiddleC;
    // With middle C in octave 3, "A3" gives 9 + 0 + 60 = 69; with 4 it gives 57.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    note = static_cast<int>(value);
    return true;
}

// The unsigned parameter turns a negative number into a huge one, so one comparison covers both
// ends. The result points to a literal and must not be freed.
const char* GetControllerName(unsigned controller)
{
    return controller < kControllerNames.size() ? kControllerNames[controller] : "";
}

std::uint8_t GetControllerDefaultValue(unsigned controller)
{
    // Expression (both halves) starts fully open, so notes sound before any expression message arrives.
    return (controller == 11 || controller == 43) ? 127 : 0;
}

} // namespace vyr
