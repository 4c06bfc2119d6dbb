/*
 * Runs a reverb effect whose parameter values live in a state next to the delay network they
 * drive. Registration happens once and fills a table of ids, which the constructor uses to bind
 * each parameter to a state field by index. The setters write to the state and, for values that
 * shape the network, also to the kernel together with a rebuild request; Process picks up the
 * remaining values on each call. A state has to pass through Prepare, which gives the kernel its
 * memory, before Process changes the signal, and this also holds for the copies made by Clone.
 */
#include "Vyr/Effects/Reverbs/Smear.h"

#include "Vyr/DSP/Vector/Vector.h"
#include "Vyr/Engine/Parameters/LogMapper.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/MemoryPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace vyr
{
namespace
{
// Must follow the order in which RegisterParameters adds the descriptions: GetIdByName finds a
// name's index here and returns the id at the same index in smearIds. Swapping two names on one
// side only would exchange their ids.
constexpr std::array<const char*, SmearFX::kParameterCount> kSmearNames = {
    "Delay", "Spread", "Damping", "FeedForwardDepth", "ModDepth", "NumStages", "Order", "Distribution", "Feedback",
    "Mix"};
std::array<ParameterId, SmearFX::kParameterCount> smearIds{};
std::once_flag smearRegistered;
std::unique_ptr<ElementTypeInfo> smearRecord;

// The float fields in binding order, and the int fields.
enum SmearFloatField : std::size_t
{
    // These values index the table in SmearFloatOf and the list of float names in the constructor,
    // so all three keep one order. It is not the registration order, which starts with Delay.
    kSmearFeedback,
    kSmearDelay,
    kSmearSpread,
    kSmearDamping,
    kSmearFeedForward,
    kSmearModDepth,
    kSmearMix,
};
enum SmearIntField : std::size_t
{
    kSmearStages,
    kSmearOrder,
    kSmearDistribution,
};

// The index is not checked, so it has to be a SmearFloatField value; 1, for example, yields
// s.delay.
float& SmearFloatOf(SmearState& s, std::size_t field)
{
    float* fields[] = {&s.feedback, &s.delay, &s.spread, &s.damping, &s.feedForwardDepth, &s.modDepth, &s.mix};
    return *fields[field];
}

std::int32_t& SmearIntOf(SmearState& s, std::size_t field)
{
    std::int32_t* fields[] = {&s.numStages, &s.order, &s.distribution};
    return *fields[field];
}

// Shows milliseconds below 1 s, with fewer decimals as the value grows, then the distance covered
// at 340 metres per second: 0.05 gives "50.0 ms (17.0m)" and 0.5 gives "500 ms (170.0m)".
String FormatSmearDelay(ParameterOwner*, const float& v)
{
    String text;
    if (v < 0.01f)
        text = String("%1 ms").Arg(String::FromFloat(static_cast<double>(v) * 1000.0, 2));
    else if (v < 0.1f)
        text = String("%1 ms").Arg(String::FromFloat(static_cast<double>(v) * 1000.0, 1));
    else if (v < 1.0f)
        text = String("%1 ms").Arg(String::FromFloat(static_cast<double>(v) * 1000.0, 0));
    else
        text = String("%1 s").Arg(String::FromFloat(v, 2));
    return text + String(" (%1m)").Arg(String::FromFloat(v * 340.0f, 1));
}

// Adds the time the loop takes to fall by 60 dB. Each pass of delay seconds scales the level by g,
// and g^(t / delay) = 0.001 gives t = -3 * delay / log10(g). At g = 0.5 and a delay of 0.1 s that
// is 0.3 / 0.301, shown as "50.0% (1.0s)".
String FormatSmearFeedback(ParameterOwner* owner, const float& g)
{
    const String percent = String::FromFloat(g * 100.0f, 1);
    // Handled before the formula, as the logarithm of 0 is minus infinity and that of a negative
    // number is NaN.
    if (g <= 0.0f)
        return String("%1% (0s)").Arg(percent);
    // At 1 the logarithm is 0 and the division has no finite result: a loop that loses nothing
    // does not die away.
    if (g >= 1.0f)
        return String("%1% (oo)").Arg(percent);
    // The cast yields null for a null owner as well as for one that is not an Element; 0.1 s, the
    // registered default of Delay, is then used.
    auto* element = dynamic_cast<Element*>(owner);
    const float delay = element != nullptr ? element->GetParameter<float>(SmearFX::GetIdByName("Delay")) : 0.1f;
    return String("%1% (%2s)").Arg(percent).Arg(String::FromFloat(-3.0f * delay / std::log10(g), 1));
}

ParameterDescription<float> SmearFloat(const char* name, const char* display, ParameterRange range, float value,
                                  ParameterUnit unit, const char* help)
{
    ParameterDescription<float> d(name, range, unit, nullptr, value);
    d.displayName = display;
    d.ownerType = "Smear";
    d.helpText = help;
    return d;
}

ParameterDescription<std::int32_t> SmearInt(const char* name, const char* display, IntParameterRange range,
                                       std::int32_t value, std::vector<ParameterEntry> entries, const char* help)
{
    ParameterDescription<std::int32_t> d(name, value, range);
    d.displayName = display;
    d.ownerType = "Smear";
    d.helpText = help;
    // Without entries, as for NumStages, the parameter stays a plain integer. setupEnum takes no
    // arguments, so the entries are stored in the description before it runs.
    if (!entries.empty())
    {
        d.entries = std::move(entries);
        d.setupEnum();
    }
    return d;
}
} // namespace

// ---- State ------------------------------------------------------------------------------------------------

SmearState::SmearState(const SmearState& other) noexcept
    : ProcessingElementState(other), kernel(other.kernel), delay(other.delay), feedback(other.feedback),
      spread(other.spread), damping(other.damping), mix(other.mix), feedForwardDepth(other.feedForwardDepth),
      modDepth(other.modDepth), numStages(other.numStages), order(other.order), distribution(other.distribution)
{
    // The kernel was copied as a whole and is cut loose from the source here, while memory is left
    // out of the initialiser list and starts as a default one. A field added to the state has to
    // join that list, or copies silently get its default.
    kernel.Detach();
}

ElementState* SmearState::Clone(MemoryPool& pool) const
{
    return StateBufferMemory::ForVoice(CloneIn(*this, pool), pool);
}

std::size_t SmearState::BudgetFloats(float sampleRate, bool voice) noexcept
{
    // The line count passed is the maximum, whatever the current order, so the budget does not
    // change when Order does.
    return SmearDsp::BudgetFloats(sampleRate, voice ? kVoiceSpanSeconds : kLongestSpanSeconds, SmearDsp::kMaxLines);
}

void SmearState::Prepare(std::uint32_t maxBlockSize, float sampleRate)
{
    ProcessingElementState::Prepare(maxBlockSize, sampleRate);
    auto* owner = GetOwner();
    // The prototype state and a state without an owner stop after the base preparation: they hold
    // values but take no buffer memory.
    if (owner == nullptr || owner->GetPrototypeState() == this)
        return;
    // Values that did not come through SetFloat or SetInt, such as the member defaults, reach the
    // kernel here.
    kernel.distribution = distribution;
    kernel.delay = delay;
    kernel.damping = damping;
    kernel.spread = spread;
    kernel.stages = static_cast<std::uint32_t>(std::clamp(numStages, 1, 8));
    kernel.order = static_cast<std::uint32_t>(std::clamp(order, 1, 4));
    // Set without comparing, unlike in the setters: a new sample rate or block size can arrive
    // while the parameter values are unchanged.
    kernel.rebuildPending = true;
    kernel.feedback = feedback;
    kernel.feedforward = feedForwardDepth;
    // ReserveVoiceMemory computes its size with the same function, so at equal sample rates a
    // voice takes what was reserved for it.
    const std::size_t floats = BudgetFloats(sampleRate, memory.IsVoice());
    kernel.prefetchLines = memory.IsVoice();
    kernel.Prepare(maxBlockSize, sampleRate, memory.Take(floats), floats);
}

// ---- Element ----------------------------------------------------------------------------------------------

void SmearFX::RegisterParameters()
{
    // A call made while another thread is registering waits for it, so on return the record and
    // the ids are in place.
    std::call_once(
        smearRegistered,
        []
        {
            ProcessingElement::RegisterParameters();
            smearRecord = std::make_unique<ElementTypeInfo>(
                String("Smear"), [](const String& name) { return std::make_shared<SmearFX>(name); },
                ElementKind::Effect, static_cast<std::int32_t>(EffectCategory::Reverb), false);
            ParameterRegistry& registry = ParameterRegistry::Instance();
            std::size_t i = 0;
            // The index is not checked: one more add needs a larger kParameterCount and a matching
            // name in kSmearNames.
            auto add = [&](auto description) { smearIds[i++] = registry.Register(description); };
            {
                auto d = SmearFloat("Delay", "Delay", {0.05f, 1.0f}, 0.1f, ParameterUnit::Seconds,
                               "Overall delay time in seconds");
                d.SetLogMapper({0.05f, 1.0f}, 0.0f);
                d.valueToText = FormatSmearDelay;
                add(d);
            }
            add(SmearFloat("Spread", "Spread", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized,
                      "Time spread of the diffusion in % of delay time"));
            add(SmearFloat("Damping", "Damping", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized,
                      "Controls the amount of damping in %"));
            add(SmearFloat("FeedForwardDepth", "Allpass", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized,
                      "Controls the amount of feedthrough so that at 100% the overall frequency response allpass"));
            add(SmearFloat("ModDepth", "Cents", {0.0f, 50.0f}, 4.0f, ParameterUnit::Cents,
                      "Controls the amount of pitch modulation in cents"));
            add(SmearInt("NumStages", "Stages", {1, 8}, 4, {}, "Controls the number of iterated diffusion stages"));
            add(SmearInt("Order", "Channels", {1, 4}, 3, {{1, "2"}, {2, "4"}, {3, "8"}, {4, "16"}},
                    "Controls the number of delays per diffusion stages"));
            add(SmearInt("Distribution", "Distribution", {0, 1}, 0, {{0, "Uniform"}, {1, "Exponential"}},
                    "Controls the randomness distribution"));
            {
                auto d = SmearFloat("Feedback", "Feedback", {0.0f, 1.0f}, 0.0f, ParameterUnit::PercentNormalized,
                               "Controls the amount of feedback in %");
                d.valueToText = FormatSmearFeedback;
                add(d);
            }
            add(SmearFloat("Mix", "Mix", {0.0f, 1.0f}, 1.0f, ParameterUnit::PercentNormalized,
                      "Controls the mixing between dry and wet signals"));
        });
}

const ElementTypeInfo& SmearFX::GetTypeRecord()
{
    // smearRecord is null until registration has run.
    RegisterParameters();
    return *smearRecord;
}

ParameterId SmearFX::GetParameterIdAt(std::size_t index) noexcept
{
    // Does not register by itself: until RegisterParameters has run, a valid index gives 0 too,
    // just like one out of range.
    return index < kParameterCount ? smearIds[index] : 0;
}

ParameterId SmearFX::GetIdByName(const char* name) noexcept
{
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (std::strcmp(kSmearNames[i], name) == 0)
            return smearIds[i];
    return 0;
}

SmearFX::SmearFX(const String& elementName) : BasicProcessingElement("Smear", elementName)
{
    // Has to come before the bindings, since GetIdByName returns 0 for each name until the ids are
    // filled in.
    RegisterParameters();
    SetDisplayType("Smear");
    SetStates(new SmearState(this), new SmearState(this));
    std::vector<std::unique_ptr<ParameterInfoBase>> infos;
    // The position f is stored with each binding and comes back as field in GetFloat and SetFloat:
    // "Delay" sits at 1, which is kSmearDelay.
    const char* floats[] = {"Feedback", "Delay", "Spread", "Damping", "FeedForwardDepth", "ModDepth", "Mix"};
    for (std::size_t f = 0; f < std::size(floats); ++f)
        infos.push_back(std::make_unique<ParameterInfo<float>>(GetIdByName(floats[f]), this, &SmearFX::GetFloat,
                                                               &SmearFX::SetFloat, f));
    const char* ints[] = {"NumStages", "Order", "Distribution"};
    for (std::size_t f = 0; f < std::size(ints); ++f)
        infos.push_back(std::make_unique<ParameterInfo<std::int32_t>>(GetIdByName(ints[f]), this, &SmearFX::GetInt,
                                                                      &SmearFX::SetInt, f));
    AddParameterInfos(std::move(infos));
    std::vector<ParameterId> order;
    for (const char* name : {"Delay", "Spread", "Damping", "FeedForwardDepth", "NumStages", "Order", "Distribution",
                             "Feedback", "ModDepth", "Mix"})
        order.push_back(GetIdByName(name));
    SetGenericIdTable(order);
}

float SmearFX::GetFloat(SmearState* s, std::size_t field) const
{
    return SmearFloatOf(*s, field);
}

void SmearFX::SetFloat(SmearState* s, std::size_t field, float v)
{
    SmearFloatOf(*s, field) = v;
    SmearDsp& k = s->kernel;
    switch (field)
    {
    case kSmearDelay:
        // The earlier request is kept by the OR: going from 0.1 to 0.2 and then setting 0.2 again
        // still leaves the rebuild pending.
        k.rebuildPending = k.rebuildPending || k.delay != v;
        k.delay = v;
        break;
    case kSmearSpread:
        k.rebuildPending = k.rebuildPending || k.spread != v;
        k.spread = v;
        break;
    case kSmearDamping:
        k.rebuildPending = k.rebuildPending || k.damping != v;
        k.damping = v;
        break;
    // Feedback, feed-forward depth, modulation depth and mix need no rebuild, because Process
    // reads them from the state on each call.
    default:
        break;
    }
}

std::int32_t SmearFX::GetInt(SmearState* s, std::size_t field) const
{
    return SmearIntOf(*s, field);
}

void SmearFX::SetInt(SmearState* s, std::size_t field, std::int32_t v)
{
    SmearIntOf(*s, field) = v;
    SmearDsp& k = s->kernel;
    const auto held = [&](std::int32_t low, std::int32_t high) { return static_cast<std::uint32_t>(std::clamp(v, low, high)); };
    std::uint32_t before = 0;
    switch (field)
    {
    case kSmearStages:
        // The clamped values are compared, while the state keeps the raw one: setting 9 on a
        // kernel that already has 8 stages requests no rebuild.
        before = k.stages;
        k.stages = held(1, 8);
        k.rebuildPending = k.rebuildPending || before != k.stages;
        break;
    case kSmearOrder:
        before = k.order;
        k.order = held(1, 4);
        k.rebuildPending = k.rebuildPending || before != k.order;
        break;
    default:
        k.rebuildPending = k.rebuildPending || k.distribution != v;
        k.distribution = v;
        break;
    }
}

void SmearFX::Process(RenderContext& context, ProcessingElementState& base, std::uint32_t frames,
                      float* const* channels, bool&)
{
    auto& state = static_cast<SmearState&>(base);
    SmearDsp& kernel = state.kernel;
    // A negative count is raised to 0 first, as the conversion to unsigned would make it huge.
    const auto C = static_cast<std::uint32_t>(std::max(GetOutputNumChannels(0), 0));
    // This return and the one after a failed allocation come before any channel is written, so the
    // input then passes unchanged.
    if (C < 2 || !kernel.IsPrepared())
        return;
    kernel.feedback = state.feedback;
    kernel.feedforward = state.feedForwardDepth;
    kernel.modulationDepth = state.modDepth;
    const std::uint32_t N = kernel.LineCount();
    MemoryPool& pool = context.GetScratchPool();
    const MemoryPool::ScopedPosition scope(pool);
    float* lines[SmearDsp::kMaxLines];
    for (std::uint32_t i = 0; i < N; ++i)
    {
        lines[i] = pool.AllocateArray<float>(frames);
        if (lines[i] == nullptr)
            return;
        if (i < C)
            VecCopy(frames, channels[i], lines[i]);
        else
            VecZero(frames, lines[i]);
    }
    kernel.Process(lines, frames);
    // The orthonormal mixes spread the input's energy over N lines; the wet gain brings it back. Channels beyond
    // the network's pass unchanged.
    const std::uint32_t served = std::min(C, N);
    // Holding the mix within 0 to 1 keeps both roots real. For N = 8, two channels and a mix of
    // 0.5, wet is sqrt(8 * 0.5 / 2) = 1.41 and dry is 0.71.
    const float m = HeldInRange(state.mix, 0.0f, 1.0f);
    const float wet = std::sqrt(static_cast<float>(N) * m / static_cast<float>(served));
    const float dry = std::sqrt(1.0f - m);
    for (std::uint32_t j = 0; j < served; ++j)
        VecBlend(frames, lines[j], channels[j], wet, dry);
}

void SmearFX::PrepareSecondState()
{
    BasicProcessingElement::PrepareSecondState();
    ReserveVoiceMemory();
}

void SmearFX::SetParent(Element* newParent)
{
    BasicProcessingElement::SetParent(newParent);
    // Follows the base call, so that the reservation is made with the new parent in place.
    ReserveVoiceMemory();
}

void SmearFX::ReserveVoiceMemory()
{
    // Covers what Clone needs for one voice: the state object itself and its buffers at the voice
    // budget.
    voiceMemory.ReserveInKeygroupOf(*this, SmearState::BudgetFloats(GetSampleRate(), true) * sizeof(float) +
                                               sizeof(SmearState) + 128);
}
} // namespace vyr
