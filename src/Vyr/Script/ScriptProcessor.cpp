#include "Vyr/Script/ScriptProcessor.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Runtime/AutomationParameterInterface.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Script/Api/EngineApi.h"
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptLogFile.h"
#include "Vyr/Script/ScriptParameterNotices.h"
#include "Vyr/Script/ScriptUI/ScriptUiApi.h"
#include "Vyr/Script/ScriptUI/ValueWidget.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <tinyxml2.h>

#include <algorithm>
#include <type_traits>
#include <cstring>

namespace vyr
{
namespace
{
const char* const kTypeName = "ScriptProcessor";
/** How often the message thread hands on what the audio thread queued. */
constexpr int kDeliveryIntervalMs = 50;

Event MakeController(int controller)
{
    Event event = Event::Make(EventType::Controller, 0);
    event.port = -1;
    event.channel = -1;
    event.layer = -1;
    event.data1 = controller;
    event.data2 = 127;
    return event;
}

/** The state of the running script on the audio thread: its pool takes no system memory, its texts queue. */
class RealtimeScope
{
  public:
    explicit RealtimeScope(LuaManager& luaManager) : manager(luaManager) { manager.SetRealtime(true); }
    ~RealtimeScope() { manager.SetRealtime(false); }
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;

  private:
    LuaManager& manager;
};
} // namespace

ScriptProcessor::ScriptProcessor()
    : EventProcessor(String(kTypeName), String()), logger(std::make_unique<LuaLogger>()),
      parameterNotices(std::make_unique<ScriptParameterNotices>()), deliveryStart(std::make_shared<DeliveryStart>())
{
    deliveryStart->processor = this;
    SetDescription(String("Script Processor"));
    SetStates(new State(this, true), new State(this, false));
    StartDeliveryOnMessageThread();
}

void ScriptProcessor::StartDeliveryOnMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
        return;
    if (messageManager->isThisTheMessageThread())
    {
        if (!isTimerRunning())
            startTimer(kDeliveryIntervalMs);
        return;
    }
    // Loaded on another thread, the element may never be touched on the message thread again: without its
    // timer, what its blocks queue would wait for good. Posted every time: whether the timer runs is the
    // message thread's to read.
    juce::MessageManager::callAsync(
        [start = deliveryStart]
        {
            std::lock_guard<std::recursive_mutex> lock(start->mutex);
            if (start->processor != nullptr && !start->processor->isTimerRunning())
                start->processor->startTimer(kDeliveryIntervalMs);
        });
}

ScriptProcessor::~ScriptProcessor()
{
    {
        // A posted start that has not run yet finds no element; one under way, or a delivery, ends first.
        std::lock_guard<std::recursive_mutex> lock(deliveryStart->mutex);
        deliveryStart->processor = nullptr;
    }
    stopTimer();
    if (luaManager != nullptr)
        UnexportParameters();
    luaManager.reset();
    RetirePendingState();
    // Not the parked references: this runs inside its program's teardown, where they could be the last ones
    // of objects pointing into the half-destroyed tree. Whoever tears a tree down releases them first.
    DeliverQueuedMessages();
}

void ScriptProcessor::RegisterParameters() {}

ScriptProcessor::DeliveryPause::DeliveryPause(ScriptProcessor& paused)
    : processor(paused), lock(paused.deliveryMutex), wasUnderWay(paused.loadUnderWay)
{
    processor.loadUnderWay = true;
}

ScriptProcessor::DeliveryPause::~DeliveryPause()
{
    processor.loadUnderWay = wasUnderWay;
}

// ---- Loading a script -------------------------------------------------------------------------------------

