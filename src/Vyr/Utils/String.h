#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace juce
{
class String;
}

namespace vyr
{
namespace detail
{
struct StringBuffer;
}

/** Encoding of 8-bit text exchanged with UTF-16 (file names and texts of older documents). Any value other
    than MacRoman is read as UTF-8, so codes stored in documents need no validation. */
enum class TextEncoding : int
{
    Utf8 = 0,
    MacRoman = 2,
};

/** The engine's text type: a copy-on-write handle to a shared, NUL-terminated byte buffer (UTF-8 by
    convention; every operation works on bytes, ASCII case only).

    A null string (no buffer) is a state of its own but reads as the empty text; equality and ordering
    treat null and empty alike. Copies share the buffer through an atomic count, so strings are passed by
    value and may be copied, read and destroyed on different threads; one String object is not
    synchronised and is used by one thread at a time. A shared buffer is never written.

    Threads: any thread. Everything that builds a new buffer allocates, so the audio thread only copies,
    compares and reads strings it already holds. */
class String
{
  public:
    /** A count that reaches to the end of any text. */
    static constexpr uint32_t kAll = 0xFFFFFFFFu;

    /** Texts longer than this cannot be held (lengths are 32-bit); building one throws std::length_error. */
    static constexpr uint32_t kMaxLength = 0xFFFFFFF0u;

    /** UTF-16 texts of this many units or more do not convert into a string. */
    static constexpr uint32_t kMaxUtf16UnitsIn = 100000;
    /** Strings of more than this many UTF-16 units do not convert out. */
    static constexpr uint32_t kMaxUtf16UnitsOut = 100000;

    /** A process-wide empty, non-null string; the default for string arguments. Constant-initialised, so
        it is usable from any static initialiser. */
    static const String Empty;

    // ---- Construction and assignment ------------------------------------------------------------------

    /** Null. */
    constexpr String() noexcept = default;
    /** Null for a null pointer; otherwise the bytes up to the first NUL (an empty C string gives empty). */
    String(const char* text);
    /** Bytes and length. Null for a null pointer; empty when the first byte is NUL. With stopAtNul and n > 0
        the bytes up to the first NUL among the first n; otherwise exactly n bytes, NULs included. */
    String(const char* bytes, uint32_t length, bool stopAtNul);
    /** Exactly the bytes of the view (never null; an empty view gives empty). */
    String(std::string_view text);
    String(const std::string& text);
    /** A copy of the JUCE string's UTF-8 text; never null. */
    explicit String(const juce::String& text);
    /** UTF-16 units ending in a 0 unit, converted to the encoding. Null for a null pointer, for 100,000 units
        or more, and for text the encoding cannot represent (unpaired surrogates; characters outside Mac
        Roman). */
    String(const char16_t* utf16, TextEncoding encoding);

    String(const String& other) noexcept;
    String(String&& other) noexcept;
    ~String();

    String& operator=(const String& other) noexcept;
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);
    String& operator=(const juce::String& text);

    // ---- Reading ---------------------------------------------------------------------------------------

    /** The NUL-terminated bytes; a static empty text for a null string (never a null pointer). */
    const char* CStr() const noexcept;
    /** The bytes; embedded NULs included. */
    std::string_view View() const noexcept;
    std::string ToStdString() const;
    juce::String ToJuceString() const;
    /** Length in bytes. */
    uint32_t Length() const noexcept;
    bool IsNull() const noexcept { return buffer_ == nullptr; }
    /** True for null and for empty. */
    bool IsEmpty() const noexcept { return Length() == 0; }
    bool IsNotEmpty() const noexcept { return !IsEmpty(); }
    /** Byte i; NUL when i is not below the length. */
    char operator[](uint32_t i) const noexcept;
    /** Whether both strings hold the same buffer (a null string holds none). */
    bool SharesBufferWith(const String& other) const noexcept;

    /** The text decoded from the encoding to UTF-16, ending in a 0 unit (a null string reads as empty).
        Null array when the text does not decode or holds more than 100,000 units. */
    std::shared_ptr<char16_t[]> ToUtf16(TextEncoding encoding = TextEncoding::Utf8) const;

    // ---- Writing in place ------------------------------------------------------------------------------

