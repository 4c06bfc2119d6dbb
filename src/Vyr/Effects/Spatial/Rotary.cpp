/*
 * Simulates a rotating-speaker cabinet. The input is summed to mono, driven through a tanh stage
 * and split into a drum signal, shaped by a shelf per microphone that follows the drum's heading,
 * and a horn signal, written to a delay line and read back once per reflection path. Rotor speeds,
 * headings and path tables advance once per period of kChunk frames, and the audio glides between
 * the period's two ends. An optional network of mode delay lines adds the box's resonance. Prepare
 * must succeed before anything is processed; otherwise the input is left as it is.
 */
#include "Vyr/Effects/Spatial/Rotary.h"

#include "Vyr/DSP/Vector/VectorArithmetic.h"
#include "Vyr/DSP/Vector/VectorFillCopy.h"
#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Spatial/RotaryParameterRows.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace vyr
{
namespace
{
constexpr double kRoPi = 3.14159265358979323846;
constexpr double kRoSpeedOfSound = 340.0;

// Indexed by the "Model" value, so the order has to match kRoModelLabels.
constexpr std::array<RotaryCabinetModel, kRotaryModels> kRoCabinets = {{
    {"122", 0.7366, 1.0414, 0.5207, 0.3608231},
    {"145", 0.7112, 0.8382, 0.5334, 0.2667},
    {"30", 0.66, 1.52, 0.506, 0.253},
    {"722", 0.7874, 1.0668, 0.5334, 0.2667},
    {"760", 0.7112, 1.0922, 0.5842, 0.2921},
    {"950", 0.9144, 1.7272, 0.5842, 0.2921},
    {"16", 0.5334, 0.7366, 0.3556, 0.1778},
}};
// Mode numbers along the cabinet's width, height and depth, read by ModeDelay. {1, 0, 0} resonates
// across the width alone, {1, 1, 0} across width and height together.
constexpr std::array<std::array<int, 3>, RotaryState::kModes> kRoModes = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}}};

const char* const kRoSpeedLabels[] = {"Brake", "Chorale", "Tremolo"};
const char* const kRoModelLabels[] = {"122", "145", "30", "722", "760", "950", "16"};
const char* const kRoHornLabels[] = {"Off", "Horn A", "Horn B"};

using Kind = RotaryParameterKind;
// Row order fixes what GetParameterIdByIndex returns. The field tables below are tied to the rows
// by name instead, so they may keep an order of their own.
constexpr RotaryParameterRow kRoRows[] = {
    {"TremoloSpeed", "Tremolo", Kind::Float, 3.0f, 10.0f, 6.8f, ParameterUnit::Hertz, nullptr, 0, false},
    {"ChoraleSpeed", "Chorale", Kind::Float, 0.1f, 3.0f, 0.8f, ParameterUnit::Hertz, nullptr, 0, false},
    {"SpeedMode", "Speed Mode", Kind::Int, 0, 2, 2, ParameterUnit::Generic, kRoSpeedLabels, 3, false},
    {"Model", "Model", Kind::Int, 0, 6, 0, ParameterUnit::Generic, kRoModelLabels, 7, true},
    {"MicDistance", "Mic Distance", Kind::Float, 0.0f, 10.0f, 1.0f, ParameterUnit::Generic, nullptr, 0, true,
     0.1f, true},
    {"MicAngle", "Mic Angle", Kind::Float, 0.0f, 180.0f, 90.0f, ParameterUnit::Generic, nullptr, 0, false},
    {"Drive", "Drive", Kind::Float, 0.0f, 1.0f, 0.0f, ParameterUnit::PercentNormalized, nullptr, 0, false},
    {"Order", "Order", Kind::Int, 0, 3, 2, ParameterUnit::Generic, nullptr, 0, false},
    {"Reflection", "Reflection", Kind::Float, 0.0f, 1.0f, 0.9f, ParameterUnit::PercentNormalized, nullptr, 0,
     false},
    {"BoxReverb", "Box Reverb", Kind::Bool, 0, 1, 1, ParameterUnit::Generic, nullptr, 0, false},
    {"HornFilter", "HornFilter", Kind::Int, 0, 2, 1, ParameterUnit::Generic, kRoHornLabels, 3, true},
    {"DrumVolume", "Drum Vol.", Kind::Float, 0.0f, 1.0f, 1.0f, ParameterUnit::LinearGain, nullptr, 0, false},
    {"HornVolume", "Horn Vol.", Kind::Float, 0.0f, 1.0f, 1.0f, ParameterUnit::LinearGain, nullptr, 0, false},
    {"Radius", "Radius", Kind::Float, 0.0f, 1.0f, 1.0f, ParameterUnit::PercentNormalized, nullptr, 0, false},
    {"DrumCrossover", "Drum Crossover", Kind::Bool, 0, 1, 1, ParameterUnit::Generic, nullptr, 0, false},
    {"DrumHP", "Drum HP", Kind::Bool, 0, 1, 1, ParameterUnit::Generic, nullptr, 0, false},
};
constexpr std::size_t kRoRowCount = std::size(kRoRows);
std::array<ParameterId, kRoRowCount> roIds{};
std::once_flag roRegistered;

