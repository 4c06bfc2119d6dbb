#pragma once

#include "Vyr/Engine/Parameters/ParameterTypes.h"
#include "Vyr/Script/ScriptUI/Widget.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace vyr
{
class ParameterInfoBase;
}

namespace vyr::ScriptUI
{
/*  A widget that owns a parameter of its script's element: registered when the widget is made, removed when
    it goes. Its mapper type, unit, exported mark, persistent flag and display name reach the parameter's
    description through the hooks below.

    Threads: as Widget; the hooks on the script's thread. */
class ParamWidget : public Widget
{
  public:
    explicit ParamWidget(const String& name) : Widget(name) {}
    ~ParamWidget() override;

    // ---- Slots after Widget's --------------------------------------------------------------------------

    void DisplayNameChanged() override;
    virtual void UpdateMapper() {}
    virtual void UpdateUnit() {}
    virtual void UpdateExported() {}

    ParameterId GetParamId() const noexcept { return paramId; }
    bool IsExported() const noexcept { return exported; }
    int GetMapper() const noexcept { return mapper; }
    int GetUnit() const noexcept { return unit; }

    /** Stores the flag and runs UpdateExported. */
    void SetExported(bool value);
    /** Throws std::runtime_error("invalid mapper type") outside 0 to 9, and changes nothing then; otherwise
        builds the mapper (UpdateMapper) and stores the type. A mapper that cannot hold the range throws and
        leaves both the type and the parameter as they were. */
    void SetMapper(int type);
    /** Throws std::runtime_error("invalid unit type") outside 0 to 18; otherwise stores it and runs
        UpdateUnit. */
    void SetUnit(int value);

    static ParameterId RegisterFloatParameter(WidgetManager& manager, ParamWidget& widget, const String& name,
                                              ParameterRange range, int mapperType, bool exported,
                                              float defaultValue);
    static ParameterId RegisterIntParameter(WidgetManager& manager, ParamWidget& widget, const String& name,
                                            std::int32_t defaultValue, IntParameterRange range,
                                            int mapperType, bool exported);
    static ParameterId RegisterBoolParameter(WidgetManager& manager, ParamWidget& widget, const String& name,
                                             bool defaultValue, int mapperType, bool exported);

  protected:
    /** The parameter name: escaped for scripts older than API version 11. */
    String ParameterName() const;
    /** The mapper the widget would use with that type: throws what CreateMapper throws. Float widgets build
        it; the others have none. */
    virtual void CheckMapper(int) const {}

    ParameterId paramId = 0;
    /** The element's binding of paramId while both live (the element owns it; RemoveParameter clears it),
        so that the block's end write needs no look-up. Null without a processor. */
    ParameterInfoBase* parameterInfo = nullptr;
    bool exported = false;
    int mapper = 0;
    int unit = 0;

  private:
    void RemoveParameter() noexcept;
};
} // namespace vyr::ScriptUI