    /** Gives the string a private copy of its buffer, lengthened with NULs to i + 1 bytes when i is not
        below the length (a null string becomes i + 1 NUL bytes). */
    void MakeWritable(uint32_t i);
    /** Sets byte i, copying first when the buffer is shared or lengthening when i is past the end. */
    void SetCharAt(uint32_t i, char c);
    /** Cuts the text to n bytes when n is below the length. */
    void Truncate(uint32_t n);
    /** Removes count bytes from start (all to the end by default) when start is below the length and
        count is not 0. */
    void Remove(uint32_t start, uint32_t count = kAll);

    // ---- Concatenation ---------------------------------------------------------------------------------

    /** Appending null or empty changes nothing; appending to null or empty shares the other's buffer. */
    String& operator+=(const String& other);
    String& operator+=(const char* other);
    String& operator+=(char c);
    friend String operator+(String a, const String& b);
    friend String operator+(String a, const char* b);
    friend String operator+(const char* a, const String& b);
    friend String operator+(String a, char b);

    // ---- Templates with numbered placeholders ----------------------------------------------------------
    // Each call fills the lowest-numbered placeholder "%0".."%9" left (the first of equal ones), or appends
    // its text when none is left. The template is unchanged; a new string is returned.

    String Arg(const String& text) const;
    String Arg(const char* text) const;
    String Arg(char c) const;
    /** Radix 16 formats the bit pattern (-1 gives "FFFFFFFF"). */
    String Arg(int value, int radix = 10, uint32_t minWidth = 0) const;
    String Arg(unsigned int value, int radix = 10, uint32_t minWidth = 0) const;
    /** Sizes and counts: formatted as a 32-bit value. */
    String Arg(unsigned long value, int radix = 10, uint32_t minWidth = 0) const;
    String Arg(double value, int precision = -1, char conversion = 'f') const;
    String Arg(float value, int precision = -1, char conversion = 'f') const;

    // ---- Number formatting (locale-independent; the user's decimal separator is applied) ---------------

    /** Radix outside 2..36 gives 10; upper-case digits; zero-padded to minWidth, '-' outside the width. */
    static String FromInt(int32_t value, int radix = 10, uint32_t minWidth = 0);
    static String FromUInt(uint32_t value, int radix = 10, uint32_t minWidth = 0);
    /** printf-style "%.<precision><conversion>": precision < 0 means none (6 decimals), capped at 99;
        conversion one of e E f F g G, anything else 'f'. Every '.' and ',' becomes the user's separator. */
    static String FromDouble(double value, int precision = -1, char conversion = 'f');
    static String FromFloat(float value, int precision = -1, char conversion = 'f');

    /** The decimal separator shown to the user and accepted when parsing. '.' unless set. */
    static char UserDecimalSeparator() noexcept;
    /** Set once at start-up (and by tests). Any thread, but meant to be set before other threads format. */
    static void SetUserDecimalSeparator(char separator) noexcept;
    /** The decimal separator of the user's locale as the environment names it (LC_ALL, LC_NUMERIC, LANG),
        read without touching the process locale; '.' when there is none or it is not one ASCII byte. */
    static char DecimalSeparatorFromEnvironment();
    /** Sets the separator from DecimalSeparatorFromEnvironment, once per process: later calls do nothing. The
        product calls it as its first instance starts; documents never use it. Threads: start-up. */
    static void InitUserDecimalSeparator();

    // ---- Cutting ---------------------------------------------------------------------------------------

    /** Null for null; the first n bytes (the whole text, same buffer, when n is not below the length). */
    String Left(uint32_t n) const;
    /** Null for null and when start is not below the length; count bytes from start, or all to the end. */
    String Mid(uint32_t start, uint32_t count = kAll) const;
    /** Null for null; the last n bytes (the whole text when n is not below the length). */
    String Right(uint32_t n) const;
    /** The text after the last c (with c when includeChar); null when c is the last byte; the same
        string when c is absent. */
    String AfterLast(char c, bool includeChar = false) const;

    // ---- Searching -------------------------------------------------------------------------------------

    std::optional<uint32_t> IndexOf(char c, uint32_t start = 0, bool caseSensitive = true) const;
    /** An empty or null s is found at start (when start is below the length). Stops at the first NUL. */
    std::optional<uint32_t> IndexOf(const char* s, uint32_t start = 0, bool caseSensitive = true) const;
    std::optional<uint32_t> IndexOf(const String& s, uint32_t start = 0, bool caseSensitive = true) const;
    /** Last c at or before from (the last byte by default); not found when from is not below the length. */
    std::optional<uint32_t> LastIndexOf(char c, std::optional<uint32_t> from = std::nullopt,
                                        bool caseSensitive = true) const;
    bool Contains(char c) const { return IndexOf(c).has_value(); }
    bool Contains(const char* s) const { return IndexOf(s).has_value(); }
    bool StartsWith(const String& prefix, bool caseSensitive = true) const;
    bool EndsWith(const String& suffix, bool caseSensitive = true) const;

