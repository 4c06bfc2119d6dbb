-- vyr.ChordRec: names the chord a set of notes forms (root pitch class, kind symbol, the first note's pitch
-- class). Works on pitch classes: octaves, doublings and voicing do not matter; the order of the notes decides
-- between readings of the same notes, as each note in turn is tried as the root.

ChordRec = {}

-- A dictionary from chroma string to symbol, from symbol and semitone-set pairs.
local function dictionary(entries)
  local d = {}
  for i = 1, #entries, 2 do
    local chroma = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
    for _, semitone in ipairs(entries[i + 1]) do
      chroma[semitone + 1] = 1
    end
    d[table.concat(chroma)] = entries[i]
  end
  return d
end

ChordRec.triads = dictionary({
  "M", {0, 4, 7}, "M", {0, 4}, "m", {0, 3, 7}, "m", {0, 3}, "aug", {0, 4, 8}, "dim", {0, 3, 6},
  "Mb5", {0, 4, 6}, "mbb5", {0, 3, 5},
})

ChordRec.sixthChords = dictionary({"6", {0, 4, 7, 9}, "m6", {0, 3, 7, 9}})

ChordRec.fourNotesChords = dictionary({
  "M7", {0, 4, 7, 11}, "M7", {0, 4, 11}, "7", {0, 4, 7, 10}, "7", {0, 4, 10}, "m7", {0, 3, 7, 10},
  "m7", {0, 3, 10}, "mM7", {0, 3, 7, 11}, "mM7", {0, 3, 11}, "mM7b5", {0, 3, 6, 11}, "mM7bb5", {0, 3, 5, 11},
  "mM7#5", {0, 3, 8, 11}, "m7b5", {0, 3, 6, 10}, "7b5", {0, 4, 6, 10}, "dim7", {0, 3, 6, 9},
  "M7#5", {0, 4, 8, 11}, "7#5", {0, 4, 8, 10}, "m7#5", {0, 3, 8, 10}, "M7b5", {0, 4, 6, 11},
  "7sus2", {0, 2, 7, 10},
})

ChordRec.fifthChords = dictionary({"5", {0, 7}, "5-", {0, 6}})

ChordRec.suspended = dictionary({
  "sus2", {0, 2, 7}, "sus2", {0, 2}, "sus4", {0, 5, 7}, "sus4", {0, 5}, "sus2sus4", {0, 2, 5, 7},
  "sus2sus4", {0, 2, 5}, "M7sus2", {0, 2, 7, 11}, "M7sus2", {0, 2, 11}, "7sus4", {0, 5, 7, 10},
  "M7sus4", {0, 5, 7, 11}, "7sus2sus4", {0, 2, 5, 7, 10}, "M7sus2sus4", {0, 2, 5, 7, 11},
  "7sus2no5", {0, 2, 10}, "7sus4no5", {0, 5, 10}, "M7sus4no5", {0, 5, 11}, "7sus2sus4no5", {0, 2, 5, 10},
  "M7sus2sus4no5", {0, 2, 5, 11}, "sus2#5", {0, 2, 8},
})