struct RoFloat
{
    const char* name;
    float RotaryState::*field;
};
struct RoInt
{
    const char* name;
    std::int32_t RotaryState::*field;
};
struct RoBool
{
    const char* name;
    bool RotaryState::*field;
};
// Each name must be spelt exactly as in kRoRows: GetIdByName gives 0 for a name it cannot find,
// and the parameter would be made with that id.
constexpr RoFloat kRoFloats[] = {{"TremoloSpeed", &RotaryState::tremoloSpeed},
                                 {"ChoraleSpeed", &RotaryState::choraleSpeed},
                                 {"MicDistance", &RotaryState::micDistance},
                                 {"MicAngle", &RotaryState::micAngle},
                                 {"Drive", &RotaryState::drive},
                                 {"Reflection", &RotaryState::reflection},
                                 {"DrumVolume", &RotaryState::drumVolume},
                                 {"HornVolume", &RotaryState::hornVolume},
                                 {"Radius", &RotaryState::radius}};
constexpr RoInt kRoInts[] = {{"SpeedMode", &RotaryState::speedMode},
                             {"Model", &RotaryState::model},
                             {"Order", &RotaryState::order},
                             {"HornFilter", &RotaryState::hornFilter}};
constexpr RoBool kRoBools[] = {{"BoxReverb", &RotaryState::boxReverb},
                               {"DrumCrossover", &RotaryState::drumCrossover},
                               {"DrumHP", &RotaryState::drumHP}};
// The sequence handed to SetGenericIdTable, separate from the row order; a new parameter needs an
// entry here as well as in kRoRows.
constexpr const char* kRoGenericOrder[] = {"SpeedMode", "ChoraleSpeed", "TremoloSpeed", "Drive",
                                           "MicAngle",  "MicDistance",  "Order",        "Reflection",
                                           "BoxReverb", "HornFilter",   "HornVolume",   "DrumVolume",
                                           "Model",     "Radius",       "DrumHP",       "DrumCrossover"};

// Lists by channel and order.
std::array<std::array<std::array<std::int32_t, 3>, kRotaryListPaths>, 8> roLists{};
std::once_flag roListsBuilt;

// Turns the heading about the vertical axis and leaves y alone. Rescaling x and z to unit length
// stops rounding errors from building up over many periods; if the length is zero or not finite,
// the old heading stays.
void RoTurn(RotaryVector& d, double angle) noexcept
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double x = d.x * c - d.z * s;
    const double z = d.x * s + d.z * c;
    const double length = std::hypot(x, z);
    if (length > 0.0 && std::isfinite(length))
        d = {x / length, d.y, z / length};
}

/** exp(-ln 3 / (R t)): two thirds of the way in t seconds; 0 when R t is not positive. */
float RoInertia(float chunkRate, float seconds) noexcept
{
    // With 750 steps per second and 0.5 s, rt is 375 and the factor about 0.9971; after 375 steps
    // one third of the distance to the target is left.
    const float rt = chunkRate * seconds;
    return rt > 0.0f ? static_cast<float>(std::exp(-std::log(3.0) / static_cast<double>(rt))) : 0.0f;
}

std::uint64_t RoLineDelay(float sampleRate) noexcept
{
    // One second's worth of samples, used for the horn line and the mode lines alike.
    return static_cast<std::uint64_t>(sampleRate);
}
} // namespace

const RotaryCabinetModel& RotaryCabinet(std::int32_t model) noexcept
{
    // An out-of-range model falls to the nearest valid one, so callers may pass the raw parameter
    // value.
    return kRoCabinets[static_cast<std::size_t>(std::clamp(model, 0, kRotaryModels - 1))];
}

