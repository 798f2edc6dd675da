#include "XmlWellFormed.h"

#include <algorithm>
#include <vector>

namespace kw {

namespace {

bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool IsSpace(char16_t u) { return u == 0x20 || u == 0x9 || u == 0xD || u == 0xA; }

bool IsNameStartChar(char32_t c) {
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsAsciiLetter(char16_t u) { return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'); }
bool IsAsciiDigit(char16_t u) { return u >= '0' && u <= '9'; }

bool IsPubidChar(char16_t u) {
    return u == 0x20 || u == 0xD || u == 0xA || IsAsciiLetter(u) || IsAsciiDigit(u) ||
           std::u16string_view(u"-'()+,./:=?;!*#@$_%").find(u) != std::u16string_view::npos;
}

// Every code unit is checked once here, so the grammar below may take any unit it meets
// for an allowed character and needs to join surrogates only where names are read. On
// failure bad receives the offset of the first unit not allowed.
bool AllCharactersAllowed(std::u16string_view text, std::size_t& bad) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (IsHighSurrogate(u)) {
            if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])) {
                bad = i;
                return false;
            }
            ++i;
        } else if (IsLowSurrogate(u) || !IsXmlChar(u)) {
            bad = i;
            return false;
        }
    }
    return true;
}

// A recursive-descent reader whose only recursion is replaced by the stack of open
// elements, so nesting costs heap entries (bounded by kXmlMaxDepth), never call frames.
class TXmlScanner {
public:
    explicit TXmlScanner(std::u16string_view text) : T(text) {}

    bool Document() {
        if (!AtEnd() && T[P] == 0xFEFF) ++P;
        // "<?xml" followed by white space is the declaration; any other "<?xml" is a
        // processing instruction with a reserved target and is refused there.
        if (T.substr(P, 5) == u"<?xml" && P + 5 < T.size() && IsSpace(T[P + 5])) {
            P += 5;
            if (!XmlDecl()) return false;
        }
        bool doctypeSeen = false;
        for (;;) {
            if (!Misc()) return false;
            if (!Take(u"<!DOCTYPE")) break;
            if (doctypeSeen || !Doctype()) return false;
            doctypeSeen = true;
        }
        if (!Take(u"<")) return false;
        if (!Element()) return false;
        if (!Misc()) return false;
        return AtEnd();
    }

    // Where the reading stands: after a refusal, about where the grammar stopped matching.
    std::size_t Position() const { return P; }

private:
    struct TSpan {
        std::size_t Start;
        std::size_t Length;
    };

    bool AtEnd() const { return P >= T.size(); }

    bool Take(std::u16string_view s) {
        if (T.substr(P, s.size()) != s) return false;
        P += s.size();
        return true;
    }

    bool SkipSpace() {
        const std::size_t start = P;
        while (!AtEnd() && IsSpace(T[P])) ++P;
        return P > start;
    }

    std::u16string_view Text(TSpan s) const { return T.substr(s.Start, s.Length); }

    // The code point at P; surrogates arrive here only as checked pairs.
    char32_t CodePointAt(std::size_t& width) const {
        const char16_t u = T[P];
        if (IsHighSurrogate(u)) {
            width = 2;
            return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (T[P + 1] - 0xDC00);
        }
        width = 1;
        return u;
    }

    bool Name(TSpan& name) {
        name.Start = P;
        std::size_t width = 0;
        if (AtEnd() || !IsNameStartChar(CodePointAt(width))) return false;
        P += width;
        while (!AtEnd() && IsNameChar(CodePointAt(width))) P += width;
        name.Length = P - name.Start;
        return true;
    }

    bool Eq() {
        SkipSpace();
        if (!Take(u"=")) return false;
        SkipSpace();
        return true;
    }

    // A quoted literal whose content may hold anything but its own quote.
    bool Quoted(TSpan& value) {
        if (AtEnd() || (T[P] != u'"' && T[P] != u'\'')) return false;
        const char16_t quote = T[P++];
        const std::size_t close = T.find(quote, P);
        if (close == std::u16string_view::npos) return false;
        value = {P, close - P};
        P = close + 1;
        return true;
    }