    // ---- Case and white space --------------------------------------------------------------------------

    String ToLower() const;
    String ToUpper() const;
    /** Without leading and trailing white space (bytes 9 to 13 and 32); the same string when there is none.
     */
    String Trim() const;
    /** Trimmed, and every inner run of white space replaced by one blank. */
    String Simplified() const;

    // ---- Replacing, splitting, joining -----------------------------------------------------------------

    /** The text up to its first NUL with every from replaced by to; never null. */
    String ReplaceChar(char from, char to) const;
    /** Every non-overlapping occurrence of what, left to right, replaced by with. */
    String Replace(const String& what, const String& with, bool ignoreCase = false) const;
    /** Clears pieces, then fills it with the texts between occurrences of c. A text without c gives itself;
        adjacent separators give empty pieces; a trailing separator gives a null last piece. */
    void Split(char c, std::vector<String>& pieces) const;
    std::vector<String> Split(char c) const;
    /** The strings with separator between each pair; null for an empty vector. */
    static String Join(const std::vector<String>& strings, const String& separator);

    // ---- Comparing -------------------------------------------------------------------------------------

    /** Byte comparison up to the first NUL; null equals empty. */
    bool operator==(const String& other) const noexcept;
    /** A null s is never equal, not even to a null string. */
    bool operator==(const char* s) const noexcept;
    bool operator<(const String& other) const noexcept;
    /** A null s gives false. */
    bool operator<(const char* s) const noexcept;
    bool operator>(const String& other) const noexcept { return other < *this; }
    /** Natural order (-1, 0, 1): digit runs compare as numbers, white space and punctuation sort before
        letters and digits; caseSensitive false folds ASCII case. */
    int Compare(const String& other, bool caseSensitive = true) const;

    // ---- Wildcards -------------------------------------------------------------------------------------

    /** Whether the text holds any of * ? [ ] { }. */
    bool HasWildcards() const;
    /** Whole-text glob match (* ? [..] [!..] ranges, \ escapes, {a,b}), case-sensitive. */
    bool MatchesWildcard(const String& pattern) const;
    /** Whole-text match where '?' is one byte and '*' any run; other bytes literal, ASCII-folded when
        ignoreCase. */
    bool MatchesSimpleWildcard(const char* pattern, bool ignoreCase = false) const;

    // ---- Parsing ('.', ',' and the user's separator are all decimal points) ---------------------------
    // ok, when given, is set false first and true only on success; a failure returns 0.

    int32_t ToInt(bool* ok = nullptr, int radix = 10) const;
    uint32_t ToUInt(bool* ok = nullptr, int radix = 10) const;
    double ToDouble(bool* ok = nullptr) const;
    float ToFloat(bool* ok = nullptr) const;
    /** The text prepared for number parsing: trimmed, '.', ',' and the user's separator made '.', and
        full-width digits, stops and minus signs made ASCII. Null when the non-ASCII text cannot be read
        (invalid UTF-8, or too long for the UTF-16 step). */
    String LocaliseDecimalPoint() const;

  private:
    using Buffer = detail::StringBuffer;

    constexpr explicit String(Buffer* buffer) noexcept : buffer_(buffer) {}
    static String Adopt(Buffer* buffer) noexcept { return String(buffer); }
    static Buffer* Allocate(std::size_t length);
    static void Retain(Buffer* buffer) noexcept;
    static void Release(Buffer* buffer) noexcept;
    bool IsSoleOwner() const noexcept;
    char* MutableData() noexcept;

    Buffer* buffer_ = nullptr;

    friend struct StringBufferAccess;
};

/** Bytes held outside a String (database rows, Lua strings, system paths and variables) as JUCE text,
    decoded as String::ToJuceString decodes (invalid sequences become U+FFFD). JUCE's own conversions trust
    their UTF-8 and read or write past their buffers on malformed bytes. */
juce::String ToJuceString(std::string_view bytes);
/** The same for a NUL-terminated text; a null pointer gives the empty text. */
juce::String ToJuceString(const char* text);

} // namespace vyr

template <> struct std::hash<vyr::String>
{
    std::size_t operator()(const vyr::String& s) const noexcept
    {
        return std::hash<std::string_view>{}(std::string_view(s.CStr()));
    }
};
