#pragma once

#include "Vyr/Effects/EffectHelpers.h"
#include "Vyr/Effects/Phasers/ChannelRecords.h"
#include "Vyr/Effects/Phasers/SixStagePhaser.h"
#include "Vyr/Effects/TempoSync.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/RenderContext.h"

#include <memory>
#include <string>
#include <vector>

namespace vyr
{
/** The stored values of the older phasers. */
struct OlderPhaserValues
{
    float speed = 0.8f;
    float minFreq = 400.0f;
    float maxFreq = 800.0f;
    float depth = 0.8f;
    float feedback = 0.7f;
};

struct OlderPhaserIds
{
    ParameterId speed = 0;
    ParameterId minFreq = 0;
    ParameterId maxFreq = 0;
    ParameterId feedback = 0;
    ParameterId depth = 0;
};

/** Registers "Speed" (Hz 0..10, tempo-syncable), "MinFreq", "MaxFreq" (100 Hz..20 kHz), "Feedback" and
    "Depth" (0..1) under the owner type, in that order. Threads: start-up. */
OlderPhaserIds RegisterOlderPhaserParameters(const char* ownerType);

/** The older phasers' LFO rate: the speed, or tempo / 60 / speed while synced, at most 10 Hz (10 for one
    that is not a number). */
float OlderPhaserRate(const TempoSync& tempo, float speed) noexcept;
/** Their tail: endless from |feedback| 0.9, else the ring of six sections round the lower sweep end. */
std::int32_t OlderPhaserTail(float feedback, float minFreq, float maxFreq, float sampleRate) noexcept;

/*  What "Phaser" and "CrossPhaser" share as elements: the five values bound to the state (`State` derives
   from OlderPhaserValues), the tempo sync of "Speed" (0..10 Hz when the sync goes off), the tail, and the
   legacy attributes, named by the type's prefix ("PhaserSpeed" ... "PhaserFeedBack"). Generic ids "Param0" to
    "Param4": Speed, MinFreq, MaxFreq, Depth, Feedback. Threads: as BasicProcessingElement. */
template <class State, class Record> class OlderPhaserEffect : public PerVoiceRecordsEffect<Record>
{
    using Base = PerVoiceRecordsEffect<Record>;

  public:
    OlderPhaserEffect(const char* typeName, const String& elementName, const OlderPhaserIds& parameterIds)
        : Base(typeName, elementName), ids(parameterIds), prefix(typeName)
    {
        InitSineTables();
        this->SetStates(new State(this), new State(this));
        using Info = ParameterInfo<float>;
        std::vector<std::unique_ptr<ParameterInfoBase>> infos;
        infos.push_back(std::make_unique<Info>(ids.speed, this, &OlderPhaserEffect::GetSpeed,
                                               &OlderPhaserEffect::SetSpeed));
        infos.push_back(std::make_unique<Info>(ids.minFreq, this, &OlderPhaserEffect::GetMinFreq,
                                               &OlderPhaserEffect::SetMinFreq));
        infos.push_back(std::make_unique<Info>(ids.maxFreq, this, &OlderPhaserEffect::GetMaxFreq,
                                               &OlderPhaserEffect::SetMaxFreq));
        infos.push_back(std::make_unique<Info>(ids.feedback, this, &OlderPhaserEffect::GetFeedback,
                                               &OlderPhaserEffect::SetFeedback));
        infos.push_back(std::make_unique<Info>(ids.depth, this, &OlderPhaserEffect::GetDepth,
                                               &OlderPhaserEffect::SetDepth));
        infos.push_back(std::make_unique<ParameterInfo<bool>>(ProcessingElement::GetSyncToHostId(), this,
                                                              &OlderPhaserEffect::GetSyncToHost,
                                                              &OlderPhaserEffect::SetSyncToHost));
        this->AddParameterInfos(std::move(infos));
        this->SetGenericIdTable({ids.speed, ids.minFreq, ids.maxFreq, ids.depth, ids.feedback});
    }

    bool GetSyncToHost() const { return tempo.sync; }
    /** Switches the mode and converts the prototype's speed (Hz to a division length and back). */
    void SetSyncToHost(bool on)
    {
        if (on == tempo.sync)
            return;
        tempo.sync = on;
        auto* prototype = static_cast<State*>(this->GetPrototypeState());
        const float converted = on ? TempoSync::RateToDivisionBeats(tempo.lastTempo, prototype->speed)
                                   : TempoSync::BeatsToRate(tempo.lastTempo, prototype->speed, 0.0f, 10.0f);
        WriteConvertedValue(*this, ids.speed, prototype->speed, converted);
    }
    bool IsSyncedToHost() const override { return tempo.sync; }

    /** Endless from Feedback 0.9, else a tenth of a second or the ring's length when longer. */
    std::int32_t GetTailLength(RenderContext& context) override
    {
        auto* state = static_cast<State*>(context.GetElementState(*this));
        if (state == nullptr)
            return static_cast<std::int32_t>(context.GetSampleRate() * 0.1f);
        return OlderPhaserTail(state->feedback, state->minFreq, state->maxFreq, context.GetSampleRate());
    }

    /** Legacy documents: the prefixed names of the five values ("…FeedBack"). */
    bool LoadAttributes(const tinyxml2::XMLElement* node, int version) override
    {
        Base::LoadAttributes(node, version);
        if (version != DocumentFormat::legacy)
            return true;
        LoadLegacyFloat(*this, node, (prefix + "Speed").c_str(), ids.speed);
        LoadLegacyFloat(*this, node, (prefix + "MinFreq").c_str(), ids.minFreq);
        LoadLegacyFloat(*this, node, (prefix + "MaxFreq").c_str(), ids.maxFreq);
        LoadLegacyFloat(*this, node, (prefix + "Depth").c_str(), ids.depth);
        LoadLegacyFloat(*this, node, (prefix + "FeedBack").c_str(), ids.feedback);
        return true;
    }

  protected:
    /** Takes the host tempo of this block; the LFO rate of a stored speed. */
    float UpdateTempo(RenderContext& context, float speed)
    {
        tempo.lastTempo = context.tempo;
        return OlderPhaserRate(tempo, speed);
    }

  private:
    float GetSpeed(State* s) const { return s->speed; }
    void SetSpeed(State* s, float v) { s->speed = v; }
    float GetMinFreq(State* s) const { return s->minFreq; }
    void SetMinFreq(State* s, float v) { s->minFreq = v; }
    float GetMaxFreq(State* s) const { return s->maxFreq; }
    void SetMaxFreq(State* s, float v) { s->maxFreq = v; }
    float GetDepth(State* s) const { return s->depth; }
    void SetDepth(State* s, float v) { s->depth = v; }
    float GetFeedback(State* s) const { return s->feedback; }
    /** A change of the feedback changes the tail. */
    void SetFeedback(State* s, float v)
    {
        s->feedback = v;
        this->InvalidateTail();
    }

    TempoSync tempo;
    const OlderPhaserIds& ids;
    std::string prefix;
};
} // namespace vyr
