/*
 * Keeps text in reference-counted heap blocks that strings share on copy, and edits a block in
 * place only while one string holds it. A string is in one of three states: a null pointer, the
 * static empty buffer, or a counted block; Retain and Release skip the first two. Edits that need
 * a new block fill it completely and move it in as the last step, so views of the old text stay
 * valid while they are read. The number formatters build on the same blocks, and Arg places their
 * results into templates.
 */
#include "Vyr/Utils/String.h"

#include "Vyr/Utils/StringBuffer.h"
#include "Vyr/Utils/TextCodec.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <charconv>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <new>
#include <stdexcept>

namespace vyr
{
namespace
{
/** The one empty buffer every empty string shares: never counted, never written, never freed. */
struct EmptyStorage
{
    detail::StringBuffer header;
    char nul;
};
// Constant initialisation makes the buffer usable from static initialisers in other source files.
// It is recognised by its address, not by its count of 0.
constinit EmptyStorage gEmptyStorage{{{0u}, 0u}, '\0'};

constexpr detail::StringBuffer* EmptyBuffer() noexcept
{
    return &gEmptyStorage.header;
}

// Read by every number formatter and parser; set at start-up and by tests.
std::atomic<char> gUserDecimalSeparator{'.'};

String MakeString(std::string_view bytes)
{
    return StringBufferAccess::Make(bytes);
}

String FromUtf16Units(std::u16string_view units, TextEncoding encoding)
{
    // A failed conversion yields a default-constructed string, not a partial text.
    const auto converted = encoding == TextEncoding::MacRoman ? Utf16ToMacRoman(units) : Utf16ToUtf8(units);
    if (!converted)
        return {};
    return MakeString(*converted);
}
} // namespace

constinit const String String::Empty{&gEmptyStorage.header};

// ---- Buffer management ----------------------------------------------------------------------------------

String::Buffer* String::Allocate(std::size_t length)
{
    if (length == 0)
        return EmptyBuffer();
    // Tested on the full size_t before the narrowing cast below, so an oversized sum from a
    // concatenation throws instead of wrapping to a small length.
    if (length > kMaxLength)
        throw std::length_error("vyr::String: text too long");
    // One block holds the header, the bytes and a terminator: 5 bytes of text take sizeof(Buffer)
    // + 6. The count starts at 1, and that reference belongs to the caller.
    void* memory = ::operator new(sizeof(Buffer) + length + 1);
    auto* buffer = new (memory) Buffer{{1u}, static_cast<uint32_t>(length)};
    buffer->Data()[length] = '\0';
    return buffer;
}

void String::Retain(Buffer* buffer) noexcept
{
    // Relaxed order is enough: the caller already holds a reference, so the block cannot go away
    // meanwhile.
    if (buffer != nullptr && buffer != EmptyBuffer())
        buffer->refs.fetch_add(1, std::memory_order_relaxed);
}

void String::Release(Buffer* buffer) noexcept
{
    if (buffer == nullptr || buffer == EmptyBuffer())
        return;
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes the other owners' accesses finish before the block is freed.
    if (buffer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The header was made by placement new in raw memory, so it is destroyed and the memory
        // freed in two steps.
        buffer->~Buffer();
        ::operator delete(buffer);
    }
}

bool String::IsSoleOwner() const noexcept
{
    // The acquire load pairs with the decrement in Release, so former owners have finished reading
    // before anyone writes in place. The empty buffer never qualifies, which keeps it unwritten.
    return buffer_ != nullptr && buffer_ != EmptyBuffer() &&
           buffer_->refs.load(std::memory_order_acquire) == 1;
}

char* String::MutableData() noexcept
{
    // Checks nothing: callers must have established sole ownership first.
    return buffer_->Data();
}

// ---- Construction and assignment ------------------------------------------------------------------------

String::String(const char* text)
{
    if (text != nullptr)
        *this = MakeString(std::string_view(text));
}

String::String(const char* bytes, uint32_t length, bool stopAtNul)
{
    if (bytes == nullptr)
        return;
    // Nothing is read from a buffer of length 0: it may hold no byte at all.
    if (length == 0 || bytes[0] == '\0')
    {
        // A leading NUL gives the empty string even when stopAtNul is false; a null pointer,
        // handled above, leaves the string default-constructed.
        buffer_ = EmptyBuffer();
        return;
    }
    std::size_t n = length;
    if (stopAtNul && length != 0)
    {
        // For the four bytes 'a', 'b', NUL, 'c' this gives n = 2; without stopAtNul all four are
        // kept.
        if (const void* nul = std::memchr(bytes, 0, length))
            n = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
    }
    *this = MakeString(std::string_view(bytes, n));
}

String::String(std::string_view text) : String(MakeString(text)) {}

String::String(const std::string& text) : String(std::string_view(text)) {}

String::String(const juce::String& text)
    : String(std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8()))
{
}

