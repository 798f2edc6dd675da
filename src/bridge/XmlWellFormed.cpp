/*
 * Decides whether a UTF-8 or UTF-16 text is a well-formed XML document and, if not, tells the
 * reason, line and column. Check first runs TUnits::CheckCharacters over the whole text, then lets
 * TXmlScanner read the grammar; the order matters because the scanner decodes characters without
 * bounds checks of its own. The scanner's methods share one reading position and return false on a
 * fault, which callers pass straight up, so the first fault is the one reported. A fault holds
 * only an offset until Check works out its line and column. No tree is built and no namespace rule
 * is applied.
 */
#include "XmlWellFormed.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "TextCodec.h"

namespace kw {

namespace {

// Leaves out the control characters except tab, line feed and carriage return, the surrogates, and
// U+FFFE and U+FFFF. The UTF-8 check spells the same ranges out in bytes without calling this, so
// a change here has to be made there as well.
constexpr bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The colon counts as an ordinary name character, so "a:b:c" passes as one name. The gaps between
// the ranges are deliberate exclusions, for example U+00D7 and U+00F7, the multiplication and
// division signs.
constexpr bool IsNameStartChar(char32_t c) {
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Digits, '-' and '.' may continue a name but not start it: "a-1" is a name, "1-a" is not.
constexpr bool IsNameChar(char32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Classes of the ASCII characters, one table read by the loops that run over most of a document.
enum : std::uint8_t {
    kSpace = 1,
    kNameStart = 2,
    kNameChar = 4,
    kContentStop = 8,  // ends a run of character data
    kValueStop = 16,   // ends a run inside an attribute value
    kPubid = 32,
};

// Entries from 0x80 up stay 0, so a byte of a multi-byte UTF-8 character belongs to no class.
// Loops that run until a stop class therefore pass over such bytes, while the name loop halts at
// them and has the character decoded.
constexpr std::array<std::uint8_t, 256> MakeClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (char32_t c = 0; c < 0x80; ++c) {
        std::uint8_t k = 0;
        if (c == 0x20 || c == 0x9 || c == 0xD || c == 0xA) k |= kSpace;
        // A public identifier takes every white space character but the tab.
        if (c == 0x20 || c == 0xD || c == 0xA) k |= kPubid;
        if (IsNameStartChar(c)) k |= kNameStart;
        if (IsNameChar(c)) k |= kNameChar;
        // ']' is a stop only because "]]>" is forbidden in character data; a lone one is passed
        // over again by Content.
        if (c == '<' || c == '&' || c == ']') k |= kContentStop;
        // Both quotes stop the run, as the table can't know which one opened the value; AttValue
        // sorts that out.
        if (c == '<' || c == '&' || c == '"' || c == '\'') k |= kValueStop;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("-'()+,./:=?;!*#@$_%").find(static_cast<char>(c)) != std::string_view::npos)
            k |= kPubid;
        classes[c] = k;
    }
    return classes;
}

constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

// --- Reasons ---------------------------------------------------------------------------------

struct TFaultText {
    TXmlFaultKind Kind;
    const char* Text;  // %1, %2, %3: the details the fault site gives
};

// Rows are found by Kind, so their order is free. A kind without a row gets the general text in
// FaultText.
constexpr TFaultText kFaultTexts[] = {
    {TXmlFaultKind::Encoding, "invalid %1 (%2)"},
    {TXmlFaultKind::Character, "character %1 is not allowed in XML"},
    {TXmlFaultKind::Syntax, "not well-formed XML: %1"},
    {TXmlFaultKind::MismatchedEndTag, "end tag </%1> where the element <%2> (opened in line %3) should be closed"},
    {TXmlFaultKind::UnknownEntity,
     "unknown entity &%1; (no document type is read: only &lt; &gt; &amp; &apos; &quot; are known)"},
    {TXmlFaultKind::CharacterReference, "character reference %1 names a character not allowed in XML"},
    {TXmlFaultKind::RepeatedAttribute, "attribute %1 repeated in the start tag of <%2>"},
    {TXmlFaultKind::UnclosedElement, "element <%1> (opened in line %2) is not closed at the end of the document"},
    {TXmlFaultKind::NoRootElement, "no root element"},
    {TXmlFaultKind::AfterRootElement, "content after the end of the root element <%1>"},
    {TXmlFaultKind::DocumentTypeSubset,
     "document type declaration with an internal subset (its declarations are not read)"},
    {TXmlFaultKind::TooDeep, "element <%1> nested deeper than %2 levels"},
};

// Fills the numbered places of the row's text with the details. Inserted details are not scanned
// again, so a '%' that comes from the document is shown as it is.
std::string FaultText(TXmlFaultKind AKind, std::initializer_list<std::string> ADetails) {
    const auto row = std::find_if(std::begin(kFaultTexts), std::end(kFaultTexts),
                                  [AKind](const TFaultText& r) { return r.Kind == AKind; });
    const std::string_view text = row == std::end(kFaultTexts) ? "not well-formed XML" : row->Text;
    std::string reason;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "%1" gives index 0 and "%3" index 2. A character below '1' wraps to a huge index, and
        // so, like a number without a detail, fails the test below and the '%' is copied
        // literally. With the detail "U+0001" the Character row becomes "character U+0001 is not
        // allowed in XML".
        const std::size_t detail = i + 1 < text.size() && text[i] == '%' ? static_cast<std::size_t>(text[i + 1] - '1')
                                                                         : ADetails.size();
        if (detail < ADetails.size()) {
            reason += ADetails.begin()[detail];
            ++i;
        } else {
            reason += text[i];
        }
    }
    return reason;
}

// ADigits is a minimum width: 0xA with 2 digits gives "0A", while 0x1F600 with 4 keeps all five.
std::string Hex(unsigned AValue, int ADigits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", ADigits, AValue);
    return buffer;
}

// A name or other piece of the text as a reason shows it: UTF-8, long ones cut.
constexpr std::size_t kShownBytes = 64;

std::string Shown(std::string_view AText) {
    if (AText.size() <= kShownBytes) return std::string(AText);
    // AText[64] exists here, because shorter texts have returned. Stepping back over continuation
    // bytes keeps the cut from splitting a character: if byte 64 is the second byte of a pair, the
    // cut moves to 63.
    std::size_t cut = kShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(AText[cut]) & 0xC0) == 0x80) --cut;
    return std::string(AText.substr(0, cut)) + "...";
}

