// The cascade families of the table world: per owner table the owner row and one row per child
// table its delete reaches, the children in the order the cascade deletes them. A table built
// later adds its row to the family of each owner whose cascade reaches it. One test thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "TableWorld.h"

namespace kwtest {

// Changes the record of layout TRecord in the bytes at aRecord through aFn (a row's Fill).
template <class TRecord, class Fn>
void EditRecord(std::uint8_t* aRecord, Fn aFn)
{
    TRecord r;
    std::memcpy(static_cast<void*>(&r), aRecord, sizeof r);
    aFn(r);
    std::memcpy(aRecord, &r, sizeof r);
}

// A project of the project list (Id, running number and number "P-<id>") with its address role
// 'P' under that number, its access right ('P', user 1), summary, special data and a document
// ('P', in the bill database).
const TWorldFamily& ProjectFamily();

// A bill of the bill database (Id, project number 100000 + id) with one child per table its
// delete reaches: its short texts of every kind, its hierarchy entry with its short text, its
// structure entry with its section's measurement, its exchange data, a document 'L', a bidder,
// a text header 'C', a contract and an invoice (each numbered 1 in the bill), its address role
// 'L' (outside any project), a measurement sheet and an access right 'L' (user 1).
const TWorldFamily& BillFamily();

// A contract (Id, bill 1000 + id) with its invoice (the same Id), the invoice's deduction and
// text 'R', the contract's text and text header 'J', its deduction 'V' and its address roles
// 'A' and 'V' (outside any project).
const TWorldFamily& ContractFamily();

// An invoice (Id, contract of the same Id) with its deduction and text 'R'.
const TWorldFamily& InvoiceFamily();

// A bidder of the bill database (Id, bill and number 1) with an offer line (whose Id is the
// bidder's) and its text 'B', its address role 'B' (outside any project) and a supplement header
// of each kind 'K' and 'L'.
const TWorldFamily& BidderFamily();
// A position of the bill database (Id, a description 1000 + id) with that description in the
// working catalogue database, its measurement (the same Id) and that measurement's text 'M' and
// relation, its formula lines 'L' and 'V' and a variable of its partial services (the same Id,
// 'L' 'T'), in the order the position's delete takes them.
const TWorldFamily& PositionFamily();
// A locality of the working quantity database (Id, a name "Locality <id>", not numbered under
// a root) with one child per table its delete reaches, in its order: its variable 'O' (the same
// Id), its area sums, its stream data record 1 (the same Id), text and supplement headers of
// kinds 'K' and 'L' (keyed by the Id + 1073741823), a document and a one-line text 'O', a
// partial quantity of the quantity database and one of the bill, its code slots 'O', the costs,
// a link record to the target "TARGET <id>" and that target.
const TWorldFamily& LocalityFamily();
// A section of the bill database (Id, a description 2000 + id) with that description.
const TWorldFamily& SectionFamily();

// The companions of a catalogue description (Id = the owner's) in the catalogue database of
// aSlot (GlobalDbKat or GlobalDbKatalog), without the description itself, in the order its
// delete takes them: header data, component class, identifiers, cost-distribution line 1, a
// price (project, bidder and level unset) and a record of the embedding's table 'T'.
const TWorldFamily& KatCompanionFamily(kw::TGlobalDbSlot aSlot);
// A catalogue description (Id, catalogue 1) of the working catalogue database with its text
// headers 'K' and 'L', its supplement headers 'K' and 'L', its one-line text 'K' and its text
// line 'L' (the texts of the working data).
const TWorldFamily& DescriptionFamily();
// The same in the catalogue folder's databases.
const TWorldFamily& CatalogueDescriptionFamily();

// A company of the address book (Id, name "Company <id>") with its company data (the same Id,
// contract and project unset) and its QM record (the same Id), in the order its delete takes
// them.
const TWorldFamily& CompanyFamily();

// A material of the calculation-representative database (kind 'M', supplier 1, number = the
// owner's id) with its identifier record (cost group 10, identifier numbers 1 and 2).
const TWorldFamily& MaterialFamily();

// A component of the working quantity database (Id, list 'B') with a document, a variable 'B'
// and a partial quantity (each with the component's Id), in the order its delete takes them.
const TWorldFamily& ComponentFamily();

}  // namespace kwtest
