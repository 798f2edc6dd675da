// Reading the GAEB XML toolbox by slot against a fake that answers from a slot table: typed
// values, the emptiness two slots after a value, the list cursor, and failures surfacing as
// the exception with the member's code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuildProfile.h"
#include "GXmlSlotFake.h"
#include "gaeb/GXmlSlotCall.h"

namespace kw {
namespace {

using kwtest::GXmlAnswer;
using BoQInfoFake = kwtest::GXmlSlotFake<IBoQInfo>;

TEST(GXmlSlotCallTest, MembersDeliverTheirValueThroughTheTrailingOutPointer)
{
    ComPtr<BoQInfoFake> boq(new BoQInfoFake);
    ComPtr<BoQInfoFake> address(new BoQInfoFake);
    address->On(kGXmlCountSlot, {S_OK, std::int32_t{1}});
    // Slot 29 lies two after slot 27, so it holds the emptiness of that text; its answer of 0
    // means that a value is present.
    boq->On(27, {S_OK, std::u16string(u"Rohbau \u00C4")})
        .On(29, {S_OK, std::int32_t{0}})
        .On(37, {S_OK, std::int32_t{-4}})
        .On(40, {S_OK, 19.5})
        .On(49, {S_OK, ComPtr<IGXmlDispatch>(address.get())})
        .On(53, {S_OK, std::u16string()});

    EXPECT_EQ(GXmlGet<std::u16string>(boq.get(), 27), u"Rohbau \u00C4");
    EXPECT_EQ(GXmlEmptiness(boq.get(), 27), 0);
    EXPECT_EQ(GXmlGet<std::int32_t>(boq.get(), 37), -4);
    EXPECT_EQ(GXmlGet<double>(boq.get(), 40), 19.5);
    EXPECT_EQ(GXmlGet<std::u16string>(boq.get(), 53), u"") << "a NULL BSTR is the empty text";
    {
        ComPtr<IGXmlDispatch> sub = GXmlGet<ComPtr<IGXmlDispatch>>(boq.get(), 49);
        ASSERT_TRUE(sub);
        EXPECT_EQ(GXmlCount(sub.get()), 1);
        // The three references are the local variable, the one kept in the answer table and the
        // one handed out through slot 49. Leaving the block releases the last, so the count falls
        // back to 2.
        EXPECT_EQ(address->RefCount(), 3u) << "the delivered reference belongs to the caller";
    }
    EXPECT_EQ(address->RefCount(), 2u);
    // The count was asked of the sub-object, so it leaves no entry here. The emptiness query
    // appears as 29, directly after the text it belongs to.
    EXPECT_EQ(boq->Calls, (std::vector<int>{27, 29, 37, 40, 53, 49}));
}

TEST(GXmlSlotCallTest, TextsPassTheCodePageUnderNorvane)
{
    for (const BuildProfile* profile : {&kProfileNorvaneX, &kProfileNorvane}) {
        ScopedBuildProfile scoped(*profile);
        ComPtr<BoQInfoFake> boq(new BoQInfoFake);
        boq->On(27, {S_OK, std::u16string(u"\u0141\u00F3d\u017A \u20AC")});
        // Of these characters CP1252 has the o with acute and the euro sign but not the two Polish
        // letters, so under an ANSI profile just those two turn into question marks.
        EXPECT_EQ(GXmlGet<std::u16string>(boq.get(), 27),
                  profile->ansiTexts ? u"?\u00F3d? \u20AC" : u"\u0141\u00F3d\u017A \u20AC")
            << profile->Name;
    }
}

TEST(GXmlSlotCallTest, TheCursorWalksWhileAnElementIsCurrent)
{
    ComPtr<BoQInfoFake> list(new BoQInfoFake);
    list->On(kGXmlCountSlot, {S_OK, std::int32_t{2}})
        .On(kGXmlFirstSlot, {S_OK, std::int32_t{1}})
        .OnSequence(kGXmlNextSlot, {{S_OK, std::int32_t{1}}, {S_OK, std::int32_t{0}}})
        .OnSequence(27, {{S_OK, std::u16string(u"a")}, {S_OK, std::u16string(u"b")}});
    std::vector<std::u16string> seen;
    ASSERT_EQ(GXmlCount(list.get()), 2);
    for (bool current = GXmlFirst(list.get()); current; current = GXmlNext(list.get()))
        seen.push_back(GXmlGet<std::u16string>(list.get(), 27));
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"a", u"b"}));
    // Count, first, read, next, read, next: the second answer of slot 10 is 0, which ends the loop
    // before a third read.
    EXPECT_EQ(list->Calls, (std::vector<int>{7, 9, 27, 10, 27, 10}));
}

TEST(GXmlSlotCallTest, FailuresSurfaceAsTheExceptionWithTheirCode)
{
    ComPtr<BoQInfoFake> boq(new BoQInfoFake);
    // S_FALSE is 1, a success code that is not S_OK, so slot 30 tells a sign check apart from a
    // comparison with S_OK.
    boq->On(27, {E_FAIL, {}}).On(29, {static_cast<HRESULT>(0x80040201u), {}}).On(30, {S_FALSE, std::int32_t{5}});
    struct Case {
        IGXmlDispatch* object;
        int slot;
        HRESULT code;
    };
    const Case cases[] = {
        {boq.get(), 27, E_FAIL},
        {boq.get(), 29, static_cast<HRESULT>(0x80040201u)},
        {boq.get(), 31, DISP_E_MEMBERNOTFOUND},  // the fake's answer for a member it does not have
        {boq.get(), 6, E_INVALIDARG},
        {boq.get(), 128, E_INVALIDARG},
        {nullptr, 27, E_POINTER},
    };
    // Slots 6 and 128 are refused before the object is touched, whereas slot 31 reaches the fake
    // and is refused there. The call log at the end depends on this difference.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        try {
            GXmlGet<std::int32_t>(c.object, c.slot);
            ADD_FAILURE() << "no exception";
        } catch (const EGXmlToolboxError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            // The message has to name the slot, because the code alone does not tell which member
            // failed.
            EXPECT_NE(e.Message().find(std::to_string(c.slot)), std::string::npos) << e.Message();
        }
    }
    EXPECT_EQ(GXmlGet<std::int32_t>(boq.get(), 30), 5) << "a positive HRESULT is success";
    EXPECT_EQ(boq->Calls, (std::vector<int>{27, 29, 31, 30})) << "slots outside the table call nothing";
}

}  // namespace
}  // namespace kw
