/*
 * Shows the sound banks as a grid of picture tiles and turns the chosen ones into the volume
 * filter of the query. A click or an arrow key changes the tiles' selected flags, and
 * commitSelection sends the resulting list to the context; changes of the query come back through
 * the panel's syncSelection, which sets the flags without committing again. The layout leaves each
 * visible tile's row and column in its component properties, and the arrow keys find their target
 * from these, so they depend on a finished layout.
 */
#include "Vyr/UI/Library/VolumePanel.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/Library/LibraryBrowserContext.h"
#include "Vyr/UI/Library/LibraryBrowserLooks.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vyr
{
namespace
{
// Written by layoutTiles and read by moveSelection: the first two on each tile, the third on the
// grid.
const juce::Identifier kRowKey("__row");
const juce::Identifier kColumnKey("__col");
const juce::Identifier kColumnsKey("__numColumns");
/** A tile's height over its width. */
constexpr float kTileAspect = 0.565625f;
// Wanted tile widths in pixels. The real width follows from the number of columns that fit.
constexpr int kSmallTiles = 120;
constexpr int kLargeTiles = 160;
} // namespace

bool VolumeGrid::IsHiddenVolumeName(const std::string& name)
{
    // The whole name has to match, extension and letter case included.
    return name == "TagLibrary.vyf" || name == "VantorResources.vyf" || name == "Halvane3 IRs.vyf";
}

// The logo is looked up only when the library gives no picture or there is no library. With
// neither, paint writes the name.
VolumeGrid::VolumeComponent::VolumeComponent(const vyr::DatabaseV2::Volume& volume, vyr::DatabaseV2* pictures)
    : volumeId(volume.id), name(volume.name)
{
    if (pictures != nullptr)
        image = pictures->GetVolumeImage(name);
    if (image.isNull())
        logo = vyr::DatabaseV2::GetVolumeLogo(name);
    setTooltip(vyr::Path(vyr::String(name)).GetFileNameWithoutExtension().ToJuceString());
}

void VolumeGrid::VolumeComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    if (image.isValid())
    {
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    else if (logo != nullptr)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour::greyLevel(0.2f), 0, 0, juce::Colour::greyLevel(0.13f), 0, h, false));
        g.fillAll();
        const juce::Rectangle<float> bounds = logo->getDrawableBounds();
        // An empty drawing would lead to a division by zero below.
        if (bounds.getWidth() > 0)
        {
            const float scale = w / bounds.getWidth();
            // Moves the drawing to the origin, scales it to the tile's width and centres it
            // vertically. A logo of 60 by 20 on a tile of 120 by 68 is doubled to 120 by 40 and
            // starts at y = 14. One that becomes taller than the tile gets a negative offset and
            // loses the same amount at top and bottom.
            logo->draw(g, 1.0f,
                       juce::AffineTransform::translation(-bounds.getX(), -bounds.getY())
                           .scaled(scale)
                           .translated(0, (h - bounds.getHeight() * scale) / 2));
        }
    }
    else
    {
        g.setColour(juce::Colours::white);
        g.setFont(LibraryBrowserFonts::Medium(17.0f));
        g.drawText(vyr::ToJuceString(name), getLocalBounds(), juce::Justification::centred, true);
    }
    // Drawn last, so the frame lies over the picture.
    if (selected)
    {
        g.setColour(juce::Colours::white);
        g.drawRect(getLocalBounds(), 2);
    }
}

VolumeGrid::VolumeGrid(vyr::LibraryBrowserContext& browserContext) : context(browserContext)
{
    setWantsKeyboardFocus(true);
    addAndMakeVisible(viewport);
    // With false the viewport does not own the content, which is a member of the grid.
    viewport.setViewedComponent(&content, false);
    setVolumes(getShownVolumes());
    context.resultsChanged.Connect(this, &VolumeGrid::refreshUsedVolumes);
    context.libraryChanged.Connect(this, &VolumeGrid::rebuild);
}

VolumeGrid::~VolumeGrid()
{
    // A scroll that is still waiting must not run on a grid being destroyed, and the viewport has
    // to let go of the content before the members go.
    cancelPendingUpdate();
    viewport.setViewedComponent(nullptr, false);
}

