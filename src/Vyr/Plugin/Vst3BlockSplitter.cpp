// The SDK's interfaces have no virtual destructors: objects are released, never deleted through them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

#include "Vyr/Plugin/Vst3BlockSplitter.h"
#include "Vyr/Plugin/Vst3StateReport.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

using namespace Steinberg;

namespace vyr
{
namespace
{
/** Reference counting shared by the wrappers below. */
class Counted
{
  protected:
    // One count serves a wrapper whichever of its interfaces the call came through. It starts at
    // 1, held by whoever created the object, so the creator must release that reference too.
    uint32 AddReference() { return ++references; }
    template <class Self> uint32 ReleaseReference(Self* self)
    {
        // The new count is kept in a local because the object may be gone after the delete;
        // reading the member again for the return value would touch freed memory.
        const uint32 left = --references;
        if (left == 0)
            delete self;
        return left;
    }

  private:
    std::atomic<uint32> references{1};
};

/** A member object handed to the inner processor for one call: its lifetime is its owner's. */
#define VYR_BORROWED_FUNKNOWN(Interface)                                                                     \
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override                                \
    {                                                                                                        \
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid)) \
        {                                                                                                    \
            *object = this;                                                                                  \
            return kResultOk;                                                                                \
        }                                                                                                    \
        *object = nullptr;                                                                                   \
        return kNoInterface;                                                                                 \
    }                                                                                                        \
    uint32 PLUGIN_API addRef() override                                                                      \
    {                                                                                                        \
        return 1;                                                                                            \
    }                                                                                                        \
    uint32 PLUGIN_API release() override                                                                     \
    {                                                                                                        \
        return 1;                                                                                            \
    }

/** The host's input events of one piece: those inside it, their offsets made relative to it. */
class EventWindow final : public Vst::IEventList
{
  public:
    // The fixed counts of 1 mean that a release by the inner processor never deletes the window,
    // which is a plain member of SplittingComponent.
    VYR_BORROWED_FUNKNOWN(Vst::IEventList)

    void Select(Vst::IEventList* events, int32 start, int32 length)
    {
        // The host's list is only borrowed: the window stores indices into it, not events, so a
        // selection is good only during the process call that passed the list.
        source = events;
        offset = start;
        selected.clear();
        const int32 count = events != nullptr ? events->getEventCount() : 0;
        for (int32 i = 0; i < count; ++i)
        {
            Vst::Event event{};
            if (events->getEvent(i, event) != kResultOk)
                continue;
            // Events past the block's end belong to its last piece, as the host sent them for this block.
            const bool last = start + length >= limit;
            // With a block of 1200 samples and pieces of 512, the windows are 0 to 511, 512 to
            // 1023 and 1024 to 1199. An event at 600 goes to the second, one at 1200 or later to
            // the third and one with a negative offset to the first, so an event lands in exactly
            // one piece.
            if ((event.sampleOffset >= start && event.sampleOffset < start + length) ||
                (last && event.sampleOffset >= start + length) || (start == 0 && event.sampleOffset < 0))
                selected.push_back(i);
        }
    }
    // Must be called before the first Select of a block. Select recognises the last piece by this
    // length; a smaller value left from another block would make earlier pieces claim the events
    // beyond their end as well, and those would play twice.
    void SetBlockLength(int32 length) { limit = length; }

    int32 PLUGIN_API getEventCount() override { return static_cast<int32>(selected.size()); }
    tresult PLUGIN_API getEvent(int32 index, Vst::Event& event) override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= selected.size())
            return kInvalidArgument;
        const tresult result = source->getEvent(selected[static_cast<std::size_t>(index)], event);
        // An event at 600 reads as 88 in the piece that starts at 512. The clamp lifts the
        // negative offsets that Select lets into the first piece to 0.
        event.sampleOffset = std::max<int32>(0, event.sampleOffset - offset);
        return result;
    }
    // The window is an input list, read-only for the inner processor.
    tresult PLUGIN_API addEvent(Vst::Event&) override { return kResultFalse; }

  private:
    Vst::IEventList* source = nullptr;
    int32 offset = 0;
    int32 limit = 0;
    std::vector<int32> selected;
};