const std::array<std::int32_t, 3>* RotaryChannelList(std::int32_t list, std::int32_t order) noexcept
{
    // Built on first use and constant afterwards, so the returned pointer stays valid and can be
    // read without a lock.
    std::call_once(roListsBuilt,
                   []
                   {
                       for (int k = 0; k <= 3; ++k)
                       {
                           std::size_t counts[2] = {0, 0};
                           for (int a = -k; a <= k; ++a)
                               for (int b = -k; b <= k; ++b)
                                   for (int c = -k; c <= k; ++c)
                                   {
                                       // Keeps image sources reached by at most k reflections,
                                       // counted over the three axes.
                                       if (std::abs(a) + std::abs(b) + std::abs(c) > k)
                                           continue;
                                       // Each channel gets its own half of the images, with those
                                       // on the dividing plane in both. Swapping the sign of a
                                       // maps one condition onto the other, so both lists have
                                       // equal length: 1, 5, 16 and 38 entries for orders 0 to 3.
                                       // ComputeReflectionPaths relies on this when it uses one
                                       // count for both channels.
                                       if (a + b >= 0)
                                           roLists[static_cast<std::size_t>(k)][counts[0]++] = {a, b, c};
                                       if (b >= a)
                                           roLists[static_cast<std::size_t>(4 + k)][counts[1]++] = {a, b, c};
                                   }
                       }
                   });
    // List 0 belongs to the first channel and any other value to the second, whose lists start at
    // slot 4.
    return roLists[static_cast<std::size_t>((list == 0 ? 0 : 4) + std::clamp(order, 0, 3))].data();
}

// ---- State ------------------------------------------------------------------------------------------------

RotaryState::RotaryState(const RotaryState& other) noexcept
    : ProcessingElementState(other), tremoloSpeed(other.tremoloSpeed), choraleSpeed(other.choraleSpeed),
      speedMode(other.speedMode), model(other.model), micDistance(other.micDistance),
      micAngle(other.micAngle), drive(other.drive), order(other.order), reflection(other.reflection),
      boxReverb(other.boxReverb), hornFilter(other.hornFilter), drumVolume(other.drumVolume),
      hornVolume(other.hornVolume), radius(other.radius), drumCrossover(other.drumCrossover),
      drumHP(other.drumHP), hornSpeed(other.hornSpeed), drumSpeed(other.drumSpeed),
      hornDirection(other.hornDirection), drumDirection(other.drumDirection), microphones(other.microphones),
      drumShelves(other.drumShelves), nextShelves(other.nextShelves), crossover(other.crossover),
      drumHighPass(other.drumHighPass), paths(other.paths), nextPaths(other.nextPaths),
      pathCount(other.pathCount), phase(other.phase), hornActive(other.hornActive),
      modeFilters(other.modeFilters)
{
}

ElementState* RotaryState::Clone(MemoryPool& pool) const
{
    auto* clone = CloneIn(*this, pool);
    // Remembering the pool makes the clone's Prepare carve its lines there instead of creating a
    // pool of its own. The copy constructor brings over neither lines nor rate data, so the clone
    // has to be prepared before it can sound.
    if (clone != nullptr)
        clone->voicePool = &pool;
    return clone;
}

std::size_t RotaryState::MemoryBytes(const RotaryRateData& data, float sampleRate) noexcept
{
    // Has to cover everything Prepare allocates: one horn line, kModes mode lines, and a history
    // of twice the tap count for each of the two horn filters. The last term adds 256 bytes beyond
    // the arrays themselves.
    const std::uint64_t line = dsp::PhantomDelay::FloatsFor(kLineMargin, RoLineDelay(sampleRate));
    const std::size_t filters = 2 * (data.GetFilter(0).reversed.size() + data.GetFilter(1).reversed.size());
    return (static_cast<std::size_t>(line) * (1 + kModes) + filters) * sizeof(float) + 16 * 16;
}

void RotaryState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = static_cast<Rotary*>(GetOwner());
    // Cleared first and set again on the last line, so every early return leaves a state that
    // Process and Reset will not use the lines of.
    ready = false;
    phase = 0;
    if (owner == nullptr || owner->GetPrototypeState() == this || !(sampleRate > 0.0f))
        return;
    data = owner->GetRateData();
    // The horn filter tables belong to one sample rate; with data for another rate the state stays
    // unready.
    if (data == nullptr || data->GetRate() != static_cast<std::int32_t>(sampleRate))
        return;
    MemoryPool* pool = voicePool;
    if (pool == nullptr)
    {
        // A state without a voice pool owns its memory. Preparing again replaces the pool, which
        // frees the former lines, so all of them are attached anew below.
        ownPool = std::make_unique<MemoryPool>(MemoryBytes(*data, sampleRate));
        pool = ownPool.get();
    }
    const std::uint64_t delay = RoLineDelay(sampleRate);
    const auto floats = static_cast<std::size_t>(dsp::PhantomDelay::FloatsFor(kLineMargin, delay));
    float* horn = pool->AllocateArray<float>(floats);
    if (horn == nullptr)
        return;
    // The two kinds of line are set differently: the horn line is read at delays that glide as the
    // horn turns, the mode lines at a delay held constant through each read.
    hornLine.interpolation = 1;
    hornLine.Attach(horn, kLineMargin, delay);
    for (dsp::PhantomDelay& line : modeLines)
    {
        float* memory = pool->AllocateArray<float>(floats);
        if (memory == nullptr)
            return;
        line.interpolation = 0;
        line.Attach(memory, kLineMargin, delay);
    }
    // A one-pole low-pass at 10 kHz in each mode's loop, so high frequencies fade sooner than low
    // ones.
    const auto coefficient = OnePoleFilter::CoefficientFromFrequency(10000.0f / sampleRate);
    for (OnePoleFilter& filter : modeFilters)
        filter.c = coefficient;
    for (std::size_t k = 0; k < hornFilters.size(); ++k)
    {
        // Scaled by 44,100 / rate: the responses sum more taps at a higher rate, and the horn keeps its
        // level.
        const RotaryFilterTable& table = data->GetFilter(k);
        float* history = pool->AllocateArray<float>(2 * table.reversed.size());
        if (history == nullptr)
            return;
        hornFilters[k].Attach(table, table.rateScale, history);
    }
    // Gives the first period a table to glide from. It uses GetSampleRate, so the base class must
    // have been prepared by now.
    pathCount = ComputeReflectionPaths(paths.data());
    // Second-order filters at 800 Hz for the crossover and 42 Hz for the drum's high-pass, both
    // with a Q of 0.7071, the Butterworth value.
    crossover.SetCoefficients(MakeLowPassCoefficients(800.0 / sampleRate, 0.70710677));
    drumHighPass.SetCoefficients(MakeHighPassCoefficients(42.0 / sampleRate, 0.70710677));
    ready = true;
}