std::vector<vyr::DatabaseV2::Volume> VolumeGrid::getShownVolumes() const
{
    std::vector<vyr::DatabaseV2::Volume> shown;
    for (const vyr::DatabaseV2::Volume& volume : context.volumeChoices)
    {
        if (!IsHiddenVolumeName(volume.name))
            shown.push_back(volume);
    }
    return shown;
}

void VolumeGrid::setVolumes(const std::vector<vyr::DatabaseV2::Volume>& volumes)
{
    tiles.clear();
    for (const vyr::DatabaseV2::Volume& volume : volumes)
    {
        auto tile = std::make_shared<VolumeComponent>(volume, context.GetDatabase());
        // The grid listens on each tile, so clicks on tiles arrive in its own mouseDown with the
        // tile as event component.
        tile->addMouseListener(this, false);
        content.addAndMakeVisible(*tile);
        tiles.push_back(std::move(tile));
    }
    resized();
}

void VolumeGrid::rebuild()
{
    setVolumes(getShownVolumes());
}

void VolumeGrid::refreshUsedVolumes()
{
    const std::set<std::int64_t>& used = context.usedFilters.volumes;
    for (const std::shared_ptr<VolumeComponent>& tile : tiles)
    {
        const bool visible = used.count(tile->volumeId) != 0;
        tile->setVisible(visible);
        // A hidden tile gives up its stored place, because the next layout hands that place to
        // another tile.
        if (!visible)
            tile->getProperties().clear();
    }
    resized();
}

// A hidden or disabled tile may keep its selected flag, but it does not count in the query.
void VolumeGrid::commitSelection(bool search)
{
    std::vector<vyr::DatabaseV2::Volume> selected;
    for (const std::shared_ptr<VolumeComponent>& tile : tiles)
    {
        if (tile->selected && tile->isEnabled() && tile->isVisible())
            selected.push_back({tile->volumeId, tile->name});
    }
    context.SetVolumes(selected, search);
}

// Returns the height the visible tiles need; with measureOnly neither tiles nor properties change.
// At width 500 and tile size 120 there are 4 columns with a pitch of 495 / 4 = 123.75. A tile is
// then 118 wide and 67 high, and nine tiles in three rows need 221.
int VolumeGrid::layoutTiles(int width, bool measureOnly, bool scrollBar)
{
    // At least two columns, even when they are narrower than the wanted size: at width 200, 200 /
    // 120 gives 1, which is raised to 2.
    const int columns = std::max(2, width / std::max(1, tileSize));
    if (!measureOnly)
        getProperties().set(kColumnsKey, columns);
    // The 5 is the gap left of each tile and at the right edge. Beside a scroll bar the tiles may
    // use 3 pixels more.
    const float pitch = static_cast<float>(width + 3 * (scrollBar ? 1 : 0) - 5) / static_cast<float>(columns);
    const float size = static_cast<float>(tileSize);
    const float tileHeight = size * kTileAspect * (pitch - 5.0f) / size;
    const float rowPitch = tileHeight + 5.0f;
    int count = 0;
    for (const std::shared_ptr<VolumeComponent>& tile : tiles)
    {
        if (!tile->isVisible())
            continue;
        // Only visible tiles are counted, so the others close up: with 4 columns the sixth visible
        // tile (count 5) lands in row 1, column 1.
        const int column = count % columns;
        const int row = count / columns;
        ++count;
        if (measureOnly)
            continue;
        tile->setBounds(static_cast<int>(static_cast<float>(column) * pitch + 5.0f),
                        static_cast<int>(static_cast<float>(row) * rowPitch + 5.0f), static_cast<int>(pitch - 5.0f),
                        static_cast<int>(tileHeight));
        tile->getProperties().set(kRowKey, row);
        tile->getProperties().set(kColumnKey, column);
    }
    // Rounds up to whole rows. Without visible tiles there are 0 rows and the height is just the
    // gap of 5.
    const int rows = (count + columns - 1) / columns;
    return static_cast<int>(static_cast<float>(rows) * rowPitch + 5.0f);
}