/** The host's output event list for one piece: offsets moved back into the whole block. */
class ShiftedEventOutput final : public Vst::IEventList
{
  public:
    VYR_BORROWED_FUNKNOWN(Vst::IEventList)

    void Set(Vst::IEventList* events, int32 start)
    {
        target = events;
        offset = start;
    }
    int32 PLUGIN_API getEventCount() override { return 0; }
    tresult PLUGIN_API getEvent(int32, Vst::Event&) override { return kResultFalse; }
    tresult PLUGIN_API addEvent(Vst::Event& event) override
    {
        // A copy is shifted, so the caller's event stays as it was. An event the inner processor
        // puts at 10 in the piece that starts at 512 reaches the host at 522.
        Vst::Event moved = event;
        moved.sampleOffset += offset;
        return target->addEvent(moved);
    }

  private:
    // Non-null whenever the inner processor gets this object from ProcessInPieces, which passes it
    // on only after Set with an existing host list. addEvent relies on that.
    Vst::IEventList* target = nullptr;
    int32 offset = 0;
};

#undef VYR_BORROWED_FUNKNOWN

/** JUCE's audio component with process() cut to the announced block size; every other call passes. */
class SplittingComponent final : public Vst::IComponent, public Vst::IAudioProcessor, private Counted
{
  public:
    // Takes over one reference to each interface, which the destructor gives back; the caller must
    // not release them afterwards.
    SplittingComponent(Vst::IComponent* component, Vst::IAudioProcessor* processor)
        : inner(component), innerProcessor(processor)
    {
    }

