/*
 * Builds the parameter widgets for this look and picks the widget cursor; the widgets come from
 * plain new and no pointer to them is kept here, so the caller has to take ownership.
 */
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamComboBox.h"
#include "Vyr/UI/Widgets/ParamSlider.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"

namespace vyr
{
ParamSpinnerLabel* VyrLookAndFeel::CreateParamSpinnerLabel(EngineProxy& proxy, const String& path, unsigned id)
{
    return new ParamSpinnerLabel(proxy, path, id);
}

ParamSlider* VyrLookAndFeel::CreateParamSlider(EngineProxy& proxy, const String& path, unsigned id,
                                               juce::Slider::SliderStyle style)
{
    return new ParamSlider(proxy, path, id, static_cast<int>(style));
}

ParamButton* VyrLookAndFeel::CreateParamButton(EngineProxy& proxy, const String& path, unsigned id)
{
    return new ParamButton(proxy, path, id);
}

ParamComboBox* VyrLookAndFeel::CreateParamComboBox(EngineProxy& proxy, const String& path, unsigned id)
{
    return new ParamComboBox(proxy, path, id);
}

// Gives no table editor whatever the arguments, so a caller has to check the result for null.
ScriptUI::TableEditor* VyrLookAndFeel::CreateTableEditor(unsigned, bool)
{
    return nullptr;
}

juce::MouseCursor VyrLookAndFeel::GetWidgetCursor(int index)
{
    // Indices 0 and 1 get the hand; other values, negative ones included, get the normal cursor.
    return index == 0 || index == 1 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
}
} // namespace vyr