void VolumeGrid::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // Calls made before the grid has a size, such as those from the constructors, end here.
    if (width < 1 || height < 1)
        return;
    viewport.setBounds(getLocalBounds());
    int used = width;
    const int measured = layoutTiles(width, true, false);
    if (height < measured)
    {
        // The scroll bar takes width, which can cost a column: at tile size 120, a width of 480
        // holds 4 columns but 472 only 3. The height is therefore measured again for the narrower
        // width.
        used = width - viewport.getScrollBarThickness();
        const int narrowed = layoutTiles(used, true, true);
        if (narrowed != content.getHeight() || content.getWidth() != used)
            content.setSize(used, std::max(0, narrowed));
    }
    else
    {
        content.setSize(width, std::max(0, measured));
    }
    layoutTiles(used, false, used != width);
    // Needs the final tile positions, so it comes after the layout.
    scrollToFirstSelected();
}

// Leaves the view alone as soon as one selected tile is wholly in sight; a tile cut off at the
// edge does not count. Otherwise the first selected tile is moved to the top.
void VolumeGrid::scrollToFirstSelected()
{
    const juce::Rectangle<int> visible = viewport.getViewArea();
    const VolumeComponent* first = nullptr;
    for (const std::shared_ptr<VolumeComponent>& tile : tiles)
    {
        if (!tile->selected)
            continue;
        if (visible.contains(tile->getBounds()))
            return;
        if (first == nullptr)
            first = tile.get();
    }
    if (first != nullptr)
        viewport.setViewPosition(0, first->getY());
}

void VolumeGrid::handleAsyncUpdate()
{
    scrollToFirstSelected();
}

// A command click switches the one tile and keeps the others. So does a plain click on a selected
// tile: with A and B selected, clicking A leaves B. A plain click on an unselected tile C leaves
// only C.
void VolumeGrid::ClickTile(VolumeComponent& tile, bool command)
{
    if (command || tile.selected)
    {
        tile.selected = !tile.selected;
    }
    else
    {
        for (const std::shared_ptr<VolumeComponent>& other : tiles)
        {
            other->selected = false;
            other->repaint();
        }
        tile.selected = true;
    }
    tile.repaint();
    commitSelection(true);
}

void VolumeGrid::mouseDown(const juce::MouseEvent& event)
{
    if (auto* tile = dynamic_cast<VolumeComponent*>(event.eventComponent))
        ClickTile(*tile, event.mods.isCommandDown());
}

bool VolumeGrid::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey)
        return moveSelection(-1, 0);
    if (code == juce::KeyPress::downKey)
        return moveSelection(1, 0);
    if (code == juce::KeyPress::leftKey)
        return moveSelection(0, -1);
    if (code == juce::KeyPress::rightKey)
        return moveSelection(0, 1);
    return juce::Component::keyPressed(key);
}

// Moves from the first selected visible tile to the neighbouring place and selects only the tile
// there. If no tile has that place, as below the last row, the next selected tile is tried; when
// none can move, false lets JUCE offer the key to the parent component.
bool VolumeGrid::moveSelection(int rowStep, int columnStep)
{
    const int columns = std::max(1, static_cast<int>(getProperties().getWithDefault(kColumnsKey, 1)));
    for (const std::shared_ptr<VolumeComponent>& tile : tiles)
    {
        if (!tile->selected || !tile->isVisible())
            continue;
        int row = static_cast<int>(tile->getProperties().getWithDefault(kRowKey, 0)) + rowStep;
        int column = static_cast<int>(tile->getProperties().getWithDefault(kColumnKey, 0)) + columnStep;
        // Left and right run on across rows. With 4 columns, right from row 0, column 3 leads to
        // row 1, column 0, and left from there leads back.
        if (column < 0 && row > 0)
        {
            column = (column + columns) % columns;
            row -= 1;
        }
        else if (column >= columns)
        {
            column %= columns;
            row += 1;
        }
        // At the top edge and the first tile the target is clamped to the start tile itself, which
        // is then selected alone and searched for again.
        row = std::max(row, 0);
        column = std::max(column, 0);
        for (const std::shared_ptr<VolumeComponent>& target : tiles)
        {
            const juce::NamedValueSet& properties = target->getProperties();
            // The key has to be present, since a missing value would read as 0 and pass for the
            // first row.
            if (!target->isVisible() || !properties.contains(kRowKey) ||
                static_cast<int>(properties[kRowKey]) != row || static_cast<int>(properties[kColumnKey]) != column)
                continue;
            for (const std::shared_ptr<VolumeComponent>& other : tiles)
            {
                other->selected = false;
                other->repaint();
            }
            target->selected = true;
            target->repaint();
            commitSelection(true);
            return true;
        }
    }
    return false;
}