void RotaryState::Reset()
{
    // Lines and horn filters may have no memory attached unless the state is ready; the filters
    // further down hold their state inside the object.
    if (ready)
    {
        hornLine.Clear();
        for (dsp::PhantomDelay& line : modeLines)
            line.Clear();
        for (RotorFir& filter : hornFilters)
            filter.Clear();
    }
    for (OnePoleFilter& filter : modeFilters)
        filter.SetState(0.0f);
    crossover.ResetState();
    drumHighPass.ResetState();
    for (FirstOrderSection& shelf : drumShelves)
        shelf.ResetState();
    // Both rotors start again from rest and run up to speed. Their headings, the phase and the
    // path tables are kept.
    hornSpeed = 0.0f;
    drumSpeed = 0.0f;
}

void RotaryState::PlaceMicrophones() noexcept
{
    const RotaryCabinetModel& cabinet = RotaryCabinet(model);
    const double h = std::hypot(cabinet.width / 2.0, cabinet.depth / 2.0);
    // The distance is counted from the cabinet's corner: half the diagonal of its floor plan is
    // added, so even a setting of 0 keeps the microphones off the axis and outside the box.
    const double a = HeldInRange(micDistance, 0.0f, 10.0f) + h;
    // Half the angle in radians, as each microphone takes half of the spread: 90 degrees gives pi
    // / 4, one microphone 45 degrees to either side of the negative z axis.
    const double phi = HeldInRange(micAngle, 0.0f, 180.0f) * kRoPi / 360.0;
    const double y = 2.0 * cabinet.height / 3.0;
    microphones[0] = {-a * std::sin(phi), y, -a * std::cos(phi)};
    microphones[1] = {a * std::sin(phi), y, -a * std::cos(phi)};
}