void ScriptProcessor::LoadScript()
{
    // The timer's delivery waits out the load (it uses the manager the load replaces).
    const DeliveryPause pause(*this);
    StartDeliveryOnMessageThread();
    pendingPanic = true;
    aboutToLoad.Emit(this);
    if (hasError)
        SetHasError(false);
    try
    {
        if (luaManager != nullptr)
            UnexportParameters();
        logger->Clear();
        auto manager = std::make_unique<LuaManager>(this);
        std::swap(manager, luaManager);
        manager.reset();
        luaManager->SetPackagePaths(GetModuleSearchPath());
        RegisterEngineApiProtected(luaManager->GetState(), this);
        ScriptUI::RegisterUiApi(luaManager->GetState(), luaManager->GetWidgetManager());
        luaManager->RunChunk(String("require 'vyr.init'"));
        luaManager->RunChunk(scriptSource);
        luaManager->RunChunk(String("_disableWidgetCreation()"));
        luaManager->BindCallbacks();
        luaManager->immediateParameterMode = true;
        luaManager->Replenish();
        ExportParameters();
        loaded.Emit(this);
    }
    catch (const LuaError& error)
    {
        LogLuaError(error.what());
        SetHasError(true);
    }
    catch (const std::exception& error)
    {
        LogLuaError(error.what());
        SetHasError(true);
    }
}

// ---- Paths ------------------------------------------------------------------------------------------------

Path ScriptProcessor::GetScriptPath() const
{
    const ElementProperty property = GetProperty(String("ScriptPath"));
    return property.IsSet() ? Path(*property.GetText()) : Path();
}

Program* ScriptProcessor::FindProgram() const
{
    return FindAncestorOfClass<Program>();
}

namespace
{
Path FolderOf(const Path& path)
{
    return path.GetParent();
}

/** The folder a volume's manifest names for script modules ("Scripts"/"VYRScript"), or empty. */
Path ManifestScriptFolder(const Path& path)
{
    const std::shared_ptr<Volume> volume = path.GetVolume();
    if (volume == nullptr)
        return Path();
    const String folder = volume->GetManifestValue(String("Scripts"), String("VYRScript"), String());
    if (folder.IsEmpty())
        return Path();
    return volume->GetRootPath().GetChild(Path(folder));
}

// A loading script asks past its program's lock, which keeps nothing above the program in place.
Engine* FindEngine(const Element& element)
{
    return element.FindAncestorOfClass<Engine>();
}
} // namespace

String ScriptProcessor::GetModuleSearchPath() const
{
    String result;
    const auto add = [&result](const Path& folder)
    {
        result += ";";
        result += folder.GetChild(Path("?.lua")).ToString();
    };
    if (HasProperty(String("ScriptPath")))
        add(FolderOf(GetScriptPath()));
    if (const Program* program = FindProgram(); program != nullptr && !program->GetProgramPath().IsEmpty())
    {
        add(FolderOf(program->GetProgramPath()));
        if (const Path modules = ManifestScriptFolder(program->GetProgramPath()); !modules.IsEmpty())
            add(modules);
    }
    if (const Engine* engine = FindEngine(*this); engine != nullptr && engine->HasProperty(String("PerformancePath")))
        add(FolderOf(Path(engine->GetProperty(String("PerformancePath")).GetString(String()))));
    if (HasProperty(String("OriginalProgramPath")))
    {
        const Path original(GetProperty(String("OriginalProgramPath")).GetString(String()));
        add(FolderOf(original));
        if (const Path modules = ManifestScriptFolder(original); !modules.IsEmpty())
            add(modules);
    }
    return result;
}

Path ScriptProcessor::ResolveScriptPath(const Path& path) const
{
    if (path.IsEmpty())
        return Path();
    if (path.Exists())
        return path;
    const auto tryIn = [&path](const Path& folder) -> Path
    {
        const Path candidate = folder.GetChild(path);
        return candidate.Exists() ? candidate : Path();
    };
    if (HasProperty(String("ScriptPath")))
        if (Path found = tryIn(FolderOf(GetScriptPath())); !found.IsEmpty())
            return found;
    if (const Program* program = FindProgram(); program != nullptr && !program->GetProgramPath().IsEmpty())
        if (Path found = tryIn(FolderOf(program->GetProgramPath())); !found.IsEmpty())
            return found;
    if (const Engine* engine = FindEngine(*this); engine != nullptr && engine->HasProperty(String("PerformancePath")))
        if (Path found = tryIn(FolderOf(Path(engine->GetProperty(String("PerformancePath")).GetString(String()))));
            !found.IsEmpty())
            return found;
    if (HasProperty(String("OriginalProgramPath")))
        if (Path found = tryIn(FolderOf(Path(GetProperty(String("OriginalProgramPath")).GetString(String()))));
            !found.IsEmpty())
            return found;
    return Path();
}

