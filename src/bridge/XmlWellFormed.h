// Strict XML 1.0 well-formedness check, of UTF-8 bytes where they lie or of UTF-16 text. The
// request parser and the reference GAEB toolbox run it before pugixml, which accepts much that
// XML forbids; a document refused here is "not XML", and the fault says why. Pure functions;
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// Deepest element nesting accepted; the root element is at depth 1. Requests are a few
// levels deep, and the bound keeps the open-element stack small on hostile input.
inline constexpr std::size_t kXmlMaxDepth = 256;

// The kinds of fault the check tells apart.
enum class TXmlFaultKind : std::uint8_t {
    None,
    Encoding,            // bytes (UTF-8) or code units (UTF-16) that are no valid encoding of a character
    Character,           // a character XML does not allow (a control character, U+FFFE, U+FFFF)
    Syntax,              // the grammar stopped matching; the reason says where
    MismatchedEndTag,    // an end tag whose name is not the open element's
    UnknownEntity,       // an entity other than the five predefined ones
    CharacterReference,  // a character reference that is malformed or names a character not allowed
    RepeatedAttribute,   // an attribute name twice in one start tag
    UnclosedElement,     // the text ends inside an element
    NoRootElement,       // the text ends before a root element
    AfterRootElement,    // markup or text after the end of the root element
    DocumentTypeSubset,  // a document type declaration with an internal subset
    TooDeep,             // an element deeper than kXmlMaxDepth
};

// Why a text was refused. Offset counts code units of the text checked (bytes of UTF-8); Line
// and Column (both from 1; a line ends at LF, CR or CR LF; columns count characters) point at
// the same place. Reason names the fault in English, with the element, attribute or entity
// names involved, in UTF-8.
struct TXmlFault {
    TXmlFaultKind Kind = TXmlFaultKind::None;
    std::size_t Offset = 0;
    std::size_t Line = 0;
    std::size_t Column = 0;
    std::string Reason;
};

// True when the text is one well-formed XML 1.0 document: an optional byte-order mark (U+FEFF)
// first, an XML declaration only at the very start, then comments, processing instructions and
// at most one document type declaration, one root element, and after it only comments,
// processing instructions and white space.
// Refused besides the grammar: characters outside the XML character range (control
// characters, U+FFFE, U+FFFF, also as character references), text that is not valid UTF-8 or
// UTF-16, entity references other than the five predefined ones (no DTD is read), repeated
// attributes on one element, a document type declaration with an internal subset, and elements
// nested deeper than kXmlMaxDepth. A declared encoding is checked for its form only: the caller
// has chosen how the text is read. Namespace prefixes are not looked at.
// Time is linear in the text, apart from sorting the attribute names of each tag; no copy of the
// text is made. When the text is refused, AFault describes the first fault met (left as it was
// on success).
bool IsWellFormedXml(std::u16string_view AText);
bool IsWellFormedXml(std::u16string_view AText, TXmlFault& AFault);
bool IsWellFormedXml(std::string_view AUtf8, TXmlFault& AFault);

}  // namespace kw