// Fills both channels' taps by the image-source method: each reflection is treated as a straight
// path from a mirrored copy of the horn. The second channel's taps begin at kRotaryListPaths,
// whatever the count. Entries beyond the returned count are not touched.
std::int32_t RotaryState::ComputeReflectionPaths(RotaryTap* table) const noexcept
{
    const RotaryCabinetModel& cab = RotaryCabinet(model);
    const double scale = HeldInRange(radius, 0.0f, 1.0f) * cab.radius;
    const double px = hornDirection.x * scale;
    const double pz = hornDirection.z * scale;
    const double py = 0.0;
    const double theta0 = std::atan2(pz, px);
    const std::int32_t k = std::clamp(order, 0, 3);
    const std::int32_t count = kRotaryListCounts[static_cast<std::size_t>(k)];
    const double r = HeldInRange(reflection, 0.0f, 1.0f);
    // Each reflection multiplies by -r, so the sign alternates: a reflection of 0.9 gives 1, -0.9,
    // 0.81 and -0.729.
    const std::array<double, 4> losses = {1.0, -r, r * r, -r * r * r};
    // Turns metres into samples: about 141.2 per metre at 48,000 Hz, so a path of 1.5 m takes
    // about 212 samples.
    const double perMetre = GetSampleRate() / kRoSpeedOfSound;
    const auto odd = [](std::int32_t v) { return (v & 1) != 0; };
    for (std::int32_t ch = 0; ch < 2; ++ch)
    {
        const std::array<std::int32_t, 3>* list = RotaryChannelList(ch, k);
        const RotaryVector& m = microphones[static_cast<std::size_t>(ch)];
        for (std::int32_t j = 0; j < count; ++j)
        {
            const auto& [a, b, c] = list[j];
            double theta = odd(a) ? -theta0 : theta0;
            if (odd(c))
                theta = kRoPi - theta;
            // 2a times half the width shifts the image by a whole cabinet widths. For an odd index
            // 1 - px stands in for px. Height and depth work the same way.
            const double x = m.x - cab.width / 2.0 * (2.0 * a + (odd(a) ? 1.0 - px : px));
            const double y = m.y - cab.height / 2.0 * (2.0 * b + (odd(b) ? 1.0 - py : py));
            const double z = m.z - cab.depth / 2.0 * (2.0 * c + (odd(c) ? 1.0 - pz : pz));
            // The angle between the horn's heading and the direction to the microphone, wrapped
            // into -pi to pi because the directivity curve below is not periodic.
            double delta = std::atan2(z, x) - theta;
            while (delta > kRoPi)
                delta -= 2.0 * kRoPi;
            while (delta < -kRoPi)
                delta += 2.0 * kRoPi;
            // On axis the quotient would be 0 / 0, so its limit is given outright. Off axis the
            // gain falls towards 0.6: straight behind, at pi, it is about 0.583.
            const double directivity = delta == 0.0 ? 1.0 : 0.6 + 0.4 * std::sin(7.5 * delta) / (7.5 * delta);
            // The cap keeps the index inside the four losses.
            const int reflections = std::min(std::abs(a) + std::abs(b) + std::abs(c), 3);
            RotaryTap& tap = table[ch * kRotaryListPaths + j];
            // Distance sets the delay alone; the gain comes from reflections and directivity, with
            // no falloff over distance.
            tap.delay = static_cast<float>(perMetre * std::sqrt(x * x + y * y + z * z));
            tap.gain = static_cast<float>(losses[static_cast<std::size_t>(reflections)] * directivity);
        }
    }
    return count;
}

double RotaryState::ModeDelay(std::size_t mode) const noexcept
{
    const RotaryCabinetModel& cab = RotaryCabinet(model);
    const auto& n = kRoModes[mode];
    const double x = n[0] / cab.width;
    const double y = n[1] / cab.height;
    const double z = n[2] / cab.depth;
    // The period of the mode in samples, the sample rate divided by 340 / 2 * sqrt(x² + y² + z²).
    // For {1, 0, 0} this is the time sound needs to cross the width and return.
    return 2.0 * GetSampleRate() / (kRoSpeedOfSound * std::sqrt(x * x + y * y + z * z));
}

void RotaryState::StartPeriod(float fs) noexcept
{
    // Periods per second. The smoothing factors are worked out for this rate because the speeds
    // move once per period.
    const float chunkRate = fs / static_cast<float>(kChunk);
    // The horn covers two thirds of a change in 0.5 s going up and about 1.36 s going down; the
    // heavier drum needs about 1.36 s and 3.31 s.
    const float hornUp = RoInertia(chunkRate, 0.5f);
    const float hornDown = RoInertia(chunkRate, 15.0f / 11.0f);
    const float drumUp = RoInertia(chunkRate, 15.0f / 11.0f);
    const float drumDown = RoInertia(chunkRate, 182.0f / 55.0f);
    const float target = speedMode == 2   ? HeldInRange(tremoloSpeed, 3.0f, 10.0f)
                         : speedMode == 1 ? HeldInRange(choraleSpeed, 0.1f, 3.0f)
                                          : 0.0f;
    // The drum turns against the horn at nine tenths of its speed: a target of 6.8 Hz becomes
    // -6.12.
    const float drumTarget = -0.9f * target;
    // Drum speeds are negative, so a target above the current speed means slowing down. That is
    // why drumDown is picked here where the horn's line picks hornUp.
    drumSpeed = (drumSpeed - drumTarget) * (drumTarget >= drumSpeed ? drumDown : drumUp) + drumTarget;
    hornSpeed = (hornSpeed - target) * (target >= hornSpeed ? hornUp : hornDown) + target;

    // Radians turned in one period at a speed of 1 Hz.
    const double turn = 2.0 * kRoPi * kChunk / fs;
    RoTurn(drumDirection, static_cast<double>(drumSpeed) * turn);
    const double volume = HeldInRange(drumVolume, 0.0f, 1.0f);
    for (std::size_t j = 0; j < 2; ++j)
    {
        const RotaryVector& m = microphones[j];
        const double dot = drumDirection.x * m.x + drumDirection.y * m.y + drumDirection.z * m.z;
        const double norms = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
        // Cosine of the angle between the drum's heading and the microphone, with 0 standing in
        // where the norm would divide by zero.
        const double c = dot == 0.0 || norms == 0.0 ? 0.0 : dot / norms;
        // The drum's direction affects the second gain alone: from the full volume when it faces
        // the microphone down to 0.446 of it when it faces away.
        nextShelves[j] = FirstOrderSection::DesignShelf(50.0 / fs, volume, (0.723 + 0.277 * c) * volume);
    }
    // Decided once per period, so a horn volume raised from 0 is heard from the next period on.
    // While inactive the horn's speed still follows its target, but its heading and paths stand
    // still.
    hornActive = hornVolume > 0.0f;
    if (!hornActive)
        return;
    RoTurn(hornDirection, static_cast<double>(hornSpeed) * turn);
    // Copied first so that entries past the new count keep defined values; the call then
    // overwrites the taps in use.
    nextPaths = paths;
    pathCount = ComputeReflectionPaths(nextPaths.data());
}

