/*
 * Shows an element's parameters as pages of editors with two arrow buttons. The constructor
 * collects the parameter ids, creates the buttons and then calls ShowPage, which needs both
 * buttons because it enables and places them. A click returns through buttonClicked to ShowPage
 * with the start moved by one page. Editors are owned by shownEditors and rebuilt for each page,
 * while the buttons live as long as the component and are freed through its child list.
 */
#include "Vyr/UI/Editors/ParametersEditor.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/GenericParameterIds.h"
#include "Vyr/UI/Editors/ParameterEditor.h"

#include <algorithm>

namespace vyr
{
namespace
{
/** Half the square root of 3: the arrows are equilateral. */
constexpr float kArrowHalfSide = 0.8660254f;

std::unique_ptr<juce::DrawablePath> MakeArrowImage(bool pointsRight, juce::Colour colour)
{
    // Tip at 1 and back edge at -0.5 centre the triangle on the origin. Each side is 1.732 long:
    // twice 0.866 along the back, and the root of 1.5² + 0.866² on the slants.
    const float tip = pointsRight ? 1.0f : -1.0f;
    const float back = pointsRight ? -0.5f : 0.5f;
    juce::Path triangle;
    triangle.addTriangle(back, -kArrowHalfSide, tip, 0.0f, back, kArrowHalfSide);
    auto image = std::make_unique<juce::DrawablePath>();
    image->setPath(triangle);
    image->setFill(colour);
    return image;
}
} // namespace

ParametersEditor::ParametersEditor(EngineProxy& engineProxy, const String& elementPath, Element* element)
    : proxy(engineProxy), path(elementPath)
{
    if (element != nullptr)
    {
        // An element maps its first n generic ids onto its own parameters, in its order; the first id that
        // resolves to itself ends the list.
        const GenericParameterIds generic = Element::GetGenericIds();
        for (unsigned index = 0; index < GenericParameterIds::kCount; ++index)
        {
            const ParameterId id = generic.GetId(index);
            const ParameterId own = element->ResolveParameterId(id);
            if (own == id)
                break;
            parameterIds.push_back(own);
        }
    }

    previousButton = MakeArrowButton("Previous Parameters", false);
    nextButton = MakeArrowButton("Next Parameters", true);
    // Has to follow both MakeArrowButton calls, since ShowPage uses the buttons without a null
    // test.
    ShowPage(0, kPageSize);
    if (parameterIds.size() <= static_cast<std::size_t>(kPageSize))
    {
        previousButton->setVisible(false);
        nextButton->setVisible(false);
    }
}

ParametersEditor::~ParametersEditor()
{
    // The editors are child components too, so they must go first; otherwise deleteAllChildren()
    // would delete them and their unique_ptrs would delete them again.
    shownEditors.clear();
    deleteAllChildren();
}

juce::DrawableButton* ParametersEditor::MakeArrowButton(const char* name, bool pointsRight)
{
    const juce::Colour colour = findColour(juce::TextButton::textColourOffId);
    const auto normal = MakeArrowImage(pointsRight, colour);
    const auto over = MakeArrowImage(pointsRight, colour.darker(0.4f));
    auto* button = new juce::DrawableButton(name, juce::DrawableButton::ImageOnButtonBackground);
    // DrawableButton keeps its own copies of the images, so the local ones may be destroyed on
    // return.
    button->setImages(normal.get(), over.get());
    addAndMakeVisible(button);
    button->addListener(this);
    return button;
}

void ParametersEditor::ShowPage(int first, int count)
{
    shownEditors.clear();
    const int n = static_cast<int>(parameterIds.size());
    // Going back from index 3 asks for -2 and shows from 0. With 12 ids, a start of 10 shows just
    // ids 10 and 11, and the next button is disabled because end equals n.
    firstShown = std::clamp(first, 0, n);
    const int end = std::min(firstShown + std::max(count, 0), n);
    for (int index = firstShown; index < end; ++index)
    {
        auto editor = std::make_unique<ParameterEditor>(proxy, path, parameterIds[static_cast<std::size_t>(index)]);
        addAndMakeVisible(*editor);
        shownEditors.push_back(std::move(editor));
    }
    previousButton->setEnabled(firstShown != 0);
    nextButton->setEnabled(end < n);
    // The new editors have no bounds yet and the component's own size has not changed, so the
    // layout is run by hand.
    resized();
}

void ParametersEditor::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // The 60 is 24 for gaps around five editors and 36 for the arrows. At width 360 each editor is
    // 60 wide, the last ends at 320 and the arrows start at 324 and 342.
    const int a = (width - 60) / kPageSize;
    for (std::size_t i = 0; i < shownEditors.size(); ++i)
        shownEditors[i]->setBounds(4 + (a + 4) * static_cast<int>(i), 5, a, height - 10);
    previousButton->setBounds(width - 36, 5, 14, height - 10);
    nextButton->setBounds(width - 18, 5, 14, height - 10);
}

void ParametersEditor::buttonClicked(juce::Button* button)
{
    if (button == previousButton)
        ShowPage(firstShown - kPageSize, kPageSize);
    else if (button == nextButton)
        ShowPage(firstShown + kPageSize, kPageSize);
}
} // namespace vyr