String::String(const char16_t* utf16, TextEncoding encoding)
{
    if (utf16 == nullptr)
        return;
    // Bounded scan: a text of kMaxUtf16UnitsIn units or more is refused without reading past the limit.
    std::size_t n = 0;
    while (n < kMaxUtf16UnitsIn && utf16[n] != 0)
        ++n;
    if (n == kMaxUtf16UnitsIn)
        return;
    *this = FromUtf16Units(std::u16string_view(utf16, n), encoding);
}

String::String(const String& other) noexcept : buffer_(other.buffer_)
{
    Retain(buffer_);
}

String::String(String&& other) noexcept : buffer_(other.buffer_)
{
    // The source becomes null, not empty, so its destructor has nothing to release.
    other.buffer_ = nullptr;
}

String::~String()
{
    Release(buffer_);
}

String& String::operator=(const String& other) noexcept
{
    // Retained before the release: on self-assignment with a count of 1, the other order would
    // free the block and then keep using it.
    Retain(other.buffer_);
    Release(buffer_);
    buffer_ = other.buffer_;
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    // Without this test a self-move would release its own block and end up null.
    if (this != &other)
    {
        Release(buffer_);
        buffer_ = other.buffer_;
        other.buffer_ = nullptr;
    }
    return *this;
}

String& String::operator=(const char* text)
{
    // The temporary copies the text before the old block is released, so text may point into this
    // very string.
    return *this = String(text);
}

String& String::operator=(const juce::String& text)
{
    return *this = String(text);
}

// ---- Reading --------------------------------------------------------------------------------------------

const char* String::CStr() const noexcept
{
    // A null string reads as "" through the shared terminator, so the result is never a null
    // pointer.
    return (buffer_ != nullptr ? buffer_ : EmptyBuffer())->Data();
}

std::string_view String::View() const noexcept
{
    // The length comes from the header, so embedded NULs are part of the view.
    return buffer_ != nullptr ? std::string_view(buffer_->Data(), buffer_->length) : std::string_view();
}

std::string String::ToStdString() const
{
    return std::string(View());
}

juce::String String::ToJuceString() const
{
    return vyr::ToJuceString(View());
}

juce::String ToJuceString(std::string_view bytes)
{
    // JUCE trusts its UTF-8: malformed bytes make its path code recurse, loop or copy with a negative size.
    const auto toJuce = [](std::string_view valid)
    {
        // JUCE takes the byte count as an int, hence the cap.
        return juce::String::fromUTF8(valid.data(),
                                      static_cast<int>(std::min<std::size_t>(valid.size(), INT32_MAX)));
    };
    return IsValidUtf8(bytes) ? toJuce(bytes) : toJuce(RepairUtf8(bytes));
}

juce::String ToJuceString(const char* text)
{
    return ToJuceString(text != nullptr ? std::string_view(text) : std::string_view());
}

uint32_t String::Length() const noexcept
{
    return buffer_ != nullptr ? buffer_->length : 0;
}