// Converting at most 65 units bounds the cost for a huge name. The unit beyond the limit is there
// so that a longer text normally exceeds 64 bytes and gets its dots.
std::string Shown(std::u16string_view AText) { return Shown(Utf16ToUtf8(AText.substr(0, kShownBytes + 1))); }

// --- The two forms of text -------------------------------------------------------------------

template <class C>
struct TUnits;

template <>
struct TUnits<char> {
    static constexpr const char* kEncoding = "UTF-8";

    static unsigned Unit(char AUnit) { return static_cast<unsigned char>(AUnit); }
    static bool StartsCharacter(unsigned AUnit) { return (AUnit & 0xC0) != 0x80; }

    // The code point at APos of text that passed CheckCharacters; AWidth its length in bytes.
    static char32_t CodePoint(std::string_view AText, std::size_t APos, std::size_t& AWidth) {
        // The lead byte alone tells the width, and the following bytes are read unchecked, which
        // is why the text must have passed CheckCharacters. E2 82 AC, for example, gives 0x2000 |
        // 0x80 | 0x2C = U+20AC.
        const unsigned b = Unit(AText[APos]);
        if (b < 0x80) {
            AWidth = 1;
            return b;
        }
        const auto more = [&](std::size_t i) { return static_cast<char32_t>(Unit(AText[APos + i]) & 0x3F); };
        if (b < 0xE0) {
            AWidth = 2;
            return (static_cast<char32_t>(b & 0x1F) << 6) | more(1);
        }
        if (b < 0xF0) {
            AWidth = 3;
            return (static_cast<char32_t>(b & 0x0F) << 12) | (more(1) << 6) | more(2);
        }
        AWidth = 4;
        return (static_cast<char32_t>(b & 0x07) << 18) | (more(1) << 12) | (more(2) << 6) | more(3);
    }