    // The declaration after "<?xml"; version, encoding and standalone in this order.
    bool XmlDecl() {
        TSpan value{};
        if (!SkipSpace() || !Take(u"version") || !Eq() || !Quoted(value)) return false;
        const std::u16string_view version = Text(value);
        if (version.size() < 3 || version.substr(0, 2) != u"1." ||
            !std::all_of(version.begin() + 2, version.end(), IsAsciiDigit))
            return false;
        bool space = SkipSpace();
        if (space && Take(u"encoding")) {
            if (!Eq() || !Quoted(value)) return false;
            const std::u16string_view name = Text(value);
            if (name.empty() || !IsAsciiLetter(name[0])) return false;
            for (const char16_t u : name)
                if (!IsAsciiLetter(u) && !IsAsciiDigit(u) && u != '.' && u != '_' && u != '-') return false;
            space = SkipSpace();
        }
        if (space && Take(u"standalone")) {
            if (!Eq() || !Quoted(value)) return false;
            if (Text(value) != u"yes" && Text(value) != u"no") return false;
            SkipSpace();
        }
        return Take(u"?>");
    }

    // After "<!DOCTYPE". The declaration is only checked for its form: no external
    // subset is fetched, and an internal subset is refused outright because its
    // declarations (entities above all) would change what the document means.
    bool Doctype() {
        TSpan name{};
        if (!SkipSpace() || !Name(name)) return false;
        const bool space = SkipSpace();
        TSpan systemLiteral{};
        if (space && Take(u"SYSTEM")) {
            if (!SkipSpace() || !Quoted(systemLiteral)) return false;
        } else if (space && Take(u"PUBLIC")) {
            TSpan pubidLiteral{};
            if (!SkipSpace() || !Quoted(pubidLiteral)) return false;
            const std::u16string_view pubid = Text(pubidLiteral);
            if (!std::all_of(pubid.begin(), pubid.end(), IsPubidChar)) return false;
            if (!SkipSpace() || !Quoted(systemLiteral)) return false;
        }
        SkipSpace();
        return Take(u">");
    }

    // Comments, processing instructions and white space outside the root element.
    bool Misc() {
        for (;;) {
            SkipSpace();
            if (Take(u"<!--")) {
                if (!Comment()) return false;
            } else if (Take(u"<?")) {
                if (!ProcessingInstruction()) return false;
            } else {
                return true;
            }
        }
    }

    // After "<!--": "--" may appear only as the start of the closing "-->".
    bool Comment() {
        for (; !AtEnd(); ++P) {
            if (T[P] == u'-' && P + 1 < T.size() && T[P + 1] == u'-') {
                if (P + 2 < T.size() && T[P + 2] == u'>') {
                    P += 3;
                    return true;
                }
                return false;
            }
        }
        return false;
    }

    // After "<?". The target "xml" in any case is reserved for the declaration.
    bool ProcessingInstruction() {
        TSpan target{};
        if (!Name(target)) return false;
        const std::u16string_view t = Text(target);
        if (t.size() == 3 && (t[0] | 0x20) == u'x' && (t[1] | 0x20) == u'm' && (t[2] | 0x20) == u'l') return false;
        if (Take(u"?>")) return true;
        if (!SkipSpace()) return false;
        const std::size_t close = T.find(u"?>", P);
        if (close == std::u16string_view::npos) return false;
        P = close + 2;
        return true;
    }

    // After "<![CDATA[".
    bool CData() {
        const std::size_t close = T.find(u"]]>", P);
        if (close == std::u16string_view::npos) return false;
        P = close + 3;
        return true;
    }

