/*
 * Fixes how attribute text becomes numbers and booleans, and how a subtree is cloned into another
 * document. The table tests wrap each text in an Attribute, read it through the optional getters
 * and those with a default, and expect both to agree on whether it parses. Numbers are read from
 * the longest valid prefix after leading blanks, and a value out of range counts as not parsed.
 * The last two tests cover missing or null arguments and the ownership of cloned nodes.
 */
#include "Vyr/Utils/XmlAttributes.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace
{
// One element whose attribute "v" holds the text under test.
class Attribute
{
public:
    explicit Attribute(const char* text)
    {
        // In tinyxml2 the document allocates and owns its elements, so the raw pointer is valid as
        // long as this object lives and must not be deleted.
        element_ = document_.NewElement("E");
        document_.InsertEndChild(element_);
        element_->SetAttribute("v", text);
    }
    const tinyxml2::XMLElement* operator->() const { return element_; }
    const tinyxml2::XMLElement* Get() const { return element_; }

private:
    tinyxml2::XMLDocument document_;
    tinyxml2::XMLElement* element_ = nullptr;
};

// No text in the tables parses to this value, so getting it back means that the default was used.
constexpr int32_t kDefault = -12345;

std::string Print(const tinyxml2::XMLNode& node)
{
    tinyxml2::XMLPrinter printer;
    node.Accept(&printer);
    // CStr points into the printer's own buffer, so the text is copied into a string before the
    // printer goes away.
    return printer.CStr();
}
} // namespace

TEST(XmlAttributes, IntegersReadAPrefixAndRefuseOverflow)
{
    // Reading is decimal and stops at the first character that does not fit: "0x10" gives 0 and
    // "1.9" gives 1. One sign is allowed, and a digit must follow it directly, so "+-5" and "- 5"
    // do not parse.
    const struct
    {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"12abc", 12},
        {" 7", 7},
        {"\t\n-7", -7},
        {"+5", 5},
        {"007", 7},
        {"1.9", 1},
        {"0x10", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {"- 5", std::nullopt},
        // Out of the 32-bit range: scanf's behaviour is undefined; here it does not parse.
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"4294967296", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const Attribute a(c.text);
        EXPECT_EQ(vyr::XmlGetOptionalInt(a.Get(), "v"), c.value) << "'" << c.text << "'";
        // An empty optional in the table stands for the default here, so one row checks both
        // getters.
        EXPECT_EQ(vyr::XmlGetInt(a.Get(), "v", kDefault), c.value.value_or(kDefault)) << "'" << c.text << "'";
    }
}

TEST(XmlAttributes, RealsReadAPrefixWithoutLocale)
{
    // NaN can serve as the marker because the text "nan" is itself refused, so no row needs it as
    // a result.
    const double kNoValue = std::numeric_limits<double>::quiet_NaN();
    // An exponent without digits is left out, so "1e" gives 1, and a comma ends the number
    // whatever the locale. "0x1.8p1" is hexadecimal: 1.5 times 2 is 3. Values too large are
    // refused, while those too small become zero.
    const struct
    {
        const char* text;
        double asDouble; // NaN: does not parse
        double asFloat;
    } cases[] = {
        {"0.5", 0.5, 0.5},
        {" 1.25xyz", 1.25, 1.25},
        {"-2.5", -2.5, -2.5},
        {"+.5", 0.5, 0.5},
        {"5.", 5.0, 5.0},
        {"1e3", 1000.0, 1000.0},
        {"1e", 1.0, 1.0},
        {"1,5", 1.0, 1.0},
        {"0x1.8p1", 3.0, 3.0},
        {"0x", 0.0, 0.0},
        {"0.1", 0.1, static_cast<double>(0.1f)},
        // Too large for a float but not for a double.
        {"1e39", 1e39, kNoValue},
        // Too small: rounds to zero.
        {"1e-50", 1e-50, 0.0},
        {"1e-400", 0.0, 0.0},
        {"1e999", kNoValue, kNoValue},
        {"-1e999", kNoValue, kNoValue},
        {"inf", kNoValue, kNoValue},
        {"-infinity", kNoValue, kNoValue},
        {"nan", kNoValue, kNoValue},
        {"abc", kNoValue, kNoValue},
        {".", kNoValue, kNoValue},
        {"", kNoValue, kNoValue},
        {"+-1", kNoValue, kNoValue},
    };
    for (const auto& c : cases)
    {
        const Attribute a(c.text);
        const auto d = vyr::XmlGetOptionalDouble(a.Get(), "v");
        const auto f = vyr::XmlGetOptionalFloat(a.Get(), "v");
        // NaN compares unequal even to itself, so the marker has to be found with isnan and not
        // with an equality test.
        if (std::isnan(c.asDouble))
        {
            // The streamed part is evaluated only when the expectation fails, and then the
            // optional does hold a value to dereference.
            EXPECT_FALSE(d.has_value()) << "'" << c.text << "' read " << *d;
            EXPECT_EQ(vyr::XmlGetDouble(a.Get(), "v", -3.0), -3.0) << "'" << c.text << "'";
        }
        else
        {
            EXPECT_EQ(d, c.asDouble) << "'" << c.text << "'";
            EXPECT_EQ(vyr::XmlGetDouble(a.Get(), "v", -3.0), c.asDouble) << "'" << c.text << "'";
        }
        if (std::isnan(c.asFloat))
        {
            EXPECT_FALSE(f.has_value()) << "'" << c.text << "' read " << *f;
            EXPECT_EQ(vyr::XmlGetFloat(a.Get(), "v", -3.0f), -3.0f) << "'" << c.text << "'";
        }
        else
        {
            // The column holds the float's exact value widened to double, so casting it back loses
            // nothing and the comparison can be exact.
            EXPECT_EQ(f, static_cast<float>(c.asFloat)) << "'" << c.text << "'";
        }
    }
}

