#pragma once

#include "Vyr/UI/EnvelopeEditor/EnvelopeFileReaders.h"

#include <vector>

namespace vyr
{
class MultiPointEnvelope;

// The writers of the envelope editor's imports (ApplyCurve, for extracted audio curves, is in
// EnvelopeCurveWriter.h). Each replaces the envelope's points, loop and release, at most 128 steps, under the
// element's lock, with "SyncToHost" on: times are beats. Levels are held to the envelope's range (0 to 1, or
// -1 to 1 when bipolar), curves to -1 to 1 and durations to 0 or more, whatever the file said; where the
// loop end would be negative (a point list of fewer than two steps, no note at all) the loop and release are
// cleared, since that end names no step. Threads: message thread.

void ApplyShapeFile(const ShapeFile& shape, MultiPointEnvelope& envelope);
void ApplyEnvFile(const std::vector<EnvFilePoint>& points, MultiPointEnvelope& envelope);
void ApplyNoteList(MultiPointEnvelope& envelope, const std::vector<EnvelopeNote>& notes);
} // namespace vyr