// ---- Audio thread -----------------------------------------------------------------------------------------

void ScriptProcessor::InsertPanic(EventList& events)
{
    // Built on the stack; the list grows, when it must, through its own per-block pool.
    const Event panic[2] = {MakeController(120), MakeController(123)};
    events.insert(events.begin(), panic, panic + 2);
}

void ScriptProcessor::FailOnAudioThread(const char* message, EventList& events)
{
    LogLuaError(message);
    SetHasError(true);
    pendingPanic = true;
    events.clear();
}

void ScriptProcessor::ProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames)
{
    // Set also while the script is in error: deferred widget values are then taken and dropped rather
    // than deferred again every block.
    processingThread.store(std::this_thread::get_id(), std::memory_order_release);
    if (hasError || luaManager == nullptr)
    {
        EventProcessor::ProcessEvents(context, events, frames);
        processingThread.store(std::thread::id(), std::memory_order_release);
        return;
    }
    RealtimeScope realtime(*luaManager);
    luaManager->renderContext = &context;
    bool programWasModified = true;
    Program* program = nullptr;
    try
    {
        if (pendingState != nullptr && !pendingState->applied)
        {
            program = FindProgram();
            programWasModified = program != nullptr && program->IsModified();
            ApplyPendingStateOnAudioThread();
        }
        if (firstBlockAfterLoad)
        {
            programWasModified = program != nullptr && program->IsModified();
            program = FindProgram();
            firstBlockAfterLoad = false;
        }
        const ElementState* state = context.GetElementState(*this);
        if (state != nullptr && !IsBypassed(state) && !luaManager->DeliverWidgetMessages())
            FailOnAudioThread(luaManager->GetLastError(), events);
        EventProcessor::ProcessEvents(context, events, frames);
        FlushWidgetParameterWrites();
        if (!programWasModified && program != nullptr)
            program->ClearModified();
    }
    catch (const std::exception& error)
    {
        FlushWidgetParameterWrites();
        FailOnAudioThread(error.what(), events);
    }
    luaManager->renderContext = nullptr;
    processingThread.store(std::thread::id(), std::memory_order_release);
}

void ScriptProcessor::FlushWidgetParameterWrites()
{
    if (ScriptUI::WidgetManager* widgets = GetWidgetManager())
        widgets->FlushParameterWrites();
    // Also after a block that changed nothing: a post the channel refused is made again.
    PostScriptParameterNotices();
}

void ScriptProcessor::ApplyPendingStateOnAudioThread()
{
    PendingState& state = *pendingState;
    // The attributes of a non-dummy state were applied where it was set (SetPendingState).
    if (state.hasScriptData && luaManager->GetWidgetManager() != nullptr)
        luaManager->GetWidgetManager()->LoadPreparedWidgetStates();
    if (state.hasSavedText && !luaManager->TryCallOnLoad(state.savedText.data(), state.savedText.size()))
    {
        LogLuaError(luaManager->GetLastError());
        SetHasError(true);
        pendingPanic = true;
    }
    RetirePendingState();
}

void ScriptProcessor::RetirePendingState()
{
    if (pendingState == nullptr)
        return;
    if (!LuaManager::IsRealtimeThread())
    {
        pendingState.reset();
        return;
    }
    // Freed by DeliverPendingMessages, off the audio thread. While an older one still waits there, this one
    // stays, marked as applied.
    pendingState->applied = true;
    PendingState* expected = nullptr;
    if (retiredState.compare_exchange_strong(expected, pendingState.get(), std::memory_order_acq_rel))
        pendingState.release();
}

