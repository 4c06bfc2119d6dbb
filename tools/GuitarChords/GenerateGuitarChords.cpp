// Offline generator of the script library's guitar chord table (src/Vyr/Script/Library/GuitarChords.lua):
//   vyr_guitar_chords_generator > src/Vyr/Script/Library/GuitarChords.lua
// One fingering for every root (sharp names) and chord kind on a six-string guitar in standard tuning: frets
// 0 to 12, -1 for a string not played. The sixteen fingerings players know by heart are written in as they
// are; the others come from a search over every fingering whose sounded notes all belong to the chord, with
// the fretted strings at most four frets apart and at most four fingers (a barre across the lowest fret, with
// no open or silent string under it, counts as one). Of those, the search keeps the one that sounds most of
// the chord's notes, with the root on the lowest sounding string, on the most strings without muted gaps,
// nearest the nut, with the narrowest span, and with no open strings far up the neck. The output is
// committed; the build does not run this tool.

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
using Fingering = std::array<int, 6>;

constexpr std::array<int, 6> kOpenStrings = {40, 45, 50, 55, 59, 64};
constexpr int kHighestFret = 12;
constexpr int kMostFretsApart = 4;
constexpr int kFingers = 4;

const char* const kRoots[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

struct Kind
{
    const char* name;
    std::vector<int> semitones;
};

// The kinds in the table's order, each with the semitone set chord recognition gives it first.
const std::vector<Kind>& Kinds()
{
    static const std::vector<Kind> kinds = {
        {"5", {0, 7}},
        {"5-", {0, 6}},
        {"M", {0, 4, 7}},
        {"m", {0, 3, 7}},
        {"sus2", {0, 2, 7}},
        {"sus2#5", {0, 2, 8}},
        {"sus4", {0, 5, 7}},
        {"sus2sus4", {0, 2, 5, 7}},
        {"dim", {0, 3, 6}},
        {"aug", {0, 4, 8}},
        {"7", {0, 4, 7, 10}},
        {"M7", {0, 4, 7, 11}},
        {"mM7", {0, 3, 7, 11}},
        {"m7", {0, 3, 7, 10}},
        {"m7b5", {0, 3, 6, 10}},
        {"7b5", {0, 4, 6, 10}},
        {"M7#5", {0, 4, 8, 11}},
        {"7#5", {0, 4, 8, 10}},
        {"dim7", {0, 3, 6, 9}},
        {"Madd9", {0, 2, 4, 7}},
        {"madd9", {0, 2, 3, 7}},
        {"6", {0, 4, 7, 9}},
        {"m6", {0, 3, 7, 9}},
        {"9", {0, 2, 4, 7, 10}},
        {"M9", {0, 2, 4, 7, 11}},
        {"m9", {0, 2, 3, 7, 10}},
        {"m7b9", {0, 1, 3, 7, 10}},
        {"7b9", {0, 1, 4, 7, 10}},
        {"M7b9", {0, 1, 4, 7, 11}},
        {"7#9", {0, 3, 4, 7, 10}},
        {"M7#9", {0, 3, 4, 7, 11}},
        {"Maddb9", {0, 1, 4, 7}},
        {"Mb5", {0, 4, 6}},
        {"mbb5", {0, 3, 5}},
        {"M#11", {0, 2, 4, 6, 7, 11}},
        {"mM7#5", {0, 3, 8, 11}},
        {"mM7bb5", {0, 3, 5, 11}},
        {"mM7b5", {0, 3, 6, 11}},
        {"7sus2#5", {0, 2, 8, 10}},
        {"13", {0, 2, 4, 5, 7, 9, 10}},
        {"m13", {0, 2, 3, 5, 7, 9, 10}},
        {"M13", {0, 2, 4, 5, 7, 9, 11}},
        {"m11", {0, 2, 3, 5, 7, 10}},
        {"M11", {0, 2, 4, 5, 7, 11}},
        {"11", {0, 2, 4, 5, 7, 10}},
        {"mM13", {0, 2, 3, 5, 7, 9, 11}},
        {"mM11", {0, 2, 3, 5, 7, 11}},
        {"M9#5", {0, 2, 4, 8, 11}},
        {"9#5", {0, 2, 4, 8, 10}},
        {"9b5", {0, 2, 4, 6, 10}},
        {"mM9", {0, 2, 3, 7, 11}},
        {"Madd#9", {0, 3, 4, 7}},
        {"maddb9", {0, 1, 3, 7}},
        {"7sus2", {0, 2, 7, 10}},
        {"7sus2sus4", {0, 2, 5, 7, 10}},
        {"M7sus2sus4", {0, 2, 5, 7, 11}},
        {"7sus4", {0, 5, 7, 10}},
        {"M7sus2", {0, 2, 7, 11}},
        {"M7sus4", {0, 5, 7, 11}},
        {"m6/9", {0, 2, 3, 7, 9}},
        {"6/9", {0, 2, 4, 7, 9}},
    };
    return kinds;
}

// The fingerings written in as players know them.
const std::map<std::string, Fingering>& Given()
{
    static const std::map<std::string, Fingering> given = {
        {"C5", {-1, 3, 5, 5, -1, -1}}, {"E5", {0, 2, 2, -1, -1, -1}},  {"CM", {-1, 3, 2, 0, 1, 0}},
        {"EM", {0, 2, 2, 1, 0, 0}},    {"GM", {3, 2, 0, 0, 3, 3}},     {"AM", {-1, 0, 2, 2, 2, 0}},
        {"Am", {-1, 0, 2, 2, 1, 0}},   {"Dm", {-1, -1, 0, 2, 3, 1}},   {"Cm", {-1, 3, 5, 5, 4, 3}},
        {"C7", {-1, 3, 2, 3, 1, 0}},   {"G7", {3, 2, 0, 0, 0, 1}},     {"Fsus2", {-1, 8, 10, 10, 8, 8}},
        {"C13", {-1, 3, 5, 3, 5, 5}},  {"CM7#5", {-1, 3, 2, 1, 0, 0}}, {"Csus2#5", {-1, 3, 0, 1, 1, -1}},
        {"E6/9", {-1, 7, 5, 5, 7, 7}}, {"A#M", {-1, 1, 3, 3, 3, 1}}};
    return given;
}

bool Playable(const Fingering& f)
{
    int lowest = kHighestFret + 1;
    int highest = 0;
    int fretted = 0;
    for (int fret : f)
        if (fret > 0)
        {
            lowest = std::min(lowest, fret);
            highest = std::max(highest, fret);
            ++fretted;
        }
    if (fretted <= kFingers)
        return highest - lowest <= kMostFretsApart || fretted == 0;
    if (highest - lowest > kMostFretsApart)
        return false;
    // More strings than fingers: one finger bars the lowest fret from the lowest string fretted there up to
    // the highest string, so none of those strings can be open or silent.
    int barreFrom = 0;
    while (f[barreFrom] != lowest)
        ++barreFrom;
    int fingers = 1;
    for (int s = 0; s < 6; ++s)
    {
        if (s > barreFrom && f[s] < lowest)
            return false;
        if (f[s] > lowest)
            ++fingers;
    }
    return fingers <= kFingers;
}

/** The fingering's merit for the chord (pitch classes relative to C in `chord`, root `root`); lower is worse.
    Fingerings that sound a note outside the chord, leave out the root or sound too few strings never get
   here. */
int Merit(const Fingering& f, int root, const std::vector<bool>& chord, int chordSize)
{
    std::vector<bool> sounded(12, false);
    int strings = 0;
    int gaps = 0;
    int first = -1;
    int last = -1;
    int highest = 0;
    int lowest = kHighestFret + 1;
    for (int s = 0; s < 6; ++s)
    {
        if (f[s] < 0)
            continue;
        sounded[(kOpenStrings[s] + f[s]) % 12] = true;
        ++strings;
        if (first < 0)
            first = s;
        last = s;
        highest = std::max(highest, f[s]);
        if (f[s] > 0)
            lowest = std::min(lowest, f[s]);
    }
    for (int s = first; s <= last; ++s)
        if (f[s] < 0)
            ++gaps;
    int covered = 0;
    for (int pc = 0; pc < 12; ++pc)
        if (sounded[pc] && chord[pc])
            ++covered;
    const bool rootInBass = (kOpenStrings[first] + f[first]) % 12 == root;
    const int span = highest > 0 ? highest - lowest : 0;
    // Open strings far up the neck ring apart from the hand's shape.
    int openFarUp = 0;
    if (highest > 5)
        for (int fret : f)
            openFarUp += fret == 0 ? 1 : 0;
    (void)chordSize;
    return 100 * covered + (rootInBass ? 60 : 0) + 10 * strings - 40 * gaps - 6 * highest - 5 * span -
           15 * openFarUp;
}

Fingering Search(int root, const Kind& kind)
{
    std::vector<bool> chord(12, false);
    for (int semitone : kind.semitones)
        chord[(root + semitone) % 12] = true;
    const int leastStrings = std::string(kind.name) == "5" || std::string(kind.name) == "5-" ? 2 : 3;
    std::array<std::vector<int>, 6> options;
    for (int s = 0; s < 6; ++s)
    {
        options[s].push_back(-1);
        for (int fret = 0; fret <= kHighestFret; ++fret)
            if (chord[(kOpenStrings[s] + fret) % 12])
                options[s].push_back(fret);
    }
    Fingering best{-1, -1, -1, -1, -1, -1};
    int bestMerit = -1000000;
    Fingering f{};
    std::array<std::size_t, 6> at{};
    while (true)
    {
        int strings = 0;
        bool rootSounded = false;
        for (int s = 0; s < 6; ++s)
        {
            f[s] = options[s][at[s]];
            if (f[s] >= 0)
            {
                ++strings;
                rootSounded = rootSounded || (kOpenStrings[s] + f[s]) % 12 == root;
            }
        }
        if (strings >= leastStrings && rootSounded && Playable(f))
        {
            const int merit = Merit(f, root, chord, static_cast<int>(kind.semitones.size()));
            if (merit > bestMerit)
            {
                bestMerit = merit;
                best = f;
            }
        }
        int s = 0;
        while (s < 6 && ++at[s] == options[s].size())
            at[s++] = 0;
        if (s == 6)
            break;
    }
    return best;
}
} // namespace

int main()
{
    std::printf("-- vyr.GuitarChords: a fingering for every chord name (a sharp root and a kind of chord "
                "recognition),\n-- frets from the lowest string to the highest in standard tuning, -1 for a "
                "string not played.\n-- Generated by tools/GuitarChords: do not edit.\nGuitarChords = {\n");
    for (int root = 0; root < 12; ++root)
        for (const Kind& kind : Kinds())
        {
            const std::string name = std::string(kRoots[root]) + kind.name;
            const auto given = Given().find(name);
            const Fingering f = given != Given().end() ? given->second : Search(root, kind);
            std::printf("  [\"%s\"] = {%d, %d, %d, %d, %d, %d},\n", name.c_str(), f[0], f[1], f[2], f[3],
                        f[4], f[5]);
        }
    std::printf("}\n");
    return 0;
}
