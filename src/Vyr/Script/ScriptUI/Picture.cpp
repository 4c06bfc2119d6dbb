/*
 * Builds and refreshes the views of a script's bitmap image and SVG drawing. Creation puts the
 * content in a wrapper; each later entry goes to Widget first, and only a full update then loads
 * the pictures again by name through the manager. Normally the content is fitted to the widget's
 * size, but an auto-sized bitmap passes its own size to the widget.
 */
#include "Vyr/Script/ScriptUI/Picture.h"

#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/UI/Editors/ImageDisplay.h"

namespace vyr::ScriptUI
{
namespace
{
// An empty name gives a null image, so clearing a name in the script also clears the picture
// shown.
juce::Image LoadPicture(WidgetManager* manager, const String& name)
{
    return manager != nullptr && !name.IsEmpty() ? manager->LoadImage(name) : juce::Image();
}

std::shared_ptr<juce::Component> LoadDrawing(WidgetManager* manager, const String& name)
{
    if (manager == nullptr)
        return nullptr;
    return std::shared_ptr<juce::Component>(manager->LoadSVG(name));
}
} // namespace

std::shared_ptr<WidgetWrapper> Image::CreateComponent(EngineProxy&, const String&)
{
    auto display = std::make_shared<ImageDisplay>(GetImage(), true);
    return std::make_shared<WidgetWrapper>(GetLabelText().ToJuceString(), std::move(display));
}

void Image::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    Widget::ApplyToComponent(component, entry);
    auto* display = dynamic_cast<ImageDisplay*>(component.GetContent());
    if (entry.kind != kFullUpdate || display == nullptr)
        return;
    const juce::Image picture = LoadPicture(GetWidgetManager(), GetImage());
    display->SetImage(picture);
    display->SetHoverImage(LoadPicture(GetWidgetManager(), GetOverImage()));
    display->placement = GetRectanglePlacement();
    if (IsAutoSize())
    {
        // The size is counted in unscaled units: a 200 x 100 picture with a scale factor of 2
        // gives 100 x 50. Without a valid picture it is 0 x 0.
        const int scale = picture.isValid() ? GetImageScaleFactor(picture) : 1;
        const int naturalWidth = picture.isValid() ? picture.getWidth() / scale : 0;
        const int naturalHeight = picture.isValid() ? picture.getHeight() / scale : 0;
        // The view's own size (the ring's one producer is the script's thread); the first real size ends the
        // auto-sizing, as a size from the script does.
        if (naturalWidth != GetWidth() || naturalHeight != GetHeight())
        {
            SetSizeFromView(naturalWidth, naturalHeight);
            SizeChanged();
        }
    }
    // Has to follow the auto-size step, which may just have given the widget a new size.
    display->setBounds(0, 0, GetWidth(), GetHeight());
    component.setSize(GetWidth(), GetHeight());
    display->repaint();
}

std::shared_ptr<WidgetWrapper> SVG::CreateComponent(EngineProxy&, const String&)
{
    return std::make_shared<WidgetWrapper>(GetLabelText().ToJuceString(), LoadDrawing(GetWidgetManager(), GetSvg()));
}

void SVG::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    Widget::ApplyToComponent(component, entry);
    if (entry.kind != kFullUpdate)
        return;
    std::shared_ptr<juce::Component> drawing = LoadDrawing(GetWidgetManager(), GetSvg());
    // Only a juce::Drawable can be fitted by a transform; a null drawing or another component
    // skips this.
    if (auto* drawable = dynamic_cast<juce::Drawable*>(drawing.get()))
        drawable->setTransformToFit(juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(GetWidth()),
                                                           static_cast<float>(GetHeight())),
                                    juce::RectanglePlacement(GetRectanglePlacement()));
    // The fitting comes first, since the move leaves the local pointer empty. The new drawing
    // replaces the wrapper's content as a whole.
    component.SetWidget(std::move(drawing));
    component.setSize(GetWidth(), GetHeight());
}
} // namespace vyr::ScriptUI
