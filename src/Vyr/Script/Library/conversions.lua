-- vyr.conversions: beats (quarter notes), milliseconds and samples at the current tempo and sample rate.
-- Each call reads them anew; none rounds. They need a block being processed.

function beat2ms(beat)
  return beat * getBeatDuration()
end

function ms2beat(ms)
  return ms / getBeatDuration()
end

function ms2samples(milli)
  return milli * 0.001 * getSamplingRate()
end

function samples2ms(samples)
  return 1000 * samples / getSamplingRate()
end

function waitBeat(beat)
  wait(beat2ms(beat))
end