    // Valid UTF-8 of characters XML allows, or the first fault. Runs of printable ASCII, most of
    // any document, are passed eight bytes at a time.
    static bool CheckCharacters(std::string_view AText, TXmlFault& AFault) {
        const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
        const std::size_t n = AText.size();
        constexpr std::uint64_t kBelowSpace = 0x2020202020202020ull;
        constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
        std::size_t i = 0;
        while (i < n) {
            // A byte below 0x20 borrows into its high bit; a byte of 0x80 or above has it set.
            for (std::uint64_t w; i + 8 <= n; i += 8) {
                // Copying with memcpy avoids an unaligned read. Byte order is irrelevant, as the
                // test only asks whether some byte stands out. A borrow can spill into the next
                // byte, but only when a byte below 0x20 has already made the word stand out.
                std::memcpy(&w, p + i, 8);
                if (((w - kBelowSpace) | w) & kHighBits) break;
            }
            // The word loop can end exactly at the end of the text, for example with 16 plain
            // bytes, and then p[i] must not be read.
            if (i >= n) break;
            // This byte need not be the one that stopped the word loop, which only knows that one
            // of the eight needs a closer look. One character is handled here, then the word loop
            // tries again from the next.
            const unsigned b = p[i];
            if (b < 0x80) {
                if (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD) return NotAllowed(AFault, i, b);
                ++i;
                continue;
            }
            // Lead byte, the number of continuation bytes, and the range the first of them must
            // lie in (which excludes overlong forms, surrogates and code points above U+10FFFF).
            std::size_t follow = 0;
            unsigned low = 0x80, high = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                follow = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                follow = 2;
                if (b == 0xE0) low = 0xA0;
                if (b == 0xED) high = 0x9F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                follow = 3;
                if (b == 0xF0) low = 0x90;
                if (b == 0xF4) high = 0x8F;
            } else {
                // Reached by stray continuation bytes (0x80 to 0xBF), by 0xC0 and 0xC1, which
                // could only begin overlong forms, and by 0xF5 and above, which would lie beyond
                // U+10FFFF.
                return Invalid(AFault, AText, i, 1);
            }
            for (std::size_t k = 1; k <= follow; ++k) {
                // The text ends inside the character, so only the k bytes that exist are reported.
                if (i + k >= n) return Invalid(AFault, AText, i, k);
                const unsigned c = p[i + k];
                // The narrowed range holds for the first continuation byte only; later ones take
                // the full 0x80 to 0xBF. The offending byte is shown too: E2 28 is reported as
                // "bytes 0xE2 0x28". ED A0 fails here because A0 is above 9F, the limit that keeps
                // surrogates out.
                if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return Invalid(AFault, AText, i, k + 1);
            }
            // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
            if (b == 0xEF && p[i + 1] == 0xBF && p[i + 2] >= 0xBE)
                return NotAllowed(AFault, i, 0xFFFE + (p[i + 2] - 0xBE));
            i += follow + 1;
        }
        return true;
    }

    // AAt is the lead byte, so the fault points at the start of the broken character even when a
    // later byte is wrong. Returns false so that the caller can return the call itself.
    static bool Invalid(TXmlFault& AFault, std::string_view AText, std::size_t AAt, std::size_t ABytes) {
        std::string bytes = ABytes == 1 ? "byte" : "bytes";
        for (std::size_t k = 0; k < ABytes && AAt + k < AText.size(); ++k)
            bytes += " 0x" + Hex(Unit(AText[AAt + k]), 2);
        AFault.Kind = TXmlFaultKind::Encoding;
        AFault.Offset = AAt;
        AFault.Reason = FaultText(TXmlFaultKind::Encoding, {kEncoding, bytes});
        return false;
    }

    static bool NotAllowed(TXmlFault& AFault, std::size_t AAt, unsigned ACodePoint) {
        AFault.Kind = TXmlFaultKind::Character;
        AFault.Offset = AAt;
        AFault.Reason = FaultText(TXmlFaultKind::Character, {"U+" + Hex(ACodePoint, 4)});
        return false;
    }
};

template <>
struct TUnits<char16_t> {
    static constexpr const char* kEncoding = "UTF-16";

    static unsigned Unit(char16_t AUnit) { return AUnit; }
    static bool IsHigh(unsigned AUnit) { return AUnit >= 0xD800 && AUnit <= 0xDBFF; }
    static bool IsLow(unsigned AUnit) { return AUnit >= 0xDC00 && AUnit <= 0xDFFF; }
    // A low surrogate is the second half of a pair, so counting every other unit counts each pair
    // once.
    static bool StartsCharacter(unsigned AUnit) { return !IsLow(AUnit); }

    // Surrogates arrive here only as the pairs CheckCharacters let through.
    static char32_t CodePoint(std::u16string_view AText, std::size_t APos, std::size_t& AWidth) {
        // The high half supplies the upper ten bits and the low half the lower ten: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        const unsigned u = AText[APos];
        if (IsHigh(u)) {
            AWidth = 2;
            return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (AText[APos + 1] - 0xDC00);
        }
        AWidth = 1;
        return u;
    }

    static bool CheckCharacters(std::u16string_view AText, TXmlFault& AFault) {
        for (std::size_t i = 0; i < AText.size(); ++i) {
            const unsigned u = AText[i];
            // A pair needs no further test, since pairs encode exactly U+10000 to U+10FFFF, all of
            // which XML allows. The extra step skips the low half, which would otherwise be taken
            // for an unpaired one.
            if (IsHigh(u) && i + 1 < AText.size() && IsLow(AText[i + 1])) {
                ++i;
            } else if (IsHigh(u) || IsLow(u)) {
                AFault.Kind = TXmlFaultKind::Encoding;
                AFault.Offset = i;
                AFault.Reason = FaultText(TXmlFaultKind::Encoding, {kEncoding, "unpaired surrogate 0x" + Hex(u, 4)});
                return false;
            } else if (!IsXmlChar(u)) {
                AFault.Kind = TXmlFaultKind::Character;
                AFault.Offset = i;
                AFault.Reason = FaultText(TXmlFaultKind::Character, {"U+" + Hex(u, 4)});
                return false;
            }
        }
        return true;
    }
};

// The line and column of the character at AOffset, as TXmlFault counts them.
template <class C>
void Locate(std::basic_string_view<C> AText, std::size_t AOffset, std::size_t& ALine, std::size_t& AColumn) {
    ALine = 1;
    AColumn = 1;
    const std::size_t end = std::min(AOffset, AText.size());
    for (std::size_t i = 0; i < end; ++i) {
        const unsigned u = TUnits<C>::Unit(AText[i]);
        if (u == '\r' || (u == '\n' && (i == 0 || AText[i - 1] != '\r'))) {
            ++ALine;
            AColumn = 1;
        } else if (u != '\n' && TUnits<C>::StartsCharacter(u)) {
            ++AColumn;
        }
    }
}

