/*
 * Turns a typed colour name into a packed 32-bit colour by a linear search through a constant
 * table. The lookup first trims blanks at both ends of the text, then compares what is left with
 * each table name, folding the case of the typed text only. The table therefore has to hold its
 * names in lower case. The names are distinct, so their order affects only how soon a match is
 * found, not which colour comes back. Nothing is allocated or changed, and each call stands by
 * itself.
 */
#include "Vyr/Utils/NamedColours.h"

#include <array>
#include <cctype>
#include <cstddef>

namespace vyr
{
namespace
{
// One row of the table. Two spellings of a colour need two rows with the same value, as "grey" and
// "gray" have; the search knows nothing of synonyms.
struct NamedColour
{
    // Must be lower case and free of blanks at its ends, or no typed text can match it. It views a
    // string literal, which lives as long as the program, so the view cannot dangle.
    std::string_view name;
    // Alpha is the top byte, then red, green and blue: tomato, 0xffff6347, has alpha 0xff, red
    // 0xff, green 0x63 and blue 0x47. Alpha is 0xff in every row.
    std::uint32_t argb;
};

// The names and values of juce::Colours::findColourForName (JUCE 7), in its order.
constexpr std::array kNamedColours{
    NamedColour{"black", 0xff000000u},
    NamedColour{"white", 0xffffffffu},
    NamedColour{"blue", 0xff0000ffu},
    NamedColour{"grey", 0xff808080u},
    NamedColour{"gray", 0xff808080u},
    NamedColour{"green", 0xff008000u},
    NamedColour{"red", 0xffff0000u},
    NamedColour{"yellow", 0xffffff00u},
    NamedColour{"aliceblue", 0xfff0f8ffu},
    NamedColour{"antiquewhite", 0xfffaebd7u},
    NamedColour{"aqua", 0xff00ffffu},
    NamedColour{"aquamarine", 0xff7fffd4u},
    NamedColour{"azure", 0xfff0ffffu},
    NamedColour{"beige", 0xfff5f5dcu},
    NamedColour{"bisque", 0xffffe4c4u},
    NamedColour{"blanchedalmond", 0xffffebcdu},
    NamedColour{"blueviolet", 0xff8a2be2u},
    NamedColour{"brown", 0xffa52a2au},
    NamedColour{"burlywood", 0xffdeb887u},
    NamedColour{"cadetblue", 0xff5f9ea0u},
    NamedColour{"chartreuse", 0xff7fff00u},
    NamedColour{"chocolate", 0xffd2691eu},
    NamedColour{"coral", 0xffff7f50u},
    NamedColour{"cornflowerblue", 0xff6495edu},
    NamedColour{"cornsilk", 0xfffff8dcu},
    NamedColour{"crimson", 0xffdc143cu},
    NamedColour{"cyan", 0xff00ffffu},
    NamedColour{"darkblue", 0xff00008bu},
    NamedColour{"darkcyan", 0xff008b8bu},
    NamedColour{"darkgoldenrod", 0xffb8860bu},
    NamedColour{"darkgrey", 0xff555555u},
    NamedColour{"darkgray", 0xff555555u},
    NamedColour{"darkgreen", 0xff006400u},
    NamedColour{"darkkhaki", 0xffbdb76bu},
    NamedColour{"darkmagenta", 0xff8b008bu},
    NamedColour{"darkolivegreen", 0xff556b2fu},
    NamedColour{"darkorange", 0xffff8c00u},
    NamedColour{"darkorchid", 0xff9932ccu},
    NamedColour{"darkred", 0xff8b0000u},
    NamedColour{"darksalmon", 0xffe9967au},
    NamedColour{"darkseagreen", 0xff8fbc8fu},
    NamedColour{"darkslateblue", 0xff483d8bu},
    NamedColour{"darkslategrey", 0xff2f4f4fu},
    NamedColour{"darkslategray", 0xff2f4f4fu},
    NamedColour{"darkturquoise", 0xff00ced1u},
    NamedColour{"darkviolet", 0xff9400d3u},
    NamedColour{"deeppink", 0xffff1493u},
    NamedColour{"deepskyblue", 0xff00bfffu},
    NamedColour{"dimgrey", 0xff696969u},
    NamedColour{"dimgray", 0xff696969u},
    NamedColour{"dodgerblue", 0xff1e90ffu},
    NamedColour{"firebrick", 0xffb22222u},
    NamedColour{"floralwhite", 0xfffffaf0u},
    NamedColour{"forestgreen", 0xff228b22u},
    NamedColour{"fuchsia", 0xffff00ffu},
    NamedColour{"gainsboro", 0xffdcdcdcu},
    NamedColour{"ghostwhite", 0xfff8f8ffu},
    NamedColour{"gold", 0xffffd700u},
    NamedColour{"goldenrod", 0xffdaa520u},
    NamedColour{"greenyellow", 0xffadff2fu},
    NamedColour{"honeydew", 0xfff0fff0u},
    NamedColour{"hotpink", 0xffff69b4u},
    NamedColour{"indianred", 0xffcd5c5cu},
    NamedColour{"indigo", 0xff4b0082u},
    NamedColour{"ivory", 0xfffffff0u},
    NamedColour{"khaki", 0xfff0e68cu},
    NamedColour{"lavender", 0xffe6e6fau},
    NamedColour{"lavenderblush", 0xfffff0f5u},
    NamedColour{"lawngreen", 0xff7cfc00u},
    NamedColour{"lemonchiffon", 0xfffffacdu},
    NamedColour{"lightblue", 0xffadd8e6u},
    NamedColour{"lightcoral", 0xfff08080u},
    NamedColour{"lightcyan", 0xffe0ffffu},
    NamedColour{"lightgoldenrodyellow", 0xfffafad2u},
    NamedColour{"lightgreen", 0xff90ee90u},
    NamedColour{"lightgrey", 0xffd3d3d3u},
    NamedColour{"lightgray", 0xffd3d3d3u},
    NamedColour{"lightpink", 0xffffb6c1u},
    NamedColour{"lightsalmon", 0xffffa07au},
    NamedColour{"lightseagreen", 0xff20b2aau},
    NamedColour{"lightskyblue", 0xff87cefau},
    NamedColour{"lightslategrey", 0xff778899u},
    NamedColour{"lightslategray", 0xff778899u},
    NamedColour{"lightsteelblue", 0xffb0c4deu},
    NamedColour{"lightyellow", 0xffffffe0u},
    NamedColour{"lime", 0xff00ff00u},
    NamedColour{"limegreen", 0xff32cd32u},
    NamedColour{"linen", 0xfffaf0e6u},
    NamedColour{"magenta", 0xffff00ffu},
    NamedColour{"maroon", 0xff800000u},
    NamedColour{"mediumaquamarine", 0xff66cdaau},
    NamedColour{"mediumblue", 0xff0000cdu},
    NamedColour{"mediumorchid", 0xffba55d3u},
    NamedColour{"mediumpurple", 0xff9370dbu},
    NamedColour{"mediumseagreen", 0xff3cb371u},
    NamedColour{"mediumslateblue", 0xff7b68eeu},
    NamedColour{"mediumspringgreen", 0xff00fa9au},
    NamedColour{"mediumturquoise", 0xff48d1ccu},
    NamedColour{"mediumvioletred", 0xffc71585u},
    NamedColour{"midnightblue", 0xff191970u},
    NamedColour{"mintcream", 0xfff5fffau},
    NamedColour{"mistyrose", 0xffffe4e1u},
    NamedColour{"moccasin", 0xffffe4b5u},
    NamedColour{"navajowhite", 0xffffdeadu},
    NamedColour{"navy", 0xff000080u},
    NamedColour{"oldlace", 0xfffdf5e6u},
    NamedColour{"olive", 0xff808000u},
    NamedColour{"olivedrab", 0xff6b8e23u},
    NamedColour{"orange", 0xffffa500u},
    NamedColour{"orangered", 0xffff4500u},
    NamedColour{"orchid", 0xffda70d6u},
    NamedColour{"palegoldenrod", 0xffeee8aau},
    NamedColour{"palegreen", 0xff98fb98u},
    NamedColour{"paleturquoise", 0xffafeeeeu},
    NamedColour{"palevioletred", 0xffdb7093u},
    NamedColour{"papayawhip", 0xffffefd5u},
    NamedColour{"peachpuff", 0xffffdab9u},
    NamedColour{"peru", 0xffcd853fu},
    NamedColour{"pink", 0xffffc0cbu},
    NamedColour{"plum", 0xffdda0ddu},
    NamedColour{"powderblue", 0xffb0e0e6u},
    NamedColour{"purple", 0xff800080u},
    NamedColour{"rebeccapurple", 0xff663399u},
    NamedColour{"rosybrown", 0xffbc8f8fu},
    NamedColour{"royalblue", 0xff4169e1u},
    NamedColour{"saddlebrown", 0xff8b4513u},
    NamedColour{"salmon", 0xfffa8072u},
    NamedColour{"sandybrown", 0xfff4a460u},
    NamedColour{"seagreen", 0xff2e8b57u},
    NamedColour{"seashell", 0xfffff5eeu},
    NamedColour{"sienna", 0xffa0522du},
    NamedColour{"silver", 0xffc0c0c0u},
    NamedColour{"skyblue", 0xff87ceebu},
    NamedColour{"slateblue", 0xff6a5acdu},
    NamedColour{"slategrey", 0xff708090u},
    NamedColour{"slategray", 0xff708090u},
    NamedColour{"snow", 0xfffffafau},
    NamedColour{"springgreen", 0xff00ff7fu},
    NamedColour{"steelblue", 0xff4682b4u},
    NamedColour{"tan", 0xffd2b48cu},
    NamedColour{"teal", 0xff008080u},
    NamedColour{"thistle", 0xffd8bfd8u},
    NamedColour{"tomato", 0xffff6347u},
    NamedColour{"turquoise", 0xff40e0d0u},
    NamedColour{"violet", 0xffee82eeu},
    NamedColour{"wheat", 0xfff5deb3u},
    NamedColour{"whitesmoke", 0xfff5f5f5u},
    NamedColour{"yellowgreen", 0xff9acd32u},
};

// True for whatever the C library counts as white space in the current locale, so tabs and line
// ends are trimmed as well as spaces.
bool IsBlank(char c) noexcept
{
    // The cast is needed because std::isspace accepts only unsigned char values and EOF. Where
    // char is signed, a byte such as 0xE4 would arrive as -28, which is undefined behaviour.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Folds text alone, so the arguments cannot be exchanged: "Red" against "red" matches, while "red"
// against "Red" would not. This saves folding the table name on each comparison.
bool EqualsIgnoringCase(std::string_view text, std::string_view lowerCaseName) noexcept
{
    // Equal lengths are what make the single index below valid for both views. The test also keeps
    // a name from matching a longer one that starts with it, such as "dark" and "darkred", and
    // rejects most rows without looking at a character.
    if (text.size() != lowerCaseName.size())
        return false;
    // std::tolower has the same argument range as std::isspace, hence the same cast. Its int
    // result is compared with the table character promoted to int, which works because the table
    // names are plain ASCII.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lowerCaseName[i])
            return false;
    // Two empty views would also get here, but no table name is empty, so empty text finds no
    // colour.
    return true;
}
} // namespace

// The view is passed by value, so trimming moves only this function's own bounds and leaves the
// caller's text alone. For example, "  Red " shrinks to "Red", matches "red" and gives 0xffff0000.
std::optional<std::uint32_t> FindNamedColour(std::string_view name) noexcept
{
    // The empty test must come first, since front() on an empty view is undefined. Text made of
    // blanks alone is used up here.
    while (!name.empty() && IsBlank(name.front()))
        name.remove_prefix(1);
    // Blanks inside the name stay, so "light blue" does not find "lightblue".
    while (!name.empty() && IsBlank(name.back()))
        name.remove_suffix(1);
    // A failed lookup compares against the whole table. That suits occasional parsing of text
    // better than repeated use in a tight loop.
    for (const NamedColour& colour : kNamedColours)
        if (EqualsIgnoringCase(name, colour.name))
            return colour.argb;
    // Reached for unknown names and for text that was empty or all blanks. Hexadecimal notation
    // such as "ff0000" ends here too, as only names are compared.
    return std::nullopt;
}
} // namespace vyr
