/*
 * Registers a widget's parameter in the shared registry, binds it to the script's processor, and
 * takes both away when the widget goes. The three Register functions build a typed description,
 * set its flags and pass it to one helper, which adds it to the registry before building the
 * binding. The setters store a value and then run a virtual hook, through which a derived widget
 * can pass the change on. A paramId of 0 means that no parameter is registered, so removing and
 * renaming then do nothing.
 */
#include "Vyr/Script/ScriptUI/ParamWidget.h"

#include "Vyr/Engine/Parameters/ParameterInfo.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/Mapper.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"

#include <stdexcept>
#include <string>

namespace vyr::ScriptUI
{
namespace
{
/** Float and int descriptions take 32 as their last construction argument. */
constexpr std::int32_t kModulationResolution = 32;

template <typename T>
void SetScriptFlags(ParameterDescription<T>& description, bool persistent, bool exported)
{
    description.SetFlag(ParameterFlag::serialize, persistent);
    description.SetFlag(ParameterFlag::exported, exported);
}

/** Adds the description and its binding; the binding index is the widget's place in the manager's list. */
template <typename T, typename Getter, typename Setter>
ParameterId AddScriptParameter(WidgetManager& manager, ParamWidget& widget,
                               const ParameterDescription<T>& description, Getter getter, Setter setter,
                               ParameterInfoBase*& binding)
{
    // The id is returned, not stored: the widget has to keep it in paramId, or its destructor
    // finds 0 and removes nothing.
    ParameterRegistry& registry = ParameterRegistry::Instance();
    const ParameterId id = registry.Add(description);
    const int index = manager.AddParameterWidget(&widget);
    ScriptProcessor* processor = manager.GetProcessor();
    // Without a processor the description stays registered, but there is nothing to bind it to, so
    // the caller's binding pointer keeps its value.
    if (processor == nullptr)
        return id;
    try
    {
        auto info =
            std::make_unique<ParameterInfo<T>>(registry.Find<T>(id), processor, getter, setter, index);
        // Taken before the move, which empties info. The caller's pointer is set only once the
        // processor has accepted the binding, so a throw leaves it unchanged.
        ParameterInfoBase* raw = info.get();
        processor->AddScriptParameter(std::move(info), id);
        binding = raw;
    }
    catch (...)
    {
        // The caller never receives the id when this throws, so nobody else could remove the
        // description.
        registry.Remove(id);
        throw;
    }
    return id;
}

// The format brings the opening quote and this adds the closing one: "... Bool parameter '" with
// the name Gain ends in 'Gain'.
std::string Quoted(const char* format, const String& name)
{
    return format + std::string(name.CStr()) + "'";
}
} // namespace

ParamWidget::~ParamWidget()
{
    RemoveParameter();
}

void ParamWidget::RemoveParameter() noexcept
{
    if (paramId == 0)
        return;
    // The binding goes first, because it was built on the registry's description, which the next
    // step removes.
    if (WidgetManager* manager = GetWidgetManager(); manager != nullptr && manager->GetProcessor() != nullptr)
        manager->GetProcessor()->RemoveScriptParameter(paramId);
    ParameterRegistry::Instance().Remove(paramId);
    // A zero id makes a second call do nothing.
    paramId = 0;
    parameterInfo = nullptr;
}

String ParamWidget::ParameterName() const
{
    const WidgetManager* manager = GetWidgetManager();
    const ScriptProcessor* processor = manager != nullptr ? manager->GetProcessor() : nullptr;
    // A script at version 10 gets the converted name, one at 11 the plain name, as does a widget
    // without a manager or processor.
    if (processor != nullptr && processor->GetScriptApiVersion() < 11)
        return MakeParameterName(GetName());
    return GetName();
}

void ParamWidget::DisplayNameChanged()
{
    if (paramId != 0)
        ParameterRegistry::Instance().SetDisplayName(paramId, GetDisplayName());
}

void ParamWidget::SetExported(bool value)
{
    exported = value;
    UpdateExported();
}

void ParamWidget::SetMapper(int type)
{
    // As unsigned, -1 becomes a huge number, so one comparison rejects both negative and too large
    // types.
    if (static_cast<unsigned>(type) > static_cast<unsigned>(Mapper::kLastType))
        throw std::runtime_error("invalid mapper type");
    // Built before anything is stored: a mapper that cannot hold the range leaves the widget as it was.
    CheckMapper(type);
    // Stored before the hook runs, because UpdateMapper takes no argument and can only read the
    // type from the widget.
    mapper = type;
    UpdateMapper();
}

void ParamWidget::SetUnit(int value)
{
    if (static_cast<unsigned>(value) > static_cast<unsigned>(Mapper::kLastUnit))
        throw std::runtime_error("invalid unit type");
    unit = value;
    UpdateUnit();
}

ParameterId ParamWidget::RegisterFloatParameter(WidgetManager& manager, ParamWidget& widget,
                                                const String& name, ParameterRange range, int mapperType,
                                                bool exported, float defaultValue)
{
    // CreateMapper runs while the description is still local, so a range it refuses throws before
    // the registry is touched.
    ParameterDescription<float> description(name, range, ParameterUnit::Generic,
                                            CreateMapper(mapperType, range), defaultValue, false, false,
                                            kModulationResolution);
    SetScriptFlags(description, widget.IsPersistent(), exported);
    return AddScriptParameter<float>(manager, widget, description, &ScriptProcessor::GetScriptFloat,
                                     &ScriptProcessor::SetScriptFloat, widget.parameterInfo);
}

ParameterId ParamWidget::RegisterIntParameter(WidgetManager& manager, ParamWidget& widget, const String& name,
                                              std::int32_t defaultValue, IntParameterRange range,
                                              int mapperType, bool exported)
{
    // Checked before anything is registered, so a refused mapper type leaves no parameter behind.
    if (mapperType != Mapper::Linear)
        throw std::runtime_error(Quoted("Cannot use mapper on Integer parameter '", name));
    ParameterDescription<std::int32_t> description(name, defaultValue, range, ParameterUnit::Generic);
    SetScriptFlags(description, widget.IsPersistent(), exported);
    return AddScriptParameter<std::int32_t>(manager, widget, description, &ScriptProcessor::GetScriptInt,
                                            &ScriptProcessor::SetScriptInt, widget.parameterInfo);
}

ParameterId ParamWidget::RegisterBoolParameter(WidgetManager& manager, ParamWidget& widget,
                                               const String& name, bool defaultValue, int mapperType,
                                               bool exported)
{
    if (mapperType != Mapper::Linear)
        throw std::runtime_error(Quoted("Cannot use mapper on Bool parameter '", name));
    ParameterDescription<bool> description(name, defaultValue);
    SetScriptFlags(description, widget.IsPersistent(), exported);
    return AddScriptParameter<bool>(manager, widget, description, &ScriptProcessor::GetScriptBool,
                                    &ScriptProcessor::SetScriptBool, widget.parameterInfo);
}
} // namespace vyr::ScriptUI
