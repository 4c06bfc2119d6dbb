-- intervals: interval names and their sizes in semitones; the diminished and augmented tables are the plain
-- one a semitone smaller and larger (their fourth is keyed "perfect_fourth").

Intervals = {
  unison = 0,
  minor_second = 1,
  major_second = 2,
  minor_third = 3,
  major_third = 4,
  fourth = 5,
  tritone = 6,
  fifth = 7,
  minor_sixth = 8,
  major_sixth = 9,
  minor_seventh = 10,
  major_seventh = 11,
  octave = 12,
}

local function shifted(by)
  local t = {}
  for name, size in pairs(Intervals) do
    t[name == "fourth" and "perfect_fourth" or name] = size + by
  end
  return t
end

DiminishedIntervals = shifted(-1)
AugmentedIntervals = shifted(1)