    // After "&": a character reference to an allowed character, or one of the five
    // predefined entities. Without a DTD no other entity has a meaning.
    bool Reference() {
        if (Take(u"#")) {
            const bool hex = Take(u"x");
            char32_t value = 0;
            std::size_t digits = 0;
            for (; !AtEnd(); ++P, ++digits) {
                const char16_t u = T[P];
                unsigned digit;
                if (IsAsciiDigit(u))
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
            return digits > 0 && Take(u";") && IsXmlChar(value);
        }
        TSpan name{};
        if (!Name(name) || !Take(u";")) return false;
        const std::u16string_view n = Text(name);
        return n == u"lt" || n == u"gt" || n == u"amp" || n == u"apos" || n == u"quot";
    }

    bool AttValue() {
        if (AtEnd() || (T[P] != u'"' && T[P] != u'\'')) return false;
        const char16_t quote = T[P++];
        while (!AtEnd()) {
            const char16_t u = T[P];
            if (u == quote) {
                ++P;
                return true;
            }
            if (u == u'<') return false;
            ++P;
            if (u == u'&' && !Reference()) return false;
        }
        return false;
    }

    bool UniqueAttributeNames() {
        if (FAttributes.size() < 2) return true;
        const auto less = [this](TSpan a, TSpan b) { return Text(a) < Text(b); };
        std::sort(FAttributes.begin(), FAttributes.end(), less);
        return std::adjacent_find(FAttributes.begin(), FAttributes.end(), [this](TSpan a, TSpan b) {
                   return Text(a) == Text(b);
               }) == FAttributes.end();
    }

    // After "<"; an element that is not empty goes on the open-element stack.
    bool StartTag() {
        if (FOpen.size() >= kXmlMaxDepth) return false;
        TSpan name{};
        if (!Name(name)) return false;
        FAttributes.clear();
        bool empty = false;
        for (;;) {
            const bool space = SkipSpace();
            if (Take(u"/>")) {
                empty = true;
                break;
            }
            if (Take(u">")) break;
            TSpan attribute{};
            if (!space || !Name(attribute) || !Eq() || !AttValue()) return false;
            FAttributes.push_back(attribute);
        }
        if (!UniqueAttributeNames()) return false;
        if (!empty) FOpen.push_back(name);
        return true;
    }

    // After "</".
    bool EndTag() {
        TSpan name{};
        if (!Name(name)) return false;
        SkipSpace();
        if (!Take(u">")) return false;
        if (Text(name) != Text(FOpen.back())) return false;
        FOpen.pop_back();
        return true;
    }

    // After the root's "<", up to the end of the root element.
    bool Element() {
        if (!StartTag()) return false;
        while (!FOpen.empty()) {
            if (AtEnd()) return false;
            const char16_t u = T[P];
            if (u == u'<') {
                bool ok;
                if (Take(u"</"))
                    ok = EndTag();
                else if (Take(u"<!--"))
                    ok = Comment();
                else if (Take(u"<![CDATA["))
                    ok = CData();
                else if (Take(u"<?"))
                    ok = ProcessingInstruction();
                else
                    ok = Take(u"<") && StartTag();
                if (!ok) return false;
            } else if (u == u'&') {
                ++P;
                if (!Reference()) return false;
            } else {
                // Character data may not hold the end marker of a CDATA section.
                if (u == u']' && T.substr(P, 3) == u"]]>") return false;
                ++P;
            }
        }
        return true;
    }

    std::u16string_view T;
    std::size_t P = 0;
    std::vector<TSpan> FOpen;
    std::vector<TSpan> FAttributes;  // of the tag being read; reused, so its capacity stays
};

}  // namespace

bool IsWellFormedXml(std::u16string_view AText) {
    std::size_t stop = 0;
    return IsWellFormedXml(AText, stop);
}

bool IsWellFormedXml(std::u16string_view AText, std::size_t& AStop) {
    if (!AllCharactersAllowed(AText, AStop)) return false;
    TXmlScanner scanner(AText);
    const bool wellFormed = scanner.Document();
    AStop = std::min(scanner.Position(), AText.size());
    return wellFormed;
}

}  // namespace kw