    // ---- FUnknown ----
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        // Both bases derive from FUnknown, so the cast has to pick one: a query for FUnknown
        // always answers with the IComponent pointer, which gives the wrapper a single identity.
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(iid, IPluginBase::iid) ||
            FUnknownPrivate::iidEqual(iid, Vst::IComponent::iid))
            *object = static_cast<Vst::IComponent*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Vst::IAudioProcessor::iid))
            *object = static_cast<Vst::IAudioProcessor*>(this);
        else
            return inner->queryInterface(iid, object);
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return AddReference(); }
    uint32 PLUGIN_API release() override { return ReleaseReference(this); }

    // ---- IComponent ----
    tresult PLUGIN_API initialize(FUnknown* context) override { return inner->initialize(context); }
    tresult PLUGIN_API terminate() override { return inner->terminate(); }
    tresult PLUGIN_API getControllerClassId(TUID classId) override
    {
        return inner->getControllerClassId(classId);
    }
    tresult PLUGIN_API setIoMode(Vst::IoMode mode) override { return inner->setIoMode(mode); }
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override
    {
        return inner->getBusCount(type, dir);
    }
    tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                  Vst::BusInfo& bus) override
    {
        return inner->getBusInfo(type, dir, index, bus);
    }
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo& in, Vst::RoutingInfo& out) override
    {
        return inner->getRoutingInfo(in, out);
    }
    tresult PLUGIN_API activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                   TBool state) override
    {
        return inner->activateBus(type, dir, index, state);
    }
    tresult PLUGIN_API setActive(TBool state) override { return inner->setActive(state); }
    tresult PLUGIN_API setState(IBStream* state) override
    {
        // The inner call comes first, since the verdict asked for below is about the state it has
        // just loaded. A failure of the inner call is returned unchanged, without asking.
        const tresult result = inner->setState(state);
        // JUCE's wrapper succeeds whatever the processor made of the data: the processor's verdict decides.
        return result == kResultOk && StateWasRefused() ? kResultFalse : result;
    }
    tresult PLUGIN_API getState(IBStream* state) override { return inner->getState(state); }

    // ---- IAudioProcessor ----
    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                          Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return innerProcessor->setBusArrangements(inputs, numIns, outputs, numOuts);
    }
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, int32 index,
                                         Vst::SpeakerArrangement& arrangement) override
    {
        return innerProcessor->getBusArrangement(dir, index, arrangement);
    }
    tresult PLUGIN_API canProcessSampleSize(int32 size) override
    {
        return innerProcessor->canProcessSampleSize(size);
    }
    uint32 PLUGIN_API getLatencySamples() override { return innerProcessor->getLatencySamples(); }
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override
    {
        const tresult result = innerProcessor->setupProcessing(setup);
        // Recorded only on success, so a refused setup leaves the previous values in force.
        // process cuts by maxSamples, and ProcessInPieces needs the rate to move the musical
        // position.
        if (result == kResultOk)
        {
            maxSamples = setup.maxSamplesPerBlock;
            sampleRate = setup.sampleRate;
        }
        return result;
    }
    tresult PLUGIN_API setProcessing(TBool state) override { return innerProcessor->setProcessing(state); }
    uint32 PLUGIN_API getTailSamples() override { return innerProcessor->getTailSamples(); }

    tresult PLUGIN_API process(Vst::ProcessData& data) override
    {
        // Before a successful setup maxSamples is 0 and nothing is cut. The test also keeps a zero
        // step out of the loop in ProcessInPieces, which would then never end. A block within the
        // limit goes on with the host's own structure.
        if (maxSamples <= 0 || data.numSamples <= maxSamples)
            return innerProcessor->process(data);
        return ProcessInPieces(data);
    }

    ~SplittingComponent()
    {
        innerProcessor->release();
        inner->release();
    }

    /** Points the piece's bus buffers at `start` samples into the host's. The lists grow only the first time
        a host sends an overlong block with this many buses. */
    static void OffsetBuses(const Vst::AudioBusBuffers* buses, int32 count, int32 start, bool doubles,
                            std::vector<Vst::AudioBusBuffers>& pieceBuses, std::vector<void*>& pointers)
    {
        // The copied entries keep the host's channel counts and silence flags; only the channel
        // pointers are replaced below.
        pieceBuses.assign(buses != nullptr ? buses : nullptr, buses != nullptr ? buses + count : nullptr);
        std::size_t channels = 0;
        for (int32 b = 0; b < count; ++b)
            channels += static_cast<std::size_t>(std::max<int32>(0, buses[b].numChannels));
        // Sized for all buses before any address into it is taken, as a later resize could move
        // the storage and leave the earlier buses pointing at freed memory.
        pointers.resize(channels);
        std::size_t at = 0;
        for (int32 b = 0; b < count; ++b)
        {
            Vst::AudioBusBuffers& bus = pieceBuses[static_cast<std::size_t>(b)];
            // The 32-bit and 64-bit pointer fields of a bus share one union, so the block's sample
            // size decides which is read. Going through void** lets one loop serve both.
            void** source = doubles ? reinterpret_cast<void**>(buses[b].channelBuffers64)
                                    : reinterpret_cast<void**>(buses[b].channelBuffers32);
            // Each bus gets its own stretch of the shared list: with two stereo buses it has 4
            // entries, the first bus starting at 0 and the second at 2.
            void** target = pointers.data() + at;
            for (int32 c = 0; c < bus.numChannels; ++c)
            {
                void* channel = source != nullptr ? source[c] : nullptr;
                // A channel the host left null stays null instead of becoming a small bogus
                // address. Otherwise the offset counts samples: a start of 512 moves a float
                // pointer by 2048 bytes and a double pointer by 4096.
                if (channel != nullptr)
                    channel = doubles ? static_cast<void*>(static_cast<double*>(channel) + start)
                                      : static_cast<void*>(static_cast<float*>(channel) + start);
                target[c] = channel;
            }
            if (doubles)
                bus.channelBuffers64 =
                    source != nullptr ? reinterpret_cast<Vst::Sample64**>(target) : nullptr;
            else
                bus.channelBuffers32 =
                    source != nullptr ? reinterpret_cast<Vst::Sample32**>(target) : nullptr;
            at += static_cast<std::size_t>(std::max<int32>(0, bus.numChannels));
        }
    }

  private:
    // No answer is not a refusal: when the inner component does not offer the report, this gives
    // false and setState keeps the inner result.
    bool StateWasRefused()
    {
        Vst3StateReport* report = nullptr;
        if (inner->queryInterface(kVst3StateReportIid, reinterpret_cast<void**>(&report)) != kResultOk ||
            report == nullptr)
            return false;
        const bool refused = report->GetStateError(nullptr, 0) == kResultTrue;
        report->release();
        return refused;
    }

    // Runs one host block as several inner calls in time order. With maxSamples at 512, a block of
    // 1200 becomes pieces of 512, 512 and 176 samples, starting at 0, 512 and 1024. Needs
    // maxSamples above 0, which process has checked.
    tresult ProcessInPieces(Vst::ProcessData& data)
    {
        const bool doubles = data.symbolicSampleSize == Vst::kSample64;
        tresult result = kResultOk;
        inputWindow.SetBlockLength(data.numSamples);
        for (int32 start = 0; start < data.numSamples; start += maxSamples)
        {
            const int32 length = std::min(maxSamples, data.numSamples - start);
            Vst::ProcessData piece = data;
            piece.numSamples = length;
            OffsetBuses(data.inputs, data.numInputs, start, doubles, inputBuses, inputPointers);
            OffsetBuses(data.outputs, data.numOutputs, start, doubles, outputBuses, outputPointers);
            piece.inputs = data.numInputs > 0 ? inputBuses.data() : nullptr;
            piece.outputs = data.numOutputs > 0 ? outputBuses.data() : nullptr;
            // The wrapper applies each parameter's last value for the block: once, with the first piece.
            piece.inputParameterChanges = start == 0 ? data.inputParameterChanges : nullptr;
            if (data.inputEvents != nullptr)
            {
                inputWindow.Select(data.inputEvents, start, length);
                piece.inputEvents = &inputWindow;
            }
            if (data.outputEvents != nullptr)
            {
                outputShift.Set(data.outputEvents, start);
                piece.outputEvents = &outputShift;
            }
            if (data.processContext != nullptr)
            {
                // Copied afresh from the host's context for each piece, so the shifts do not add
                // up and the host's structure is not modified.
                context = *data.processContext;
                context.projectTimeSamples += start;
                // The musical position counts quarter notes: at 48000 Hz and a tempo of 120, a
                // start of 512 adds 512 / 48000 * 120 / 60, about 0.0213. Without a valid position
                // and tempo or a known rate, the field stays as the host sent it.
                if ((context.state & Vst::ProcessContext::kProjectTimeMusicValid) != 0 && sampleRate > 0.0 &&
                    (context.state & Vst::ProcessContext::kTempoValid) != 0)
                    context.projectTimeMusic += start / sampleRate * context.tempo / 60.0;
                piece.processContext = &context;
            }
            const tresult pieceResult = innerProcessor->process(piece);
            // A failing piece does not stop the ones after it; when several fail, the last failure
            // is returned.
            if (pieceResult != kResultOk)
                result = pieceResult;
        }
        return result;
    }

    Vst::IComponent* inner;
    Vst::IAudioProcessor* innerProcessor;
    int32 maxSamples = 0;
    double sampleRate = 0.0;

    // Members rather than locals, so their capacity carries over from one block to the next and
    // the pointers handed to the inner processor outlive its call.
    std::vector<Vst::AudioBusBuffers> inputBuses;
    std::vector<Vst::AudioBusBuffers> outputBuses;
    std::vector<void*> inputPointers;
    std::vector<void*> outputPointers;
    EventWindow inputWindow;
    ShiftedEventOutput outputShift;
    Vst::ProcessContext context{};
};