// Runs one piece of a feedback delay network, one line per cabinet mode, and adds it to the
// outputs. The horn's piece must already be written to hornLine and the line not yet advanced. The
// work buffer needs kModes + 1 chunks: one per mode and one for the feed.
void RotaryState::RunBoxReverb(float* const* channels, std::uint32_t count, std::uint32_t n,
                               float* work) noexcept
{
    const float fs = GetSampleRate();
    std::array<float*, kModes> y{};
    for (std::size_t i = 0; i < kModes; ++i)
    {
        y[i] = work + i * kChunk;
        const double delay = std::min(ModeDelay(i), static_cast<double>(modeLines[i].GetMaxDelay()));
        modeLines[i].Read(y[i], n, delay, delay);
        // Sets the loop's decay to 60 dB in 40 ms, whatever the delay. At 48,000 Hz that is 1,920
        // samples, so a line of 192 samples is scaled by 10^-0.3, about 0.5.
        VecScaleInPlace(n, y[i], static_cast<float>(std::pow(10.0, -3.0 * delay / (0.04 * fs))));
        modeFilters[i].ProcessLowPass(y[i], y[i], n);
        for (std::uint32_t j = 0; j < count; ++j)
            VecAddScaled(channels[j], y[i], n, 0.1f);
    }
    float* feed = work + kModes * kChunk;
    for (std::uint32_t s = 0; s < n; ++s)
    {
        float sum = 0.0f;
        for (std::size_t i = 0; i < kModes; ++i)
            sum += y[i][s];
        // Subtracting a third of the sum, two over the six modes, is a Householder reflection: it
        // mixes the lines while keeping their total energy, so the loss comes from the decay gains
        // and low-passes above.
        for (std::size_t i = 0; i < kModes; ++i)
            y[i][s] -= sum / 3.0f;
    }
    const RotaryCabinetModel& cab = RotaryCabinet(model);
    const double a = HeldInRange(micDistance, 0.0f, 10.0f) + std::hypot(cab.width / 2.0, cab.depth / 2.0);
    // The feed is delayed by the trip over the horn's radius plus the microphone distance, and 64
    // samples more, bounded by what the line can hold.
    const double feedDelay =
        std::min(fs * (cab.radius + a) / kRoSpeedOfSound + 64.0, static_cast<double>(hornLine.GetMaxDelay()));
    hornLine.Read(feed, n, feedDelay, feedDelay);
    // One over the square root of six, which shares the feed's energy evenly among the modes.
    VecScaleInPlace(n, feed, 0.40824828f);
    for (std::size_t i = 0; i < kModes; ++i)
    {
        VecAddInPlace(n, feed, y[i]);
        modeLines[i].Write(y[i], n);
        modeLines[i].Advance(n);
    }
}

