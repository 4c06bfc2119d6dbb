// The library modules a script requires for pitch material and helpers: the scale, interval and chord tables,
// chord recognition, the fretboard and its chord fingerings, and the optional classes (random cycle, updater,
// plain classes, strict mode). Each case runs Lua on a real manager; a chunk answers "ok" or the first
// mismatch.
#include "ScriptLibraryFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace vyr::test::script
{
namespace
{
using MusicTheoryLibraryTest = ScriptLibraryFixture;

// Compares a table of arrays with a text of "key=v v v;" entries: same keys, same values in the same order.
const char* const kSameLists = R"(
function sameLists(actual, expected)
  local count = 0
  for entry in expected:gmatch("[^;]+") do
    local key, values = entry:match("^%s*(.-)=(.*)$")
    local list = actual[key]
    if list == nil then return "missing " .. key end
    local i = 0
    for v in values:gmatch("%S+") do
      i = i + 1
      if list[i] ~= tonumber(v) then return key .. "[" .. i .. "] is " .. tostring(list[i]) end
    end
    if #list ~= i then return key .. " has " .. #list .. " values" end
    count = count + 1
  end
  for _ in pairs(actual) do count = count - 1 end
  if count ~= 0 then return "extra entries" end
  return "ok"
end
)";

// Compares whole tables with lists written out in text, so a changed, missing or additional entry
// shows up by its key or as a count. The chunks share one Lua state: sameLists and the tables a
// chunk loads with require stay global for the chunks after it, so their order matters.
TEST_F(MusicTheoryLibraryTest, TheScaleIntervalAndChordTablesHoldTheirListsExactly)
{
    // sameLists must exist before the first chunk. It adds one for each expected entry and takes
    // one off for each actual entry, so a total other than 0 means that the table holds more than
    // the text.
    Start(kSameLists);
    // The first table is kept before the second require, since comparing identity is what shows
    // that the module was not run twice. rawget looks at the global table without going through a
    // metatable.
    EXPECT_EQ(InBlock(R"(
require "scales"
local first = Scales
require "scales"
result = sameLists(Modes, "ionian=0 2 4 5 7 9 11 12; dorian=0 2 3 5 7 9 10 12; phyrgian=0 1 3 5 7 8 10 12;"
  .. "lydian=0 2 4 6 7 9 11 12; mixolydian=0 2 4 5 7 9 10 12; aeolian=0 2 3 5 7 8 10 12;"
  .. "locrian=0 1 3 5 6 8 10 12")
if result == "ok" and first ~= Scales then result = "a second require rebuilt the tables" end
if result == "ok" and rawget(_G, "mode") ~= nil then result = "the mode maker is global" end
)"),
              "ok");
    // Values are compared by position, so a list that does not ascend, such as eblues with 8
    // before 6, must keep its order. The key "phyrgian" is part of what scripts see: it must exist
    // in this spelling, and "phrygian" must not.
    EXPECT_EQ(InBlock(R"(
result = sameLists(Scales, "majorPentatonic=0 2 3 7 9; newPentatonic=0 2 3 6 9; japanesePentatonic=0 1 5 7 8;"
  .. "balinesePentatonic=0 1 5 6 8; pelogPentatonic=0 1 3 7 10; hemitonicPentatonic=0 2 3 7 11;"
  .. "variationPentatonic=0 4 7 9 10; harmonicMinor=0 2 3 5 7 8 11; melodicMinor=0 2 3 5 7 9 11;"
  .. "wholeTone=0 2 4 6 8 10; augmented=0 3 4 6 8 11; diminished=0 2 3 5 6 8 9 11; enigmatic=0 1 4 6 8 10 11;"
  .. "byzantine=0 1 4 5 7 8 11; locrian=0 2 4 5 6 8 10; persian=0 1 4 5 7 10 11; spanish=0 1 3 4 5 6 8 10;"
  .. "hungarian=0 2 3 6 7 8 10; nativeamerican=0 2 4 6 9 11; bebop=0 2 4 5 7 8 9 11;"
  .. "barbershop1=0 2 4 5 7 11 14 17 19 23; barbershop2=0 7 12 16 19 23; rain=10 14 16 18 20 24 26 30 32;"
  .. "crystalline=0 7 11 15 19 26 27 34 38 42 46 53 54 61 65 69; popularblues=0 3 5 6 7 10;"
  .. "blues=0 3 4 7 8 15 19; disharmony=0 1 4 5 7 8 11 12 14 15 18 19 21 22 25 26;"
  .. "gracemajor=0 5 8 13 17 19 25 30; eblues=0 2 4 7 8 6 13 17")
if result == "ok" and (Modes.phrygian ~= nil or Modes.phyrgian[2] ~= 1) then result = "the third mode's key" end
)"),
              "ok");
    // Names stand in semitone order, so the Lua index gives the size. The minor third is entry 4:
    // 3 semitones plain, 2 diminished and 4 augmented. A diminished unison is therefore -1. The
    // fourth is called perfect_fourth in the two shifted tables, and the sizes of 13 rule out
    // further keys.
    EXPECT_EQ(InBlock(R"(
require "intervals"
local names = {"unison", "minor_second", "major_second", "minor_third", "major_third", "fourth", "tritone",
               "fifth", "minor_sixth", "major_sixth", "minor_seventh", "major_seventh", "octave"}
result = "ok"
for i, name in ipairs(names) do
  local shiftedName = name == "fourth" and "perfect_fourth" or name
  if Intervals[name] ~= i - 1 or DiminishedIntervals[shiftedName] ~= i - 2
     or AugmentedIntervals[shiftedName] ~= i then
    result = name
  end
end
local sizes = {}
for _, t in ipairs({Intervals, DiminishedIntervals, AugmentedIntervals}) do
  local n = 0
  for _ in pairs(t) do n = n + 1 end
  sizes[#sizes + 1] = n
end
if result == "ok" and table.concat(sizes, " ") ~= "13 13 13" then result = "sizes " .. table.concat(sizes, " ") end
if result == "ok" and Intervals.perfect_fourth ~= nil then result = "a perfect fourth in the plain table" end
)"),
              "ok");
    // CommonChords is no plain subset of Chords: it holds mmaj9, which Chords must lack. An edit
    // to one table therefore cannot simply be copied to the other.
    EXPECT_EQ(InBlock(R"(
require "chords"
result = sameLists(Chords, "+2=0 2;+3=0 4;+4=0 6;+b3=0 3;5=0 7;b5=0 6;"
  .. "6sus4(-5)=0 6 9;aug=0 4 8;dim=0 3 6;dim5=0 4 6;maj=0 4 7;min=0 3 7;sus2=0 2 7;sus2sus4(-5)=0 2 6;"
  .. "sus4=0 5 7;6=0 4 7 9;6sus2=0 2 7 9;6sus4=0 5 7 9;7=0 4 7 10;7#5=0 4 8 10;7b5=0 4 6 10;7sus2=0 2 7 10;"
  .. "7sus4=0 5 7 10;add2=0 2 4 7;add4=0 4 6 7;add9=0 4 7 14;dim7=0 3 6 9;dim7susb13=0 3 9 20;madd2=0 2 3 7;"
  .. "madd4=0 3 6 7;madd9=0 3 7 14;mmaj7=0 3 7 11;m6=0 3 7 9;m7=0 3 7 10;m7#5=0 3 8 10;m7b5=0 3 6 10;"
  .. "maj7=0 4 7 11;maj7#5=0 4 8 11;maj7b5=0 4 6 11;maj7sus2=0 2 7 11;maj7sus4=0 5 7 11;sus2sus4=0 2 5 7;"
  .. "6/7=0 4 7 9 10;6add9=0 4 7 9 14;7#5b9=0 4 8 10 13;7#9=0 4 7 10 15;7#9b5=0 4 6 10 15;7/11=0 4 7 10 18;"
  .. "7/13=0 4 7 10 21;7add4=0 4 6 7 10;7b9=0 4 7 10 13;7b9b5=0 4 6 10 13;7sus4/13=0 5 7 10 21;"
  .. "9=0 4 7 10 14;9#5=0 4 8 10 14;9b5=0 4 6 10 14;9sus4=0 7 10 14 18;m maj9=0 3 7 11 14;m6/7=0 3 7 9 10;"
  .. "m6/9=0 3 7 9 14;m7/11=0 3 7 10 18;m7add4=0 3 6 7 10;m9=0 3 7 10 14;m9/11=0 3 10 14 18;"
  .. "m9b5=0 3 6 10 14;maj6/7=0 4 7 9 11;maj7/11=0 4 7 11 18;maj7/13=0 4 7 11 21;maj9=0 4 7 11 14;"
  .. "maj9#5=0 4 8 11 14")
if result == "ok" then
  result = sameLists(CommonChords, "aug=0 4 8;dim=0 3 6;dim5=0 4 6;maj=0 4 7;min=0 3 7;sus2=0 2 7;sus4=0 5 7;"
    .. "6=0 4 7 9;7=0 4 7 10;7sus2=0 2 7 10;7sus4=0 5 7 10;add2=0 2 4 7;add4=0 4 6 7;add9=0 4 7 14;"
    .. "dim7=0 3 6 9;madd9=0 3 7 14;mmaj7=0 3 7 11;m6=0 3 7 9;m7=0 3 7 10;m7#5=0 3 8 10;m7b5=0 3 6 10;"
    .. "maj7=0 4 7 11;maj7#5=0 4 8 11;maj7b5=0 4 6 11;9=0 4 7 10 14;m6/7=0 3 7 9 10;m6/9=0 3 7 9 14;"
    .. "m7/11=0 3 7 10 18;m7add4=0 3 6 7 10;m9=0 3 7 10 14;m9/11=0 3 10 14 18;m9b5=0 3 6 10 14;"
    .. "maj9=0 4 7 11 14;mmaj9=0 3 7 11 14")
end
if result == "ok" and Chords.mmaj9 ~= nil then result = "Chords has an mmaj9" end
)"),
              "ok");
}

TEST_F(MusicTheoryLibraryTest, ChordRecognitionNamesRootKindAndBass)
{
    // Loaded at start-up, so the chunks below find ChordRec as a global.
    Start(R"(require "vyr.ChordRec")");
    // Notes, then the three answers ("none" for no reading).
    const char* const cases = R"(
local cases = {
  {{60, 64, 67}, "0 M 0"}, {{64, 67, 72}, "0 M 4"}, {{60, 67}, "0 5 0"}, {{60, 66}, "0 5- 0"},
  {{60, 62}, "0 sus2 0"}, {{60, 68}, "8 M 0"}, {{60}, "none"}, {{48, 60, 64, 67, 76}, "0 M 0"},
  {{62, 60, 64, 67}, "2 7sus2sus4no5 2"}, {{57, 60, 64, 67}, "9 m7 9"}, {{60, 64, 67, 69}, "0 6 0"},
  {{60, 63, 67, 70, 74, 77}, "0 m11 0"}, {{-1, 3, 6}, "11 M 11"}, {{60, 61, 62, 63, 64, 65}, "none"},
  {{60, 62, 63, 65, 70}, "0 m9/11 0"},
}
result = "ok"
for _, c in ipairs(cases) do
  local root, kind, bass = ChordRec.chordKind(c[1])
  local answer = root and (root .. " " .. kind .. " " .. bass) or "none"
  if answer ~= c[2] then result = table.concat(c[1], ",") .. " gives " .. answer end
end
if ChordRec.getChromaString(ChordRec.getChroma(0, {60, 64, 67})) ~= "100010010000" then result = "chroma" end
)";
    // Root and bass are pitch classes from 0 to 11, and the bass is the first note given, not the
    // lowest: 62, 60, 64, 67 has bass 2. It also decides between readings: 57, 60, 64, 67 is m7 on
    // 9, while the same pitch classes starting from 60 are a 6 on 0. Octave doublings change
    // nothing, and -1 wraps to 11. A chroma has one digit for each pitch class, so 60, 64, 67 sets
    // positions 0, 4 and 7.
    EXPECT_EQ(InBlock(cases), "ok");
    // The seen table spans all groups, because a chroma listed in two of them would have two
    // names. The sizes are given in group order, so moving a chord from one group to another shows
    // up too.
    EXPECT_EQ(InBlock(R"(
local sizes = {}
local seen = {}
result = "ok"
for _, d in ipairs(ChordRec.Chords) do
  local n = 0
  for chroma in pairs(d) do
    n = n + 1
    if seen[chroma] then result = chroma .. " twice" end
    seen[chroma] = true
  end
  sizes[#sizes + 1] = n
end
if result == "ok" then result = table.concat(sizes, " ") end
)"),
              "8 2 19 2 18 56");
    // An empty list raises a Lua error instead of giving no reading, so callers must pass at least
    // one note.
    EXPECT_NE(InBlock("ChordRec.chordKind({})").find("attempt to perform arithmetic"), std::string::npos);
}

TEST_F(MusicTheoryLibraryTest, TheFretboardPlacesStealsAndReleasesStrings)
{
    // The board has six strings given by their open notes, lowest first, and 12 frets. Its
    // callback collects the numbers of released strings, and board() empties that list so that
    // each case starts from nothing. place() answers "string@fret", or "nil" when the note finds
    // no string.
    Start(R"(
require "vyr.Fretboard"
released = {}
function board()
  released = {}
  return Fretboard({40, 45, 50, 55, 59, 64}, 12, function(s) released[#released + 1] = s end)
end
function place(f, note) local s = f:findFreeStringForNote({note = note}) return s and (s .. "@" .. f.fretboard[s].fret) or "nil" end
)");
    // Fret is note minus open string: 48 goes to string 2 as 48 - 45 = 3, and 60 to string 5 as 60
    // - 59 = 1. The open strings 4 and 6 count as fret 0, so the hand spans 0 to 3.
    EXPECT_EQ(InBlock(R"(
local f = board()
local placed = {}
for _, note in ipairs({48, 52, 55, 60, 64}) do placed[#placed + 1] = place(f, note) end
local lo, hi = f:handPosition()
result = table.concat(placed, " ") .. " | " .. #released .. " | " .. lo .. " " .. hi
)"),
              "2@3 3@2 4@0 5@1 6@0 | 0 | 0 3");
    // Note 67 would fit the free string 5 at fret 8, yet it takes string 6 at fret 3 and releases
    // the 64 sounding there. The range ends at 40 below and at 64 + 12 = 76 above, so 39 and 77
    // find no string.
    EXPECT_EQ(InBlock(R"(
local f = board()
result = place(f, 64) .. " " .. place(f, 67) .. " | " .. table.concat(released, ",") .. " | "
  .. place(f, 39) .. " " .. place(f, 77)
)"),
              "6@0 6@3 | 6 | nil nil");
    // Note 41 fits string 1 alone, at fret 1, since the next string starts at 45. The final count
    // of one busy string shows that the release also cleared the flags set by hand.
    EXPECT_EQ(InBlock(R"(
-- Every string busy far up the neck: a low note that no string can take within the hand releases them all
-- and goes to the highest string whose range holds it.
local f = board()
for i = 1, 6 do
  local s = f.fretboard[i]
  s.on, s.fret, s.event = true, 10, {note = s.noteFrom + 10}
end
local placed = place(f, 41)
local busy = 0
for i = 1, 6 do if f.fretboard[i].on then busy = busy + 1 end end
result = placed .. " | " .. table.concat(released, ",") .. " | " .. busy
)"),
              "1@1 | 1,2,3,4,5,6 | 1");
    // Releasing a note that is not sounding does nothing. Note 48 frees string 2, and releasing
    // all notes then reports string 3 only, so no string is released twice. A released string has
    // no fret, which is nil and not 0, as 0 means open.
    EXPECT_EQ(InBlock(R"(
local f = board()
place(f, 48)
place(f, 52)
f:release({note = 70})
local quiet = #released
f:release({note = 48})
local afterOne = table.concat(released, ",")
f:releaseAllNotes()
result = quiet .. " | " .. afterOne .. " | " .. table.concat(released, ",") .. " | " .. tostring(f.fretboard[3].fret)
)"),
              "0 | 2 | 2,3 | nil");
    // findFreeString answers a pair of string and fret and can choose differently from
    // findFreeStringForNote: on an empty board 64 goes to string 5 at fret 5 here, but to the open
    // string 6 there. The hand position follows the frets, even though the chunk sets no "on"
    // flag.
    EXPECT_EQ(InBlock(R"(
local f = board()
local three = f:findFreeString({note = 64})
local none = f:findFreeString({note = 30})
f.fretboard[2].fret, f.fretboard[4].fret = 3, 7
local lo, hi = f:handPosition()
result = three[1] .. "@" .. three[2] .. " " .. tostring(none) .. " | " .. lo .. " " .. hi
)"),
              "5@5 nil | 3 7");
    // print is replaced only while the board is built and put back before anything else runs, as
    // later chunks share it. The text is compared exactly, spelling included. This board also gets
    // no release callback.
    EXPECT_EQ(InBlock(R"(
printed = {}
local plain = print
print = function(...) printed[#printed + 1] = table.concat({...}, " ") end
local f = Fretboard.new({40, 45, 50, 55, 59, 64}, 12)
print = plain
result = printed[1] .. " | " .. tostring(f:findFreeStringForNote({note = 64}))
)"),
              "Fretboard.new is deprectated | 6");
}

TEST_F(MusicTheoryLibraryTest, EveryGuitarChordIsPlayableAndSoundsItsChord)
{
    // Each entry holds six frets, lowest string first, where -1 is a string not played and 0 an
    // open one.
    Start(R"(require "vyr.GuitarChords")");
    // The 12 roots times 61 kinds make the 732 entries, so a new kind needs both a line in the
    // kinds table and a new total. A sounded string has pitch class (open + fret) % 12: fret 3 on
    // the string tuned to 45 gives 48 % 12 = 0, a C. Fingerings listed in "given" must match
    // exactly and skip the checks for foreign notes, root and string count. The others need their
    // root and three strings, or two for the kinds "5" and "5-".
    EXPECT_EQ(InBlock(R"(
local roots = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}
-- Each kind's pitch classes above the root, as chord recognition reads them.
local kinds = {
  ["5"] = "0 7", ["5-"] = "0 6", M = "0 4 7", m = "0 3 7", sus2 = "0 2 7", ["sus2#5"] = "0 2 8", sus4 = "0 5 7",
  sus2sus4 = "0 2 5 7", dim = "0 3 6", aug = "0 4 8", ["7"] = "0 4 7 10", M7 = "0 4 7 11", mM7 = "0 3 7 11",
  m7 = "0 3 7 10", m7b5 = "0 3 6 10", ["7b5"] = "0 4 6 10", ["M7#5"] = "0 4 8 11", ["7#5"] = "0 4 8 10",
  dim7 = "0 3 6 9", Madd9 = "0 2 4 7", madd9 = "0 2 3 7", ["6"] = "0 4 7 9", m6 = "0 3 7 9",
  ["9"] = "0 2 4 7 10", M9 = "0 2 4 7 11", m9 = "0 2 3 7 10", m7b9 = "0 1 3 7 10", ["7b9"] = "0 1 4 7 10",
  M7b9 = "0 1 4 7 11", ["7#9"] = "0 3 4 7 10", ["M7#9"] = "0 3 4 7 11", Maddb9 = "0 1 4 7", Mb5 = "0 4 6",
  mbb5 = "0 3 5", ["M#11"] = "0 2 4 6 7 11", ["mM7#5"] = "0 3 8 11", mM7bb5 = "0 3 5 11", mM7b5 = "0 3 6 11",
  ["7sus2#5"] = "0 2 8 10", ["13"] = "0 2 4 5 7 9 10", m13 = "0 2 3 5 7 9 10", M13 = "0 2 4 5 7 9 11",
  m11 = "0 2 3 5 7 10", M11 = "0 2 4 5 7 11", ["11"] = "0 2 4 5 7 10", mM13 = "0 2 3 5 7 9 11",
  mM11 = "0 2 3 5 7 11", ["M9#5"] = "0 2 4 8 11", ["9#5"] = "0 2 4 8 10", ["9b5"] = "0 2 4 6 10",
  mM9 = "0 2 3 7 11", ["Madd#9"] = "0 3 4 7", maddb9 = "0 1 3 7", ["7sus2"] = "0 2 7 10",
  ["7sus2sus4"] = "0 2 5 7 10", M7sus2sus4 = "0 2 5 7 11", ["7sus4"] = "0 5 7 10", M7sus2 = "0 2 7 11",
  M7sus4 = "0 5 7 11", ["m6/9"] = "0 2 3 7 9", ["6/9"] = "0 2 4 7 9",
}
-- The fingerings players know, as given; their notes are not checked ("E6/9" sounds no 6/9 chord).
local given = {
  C5 = "-1 3 5 5 -1 -1", E5 = "0 2 2 -1 -1 -1", CM = "-1 3 2 0 1 0", EM = "0 2 2 1 0 0", GM = "3 2 0 0 3 3",
  AM = "-1 0 2 2 2 0", Am = "-1 0 2 2 1 0", Dm = "-1 -1 0 2 3 1", Cm = "-1 3 5 5 4 3", C7 = "-1 3 2 3 1 0",
  G7 = "3 2 0 0 0 1", Fsus2 = "-1 8 10 10 8 8", C13 = "-1 3 5 3 5 5", ["CM7#5"] = "-1 3 2 1 0 0",
  ["Csus2#5"] = "-1 3 0 1 1 -1", ["E6/9"] = "-1 7 5 5 7 7", ["A#M"] = "-1 1 3 3 3 1",
}
local open = {40, 45, 50, 55, 59, 64}
local entries = 0
for _ in pairs(GuitarChords) do entries = entries + 1 end
result = entries == 732 and "ok" or (entries .. " entries")
for r, rootName in ipairs(roots) do
  for kind, semitones in pairs(kinds) do
    local name = rootName .. kind
    local frets = GuitarChords[name]
    if not frets or #frets ~= 6 then result = "no six frets for " .. name break end
    local inChord, rootSounded, strings = {}, false, 0
    for s in semitones:gmatch("%d+") do inChord[(r - 1 + tonumber(s)) % 12] = true end
    for i = 1, 6 do
      local fret = frets[i]
      if type(fret) ~= "number" or fret < -1 or fret > 12 or fret % 1 ~= 0 then result = name .. " fret " .. i end
      if fret >= 0 then
        local pc = (open[i] + fret) % 12
        strings = strings + 1
        if pc == r - 1 then rootSounded = true end
        if not inChord[pc] and not given[name] then result = name .. " sounds a note outside its chord" end
      end
    end
    if given[name] then
      if table.concat(frets, " ") ~= given[name] then result = name .. " is not as given" end
    elseif not rootSounded then
      result = name .. " leaves out its root"
    elseif strings < ((kind == "5" or kind == "5-") and 2 or 3) then
      result = name .. " sounds " .. strings .. " strings"
    end
  end
end
if GuitarChords.BbM ~= nil then result = "a flat root" end
)"),
              "ok");
}

TEST_F(MusicTheoryLibraryTest, TheOptionalClasses)
{
    // The class maker is the value that require returns, so it has to be stored. Note 60 starts
    // two tasks that trigger the same updater, the second after a wait of 10 ms.
    Start(R"(
require "RandomCycle"
require "vyr.AsyncUpdater"
makeClass = require "vyr.class_compat"
calls = {}
updater = AsyncUpdater(function() calls[#calls + 1] = __LuaManager:getTime() end)
function onNote(e)
  if e.note == 60 then
    spawn(function() updater:trigger(100) end)
    spawn(function() wait(10) updater:trigger(100) end)
  end
end
)");
    // The fixed seed makes the draws repeatable. With 4 values the first draw is 1 and the next
    // three must be 2, 3 and 4 in some order. No value follows itself, even where one cycle meets
    // the next. A cycle of one value therefore has no second draw, and pcall catches the error it
    // raises.
    EXPECT_EQ(InBlock(R"(
math.randomseed(7)
result = "ok"
for round = 1, 20 do
  local cycle = RandomCycle(4)
  local drawn = {cycle:gen()}
  for i = 2, 40 do drawn[i] = cycle:gen() end
  if drawn[1] ~= 1 then result = "the first value is " .. drawn[1] end
  local seen = {}
  for i = 2, 4 do seen[drawn[i]] = true end
  if not (seen[2] and seen[3] and seen[4]) then result = "the first cycle" end
  for i = 2, 40 do if drawn[i] == drawn[i - 1] then result = "a repeat at " .. i end end
end
local one = RandomCycle(1)
local first = one:gen()
local ok = pcall(one.gen, one)
if result == "ok" and (first ~= 1 or ok) then result = 'RandomCycle(1)' end
)"),
              "ok");
    // Calling the class and calling its new function both run __init. The class and its objects
    // share one metatable, so a change to that table reaches both.
    EXPECT_EQ(InBlock(R"(
makeClass("Point")
function Point:__init(x, y) self.x, self.y = x, y end
function Point:sum() return self.x + self.y end
local p = Point(1, 2)
local q = Point.new(3, 4)
result = p:sum() .. " " .. q:sum() .. " " .. Point.__typename .. " " .. tostring(getmetatable(Point) == getmetatable(p))
)"),
              "3 7 Point true");
    // Two triggers 10 ms apart at 48 kHz: one call, 100 ms (4,800 samples) after the first.
    context.SetSampleRate(48000.0f);
    // The sample rate must be set before this block, since it turns the 100 ms into samples:
    // 48,000 * 0.1 = 4,800.
    Block({Note(true, 60, 100, 0)});
    // Further blocks move time past the delay, as the tasks advance only while blocks run.
    for (int block = 0; block < 12; ++block)
        Block();
    // A second trigger that restarted the delay would give 5,280 here. The fallback of -1 keeps
    // the text readable if no call was made.
    EXPECT_EQ(InBlock("result = #calls .. ' ' .. (calls[1] or -1)"), "1 4800");
}

TEST_F(MusicTheoryLibraryTest, StrictModeLoadsAfterStartUpAndReportsUndeclaredGlobals)
{
    // The global is set before strict loads, and the two functions are defined after it at the top
    // level, which strict accepts. Their bodies hold the faulty accesses, so the errors arise when
    // they are called and not at start-up.
    Start(R"(
declared = 1
require "strict"
function readUndeclared() return undeclaredName end
function writeUndeclared() otherName = 2 end
)");
    EXPECT_EQ(Global("debug"), "nil") << "strict needs no public debug library";
    EXPECT_NE(ErrorOf("readUndeclared()").find("variable 'undeclaredName' is not declared"),
              std::string::npos);
    EXPECT_NE(ErrorOf("writeUndeclared()").find("assign to undeclared variable 'otherName'"),
              std::string::npos);
    // A global that already exists can still be read and assigned.
    EXPECT_EQ(ErrorOf("declared = declared + 1"), "");
}
} // namespace
} // namespace vyr::test::script
