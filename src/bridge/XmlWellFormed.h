// Strict XML 1.0 well-formedness check of a document held as UTF-16 text. The request
// parser runs it before pugixml, which accepts much that XML forbids; a request refused
// here is "not XML". Pure function of its argument; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace kw {

// Deepest element nesting accepted; the root element is at depth 1. Requests are a few
// levels deep, and the bound keeps the open-element stack small on hostile input.
inline constexpr std::size_t kXmlMaxDepth = 256;

// True when AText is one well-formed XML 1.0 document: an optional byte-order mark
// (U+FEFF) first, an XML declaration only at the very start, then comments, processing
// instructions and at most one document type declaration, one root element, and after it
// only comments, processing instructions and white space.
// Refused besides the grammar: characters outside the XML character range (control
// characters, unpaired surrogates, U+FFFE, U+FFFF, also as character references), entity
// references other than the five predefined ones (no DTD is read), repeated attributes on
// one element, a document type declaration with an internal subset, and elements nested
// deeper than kXmlMaxDepth. A declared encoding is checked for its form only; the text is
// already decoded. Namespace prefixes are not looked at.
// Time is linear in the text, apart from sorting the attribute names of each tag.
bool IsWellFormedXml(std::u16string_view AText);
// The same; when the text is refused, AStop receives the code-unit offset at which the check
// gave up (the character not allowed, or where the grammar stopped matching), for messages.
bool IsWellFormedXml(std::u16string_view AText, std::size_t& AStop);

}  // namespace kw
