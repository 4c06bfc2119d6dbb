#pragma once

#include "Vyr/UI/Widgets/ParamSlider.h"

namespace vyr
{
/*  A parameter slider drawn as nothing but its value text: dragged up and down, wheeled, typed into after a
    double-click, or stepped with the up and down keys (one description step per key, inside one gesture;
    a step that would leave the range writes nothing but still uses the key). Clicks count only near the
    text, so a short text leaves the rest of its box to what lies below. While unbound it shows a fixed text.

    Threads: message thread. */
class ParamSpinnerLabel : public ParamSlider
{
  public:
    /** Mouse hits count within this many pixels of the text. */
    static constexpr int kHitMargin = 10;

    explicit ParamSpinnerLabel(EngineProxy& proxy);
    ParamSpinnerLabel(EngineProxy& proxy, const String& path, unsigned id);
    ~ParamSpinnerLabel() override;

    void SetEmptyText(const String& text);
    void SetHitTestOnText(bool on) { hitTestOnText = on; }

    void mouseDown(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    bool keyPressed(const juce::KeyPress& key) override;

  protected:
    void ElementChanged(const ElementChange& change) override;

  private:
    void ShowEmptyText();

    String emptyText;
    bool hitTestOnText = true;
};
} // namespace vyr