void ScriptProcessor::DoProcessEvents(RenderContext& context, EventList& events, std::uint32_t frames)
{
    const bool bypassed = IsBypassed(context.GetElementState(*this));
    if (hasError)
        events.clear();
    else if (luaManager != nullptr)
    {
        if (!bypassed)
        {
            if (bypassChanged)
                InsertPanic(events);
            if (!luaManager->ProcessBlock(events, frames))
                FailOnAudioThread(luaManager->GetLastError(), events);
        }
        else if (bypassChanged)
        {
            // The script hears of the bypass; what it posts in answer is dropped with the notice, or it
            // would leave later, when the bypass ends.
            EventList notice{ArenaAllocator<Event>(&context.GetSourcePool())};
            InsertPanic(notice);
            luaManager->SetDiscardPosts(true);
            const bool heard = luaManager->ProcessBlock(notice, 0);
            luaManager->SetDiscardPosts(false);
            if (!heard)
                FailOnAudioThread(luaManager->GetLastError(), events);
            else
                InsertPanic(events);
        }
    }
    bypassChanged = false;
    if (pendingPanic)
    {
        InsertPanic(events);
        pendingPanic = false;
    }
}

void ScriptProcessor::OnBypassChanged(EventProcessorState&)
{
    bypassChanged = true;
}

// ---- Console, log and notices -----------------------------------------------------------------------------

void ScriptProcessor::Log(const char* text)
{
    if (text == nullptr)
        return;
    if (LuaManager::IsRealtimeThread())
        messages.Push(ScriptMessageQueue::Kind::Console, text);
    else
        logger->logMessage(ToJuceString(text));
}

void ScriptProcessor::LogLuaError(const char* message)
{
    if (LuaManager::IsRealtimeThread())
    {
        messages.Push(ScriptMessageQueue::Kind::Error, message != nullptr ? message : "<no error message>");
        return;
    }
    ScriptLogFile::AppendLine(message != nullptr ? ToJuceString(message) : "<no error message>");
    if (message != nullptr)
        logger->logMessage(ToJuceString(message));
    // Lua's message starts with the chunk and line it arose at; the error's source adds the element's path.
    ReportError(String(kScriptErrorContext), String(message != nullptr ? message : "<no error message>"));
}

void ScriptProcessor::LogLuaErrorWithoutElement(const char* message)
{
    if (!LuaManager::IsRealtimeThread())
        ScriptLogFile::AppendLine(message != nullptr ? ToJuceString(message) : "<no error message>");
}

void ScriptProcessor::ReportOutOfMemory()
{
    LogLuaError("out of memory");
}

void ScriptProcessor::NotifyKeyColoursChanged()
{
    if (LuaManager::IsRealtimeThread())
        keyColoursPending.store(true, std::memory_order_release);
    else
        keyColoursChanged.Emit();
}

void ScriptProcessor::DeliverPendingMessages()
{
    DeliverQueuedMessages();
    // Last, touching nothing of this processor after: the parked references may hold the last reference of
    // its own program (dropped by its part while a block used it), which then goes here, and this with it.
    lua::ReleaseParkedReferences();
}

void ScriptProcessor::DeliverQueuedMessages()
{
    ScriptTextWrites::Changes changed;
    DeliverQueuedMessages(changed);
    changed.Announce();
}

void ScriptProcessor::DeliverQueuedMessages(ScriptTextWrites::Changes& changed)
{
    messages.Drain(
        [this](ScriptMessageQueue::Kind kind, const char* text)
        {
            if (kind == ScriptMessageQueue::Kind::Error)
            {
                ScriptLogFile::AppendLine(ToJuceString(text));
                ReportError(String(kScriptErrorContext), String(text));
            }
            logger->logMessage(ToJuceString(text));
        });
    delete retiredState.exchange(nullptr, std::memory_order_acq_rel);
    textWrites.Apply(changed);
    if (keyColoursPending.exchange(false, std::memory_order_acq_rel))
        keyColoursChanged.Emit();
    if (luaManager != nullptr)
        luaManager->Replenish();
}

void ScriptProcessor::timerCallback()
{
    // The texts are set while the element's destruction waits for the round, so that a teardown of the tree
    // around the element stops at it while they walk up; their listeners are told after, when it no longer
    // waits: a listener may wait for a tree lock that a thread destroying the element holds.
    ScriptTextWrites::Changes changed;
    {
        const std::shared_ptr<DeliveryStart> start = deliveryStart;
        std::lock_guard<std::recursive_mutex> alive(start->mutex);
        if (start->processor == nullptr)
            return;
        std::unique_lock<std::recursive_mutex> delivery(deliveryMutex, std::try_to_lock);
        // Also a round that fires in a nested loop of a load on this thread, which owns the lock already.
        if (!delivery.owns_lock() || loadUnderWay)
            return;
        DeliverQueuedMessages(changed);
    }
    // From here on, nothing of this processor: it may be gone (its destroyer went on), or go here.
    changed.Announce();
    lua::ReleaseParkedReferences();
}

