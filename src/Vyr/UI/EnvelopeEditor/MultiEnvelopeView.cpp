/*
 * Frames the envelope content in a viewport, draws the value message above it, and makes editors
 * on request. MakeEditor finds the engine proxy by walking from the envelope to its root element
 * and comparing that with the roots of the registered proxies. A proxy must therefore be
 * registered before an editor is asked for.
 */
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeView.h"

#include "Vyr/Modulation/MultiEnvelope.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeColours.h"
#include "Vyr/UI/EnvelopeEditor/MultiEnvelopeViewContent.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include "Vyr/Engine/Runtime/Engine.h"

#include <algorithm>
#include <vector>

namespace vyr
{
namespace
{
/** The live plug-in instances' proxies. Message thread only. */
std::vector<EngineProxy*>& RegisteredProxies()
{
    static std::vector<EngineProxy*> proxies;
    return proxies;
}

const Element* RootOf(const Element& element)
{
    const Element* root = &element;
    while (root->GetParent() != nullptr)
        root = root->GetParent();
    return root;
}
} // namespace

MultiEnvelopeView::MultiEnvelopeView(EngineProxy& proxy, const String& elementPath)
    : engineProxy(&proxy), path(elementPath)
{
    setName("MultiEnvelopeView");
    viewport = new juce::Viewport(juce::String());
    addAndMakeVisible(viewport);
    content = new MultiEnvelopeViewContent(this, proxy, elementPath);
    // Passing true hands the content to the viewport, which deletes it.
    viewport->setViewedComponent(content, true);
    content->addMouseListener(this, true);
}

MultiEnvelopeView::~MultiEnvelopeView()
{
    // The viewport deletes the content; both go before the members they point into.
    content = nullptr;
    // Has to run in the destructor's body: the content's own destructor calls SetMessage on this
    // view, which still needs its members.
    deleteAllChildren();
}

void MultiEnvelopeView::SetMessage(const String& text, bool visible)
{
    if (visible)
    {
        messageText = text;
        messageVisible = true;
    }
    else
        messageVisible = false;
    repaint();
}

juce::Font MultiEnvelopeView::MessageFont() const
{
    if (auto* look = dynamic_cast<VyrLookAndFeel*>(&getLookAndFeel()))
        return look->GetDefaultFont(juce::Font().getHeight());
    return juce::Font();
}

juce::Rectangle<int> MultiEnvelopeView::GetMessageBox() const
{
    const juce::Font font = MessageFont();
    const int width = font.getStringWidth(juce::String::fromUTF8(messageText.CStr()));
    // Text 80 wide in a font 14 high gives a box of 84 by 18. The text is drawn from 4, 4, two
    // pixels inside the box's corner.
    return {2, 2, width + 4, static_cast<int>(font.getHeight()) + 4};
}

void MultiEnvelopeView::paint(juce::Graphics& g)
{
    g.fillAll(findColour(multiEnvelopeBackgroundColourId));
    g.setColour(juce::Colour(0xff000000));
    g.drawRect(getLocalBounds(), 1);
}

void MultiEnvelopeView::paintOverChildren(juce::Graphics& g)
{
    if (!messageVisible)
        return;
    const juce::Font font = MessageFont();
    g.setColour(juce::Colour(0xff000000));
    g.fillRect(GetMessageBox());
    g.setFont(font);
    g.setColour(juce::Colour(0xffffffff));
    g.drawText(juce::String::fromUTF8(messageText.CStr()), 4, 4, getWidth() - 4, getHeight() - 4,
               juce::Justification::topLeft, false);
}

void MultiEnvelopeView::resized()
{
    // Null once destruction has begun.
    if (content == nullptr)
        return;
    // The viewport is sized first because the content reads the viewport's size when it works out
    // its own width.
    viewport->setBounds(0, 0, getWidth(), getHeight());
    content->SetViewSize(getWidth(), getHeight());
}

juce::Component* MultiEnvelopeView::MakeEditor(MultiEnvelope& envelope)
{
    const Element* root = RootOf(envelope);
    const auto& proxies = RegisteredProxies();
    const auto found = std::find_if(proxies.begin(), proxies.end(),
                                    [root](EngineProxy* proxy)
                                    { return static_cast<const Element*>(proxy->GetRootElement()) == root; });
    if (found == proxies.end())
        return nullptr;
    // Nothing here keeps the pointer, so the new view belongs to the caller.
    auto* view = new MultiEnvelopeView(**found, envelope.GetPath());
    view->setSize(kDefaultWidth, kDefaultHeight);
    return view;
}

void MultiEnvelopeView::RegisterEngineProxy(EngineProxy& proxy)
{
    auto& proxies = RegisteredProxies();
    // Registering a proxy twice leaves one entry.
    if (std::find(proxies.begin(), proxies.end(), &proxy) == proxies.end())
        proxies.push_back(&proxy);
    // The maker stays installed after the last proxy is removed; MakeEditor then finds no match
    // and returns null.
    MultiEnvelope::SetEditorMaker(&MultiEnvelopeView::MakeEditor);
}

void MultiEnvelopeView::UnregisterEngineProxy(EngineProxy& proxy)
{
    auto& proxies = RegisteredProxies();
    proxies.erase(std::remove(proxies.begin(), proxies.end(), &proxy), proxies.end());
}
} // namespace vyr