/** JUCE's factory; audio components come back wrapped. */
class SplittingFactory final : public IPluginFactory3, private Counted
{
  public:
    explicit SplittingFactory(IPluginFactory* factory) : inner(factory)
    {
        // The newer interfaces are optional: a pointer stays null when the inner factory lacks
        // that version, and the methods below check for it. One that is found holds a reference of
        // its own.
        inner->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&inner2));
        inner->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&inner3));
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        const bool asked3 = FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid);
        const bool asked2 = FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid);
        // This class implements the version 3 interface in any case, so it must refuse the
        // versions the inner factory lacks; otherwise a host would take them as supported and meet
        // only kNotImplemented.
        if ((asked3 && inner3 == nullptr) || (asked2 && inner2 == nullptr))
        {
            *object = nullptr;
            return kNoInterface;
        }
        // IPluginFactory3 extends the older versions, so one pointer serves all four ids.
        if (asked3 || asked2 || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *object = static_cast<IPluginFactory3*>(this);
            addRef();
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return AddReference(); }
    uint32 PLUGIN_API release() override { return ReleaseReference(this); }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override { return inner->getFactoryInfo(info); }
    int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        return inner->getClassInfo(index, info);
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        return inner2 != nullptr ? inner2->getClassInfo2(index, info) : kNotImplemented;
    }
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        return inner3 != nullptr ? inner3->getClassInfoUnicode(index, info) : kNotImplemented;
    }
    tresult PLUGIN_API setHostContext(FUnknown* context) override
    {
        return inner3 != nullptr ? inner3->setHostContext(context) : kNotImplemented;
    }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        FUnknown* made = nullptr;
        // Asks for FUnknown rather than the host's iid, because the wrapper needs both audio
        // interfaces of the object, whichever one the host wanted.
        const tresult result = inner->createInstance(cid, FUnknown::iid, reinterpret_cast<void**>(&made));
        *object = nullptr;
        // Success without an object is turned into kResultFalse, so the host does not get a
        // success together with a null pointer.
        if (result != kResultOk || made == nullptr)
            return result != kResultOk ? result : kResultFalse;

        Vst::IComponent* component = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
        made->queryInterface(Vst::IComponent::iid, reinterpret_cast<void**>(&component));
        made->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        // Only an object with both interfaces is wrapped; others, such as an edit controller, go
        // out as they are below.
        if (component != nullptr && processor != nullptr)
        {
            made->release();
            auto* wrapped = new SplittingComponent(component, processor);
            const tresult answer = wrapped->queryInterface(iid, object);
            // A query answered by the wrapper itself raised its count from 1 to 2, and dropping
            // the creator's reference leaves the host as sole owner. If the query added none, the
            // count falls to 0 here and the wrapper is deleted, giving back its references to the
            // inner component.
            wrapped->release();
            return answer;
        }
        if (component != nullptr)
            component->release();
        if (processor != nullptr)
            processor->release();
        const tresult answer = made->queryInterface(iid, object);
        // Released only after the query, since this reference is what keeps the object alive until
        // the host holds its own.
        made->release();
        return answer;
    }

    ~SplittingFactory()
    {
        if (inner3 != nullptr)
            inner3->release();
        if (inner2 != nullptr)
            inner2->release();
        inner->release();
    }

  private:
    IPluginFactory* inner;
    IPluginFactory2* inner2 = nullptr;
    IPluginFactory3* inner3 = nullptr;
};
} // namespace

IPluginFactory* WrapVst3Factory(IPluginFactory* inner)
{
    // The caller's reference to the inner factory passes to the wrapper, whose destructor releases
    // it. The caller receives the wrapper with a count of 1.
    return inner != nullptr ? new SplittingFactory(inner) : nullptr;
}
} // namespace vyr

#pragma GCC diagnostic pop