VolumePanel::VolumePanel(vyr::LibraryBrowserContext& browserContext)
    : Panel("Soundware", "resource/tagbrowser/svg/soundware-off.svg", "resource/tagbrowser/svg/soundware-on.svg"),
      context(browserContext), grid(browserContext)
{
    setTooltip("Filter by Library volume");
    addAndMakeVisible(grid);
    // Set here because the toggle at the end of the constructor reports nothing when the stored
    // setting is small.
    grid.tileSize = kSmallTiles;
    grid.resized();
    addAndMakeVisible(mosaicButton);
    mosaicButton.setClickingTogglesState(true);
    // The button lies over the title button, which would otherwise take its clicks.
    mosaicButton.setAlwaysOnTop(true);
    mosaicButton.onClick = [this]
    {
        const bool large = mosaicButton.getToggleState();
        grid.tileSize = large ? kLargeTiles : kSmallTiles;
        grid.resized();
        resized();
        if (vyr::ConfigFile* store = vyr::ConfigFileHolder::Instance().Get())
            store->SetInt(kMosaicSizeKey, large ? 1 : 0);
    };
    const std::vector<std::pair<juce::Colour, juce::Colour>> asDrawn{
        {juce::Colours::transparentBlack, juce::Colours::transparentBlack}};
    const auto small = makeColouredDrawable("resource/tagbrowser/svg/mosaicvyf.svg", asDrawn);
    const auto large = makeColouredDrawable("resource/tagbrowser/svg/mosaicvyf2.svg", asDrawn);
    mosaicButton.setImages(small.get(), small.get(), small.get(), small.get(), large.get(), large.get(), large.get(),
                           large.get());
    mosaicButton.setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    mosaicButton.setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    context.queryRestored.Connect(this, &VolumePanel::syncSelection);
    context.queryChanged.Connect(this, &VolumePanel::syncSelection);
    const vyr::ConfigFile* store = vyr::ConfigFileHolder::Instance().Get();
    // Has to follow the assignment of onClick: a stored large size flips the toggle, and the
    // notification makes onClick set up the large tiles. A missing store or setting counts as
    // small.
    mosaicButton.setToggleState(store != nullptr && store->GetInt(kMosaicSizeKey, 0) > 0, juce::sendNotification);
}

int VolumePanel::getPreferredHeight(int width)
{
    // Measured without a scroll bar, as if the grid could have all the height it needs.
    return IsOpen() ? kTitleHeight + grid.layoutTiles(width, true, false) : kTitleHeight;
}

void VolumePanel::openStateChanged()
{
    grid.setVisible(IsOpen());
}

void VolumePanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff18191a));
}

void VolumePanel::paintOverChildren(juce::Graphics& g)
{
    if (IsOpen())
        return;
    g.setColour(juce::Colours::black);
    g.fillRect(0, getHeight() - 1, getWidth(), 1);
}

void VolumePanel::resized()
{
    // Runs first, because the mosaic button is placed from the title button's bounds: 65 pixels at
    // its right end, so from x = 235 at a width of 300.
    Panel::resized();
    const int top = TitleHeight();
    grid.setBounds(0, top, getWidth(), std::max(0, getHeight() - top));
    mosaicButton.setBounds(titleButton.getWidth() - 65, titleButton.getY(), 65, top);
}

// Writes the flags directly and does not call commitSelection, so following the query does not set
// it again.
void VolumePanel::syncSelection()
{
    for (const std::shared_ptr<VolumeGrid::VolumeComponent>& tile : grid.tiles)
    {
        const std::int64_t id = tile->volumeId;
        tile->selected = std::any_of(context.query.volumes.begin(), context.query.volumes.end(),
                                     [id](const vyr::DatabaseV2::Volume& volume) { return volume.id == id; });
        tile->repaint();
    }
    // The scroll is put off to the message loop, and several changes in a row lead to one scroll.
    grid.triggerAsyncUpdate();
}
} // namespace vyr