void RotaryState::Process(RenderContext& context, float* const* channels, std::uint32_t frames,
                          std::uint32_t channelCount)
{
    const std::uint32_t count = std::min<std::uint32_t>(channelCount, 2);
    // The channels already hold the input, so returning here passes it through dry.
    if (!ready || count == 0 || frames == 0)
        return;
    const float fs = GetSampleRate();
    MemoryPool& pool = context.GetScratchPool();
    // Returns the scratch buffers to the pool when the call ends, on the early return too.
    MemoryPool::ScopedPosition scratch(pool);
    float* horn = pool.AllocateArray<float>(kChunk);
    float* drum = pool.AllocateArray<float>(kChunk);
    float* low = pool.AllocateArray<float>(kChunk);
    float* read = pool.AllocateArray<float>(kChunk);
    float* work = pool.AllocateArray<float>((kModes + 1) * kChunk);
    if (horn == nullptr || drum == nullptr || low == nullptr || read == nullptr || work == nullptr)
        return;

    PlaceMicrophones();
    // Drive spans two decades: 0 gives 0.1, nearly linear, 0.5 gives 1, and 1 gives 10, hard
    // saturation.
    const float k = std::pow(10.0f, 2.0f * HeldInRange(drive, 0.0f, 1.0f) - 1.0f);
    // Undoes the tanh stage's level at full scale: an input of 1 leaves as 1 at any drive.
    const float inverse = 1.0f / std::tanh(k);
    // Two channels are summed, so the sum is divided by the square root of two before the drive.
    const float inputScale = k / std::sqrt(static_cast<float>(count));
    const float hornGain = HeldInRange(hornVolume, 0.0f, 1.0f);
    const std::int32_t filter = std::clamp(hornFilter, 0, 2);
    // Lowers the level by 3 dB per order to make up for the added paths: order 2 scales by about
    // 0.5.
    const float pathScale = std::pow(10.0f, -0.15f * static_cast<float>(std::clamp(order, 0, 3)));
    const auto limit = static_cast<double>(hornLine.GetMaxDelay());

    for (std::uint32_t offset = 0; offset < frames;)
    {
        // Pieces stop at the period's end, and a call may stop in mid-period; phase then carries
        // the position into the next call, so the glides do not depend on the block size.
        const std::uint32_t n = std::min(kChunk - phase, frames - offset);
        if (phase == 0)
        {
            // The shelves start the period where the last one ended.
            StartPeriod(fs);
        }
        // The piece's start and end as fractions of the period, shared by the shelf and path
        // glides.
        const float from = static_cast<float>(phase) / static_cast<float>(kChunk);
        const float to = static_cast<float>(phase + n) / static_cast<float>(kChunk);

        // The input has to be taken before the drum signal overwrites the channels further down.
        VecCopy(n, channels[0] + offset, horn);
        if (count == 2)
            VecAddInPlace(n, channels[1] + offset, horn);
        for (std::uint32_t i = 0; i < n; ++i)
            horn[i] = std::tanh(horn[i] * inputScale) * inverse;
        VecCopy(n, horn, drum);
        if (drumCrossover)
            crossover.Process(drum, n);
        if (drumHP)
            drumHighPass.Process(drum, n);
        if (filter != 2)
        {
            // The crossover has memory and may run once per piece. If the drum already went
            // through it, that result is reused; otherwise the horn runs it here. The reused
            // signal also carries the 42 Hz high-pass when that is on.
            if (drumCrossover)
                VecCopy(n, drum, low);
            else
            {
                VecCopy(n, horn, low);
                crossover.Process(low, n);
            }
            // Removing the low band leaves the horn the part above the crossover. Setting 2 skips
            // this and sends the full band to its filter.
            VecSub(n, horn, low, horn);
        }
        for (std::uint32_t j = 0; j < count; ++j)
        {
            // The shelf's coefficients glide from the period's start to its end; this piece ends at `to`.
            FirstOrderSection& shelf = drumShelves[j];
            const float left = 1.0f - from;
            // The shelf already stands at `from`, so the step is a share of what remains: going
            // from 0.25 to 0.5 covers a third of the rest, which keeps the whole glide linear.
            const float share = left > 0.0f ? (to - from) / left : 1.0f;
            FirstOrderSection target = shelf;
            target.b0 = shelf.b0 + (nextShelves[j].b0 - shelf.b0) * share;
            target.b1 = shelf.b1 + (nextShelves[j].b1 - shelf.b1) * share;
            target.a1 = shelf.a1 + (nextShelves[j].a1 - shelf.a1) * share;
            // The last piece takes the exact target, so rounding does not carry over into the next
            // period.
            if (phase + n == kChunk)
                target.CopyCoefficients(nextShelves[j]);
            // Replaces the dry input in the output; the box reverb and horn paths are added on
            // top.
            VecCopy(n, drum, channels[j] + offset);
            shelf.ProcessRamped(channels[j] + offset, target, n);
        }

        if (hornActive)
        {
            if (hornGain != 1.0f)
                VecScaleInPlace(n, horn, hornGain);
            // Setting 0 uses no filter, while 1 and 2 select the first and second.
            if (filter > 0)
                hornFilters[static_cast<std::size_t>(filter - 1)].Process(horn, n);
            // The piece is written first and the line advanced after all reads, so the box reverb
            // and every path see the same position.
            hornLine.Write(horn, n);
            if (boxReverb)
            {
                float* out[2] = {channels[0] + offset, count == 2 ? channels[1] + offset : nullptr};
                RunBoxReverb(out, count, n, work);
            }
            const float slope = 1.0f / static_cast<float>(kChunk);
            for (std::uint32_t j = 0; j < count; ++j)
            {
                float* out = channels[j] + offset;
                const RotaryTap* previous = paths.data() + j * kRotaryListPaths;
                const RotaryTap* next = nextPaths.data() + j * kRotaryListPaths;
                for (std::int32_t p = 0; p < pathCount; ++p)
                {
                    const float g0 = pathScale * previous[p].gain;
                    const float g1 = pathScale * next[p].gain;
                    if (g0 == 0.0f && g1 == 0.0f)
                        continue;
                    // Bounds the delay to the line, since order and microphone distance can make a
                    // path long.
                    const double d0 = std::clamp(static_cast<double>(previous[p].delay), 0.0, limit);
                    const double d1 = std::clamp(static_cast<double>(next[p].delay), 0.0, limit);
                    // The delay slides across the piece, and this change in path length produces
                    // the horn's Doppler shift. The gain follows the same line, sample by sample.
                    hornLine.Read(read, n, d0 + (d1 - d0) * from, d0 + (d1 - d0) * to);
                    const float start = g0 + (g1 - g0) * from;
                    const float step = (g1 - g0) * slope;
                    for (std::uint32_t i = 0; i < n; ++i)
                        out[i] += read[i] * (start + static_cast<float>(i) * step);
                }
            }
            hornLine.Advance(n);
        }
        phase += n;
        if (phase == kChunk)
        {
            // The period's end becomes the start of the next one. With the horn off the paths stay
            // as they were, as no new ones were computed.
            phase = 0;
            if (hornActive)
                paths = nextPaths;
        }
        offset += n;
    }
}

