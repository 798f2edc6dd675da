// The reference embedding program's GAEB XML toolbox: reads a GAEB DA XML 3.x document (a
// file from outside, never trusted) into one shared document and hands out toolbox objects
// over it that answer the members the XML brokers read. Tests, examples, the fuzz runner and
// the import benchmark use it; no deliverable does. One thread at a time per toolbox and per
// object handed out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Exception.h"
#include "gaeb/GXMLTBV33_TLB.h"

namespace kw {

// Largest document the toolbox reads (file or buffer), in bytes.
inline constexpr std::uint64_t kGaebXmlMaxFileBytes = std::uint64_t{256} * 1024 * 1024;

// A document the toolbox refuses: the message names the file, the reason (for a document that
// is not well-formed XML: the fault, with the names involved) and where the reading stopped,
// as byte offset in the input and, where the text was read that far, line and column.
class EGaebXmlRefused : public Exception {
public:
    EGaebXmlRefused(const std::string& AFile, const std::string& AReason, std::uint64_t AOffset,
                    std::uint64_t ALine = 0, std::uint64_t AColumn = 0);
    const std::string& Reason() const { return FReason; }
    std::uint64_t Offset() const { return FOffset; }
    // Both from 1 (a line ends at LF, CR or CR LF; a column counts characters); 0 when the
    // refusal has no place in the text (a file that cannot be read, a size over the cap).
    std::uint64_t Line() const { return FLine; }
    std::uint64_t Column() const { return FColumn; }

private:
    std::string FReason;
    std::uint64_t FOffset;
    std::uint64_t FLine;
    std::uint64_t FColumn;
};

struct TGaebXmlDocument;
struct TGaebXmlBytes;

class TReferenceGaebToolbox {
public:
    // Starts with an empty document: the getters answer objects of absent elements.
    TReferenceGaebToolbox();
    ~TReferenceGaebToolbox();
    TReferenceGaebToolbox(const TReferenceGaebToolbox&) = delete;
    TReferenceGaebToolbox& operator=(const TReferenceGaebToolbox&) = delete;

    // Reads the regular file at APath (through the platform file layer; a link, a FIFO or a
    // device is refused without waiting) once, into the buffer that is then checked and parsed in
    // place, and makes it the document. The bytes are UTF-8, with or without byte-order mark, or
    // ISO-8859-1 / windows-1252 when the XML declaration says so (both read as windows-1252).
    // Refused with EGaebXmlRefused: a file that cannot be opened or read, one larger than
    // kGaebXmlMaxFileBytes, another encoding (UTF-16 byte-order mark included), bytes that are
    // not valid UTF-8, and text that is not one well-formed XML document, has a document type
    // subset, an entity other than the five predefined ones or elements nested deeper than
    // kXmlMaxDepth. A refused file leaves the previous document in place.
    void Open(const std::string& APath);
    // The same for a document held in memory; messages name it kGaebXmlBufferName.
    void Parse(std::string_view ABytes);

    // The BoQ information of the document: the element BoQ/BoQInfo of the first part below the
    // root GAEB (an award, a quantity determination, ...) that carries a BoQ. A quantity
    // determination may carry the members of its BoQ directly in BoQ, without BoQInfo around
    // them (version 3.3 does so for its breakdown); there the BoQ element itself is read.
    // Elements are matched by their local names (namespace prefixes are ignored). Never nil:
    // without such an element the object answers every member as absent. Every object handed
    // out, and every object reached through it, keeps its document alive after Open, Parse or
    // the end of the toolbox.
    ComPtr<IBoQInfo> BoQInfo() const;
    // The same element seen as the BoQ of a quantity determination (its breakdown and
    // catalogue lists).
    ComPtr<IBoQQD> BoQQD() const;
    // The project information (GAEB/PrjInfo), and the award information, owner, contractor
    // and quantity-determination information of the first part below the root that has one.
    // Element names are the names of the value objects' properties; lists are read by their
    // element's name (AddText, CashDiscount, Bank, CtlgAssign, COInfo, MaintInfo, MastAgrInfo,
    // InsAs). The formatted additional texts (27, 28) answer their inner markup as written, the
    // plain ones (30, 31) the text with CR LF between paragraphs; percentages are decimal
    // numbers. Never nil, kept alive as BoQInfo's objects are.
    ComPtr<IPrjInfo> PrjInfo() const;
    ComPtr<IAwardInfo> AwardInfo() const;
    ComPtr<IOWN> OWN() const;
    ComPtr<ICTR> CTR() const;
    ComPtr<IQtyDetermInfo> QtyDetermInfo() const;

private:
    void Adopt(std::string_view AName, TGaebXmlBytes ABytes);

    std::shared_ptr<const TGaebXmlDocument> FDocument;
};

// The name a refusal of Parse gives for the document.
inline constexpr const char* kGaebXmlBufferName = "(memory)";

}  // namespace kw
