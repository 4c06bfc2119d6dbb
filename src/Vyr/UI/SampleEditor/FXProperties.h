#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vyr
{
class Element;
class EngineProxy;

/** One row of the effect dialog: the parameter's display name beside the widget that edits it, the row's
    only child. The widget follows the parameter by itself, so refresh does nothing.

    Threads: message thread. */
class FXParamProperty : public juce::PropertyComponent
{
  public:
    static constexpr int kRowHeight = 25;

    FXParamProperty(const juce::String& name, std::unique_ptr<juce::Component> widget);
    ~FXParamProperty() override;

    void refresh() override {}
    juce::Component* GetWidget() const noexcept { return widget.get(); }

  private:
    std::unique_ptr<juce::Component> widget;
};

/** The property panel of an effect made outside the engine tree for an offline render: one striped row per
    exposed parameter (walked through the generic ids), each widget bound straight to the effect, since no
    path reaches it. 350 pixels wide, as high as its rows.

    Threads: message thread. */
class FXProperties : public juce::PropertyPanel
{
  public:
    static constexpr int kWidth = 350;
    /** The row background's colour id; even rows dark, odd rows clear. */
    static constexpr int kRowBackgroundColourId = 0x50000001;

    /** effect: not owned; it outlives the panel. */
    FXProperties(EngineProxy& proxy, Element& effect);
    ~FXProperties() override;

  protected:
    /** Appends one row per exposed parameter, in the effect's order. */
    virtual void BuildParameterRows(juce::Array<juce::PropertyComponent*>& rows);

  private:
    std::unique_ptr<juce::Component> MakeWidget(unsigned id);

    EngineProxy& engineProxy;
    Element& effect;
};

/** Asks for the effect's parameters in an alert window titled "Apply FX - <display type>" with "ok" (Return)
    and "cancel" (Escape), the panel at most two thirds of the top-level component's height (it scrolls
    beyond). Modal loops are off: the window runs in JUCE's asynchronous form and done receives 1 for OK and
    0 otherwise once it closes. Changes made in the window go straight into the effect, which must live until
    done has run; the panel goes before done is called. Returns the window, which deletes itself when it
    closes (for tests); topLevel may be null.

    Threads: message thread. */
juce::AlertWindow* ShowEffectDialog(EngineProxy& proxy, juce::Component* topLevel, Element& effect,
                                    std::function<void(int)> done);
} // namespace vyr