// ---- Queries ----------------------------------------------------------------------------------------------

void ScriptProcessor::SetHasError(bool value)
{
    if (hasError == value)
        return;
    hasError = value;
    errorStateChanged.Emit(this, value);
}

ScriptUI::WidgetManager* ScriptProcessor::GetWidgetManager() const
{
    return luaManager != nullptr ? luaManager->GetWidgetManager() : nullptr;
}

bool ScriptProcessor::HasProgramUI() const
{
    return luaManager != nullptr && luaManager->HasProgramUI();
}

LuaManager::KeyColourEntry ScriptProcessor::GetKeyColour(int key) const
{
    if (luaManager == nullptr || key < 0 || key > 127)
        return {};
    return luaManager->GetKeyColourEntry(key);
}

std::optional<std::uint32_t> ScriptProcessor::GetKeyColourOf(int key) const
{
    const LuaManager::KeyColourEntry entry = GetKeyColour(key);
    return entry.set ? std::optional<std::uint32_t>(entry.colour) : std::nullopt;
}

void ScriptProcessor::ForEachExportedParameter(
    const std::function<void(AutomationParameterInterface&, const HostParameterKey&, const String&)>& act)
{
    const Engine* engine = FindEngine(*this);
    AutomationParameterInterface* automation = engine != nullptr ? engine->GetAutomation() : nullptr;
    if (automation == nullptr)
        return;
    const String path = GetPath();
    for (const ParameterId id : scriptParameterIds)
    {
        const ParameterInfoBase* info = FindParameterInfo(id);
        if (info == nullptr || !info->GetDescriptionBase().HasFlag(ParameterFlag::exported))
            continue;
        const ParameterDescriptionBase& description = info->GetDescriptionBase();
        act(*automation, HostParameterKey{path, description.name}, description.displayName);
    }
}

void ScriptProcessor::ExportParameters()
{
    ForEachExportedParameter([](AutomationParameterInterface& automation, const HostParameterKey& key,
                                const String& displayName) { automation.ConnectAutomation(key, displayName); });
}

void ScriptProcessor::LeaveParent()
{
    if (luaManager != nullptr)
        UnexportParameters();
}

// A loaded script comes back with its bindings (a program put back after an audition); one not loaded yet
// exports as its load ends, so a first insert before the load binds nothing twice.
void ScriptProcessor::JoinParent()
{
    if (luaManager != nullptr)
        ExportParameters();
}

void ScriptProcessor::UnexportParameters()
{
    ForEachExportedParameter([](AutomationParameterInterface& automation, const HostParameterKey& key,
                                const String&) { automation.DisconnectAutomation(key); });
}

// ---- Script parameters ------------------------------------------------------------------------------------

template <typename T> T ScriptProcessor::GetScriptValue(int index) const
{
    const ScriptUI::WidgetManager* widgets = GetWidgetManager();
    if (widgets == nullptr || index < 0)
        return T{};
    const auto* widget = ScriptUI::AsValueWidget<T>(widgets->GetParameterWidget(static_cast<std::size_t>(index)));
    return widget != nullptr ? widget->GetValue() : T{};
}

namespace
{
/** A change for the widget: for floats only a value less or greater, so that a NaN never counts as one. */
template <typename T> bool Differs(T current, T value)
{
    if constexpr (std::is_floating_point_v<T>)
        return current < value || current > value;
    else
        return current != value;
}
} // namespace