ChordRec.extendedChords = dictionary({
  "Madd9", {0, 2, 4, 7}, "Madd9", {0, 2, 4}, "madd9", {0, 2, 3, 7}, "madd9", {0, 2, 3},
  "Maddb9", {0, 1, 4, 7}, "Maddb9", {0, 1, 4}, "maddb9", {0, 1, 3, 7}, "maddb9", {0, 1, 3},
  "Madd#9", {0, 3, 4, 7}, "Madd#9", {0, 3, 4}, "9b5", {0, 2, 4, 6, 10}, "9#5", {0, 2, 4, 8, 10},
  "M9#5", {0, 2, 4, 8, 11}, "M9", {0, 2, 4, 7, 11}, "M9", {0, 2, 4, 11}, "9", {0, 2, 4, 7, 10},
  "9", {0, 2, 4, 10}, "m9", {0, 2, 3, 7, 10}, "m9", {0, 2, 3, 10}, "mM9", {0, 2, 3, 7, 11},
  "mM9", {0, 2, 3, 11}, "7b9", {0, 1, 4, 7, 10}, "7b9", {0, 1, 4, 10}, "M7b9", {0, 1, 4, 7, 11},
  "M7b9", {0, 1, 4, 11}, "m7b9", {0, 1, 3, 7, 10}, "m7b9", {0, 1, 3, 10}, "7#9", {0, 3, 4, 7, 10},
  "7#9", {0, 3, 4, 10}, "M7#9", {0, 3, 4, 7, 11}, "M7#9", {0, 3, 4, 11}, "M11", {0, 2, 4, 5, 7, 11},
  "M11", {0, 2, 4, 5, 11}, "11", {0, 2, 4, 5, 7, 10}, "11", {0, 2, 4, 5, 10}, "m11", {0, 2, 3, 5, 7, 10},
  "mM11", {0, 2, 3, 5, 7, 11}, "mM11", {0, 2, 3, 5, 11}, "M#11", {0, 2, 4, 6, 7, 11},
  "M#11", {0, 2, 4, 6, 11}, "m9/11", {0, 2, 3, 5, 10}, "M13", {0, 2, 4, 5, 7, 9, 11},
  "M13", {0, 2, 4, 5, 9, 11}, "13", {0, 2, 4, 5, 7, 9, 10}, "13", {0, 2, 4, 5, 9, 10},
  "m13", {0, 2, 3, 5, 7, 9, 10}, "m13", {0, 2, 3, 5, 9, 10}, "mM13", {0, 2, 3, 5, 7, 9, 11},
  "mM13", {0, 2, 3, 5, 9, 11}, "6/9", {0, 2, 4, 7, 9}, "6/9", {0, 2, 4, 9}, "m6/9", {0, 2, 3, 7, 9},
  "m6/9", {0, 2, 3, 9}, "m7/11", {0, 3, 5, 7, 10}, "m7/#11", {0, 3, 6, 7, 10}, "m9b5", {0, 2, 3, 6, 10},
})

ChordRec.Chords = {ChordRec.triads, ChordRec.sixthChords, ChordRec.fourNotesChords, ChordRec.fifthChords,
                   ChordRec.suspended, ChordRec.extendedChords}

-- Sets the chroma of the notes relative to root into the twelve elements of chroma.
local function fillChroma(chroma, root, notes)
  for k = 1, 12 do
    chroma[k] = 0
  end
  for _, note in ipairs(notes) do
    local n = note - root
    while n < 0 do
      n = n + 12
    end
    chroma[1 + n % 12] = 1
  end
  return chroma
end

function ChordRec.getChroma(root, notes)
  return fillChroma({}, root, notes)
end

function ChordRec.getChromaString(chroma)
  return table.concat(chroma)
end

-- The chroma strings by their 12-bit masks (bit k: k semitones above the root), made the first time each is
-- met: a chord is recognised from strings the dictionaries already hold, without building one per root.
local chromaStrings = {}
local powers = {}
for k = 0, 12 do
  powers[k] = 2 ^ k
end

local function chromaStringOf(mask)
  local text = chromaStrings[mask]
  if not text then
    local digits = {}
    for k = 0, 11 do
      digits[k + 1] = math.floor(mask / powers[k]) % 2 == 1 and "1" or "0"
    end
    text = table.concat(digits)
    chromaStrings[mask] = text
  end
  return text
end

local present = {}

function ChordRec.chordKind(notes)
  local bass = notes[1] % 12
  -- The pitch classes of all the notes, once: each candidate root only turns them.
  for pc = 0, 11 do
    present[pc] = false
  end
  for _, note in ipairs(notes) do
    present[note % 12] = true
  end
  local mask = 0
  for pc = 0, 11 do
    if present[pc] then
      mask = mask + powers[pc]
    end
  end
  local dictionaries = ChordRec.Chords
  for _, candidate in ipairs(notes) do
    local root = candidate % 12
    local turned = math.floor(mask / powers[root]) + (mask % powers[root]) * powers[12 - root]
    local chroma = chromaStringOf(turned)
    for _, kinds in ipairs(dictionaries) do
      local kind = kinds[chroma]
      if kind then
        return root, kind, bass
      end
    end
  end
end