// A recursive-descent reader whose only recursion is replaced by the stack of open
// elements, so nesting costs heap entries (bounded by kXmlMaxDepth), never call frames.
// Every refusal goes through Fail, which records the first fault.
template <class C>
class TXmlScanner {
    using TView = std::basic_string_view<C>;
    using U = TUnits<C>;

public:
    // The text is not copied and the fault is held by reference, so both must outlive the scanner.
    TXmlScanner(TView AText, TXmlFault& AFault) : T(AText), N(AText.size()), F(AFault) {}

    bool Document() {
        std::size_t width = 0;
        // A byte order mark is accepted only here at the very start: three bytes in UTF-8, one
        // unit in UTF-16.
        if (!AtEnd() && U::CodePoint(T, P, width) == 0xFEFF) P += width;
        // "<?xml" followed by white space is the declaration; any other "<?xml" is a
        // processing instruction with a reserved target and is refused there.
        if (Peek("<?xml") && P + 5 < N && IsSpace(At(P + 5))) {
            P += 5;
            if (!XmlDecl()) return false;
        }
        bool doctypeSeen = false;
        // Comments, processing instructions and white space may stand before and after the
        // document type, so Misc runs on each turn. The loop goes round again after a DOCTYPE so
        // that a second one gets its own message.
        for (;;) {
            if (!Misc()) return false;
            const std::size_t at = P;
            if (!Take("<!DOCTYPE")) break;
            if (doctypeSeen) return Bad(at, "a second document type declaration");
            if (!Doctype()) return false;
            doctypeSeen = true;
        }
        if (AtEnd()) return Fail(TXmlFaultKind::NoRootElement, P, {});
        if (At(P) != '<') return Bad(P, "text before the root element");
        const std::size_t lt = P++;
        if (!StartTag(lt)) return false;
        // Has to be saved now, because each start tag within Content overwrites FLastName.
        const TSpan root = FLastName;
        // For an empty root such as <a/> the stack of open elements is empty, so this returns at
        // once.
        if (!Content()) return false;
        if (!Misc()) return false;
        if (!AtEnd()) return Fail(TXmlFaultKind::AfterRootElement, P, {Shown(Text(root))});
        return true;
    }

private:
    // A piece of the text as offset and length in units of T. Offsets serve both for reading the
    // name back and for telling where a fault lies.
    struct TSpan {
        std::size_t Start;
        std::size_t Length;
    };

    static std::uint8_t Class(unsigned AUnit) {
        // In the byte form AUnit comes from Unit, which casts to unsigned char, so the index stays
        // below 256. A UTF-16 unit can exceed the table and has to be tested first.
        if constexpr (sizeof(C) == 1)
            return kClasses[AUnit];
        else
            return AUnit < 0x100 ? kClasses[AUnit] : 0;
    }
    static bool IsSpace(unsigned AUnit) { return Class(AUnit) & kSpace; }

    unsigned At(std::size_t APos) const { return U::Unit(T[APos]); }
    bool AtEnd() const { return P >= N; }
    TView Text(TSpan ASpan) const { return TView(T.data() + ASpan.Start, ASpan.Length); }
    bool Same(TSpan A, TSpan B) const {
        return A.Length == B.Length &&
               std::char_traits<C>::compare(T.data() + A.Start, T.data() + B.Start, A.Length) == 0;
    }

    // Whether the ASCII text AAscii stands at AAt.
    bool Equals(std::size_t AAt, std::string_view AAscii) const {
        // The first test must come first: N - AAt is unsigned and would wrap to a huge number if
        // AAt lay past the end.
        if (AAt > N || N - AAt < AAscii.size()) return false;
        for (std::size_t i = 0; i < AAscii.size(); ++i)
            if (At(AAt + i) != static_cast<unsigned char>(AAscii[i])) return false;
        return true;
    }
    bool Peek(std::string_view AAscii) const { return Equals(P, AAscii); }
    bool Is(TSpan ASpan, std::string_view AAscii) const {
        return ASpan.Length == AAscii.size() && Equals(ASpan.Start, AAscii);
    }

    // Leaves the reading position alone when the text does not match, so callers can try one
    // alternative after another.
    bool Take(std::string_view AAscii) {
        if (!Peek(AAscii)) return false;
        P += AAscii.size();
        return true;
    }

    // Where AFirst followed by ASecond (ASCII) first occurs from AFrom on, or npos.
    std::size_t Find(char AFirst, char ASecond, std::size_t AFrom) const {
        for (std::size_t at = T.find(static_cast<C>(AFirst), AFrom); at != TView::npos;
             at = T.find(static_cast<C>(AFirst), at + 1))
            if (at + 1 < N && At(at + 1) == static_cast<unsigned char>(ASecond)) return at;
        return TView::npos;
    }