template <typename T> void ScriptProcessor::SetScriptValue(ElementState* state, int index, T value)
{
    if (luaManager == nullptr || (state != nullptr && !static_cast<State*>(state)->prototype) || index < 0)
        return;
    if (!IsProcessingOnThisThread())
    {
        // A write from the host, a view or a loader reaches the widget at the next block, on the script's
        // thread: Lua never runs beside the block.
        if (static_cast<std::size_t>(index) < scriptParameterIds.size())
            SetParameterDeferred(scriptParameterIds[static_cast<std::size_t>(index)], value, true);
        return;
    }
    ScriptUI::WidgetManager* widgets = GetWidgetManager();
    if (hasError || widgets == nullptr)
        return;
    auto* widget = ScriptUI::AsValueWidget<T>(widgets->GetParameterWidget(static_cast<std::size_t>(index)));
    if (widget == nullptr || !Differs(widget->GetValue(), value))
        return;
    widget->StoreValue(value);
    widget->QueueUpdate();
    try
    {
        widget->OnValueChanged();
    }
    catch (const LuaError& error)
    {
        LogLuaError(error.what());
        if (!hasError)
            SetHasError(true);
        pendingPanic = true;
    }
    catch (const std::exception&)
    {
        if (!hasError)
            SetHasError(true);
        pendingPanic = true;
    }
    widgets->ParameterChanged(index);
}

float ScriptProcessor::GetScriptFloat(ElementState*, int index) const
{
    return GetScriptValue<float>(index);
}

void ScriptProcessor::SetScriptFloat(ElementState* state, int index, float value)
{
    SetScriptValue<float>(state, index, value);
}

std::int32_t ScriptProcessor::GetScriptInt(ElementState*, int index) const
{
    return GetScriptValue<std::int32_t>(index);
}

void ScriptProcessor::SetScriptInt(ElementState* state, int index, std::int32_t value)
{
    SetScriptValue<std::int32_t>(state, index, value);
}

bool ScriptProcessor::GetScriptBool(ElementState*, int index) const
{
    return GetScriptValue<bool>(index);
}

void ScriptProcessor::SetScriptBool(ElementState* state, int index, bool value)
{
    SetScriptValue<bool>(state, index, value);
}

void ScriptProcessor::AddScriptParameter(std::unique_ptr<ParameterInfoBase> info, ParameterId id)
{
    AddParameterInfo(std::move(info));
    scriptParameterIds.push_back(id);
}

void ScriptProcessor::RemoveScriptParameter(ParameterId id) noexcept
{
    if (const auto found = std::find(scriptParameterIds.begin(), scriptParameterIds.end(), id);
        found != scriptParameterIds.end())
        scriptParameterIds.erase(found);
    RemoveParameterInfo(id);
}
bool ScriptProcessor::PublishScriptParameter(ParameterInfoBase& info, float value, bool markModified,
                                             std::size_t bindingIndex, bool together)
{
    info.ClearPendingValue();
    if (ElementParamEnvelope* holder = info.GetModulation())
        holder->HoldBase(value, *this);
    const bool marks = markModified && info.GetDescriptionBase().IsSerialized();
    if (marks)
        MarkModified();
    if (!together || !parameterNotices->Mark(bindingIndex, info.GetId()))
        EmitParameterChanged(*this, info.GetId());
    return marks;
}

namespace
{
void DeliverScriptParameterNotices(void* target, SlotClock::Time, const Element&, unsigned int)
{
    static_cast<ScriptProcessor*>(target)->AnnounceScriptParameterNotices();
}
} // namespace

void ScriptProcessor::PostScriptParameterNotices() noexcept
{
    if (parameterNotices->Commit(AsyncParameterChannel::GetEpoch()) &&
        !AsyncParameterChannel::Post(GetNotificationAnchor(), &DeliverScriptParameterNotices, this, *this, 0u))
        parameterNotices->Unpost();
}

void ScriptProcessor::AnnounceScriptParameterNotices()
{
    ElementSignals* block = GetSignalsIfAny();
    // Every slot connected by now: one connected after the post may have read the value before the change.
    const SlotClock::Time now = SlotClock::Now();
    parameterNotices->Take(
        [&](ParameterId id)
        {
            if (block == nullptr)
                return;
            block->ParameterChanged.EmitConnectedBy(now, *this, id);
            block->ParameterChangedAsync.EmitConnectedBy(now, *this, id);
        });
}

} // namespace vyr
