// Fuzz entry of the reference GAEB XML toolbox and the XML brokers of the bill of quantities,
// the project, the award and the parties, shared by the libFuzzer target and the unit test that
// replays the seed corpus in every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kw {

// What one input gave: refused by the toolbox, refused by a member while the brokers loaded
// (a number that is malformed or too large), a BoQ identifier that is no GUID, or loaded, with
// the BoQ name and the number of elements each list of the value objects received, and a few
// values of the project, award and party objects.
struct TGaebToolboxFuzzResult {
    bool Refused = false;
    bool MemberFailed = false;
    bool ProjectMemberFailed = false;  // the same while the project, award and party objects loaded
    bool NoGuid = false;
    std::string Name;
    std::int32_t Breakdowns = 0;
    std::int32_t Catalogues = 0;
    std::int32_t Assignments = 0;
    std::int32_t Labels = 0;
    std::int32_t QDBreakdowns = 0;
    std::int32_t QDCatalogues = 0;
    std::string ProjectName;
    std::int32_t ProjectTexts = 0;
    std::int32_t CashDiscounts = 0;
    std::int32_t OwnerBanks = 0;
    std::string OwnerName;
    std::string ContractorName;
    std::string ProfilerName;
};

// Checks the bytes with the UTF-8 and the UTF-16 form of the well-formedness check, then parses
// them with the reference toolbox and loads a BoQ information and a quantity
// BoQ from it through the registered XML brokers, then the project information, award
// information, owner, contractor and quantity-determination information. Stops the process
// when a promise breaks: the two forms of the check disagreeing on valid UTF-8, a refusal
// pointing outside the text, a refusal other than the toolbox's, a member failing with anything
// but a malformed or too large number (a member the toolbox does not answer means that it and
// the brokers disagree on a slot), more labels than six components, a list without a broker
// that received elements.
// Requires the brokers registered (the c_GXmlWrapper start-up step) and the embedding's hooks
// installed; one thread.
TGaebToolboxFuzzResult FuzzGaebToolbox(const std::uint8_t* data, std::size_t size);

}  // namespace kw
