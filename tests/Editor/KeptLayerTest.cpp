// A kept layer lands on the pixels its picture paints directly, over any background and at any whole-pixel
// place, and paints again when its key changes; a vertical gradient filled by rows is the gradient's fill.
#include "Vyr/UI/LookAndFeel/KeptLayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
/** How many pixels of the two images differ, at columns from `from` on. */
int CountDifferences(const juce::Image& a, const juce::Image& b, int from = 0)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = from; x < a.getWidth(); ++x)
            count += a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB() ? 1 : 0;
    return count;
}

/** A half-transparent background that varies in both directions, so that a blend that differs shows. */
juce::Image Background()
{
    juce::Image image(juce::Image::ARGB, 160, 90, true);
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xc0203040), 0.0f, 0.0f, juce::Colour(0x80e0a020),
                                           160.0f, 90.0f, false));
    g.fillAll();
    return image;
}

using Picture = std::function<void(juce::Graphics&, juce::Colour)>;

/** The kinds of picture the paint code keeps: many thin fractional rectangles in one fill, a translucent
    path, a line of text. Each sets every pixel once. */
struct PictureCase
{
    const char* name;
    Picture paint;
};

const PictureCase kPictures[] = {
    {"fractional rectangles",
     [](juce::Graphics& g, juce::Colour colour)
     {
         juce::RectangleList<float> list;
         for (int i = 1; i < 40; ++i)
             list.addWithoutMerging({static_cast<float>(i) * 2.8125f - 0.28125f, 0.0f, 0.5625f, 37.3f});
         list.addWithoutMerging({0.0f, 0.0f, 112.5f, 0.28f});
         g.setColour(colour);
         g.fillRectList(list);
     }},
    {"translucent ellipse",
     [](juce::Graphics& g, juce::Colour colour)
     {
         g.setColour(colour.withAlpha(0.6f));
         g.fillEllipse(3.3f, 2.7f, 31.4f, 22.9f);
     }},
    {"text",
     [](juce::Graphics& g, juce::Colour colour)
     {
         g.setColour(colour);
         g.setFont(juce::Font(14.0f));
         g.drawFittedText("Knob12 0.47", {0, 0, 90, 20}, juce::Justification::topLeft, 1, 1.0f);
     }},
};

struct Key
{
    int picture = 0;
    std::uint32_t colour = 0;
    bool operator==(const Key&) const = default;
};
} // namespace

TEST(KeptLayerTest, AKeptPictureLandsOnTheDirectPaintsPixelsWhereverItIsDrawn)
{
    const juce::Rectangle<int> area(0, 0, 120, 40);
    // Inside, at the image's left and bottom edges (cut), and right of a partial clip.
    const juce::Point<int> places[] = {{7, 11}, {-13, 3}, {60, 70}};
    for (int p = 0; p < static_cast<int>(std::size(kPictures)); ++p)
        for (const juce::Colour colour : {juce::Colour(0xffffffff), juce::Colour(0x9940ff80)})
        {
            vyr::KeptLayer<Key> layer;
            for (const juce::Point<int> place : places)
                for (const bool clipped : {false, true})
                {
                    const std::string label = std::string(kPictures[p].name) + " at " +
                                              std::to_string(place.x) + "," + std::to_string(place.y) +
                                              (clipped ? " clipped" : "");
                    juce::Image direct = Background();
                    juce::Image kept = Background();
                    for (juce::Image* image : {&direct, &kept})
                    {
                        juce::Graphics g(*image);
                        g.setOrigin(place);
                        if (clipped)
                            g.reduceClipRegion(10, 0, 50, 30);
                        // A context colour left translucent must not fade the layer.
                        g.setColour(juce::Colours::black.withAlpha(0.1f));
                        if (image == &direct)
                            kPictures[p].paint(g, colour);
                        else
                            layer.Paint(g, area, Key{p, colour.getARGB()},
                                        [&](juce::Graphics& target) { kPictures[p].paint(target, colour); });
                    }
                    // A glyph that starts left of the target's edge is placed by JUCE on a sub-pixel rounded
                    // towards zero, the other way from the kept glyph: the pixels of that one glyph may
                    // differ.
                    const bool cutGlyph = p == 2 && place.x < 0;
                    EXPECT_EQ(CountDifferences(direct, kept, cutGlyph ? 12 : 0), 0) << label;
                    EXPECT_TRUE(layer.Holds(area, Key{p, colour.getARGB()})) << label;
                }
        }
}