char String::operator[](uint32_t i) const noexcept
{
    // The length test also covers a null string, whose length is 0; index 3 of "abc" reads as NUL.
    return i < Length() ? buffer_->Data()[i] : '\0';
}

bool String::SharesBufferWith(const String& other) const noexcept
{
    // Two null strings do not count as sharing, while two empty ones do.
    return buffer_ != nullptr && buffer_ == other.buffer_;
}

std::shared_ptr<char16_t[]> String::ToUtf16(TextEncoding encoding) const
{
    // Goes through CStr(), so the text ends at the first embedded NUL, unlike View(), and a null
    // string converts as empty text.
    const std::string_view text(CStr());
    std::optional<std::u16string> units;
    if (encoding == TextEncoding::MacRoman)
    {
        if (text.size() <= kMaxUtf16UnitsOut)
            units = MacRomanToUtf16(text);
    }
    else if (text.size() <= 3 * std::size_t(kMaxUtf16UnitsOut)) // a UTF-8 byte triple is at least one unit
    {
        units = Utf8ToUtf16(text);
    }
    // Units are still unset when the size checks above refused the text or the conversion failed.
    // The exact unit count is known only now, as a UTF-8 byte count gives just a bound.
    if (!units || units->size() > kMaxUtf16UnitsOut)
        return nullptr;
    auto array = std::make_shared<char16_t[]>(units->size() + 1);
    std::copy(units->begin(), units->end(), array.get());
    array[units->size()] = 0;
    return array;
}

// ---- Writing in place -----------------------------------------------------------------------------------

void String::MakeWritable(uint32_t i)
{
    const std::string_view old = View();
    if (i < old.size() && IsSoleOwner())
        return;
    // Index 4 in "ab" gives max(2, 5) = 5 bytes: the two old ones, then three zeros. Adding in
    // size_t keeps the largest 32-bit index from wrapping to 0.
    const std::size_t length = std::max<std::size_t>(old.size(), std::size_t(i) + 1);
    char* data = nullptr;
    String copy = StringBufferAccess::Make(length, data);
    std::memset(StringBufferAccess::Put(data, old), 0, length - old.size());
    *this = std::move(copy);
}

void String::SetCharAt(uint32_t i, char c)
{
    // After this the string owns its block alone and i is within it, as the write below requires.
    // Writing a NUL does not shorten the string.
    if (!IsSoleOwner() || i >= Length())
        MakeWritable(i);
    MutableData()[i] = c;
}

void String::Truncate(uint32_t n)
{
    if (n >= Length())
        return;
    // A sole owner is shortened without allocating, and the block keeps its size. A shared text is
    // copied instead, so the other holders keep theirs whole; length 0 also takes that path, which
    // gives up the old block.
    if (IsSoleOwner() && n > 0)
    {
        buffer_->length = n;
        MutableData()[n] = '\0';
        return;
    }
    *this = MakeString(View().substr(0, n));
}

void String::Remove(uint32_t start, uint32_t count)
{
    const std::string_view text = View();
    if (start >= text.size() || count == 0)
        return;
    // Clamped by subtraction because start + count could wrap in 32 bits. In "abcdef", start 4 and
    // count 10 remove 2 bytes and leave an empty tail.
    const std::size_t removed = std::min<std::size_t>(count, text.size() - start);
    const std::string_view tail = text.substr(start + removed);
    char* data = nullptr;
    String result = StringBufferAccess::Make(text.size() - removed, data);
    StringBufferAccess::Put(StringBufferAccess::Put(data, text.substr(0, start)), tail);
    *this = std::move(result);
}

// ---- Concatenation --------------------------------------------------------------------------------------