TEST(XmlAttributes, BooleansPositiveIntsAndIndices)
{
    // All three getters read the text as an integer first, so the words "true" and "false" do not
    // parse. Any nonzero value is true, including -1; a positive int must be above 0, and an index
    // may be 0.
    const struct
    {
        const char* text;
        std::optional<bool> asBool;
        std::optional<int32_t> positive;
        std::optional<int32_t> index;
    } cases[] = {
        {"1", true, 1, 1},
        {"-1", true, std::nullopt, std::nullopt},
        {"0", false, std::nullopt, 0},
        {" 0", false, std::nullopt, 0},
        {"2", true, 2, 2},
        {"-3", true, std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt, std::nullopt},
        {"false", std::nullopt, std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const Attribute a(c.text);
        // Both defaults are tried, since a getter that returned a fixed value on failure would
        // pass with one of them.
        for (bool defaultValue : {false, true})
            EXPECT_EQ(vyr::XmlGetBool(a.Get(), "v", defaultValue), c.asBool.value_or(defaultValue))
                << "'" << c.text << "'";
        EXPECT_EQ(vyr::XmlGetPositiveInt(a.Get(), "v", kDefault), c.positive.value_or(kDefault))
            << "'" << c.text << "'";
        EXPECT_EQ(vyr::XmlGetOptionalIndex(a.Get(), "v"), c.index) << "'" << c.text << "'";
    }
}

TEST(XmlAttributes, MissingAttributeElementOrNameGivesTheDefault)
{
    const Attribute a("5");
    // The four pairs are an absent name, a name differing only in case, a null element and a null
    // name. The last two spell out their types because the list needs one common pair type, which
    // nullptr alone would not give.
    for (const auto& [element, name] :
         {std::pair{a.Get(), "w"}, std::pair{a.Get(), "V"},
          std::pair<const tinyxml2::XMLElement*, const char*>{nullptr, "v"},
          std::pair<const tinyxml2::XMLElement*, const char*>{a.Get(), nullptr}})
    {
        EXPECT_EQ(vyr::XmlGetInt(element, name, kDefault), kDefault);
        EXPECT_EQ(vyr::XmlGetPositiveInt(element, name, 9), 9);
        EXPECT_TRUE(vyr::XmlGetBool(element, name, true));
        EXPECT_EQ(vyr::XmlGetFloat(element, name, 0.25f), 0.25f);
        EXPECT_EQ(vyr::XmlGetDouble(element, name, 0.25), 0.25);
        EXPECT_FALSE(vyr::XmlGetOptionalInt(element, name));
        EXPECT_FALSE(vyr::XmlGetOptionalIndex(element, name));
        EXPECT_FALSE(vyr::XmlGetOptionalFloat(element, name));
        EXPECT_FALSE(vyr::XmlGetOptionalDouble(element, name));
    }
    // The same attribute reads as 5 under its right name, so the defaults above came from the
    // failed lookups and not from the text.
    EXPECT_EQ(vyr::XmlGetInt(a.Get(), "v", kDefault), 5);
}

TEST(XmlAttributes, DeepCloneCopiesTheSubtreeIntoTheOtherDocumentUnlinked)
{
    tinyxml2::XMLDocument source;
    ASSERT_EQ(source.Parse("<Root><Layer name=\"L1\" gain=\"0.5\"><Keygroup a=\"1\"/><Keygroup a=\"2\">text"
                           "</Keygroup><!--note--></Layer><Layer name=\"L2\"/></Root>"),
              tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* original = source.FirstChildElement("Root");

    tinyxml2::XMLDocument target;
    // The clone belongs to the target document from the start but has no parent, so it stays out
    // of the tree until the caller inserts it.
    tinyxml2::XMLNode* clone = vyr::XmlDeepClone(original, &target);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetDocument(), &target);
    EXPECT_EQ(clone->Parent(), nullptr);
    EXPECT_EQ(target.FirstChild(), nullptr);
    // Descendants must belong to the target as well, not just the top node, since tinyxml2 nodes
    // are tied to the document that allocated them.
    EXPECT_EQ(clone->FirstChildElement("Layer")->FirstChildElement("Keygroup")->GetDocument(), &target);

    target.InsertEndChild(clone);
    // Root is the only top-level node of the source, so the two printed documents must be equal,
    // including the text and the comment.
    EXPECT_EQ(Print(target), Print(source));

    EXPECT_EQ(vyr::XmlDeepClone(nullptr, &target), nullptr);
    EXPECT_EQ(vyr::XmlDeepClone(original, nullptr), nullptr);
}