    // The result tells whether there was any white space, which callers use where the grammar
    // demands some.
    bool SkipSpace() {
        const std::size_t start = P;
        while (!AtEnd() && IsSpace(At(P))) ++P;
        return P > start;
    }

    bool Fail(TXmlFaultKind AKind, std::size_t AAt, std::initializer_list<std::string> ADetails) {
        F.Kind = AKind;
        F.Offset = AAt;
        F.Reason = FaultText(AKind, ADetails);
        return false;
    }

    bool Bad(std::size_t AAt, const std::string& AWhat) { return Fail(TXmlFaultKind::Syntax, AAt, {AWhat}); }

    // Rescans the text from its beginning, which is affordable because it is called only while a
    // fault is being reported.
    std::string LineOf(std::size_t AOffset) const {
        std::size_t line = 0, column = 0;
        Locate(T, AOffset, line, column);
        return std::to_string(line);
    }

    std::string Element(TSpan AName) const { return "<" + Shown(Text(AName)) + ">"; }

    // A name at the reading position; ASCII names, nearly all, take the table path only.
    bool Name(TSpan& AName) {
        AName.Start = P;
        if (AtEnd()) return false;
        std::size_t width = 1;
        const unsigned first = At(P);
        if (first < 0x80 ? !(Class(first) & kNameStart) : !IsNameStartChar(U::CodePoint(T, P, width))) return false;
        P += width;
        for (;;) {
            while (P < N && (Class(At(P)) & kNameChar)) ++P;
            if (P >= N || At(P) < 0x80 || !IsNameChar(U::CodePoint(T, P, width))) break;
            P += width;
        }
        AName.Length = P - AName.Start;
        return true;
    }

    bool Eq() {
        SkipSpace();
        if (!Take("=")) return false;
        SkipSpace();
        return true;
    }

    // A quoted literal whose content may hold anything but its own quote.
    bool Quoted(TSpan& AValue) {
        if (AtEnd() || (At(P) != '"' && At(P) != '\'')) return false;
        const C quote = T[P++];
        const std::size_t close = T.find(quote, P);
        if (close == TView::npos) return false;
        AValue = {P, close - P};
        P = close + 1;
        return true;
    }

