#pragma once

#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class EngineProxy;
class MultiEnvelope;
class MultiEnvelopeViewContent;

/*  The multi-point envelope editor: the content in a scrolling viewport over the background, a one-pixel
    frame, and the one-line value message the content shows while the user drags. A resize fits the envelope
    into the new width. Threads: message thread. */
class MultiEnvelopeView : public juce::Component
{
  public:
    static constexpr int kDefaultWidth = 400;
    static constexpr int kDefaultHeight = 120;

    MultiEnvelopeView(EngineProxy& proxy, const String& path);
    ~MultiEnvelopeView() override;

    /** Shows the text, or hides the message (keeping the old text). */
    void SetMessage(const String& text, bool visible);
    const String& GetMessageText() const noexcept { return messageText; }
    bool IsMessageVisible() const noexcept { return messageVisible; }
    /** The box the message is drawn in, valid while it is shown. */
    juce::Rectangle<int> GetMessageBox() const;
    MultiEnvelopeViewContent* GetContent() const noexcept { return content; }
    juce::Viewport* GetViewport() const noexcept { return viewport; }

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    /** The editor of a MultiEnvelope, sized 400 x 120, through the engine proxy whose root holds it; null
        when no registered proxy does. The maker MultiEnvelope::SetEditorMaker takes. */
    static juce::Component* MakeEditor(MultiEnvelope& envelope);
    /** Installs MakeEditor and lets it serve the proxy's engine; each plug-in instance registers its own
        proxy and removes it before the proxy dies. */
    static void RegisterEngineProxy(EngineProxy& proxy);
    static void UnregisterEngineProxy(EngineProxy& proxy);

  private:
    juce::Font MessageFont() const;

    EngineProxy* engineProxy;
    String path;
    MultiEnvelopeViewContent* content = nullptr;
    juce::Viewport* viewport = nullptr;
    String messageText;
    bool messageVisible = false;
};
} // namespace vyr