String& String::operator+=(const String& other)
{
    if (other.IsEmpty())
        return *this;
    // Nothing to join, so the other string's block is shared instead of copied.
    if (IsEmpty())
        return *this = other;
    const std::string_view a = View();
    const std::string_view b = other.View();
    char* data = nullptr;
    // Both views are copied before the old block is released, so appending a string to itself
    // works: "ab" becomes "abab".
    String joined = StringBufferAccess::Make(a.size() + b.size(), data);
    StringBufferAccess::Put(StringBufferAccess::Put(data, a), b);
    return *this = std::move(joined);
}

String& String::operator+=(const char* other)
{
    if (other == nullptr || other[0] == '\0')
        return *this;
    return *this += String(other);
}

String& String::operator+=(char c)
{
    // A NUL character makes an empty string here, so appending it changes nothing.
    return *this += String(&c, 1, true);
}

String operator+(String a, const String& b)
{
    return a += b;
}
String operator+(String a, const char* b)
{
    return a += b;
}
String operator+(const char* a, const String& b)
{
    // The sum is copied into the result before the temporary on the left is destroyed.
    return String(a) += b;
}
String operator+(String a, char b)
{
    return a += b;
}

// ---- Templates ------------------------------------------------------------------------------------------

String String::Arg(const String& text) const
{
    // Fills one marker per call, the lowest-numbered: "%2 of %1" with "a" becomes "%2 of a", and
    // the next call fills %2. A marker has a single digit, so "%10" is %1 followed by a 0.
    const std::string_view templ = View();
    if (templ.empty())
        return String(*this) += text;

    std::size_t found = templ.size();
    char lowest = '9' + 1;
    for (std::size_t i = 0; i + 1 < templ.size(); ++i)
    {
        const char digit = templ[i + 1];
        // The strict comparison keeps the leftmost of equal markers, so "%1 %1" takes two calls to
        // fill.
        if (templ[i] == '%' && digit >= '0' && digit <= '9' && digit < lowest)
        {
            lowest = digit;
            found = i;
        }
    }
    // Without a marker the text is appended: "abc" with "x" gives "abcx".
    if (found == templ.size())
        return String(*this) += text;

    const std::string_view x = text.View();
    // Skips the percent sign and its digit. For "a%1b" and "XY", found is 1, rest is "b" and the
    // result has 1 + 2 + 1 = 4 bytes.
    const std::string_view rest = templ.substr(found + 2);
    char* data = nullptr;
    String result = StringBufferAccess::Make(found + x.size() + rest.size(), data);
    char* end = StringBufferAccess::Put(data, templ.substr(0, found));
    StringBufferAccess::Put(StringBufferAccess::Put(end, x), rest);
    return result;
}

String String::Arg(const char* text) const
{
    return Arg(String(text));
}

String String::Arg(char c) const
{
    return Arg(String(&c, 1, true));
}

String String::Arg(int value, int radix, uint32_t minWidth) const
{
    // Hexadecimal shows the bit pattern, so -1 gives FFFFFFFF; the other radixes print a minus
    // sign and the magnitude.
    return Arg(radix == 16 ? FromUInt(static_cast<uint32_t>(value), radix, minWidth)
                           : FromInt(value, radix, minWidth));
}

String String::Arg(unsigned int value, int radix, uint32_t minWidth) const
{
    return Arg(FromUInt(value, radix, minWidth));
}

String String::Arg(unsigned long value, int radix, uint32_t minWidth) const
{
    return Arg(FromUInt(static_cast<uint32_t>(value), radix, minWidth));
}

String String::Arg(double value, int precision, char conversion) const
{
    return Arg(FromDouble(value, precision, conversion));
}

String String::Arg(float value, int precision, char conversion) const
{
    return Arg(FromFloat(value, precision, conversion));
}

// ---- Number formatting ----------------------------------------------------------------------------------