TEST(KeptLayerTest, ANewKeyOrAreaPaintsThePictureAgain)
{
    vyr::KeptLayer<Key> layer;
    int paints = 0;
    const auto paintWith = [&](juce::Colour colour, juce::Rectangle<int> area)
    {
        juce::Image image = Background();
        juce::Graphics g(image);
        layer.Paint(g, area, Key{0, colour.getARGB()},
                    [&](juce::Graphics& target)
                    {
                        ++paints;
                        kPictures[1].paint(target, colour);
                    });
        return image;
    };
    const juce::Image red = paintWith(juce::Colours::red, {0, 0, 40, 30});
    paintWith(juce::Colours::red, {0, 0, 40, 30});
    EXPECT_EQ(paints, 1) << "kept";
    const juce::Image blue = paintWith(juce::Colours::blue, {0, 0, 40, 30});
    EXPECT_EQ(paints, 2) << "a new key";
    EXPECT_GT(CountDifferences(red, blue), 100);
    paintWith(juce::Colours::blue, {0, 0, 30, 30});
    EXPECT_EQ(paints, 3) << "a new area";

    // At another pixel scale the picture is painted directly, every time.
    juce::Image scaled(juce::Image::ARGB, 80, 60, true);
    juce::Graphics g(scaled);
    g.addTransform(juce::AffineTransform::scale(2.0f));
    for (int i = 0; i < 2; ++i)
        layer.Paint(g, {0, 0, 30, 30}, Key{0, juce::Colours::blue.getARGB()},
                    [&](juce::Graphics& target)
                    {
                        ++paints;
                        kPictures[1].paint(target, juce::Colours::blue);
                    });
    EXPECT_EQ(paints, 5);
}

TEST(KeptLayerTest, AVerticalOpaqueGradientFilledByRowsIsTheGradientsFill)
{
    struct Case
    {
        const char* name;
        juce::ColourGradient gradient;
        bool byRows;
    };
    juce::ColourGradient stops(juce::Colour(0xff4295b1), 0.0f, 0.0f, juce::Colour(0xffd0e060), 0.0f, 60.0f,
                               false);
    stops.addColour(0.5, juce::Colour(0xff101010));
    stops.addColour(0.501, juce::Colour(0xff8090a0));
    const Case cases[] = {
        {"two colours",
         {juce::Colour(0xff464343), 0.0f, 0.0f, juce::Colour(0xff201f1f), 0.0f, 480.0f, false},
         true},
        {"stops", stops, true},
        {"starting below the top",
         {juce::Colour(0xff000000), 0.0f, 13.0f, juce::Colour(0xffffffff), 0.0f, 40.0f, false},
         true},
        {"translucent",
         {juce::Colour(0x80464343), 0.0f, 0.0f, juce::Colour(0xff201f1f), 0.0f, 60.0f, false},
         false},
        {"horizontal",
         {juce::Colour(0xff464343), 0.0f, 0.0f, juce::Colour(0xff201f1f), 60.0f, 0.0f, false},
         false},
        {"radial",
         {juce::Colour(0xff464343), 30.0f, 30.0f, juce::Colour(0xff201f1f), 0.0f, 60.0f, true},
         false},
    };
    for (const Case& c : cases)
        for (const juce::Point<int> place : {juce::Point<int>(0, 0), juce::Point<int>(17, 9)})
        {
            juce::Image direct = Background();
            juce::Image rows = Background();
            const juce::Rectangle<int> area(0, 0, 120, 70);
            {
                juce::Graphics g(direct);
                g.setOrigin(place);
                g.reduceClipRegion(area);
                g.setGradientFill(c.gradient);
                g.fillAll();
            }
            bool filled = false;
            {
                juce::Graphics g(rows);
                g.setOrigin(place);
                g.reduceClipRegion(area);
                filled = vyr::FillVerticalGradientRows(g, area, juce::FillType(c.gradient));
            }
            EXPECT_EQ(filled, c.byRows) << c.name;
            if (filled)
                EXPECT_EQ(CountDifferences(direct, rows), 0) << c.name << " at " << place.x << "," << place.y;
            else
                EXPECT_EQ(CountDifferences(Background(), rows), 0) << c.name << ": nothing drawn";
        }
}