// ---- Element ----------------------------------------------------------------------------------------------

void Rotary::RegisterParameters()
{
    std::call_once(roRegistered,
                   []
                   {
                       ProcessingElement::RegisterParameters();
                       for (std::size_t k = 0; k < kRoRowCount; ++k)
                           roIds[k] = RegisterRotaryParameter(kRoRows[k], "Rotary");
                   });
}

std::size_t Rotary::GetParameterCount() noexcept
{
    return kRoRowCount;
}
ParameterId Rotary::GetParameterIdByIndex(std::size_t index) noexcept
{
    return roIds[std::min(index, kRoRowCount - 1)];
}
ParameterId Rotary::GetIdByName(const char* name) noexcept
{
    // Compares by content in a linear search, meant for set-up; an unknown name gives 0.
    for (std::size_t k = 0; k < kRoRowCount; ++k)
        if (std::string_view(kRoRows[k].name) == name)
            return roIds[k];
    return 0;
}

Rotary::Rotary(const String& elementName) : RotaryRateEffect("Rotary", elementName)
{
    // Must precede the infos below, which look their ids up in the table it fills.
    RegisterParameters();
    SetDisplayType("Rotary");
    SetStates(new RotaryState(this), new RotaryState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // The k passed along is an index into kRoFloats, not into kRoRows; the integer and bool loops
    // use their own tables likewise.
    for (int k = 0; k < static_cast<int>(std::size(kRoFloats)); ++k)
        infos.push_back(std::make_unique<ParameterInfo<float>>(GetIdByName(kRoFloats[k].name), this,
                                                               &Rotary::GetFloat, &Rotary::SetFloat, k));
    for (int k = 0; k < static_cast<int>(std::size(kRoInts)); ++k)
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(GetIdByName(kRoInts[k].name), this,
                                                                      &Rotary::GetInt, &Rotary::SetInt, k));
    for (int k = 0; k < static_cast<int>(std::size(kRoBools)); ++k)
        infos.push_back(std::make_unique<ParameterInfo<bool>>(GetIdByName(kRoBools[k].name), this,
                                                              &Rotary::GetBool, &Rotary::SetBool, k));
    AddParameterInfos(std::move(infos));
    std::vector<ParameterId> generic;
    for (const char* name : kRoGenericOrder)
        generic.push_back(GetIdByName(name));
    SetGenericIdTable(generic);
}

float Rotary::GetFloat(RotaryState* s, int k) const
{
    return s->*kRoFloats[k].field;
}
void Rotary::SetFloat(RotaryState* s, int k, float v)
{
    s->*kRoFloats[k].field = v;
}
std::int32_t Rotary::GetInt(RotaryState* s, int k) const
{
    return s->*kRoInts[k].field;
}
void Rotary::SetInt(RotaryState* s, int k, std::int32_t v)
{
    s->*kRoInts[k].field = v;
}
bool Rotary::GetBool(RotaryState* s, int k) const
{
    return s->*kRoBools[k].field;
}
void Rotary::SetBool(RotaryState* s, int k, bool v)
{
    s->*kRoBools[k].field = v;
}

std::size_t Rotary::VoiceBytes() const
{
    const RotaryRateData* data = GetRateData();
    // The same sum that Prepare uses for a pool of its own. Without rate data there is nothing to
    // budget for, because Prepare returns before it allocates.
    return data != nullptr ? RotaryState::MemoryBytes(*data, GetSampleRate()) : 0;
}

void Rotary::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                     float* const* channels, bool&)
{
    static_cast<RotaryState&>(base).Process(context, channels, frames, GetChannelCount());
}
} // namespace vyr