namespace
{
String FormatDigits(uint32_t magnitude, bool negative, int radix, uint32_t minWidth)
{
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Also keeps the loop below sound: radix 0 would divide by zero, radix 1 would never end, and
    // above 36 the digit table runs out.
    if (radix < 2 || radix > 36)
        radix = 10;
    // Radix 2 is the longest case, with 32 digits for a 32-bit value.
    char digits[32];
    std::size_t count = 0;
    do
    {
        // Digits come out lowest first, so 26 in radix 16 is stored as 'A', '1' and reversed when
        // copied out. The loop runs at least once, which gives "0" for zero.
        digits[count++] = kDigits[magnitude % static_cast<uint32_t>(radix)];
        magnitude /= static_cast<uint32_t>(radix);
    } while (magnitude != 0);

    // The width counts digits and not the sign: -5 with width 3 becomes "-005".
    const std::size_t padding = minWidth > count ? minWidth - count : 0;
    char* data = nullptr;
    String result = StringBufferAccess::Make((negative ? 1 : 0) + padding + count, data);
    if (negative)
        *data++ = '-';
    std::memset(data, '0', padding);
    std::reverse_copy(digits, digits + count, data + padding);
    return result;
}
} // namespace

String String::FromInt(int32_t value, int radix, uint32_t minWidth)
{
    // Through unsigned arithmetic, so the most negative value's magnitude needs no special case.
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return FormatDigits(magnitude, value < 0, radix, minWidth);
}

String String::FromUInt(uint32_t value, int radix, uint32_t minWidth)
{
    return FormatDigits(value, false, radix, minWidth);
}

String String::FromDouble(double value, int precision, char conversion)
{
    std::chars_format format = std::chars_format::fixed;
    switch (conversion)
    {
    case 'e':
    case 'E':
        format = std::chars_format::scientific;
        break;
    case 'g':
    case 'G':
        format = std::chars_format::general;
        break;
    // Fixed notation like 'f'; the capital matters only for infinity and NaN, which have letters
    // to raise.
    case 'F':
        break;
    default:
        conversion = 'f';
        break;
    }
    // printf's default precision; the cap keeps the widest fixed text (about 410 bytes) within the buffer.
    const int digits = precision < 0 ? 6 : std::min(precision, 99);
    char text[1023];
    // to_chars ignores the locale and writes no terminator, so the text is bounded by end alone.
    const auto [end, error] = std::to_chars(text, text + sizeof(text) - 1, value, format, digits);
    if (error != std::errc())
        return String::Empty;

    const char separator = UserDecimalSeparator();
    const bool upper = conversion == 'E' || conversion == 'F' || conversion == 'G';
    // With ',' as separator, 'E' turns "1.5e+10" into "1,5E+10".
    for (char* p = text; p != end; ++p)
    {
        if (*p == '.' || *p == ',')
            *p = separator;
        else if (upper && *p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    }
    return MakeString(std::string_view(text, static_cast<std::size_t>(end - text)));
}

String String::FromFloat(float value, int precision, char conversion)
{
    // Widening is exact, so high precisions show the float's own error: 0.1f with 10 digits gives
    // 0.1000000015.
    return FromDouble(static_cast<double>(value), precision, conversion);
}

char String::UserDecimalSeparator() noexcept
{
    return gUserDecimalSeparator.load(std::memory_order_relaxed);
}

void String::SetUserDecimalSeparator(char separator) noexcept
{
    gUserDecimalSeparator.store(separator, std::memory_order_relaxed);
}

void String::InitUserDecimalSeparator()
{
    static std::once_flag once;
    // Later calls do nothing, so they leave a separator set in the meantime alone.
    std::call_once(once, [] { SetUserDecimalSeparator(DecimalSeparatorFromEnvironment()); });
}

char String::DecimalSeparatorFromEnvironment()
{
    // newlocale reads the user's settings from the environment without changing the process locale.
    const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr))
        return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    const std::string_view text = radix != nullptr ? std::string_view(radix) : std::string_view();
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // A separator outside ASCII does not fit in one char and falls back to '.'. The character is
    // copied before freelocale, since the text may belong to the locale object.
    const char separator = !text.empty() && ascii ? text[0] : '.';
    freelocale(user);
    return separator;
}
} // namespace vyr