    // The declaration after "<?xml"; version, encoding and standalone in this order.
    bool XmlDecl() {
        TSpan value{};
        if (!SkipSpace() || !Take("version") || !Eq() || !Quoted(value))
            return Bad(P, "the XML declaration does not begin with its version");
        const TView version = Text(value);
        // The size test comes first so that "1." is refused: without it all_of would run over an
        // empty range and accept it. "1.0" and "1.10" pass.
        if (version.size() < 3 || !Is({value.Start, 2}, "1.") ||
            !std::all_of(version.begin() + 2, version.end(), [](C u) { return u >= '0' && u <= '9'; }))
            return Bad(value.Start, "XML version other than 1.x");
        // Remembers whether white space came before the next item. Without it neither keyword is
        // tried, so version="1.0"encoding="UTF-8" ends in the fault of the missing "?>".
        bool space = SkipSpace();
        if (space && Take("encoding")) {
            if (!Eq() || !Quoted(value)) return Bad(P, "malformed encoding in the XML declaration");
            const TView name = Text(value);
            const auto letter = [](C u) { return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'); };
            const auto nameChar = [&](C u) {
                return letter(u) || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
            };
            // Only the form of the name is checked. It has no influence on how the text is read,
            // which is settled by the type of its units.
            if (name.empty() || !letter(name[0]) || !std::all_of(name.begin(), name.end(), nameChar))
                return Bad(value.Start, "malformed encoding name in the XML declaration");
            space = SkipSpace();
        }
        if (space && Take("standalone")) {
            if (!Eq() || !Quoted(value) || !(Is(value, "yes") || Is(value, "no")))
                return Bad(P, "standalone in the XML declaration is not 'yes' or 'no'");
            SkipSpace();
        }
        if (!Take("?>")) return Bad(P, "the XML declaration is not closed by '?>'");
        return true;
    }

    // After "<!DOCTYPE". The declaration is only checked for its form: no external
    // subset is fetched, and an internal subset is refused outright because its
    // declarations (entities above all) would change what the document means.
    bool Doctype() {
        TSpan name{};
        if (!SkipSpace() || !Name(name)) return Bad(P, "the document type declaration names no root element");
        const bool space = SkipSpace();
        TSpan literal{};
        if (space && Take("SYSTEM")) {
            if (!SkipSpace() || !Quoted(literal)) return Bad(P, "malformed system identifier of the document type");
        } else if (space && Take("PUBLIC")) {
            if (!SkipSpace() || !Quoted(literal)) return Bad(P, "malformed public identifier of the document type");
            // Must run before the system identifier is read, as that reuses the same span. Here
            // PUBLIC requires both identifiers, so one without a system identifier is refused
            // below.
            for (std::size_t i = literal.Start; i < literal.Start + literal.Length; ++i)
                if (!(Class(At(i)) & kPubid)) return Bad(i, "character not allowed in a public identifier");
            if (!SkipSpace() || !Quoted(literal)) return Bad(P, "malformed system identifier of the document type");
        }
        SkipSpace();
        // Tested before the closing '>' so that an internal subset gets its own kind of fault
        // instead of a syntax message.
        if (!AtEnd() && At(P) == '[') return Fail(TXmlFaultKind::DocumentTypeSubset, P, {});
        if (!Take(">")) return Bad(P, "the document type declaration is not closed by '>'");
        return true;
    }

    // Comments, processing instructions and white space outside the root element.
    bool Misc() {
        // Ends with true at the first thing that is neither, including the end of the text; the
        // caller decides whether that may stand there.
        for (;;) {
            SkipSpace();
            const std::size_t at = P;
            if (Take("<!--")) {
                if (!Comment(at)) return false;
            } else if (Take("<?")) {
                if (!ProcessingInstruction(at)) return false;
            } else {
                return true;
            }
        }
    }

    // After "<!--": "--" may appear only as the start of the closing "-->".
    bool Comment(std::size_t AAt) {
        // Since the first "--" must be the closing one, a single search suffices. "<!-- a --->" is
        // refused: the first pair is followed by '-' and not by '>'.
        const std::size_t dashes = Find('-', '-', P);
        if (dashes == TView::npos) return Bad(AAt, "comment not closed by '-->'");
        if (dashes + 2 >= N || At(dashes + 2) != '>') return Bad(dashes, "'--' inside a comment");
        P = dashes + 3;
        return true;
    }

    // After "<?". The target "xml" in any case is reserved for the declaration.
    bool ProcessingInstruction(std::size_t AAt) {
        TSpan target{};
        if (!Name(target)) return Bad(P, "processing instruction without a target name");
        // Setting bit 0x20 maps 'X' and 'x' to the same value, so all mixes of case match. The
        // length test lets longer targets such as "xml-stylesheet" through.
        if (target.Length == 3 && (At(target.Start) | 0x20) == 'x' && (At(target.Start + 1) | 0x20) == 'm' &&
            (At(target.Start + 2) | 0x20) == 'l')
            return Bad(AAt, Is(target, "xml") ? "XML declaration elsewhere than at the very start"
                                              : "processing instruction with the reserved target " +
                                                    Shown(Text(target)));
        // A target may be closed directly, as in <?a?>; with anything more, white space must
        // separate it from the target.
        if (Take("?>")) return true;
        if (!SkipSpace()) return Bad(P, "processing instruction target not followed by white space");
        const std::size_t close = Find('?', '>', P);
        if (close == TView::npos) return Bad(AAt, "processing instruction not closed by '?>'");
        P = close + 2;
        return true;
    }

    // After "<![CDATA[".
    bool CData(std::size_t AAt) {
        // Restarting one unit further lets extra brackets belong to the content: in "]]]>" the
        // pair at 0 is followed by ']', the pair at 1 by '>', and the section ends there.
        for (std::size_t at = Find(']', ']', P); at != TView::npos; at = Find(']', ']', at + 1)) {
            if (at + 2 < N && At(at + 2) == '>') {
                P = at + 3;
                return true;
            }
        }
        return Bad(AAt, "CDATA section not closed by ']]>'");
    }

    // After the "&" at AAmp: a character reference to an allowed character, or one of the five
    // predefined entities. Without a DTD no other entity has a meaning.
    bool Reference(std::size_t AAmp) {
        if (Take("#")) {
            // Only a small 'x' marks a hexadecimal reference. "&#X41;" finds no digit and is
            // refused as malformed.
            const bool hex = Take("x");
            char32_t value = 0;
            std::size_t digits = 0;
            for (; !AtEnd(); ++P, ++digits) {
                const unsigned u = At(P);
                unsigned digit;
                if (u >= '0' && u <= '9')
                    digit = u - '0';
                else if (hex && u >= 'a' && u <= 'f')
                    digit = u - 'a' + 10;
                else if (hex && u >= 'A' && u <= 'F')
                    digit = u - 'A' + 10;
                else
                    break;
                // Saturate above the character range instead of wrapping around.
                value = std::min<char32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
            }
            if (digits == 0 || !Take(";")) return Bad(AAmp, "malformed character reference");
            // Writing a character as a reference does not make it legal: "&#0;" and "&#xFFFE;"
            // fail here. P is already past the ';', so the reason shows the whole reference.
            if (!IsXmlChar(value))
                return Fail(TXmlFaultKind::CharacterReference, AAmp, {Shown(T.substr(AAmp, P - AAmp))});
            return true;
        }
        TSpan name{};
        if (!Name(name)) return Bad(AAmp, "'&' that begins no reference (a plain '&' is written &amp;)");
        if (!Take(";")) return Bad(AAmp, "entity reference &" + Shown(Text(name)) + " not closed by ';'");
        if (!Is(name, "lt") && !Is(name, "gt") && !Is(name, "amp") && !Is(name, "apos") && !Is(name, "quot"))
            return Fail(TXmlFaultKind::UnknownEntity, AAmp, {Shown(Text(name))});
        return true;
    }

    bool AttValue(TSpan AAttribute) {
        if (AtEnd() || (At(P) != '"' && At(P) != '\''))
            return Bad(P, "the value of attribute " + Shown(Text(AAttribute)) + " is not in quotes");
        const unsigned quote = At(P++);
        for (;;) {
            while (P < N && !(Class(At(P)) & kValueStop)) ++P;
            if (AtEnd())
                return Bad(AAttribute.Start, "the value of attribute " + Shown(Text(AAttribute)) + " is not closed");
            // P moves past the stop character before it is examined, as Reference expects to begin
            // after the '&'. The quote that did not open the value matches none of the tests
            // below, and the run goes on: "it's" in double quotes is one value.
            const std::size_t at = P++;
            const unsigned u = At(at);
            if (u == quote) return true;
            if (u == '<') return Bad(at, "'<' in the value of attribute " + Shown(Text(AAttribute)));
            if (u == '&' && !Reference(at)) return false;
        }
    }

    // Names are compared as written, prefix included, so a:x and b:x differ whatever the prefixes
    // are bound to. One or two attributes need no sorting.
    bool UniqueAttributeNames(TSpan AElement) {
        const auto repeated = [&](TSpan a, TSpan b) {
            // Sorting loses the order of the document, so the larger offset is taken to point at
            // the later of the two.
            return Fail(TXmlFaultKind::RepeatedAttribute, std::max(a.Start, b.Start),
                        {Shown(Text(a)), Shown(Text(AElement))});
        };
        if (FAttributes.size() < 2) return true;
        if (FAttributes.size() == 2)
            return !Same(FAttributes[0], FAttributes[1]) || repeated(FAttributes[0], FAttributes[1]);
        // Brings equal names next to each other, so one pass finds a repetition without comparing
        // every pair. Reordering does no harm: the list is cleared before the next tag that has
        // attributes.
        std::sort(FAttributes.begin(), FAttributes.end(), [this](TSpan a, TSpan b) { return Text(a) < Text(b); });
        const auto twice = std::adjacent_find(FAttributes.begin(), FAttributes.end(),
                                              [this](TSpan a, TSpan b) { return Same(a, b); });
        return twice == FAttributes.end() || repeated(twice[0], twice[1]);
    }

    // After the "<" at ALt; an element that is not empty goes on the open-element stack.
    bool StartTag(std::size_t ALt) {
        TSpan name{};
        if (!Name(name)) return Bad(P, "'<' not followed by an element name");
        // Checked before the element is known to be empty, so with kXmlMaxDepth elements open even
        // <a/> is refused.
        if (FOpen.size() >= kXmlMaxDepth)
            return Fail(TXmlFaultKind::TooDeep, ALt, {Shown(Text(name)), std::to_string(kXmlMaxDepth)});
        FLastName = name;
        // Short way for a tag without attributes or white space, which needs no list and no check
        // for repetition.
        if (P < N && At(P) == '>') {
            ++P;
            FOpen.push_back(name);
            return true;
        }
        FAttributes.clear();
        for (;;) {
            const bool space = SkipSpace();
            if (AtEnd()) return Bad(ALt, "the start tag of " + Element(name) + " is not closed");
            const unsigned u = At(P);
            if (u == '>') {
                ++P;
                FOpen.push_back(name);
                break;
            }
            if (u == '/') {
                if (!Take("/>")) return Bad(P, "'/' not followed by '>' in the start tag of " + Element(name));
                // An empty element never enters the stack, as no end tag will follow to take it
                // off.
                break;
            }
            TSpan attribute{};
            // White space is required before each attribute, so a="1"b="2" fails at the 'b';
            // before '>' or "/>" it is optional.
            if (!space || !Name(attribute)) return Bad(P, "malformed attribute in the start tag of " + Element(name));
            if (!Eq())
                return Bad(P, "attribute " + Shown(Text(attribute)) + " without '=' in the start tag of " +
                                  Element(name));
            if (!AttValue(attribute)) return false;
            FAttributes.push_back(attribute);
        }
        return UniqueAttributeNames(name);
    }

    // After the "</" at ALt.
    bool EndTag(std::size_t ALt) {
        // The stack must not be empty, which the loop condition in Content ensures.
        const TSpan open = FOpen.back();
        // Nearly always the open element's name follows, directly closed: '>' is no name character.
        if (N - P > open.Length && Same({P, open.Length}, open) && At(P + open.Length) == '>') {
            P += open.Length + 1;
            FOpen.pop_back();
            return true;
        }
        TSpan name{};
        if (!Name(name)) return Bad(P, "'</' not followed by an element name");
        SkipSpace();
        if (!Take(">")) return Bad(P, "the end tag </" + Shown(Text(name)) + "> is not closed by '>'");
        if (!Same(name, open))
            return Fail(TXmlFaultKind::MismatchedEndTag, ALt,
                        {Shown(Text(name)), Shown(Text(open)), LineOf(open.Start)});
        FOpen.pop_back();
        return true;
    }

    // Character data from the reading position to the next '<', '&' or ']'. Runs are passed eight
    // bytes at a time; a run longer than 64 bytes (a long text, a picture in base64) is left to
    // memchr, one search for each of the three.
    void SkipCharacterData() {
        if constexpr (sizeof(C) == 1) {
            constexpr std::uint64_t kOnes = 0x0101010101010101ull;
            constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
            const auto holds = [](std::uint64_t w, unsigned char c) {
                // Bytes equal to c become zero, and the next line is nonzero exactly when the word
                // holds a zero byte. Its bits are used only as yes or no, because a borrow can
                // also mark a byte after the real match.
                const std::uint64_t x = w ^ (kOnes * c);
                return (x - kOnes) & ~x & kHighBits;
            };
            int words = 0;
            for (std::uint64_t w; P + 8 <= N; P += 8, ++words) {
                std::memcpy(&w, T.data() + P, 8);
                if (holds(w, '<') | holds(w, '&') | holds(w, ']')) break;
                // Eight words, 64 bytes, have passed without a stop, and this ninth has none
                // either. Short runs thus never pay for the three searches.
                if (words == 8) {
                    const char* from = T.data() + P;
                    const auto first = [from](char c, const char* end) {
                        const void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
                        return at ? static_cast<const char*>(at) : end;
                    };
                    // The inner searches run first, and each result becomes the end for the next,
                    // so the nearest stop wins. If none is found, the result is the end of the
                    // text.
                    const char* stop = first(']', first('&', first('<', T.data() + N)));
                    P = static_cast<std::size_t>(stop - T.data());
                    return;
                }
            }
        }
        while (P < N && !(Class(At(P)) & kContentStop)) ++P;
    }

    // The content of the root element after its start tag, up to its end.
    bool Content() {
        // Each pass handles one run of text and the markup after it. StartTag pushes and EndTag
        // pops, so the loop ends right after the root's end tag, leaving what follows to Document.
        while (!FOpen.empty()) {
            SkipCharacterData();
            if (AtEnd()) {
                const TSpan open = FOpen.back();
                return Fail(TXmlFaultKind::UnclosedElement, N, {Shown(Text(open)), LineOf(open.Start)});
            }
            const std::size_t at = P++;
            const unsigned u = At(at);
            // Zero stands for the end of the text; it can't be confused with a real unit, as
            // CheckCharacters refuses U+0000.
            const unsigned next = P < N ? At(P) : 0;
            bool ok = true;
            if (u == '<') {
                if (next == '/') {
                    ++P;
                    ok = EndTag(at);
                } else if (next == '!') {
                    if (Take("!--"))
                        ok = Comment(at);
                    else if (Take("![CDATA["))
                        ok = CData(at);
                    else
                        ok = Bad(at, "'<!' that begins no comment or CDATA section");
                } else if (next == '?') {
                    ++P;
                    ok = ProcessingInstruction(at);
                } else {
                    ok = StartTag(at);
                }
            } else if (u == '&') {
                ok = Reference(at);
            } else if (next == ']' && Peek("]>")) {
                // Character data may not hold the end marker of a CDATA section.
                ok = Bad(at, "']]>' in character data");
            }
            if (!ok) return false;
        }
        return true;
    }

    TView T;
    std::size_t N;
    // Reading position in units; it only moves forward, and methods described as "after" something
    // expect it just behind that text.
    std::size_t P = 0;
    TXmlFault& F;
    // Name of the latest start tag, empty elements included; it lets Document name the root even
    // when that was never on the stack.
    TSpan FLastName{};
    // Names of the elements still open, innermost last, as spans of the text, so no name is
    // copied.
    std::vector<TSpan> FOpen;
    std::vector<TSpan> FAttributes;  // of the tag being read; reused, so its capacity stays
};

template <class C>
bool Check(std::basic_string_view<C> AText, TXmlFault& AFault) {
    // Filled locally, so that the caller's AFault stays untouched when the text is well-formed.
    TXmlFault fault;
    // The short-circuit keeps the scanner away from text that failed the character check. A bad
    // character anywhere is therefore reported before a grammar fault that stands earlier in the
    // text.
    if (TUnits<C>::CheckCharacters(AText, fault) && TXmlScanner<C>(AText, fault).Document()) return true;
    Locate(AText, fault.Offset, fault.Line, fault.Column);
    AFault = std::move(fault);
    return false;
}

}  // namespace

// For callers that want only the answer; the fault is still composed and then dropped.
bool IsWellFormedXml(std::u16string_view AText) {
    TXmlFault fault;
    return Check(AText, fault);
}

bool IsWellFormedXml(std::u16string_view AText, TXmlFault& AFault) { return Check(AText, AFault); }

bool IsWellFormedXml(std::string_view AUtf8, TXmlFault& AFault) { return Check(AUtf8, AFault); }

}  // namespace kw
