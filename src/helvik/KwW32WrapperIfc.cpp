// The IFC/STEP methods of TKwW32Wrapper: texts to 8-bit (system code page), one toolkit
// call each, results passed through. Codes and modes reach the toolkit as their low byte.
#include <array>

#include "ComKwW32Wrapper.h"
#include "FixedNames.h"
#include "TextCodec.h"
#include "WrapperBuffers.h"

namespace kw {

namespace {

// The toolkit function name, typed by its prototype T<name>.
#define EDMI(name) EdmiProc<T##name>(#name)
// A BSTR as 8-bit text for the duration of the call expression.
#define A(bstr) BstrToAnsi(bstr).c_str()

// Ids in the result buffer of edmiFindInstancesBN.
constexpr std::size_t kFindBufferIds = 201;
// Preset of the caller's hit count before a search, one below the number of ids the buffer holds.
constexpr int32_t kFindInitialHits = 200;

// Keeps the lowest eight bits: 0x103 becomes 3 and -1 becomes 255, so higher bits set by a client
// do not reach the toolkit.
int32_t LowByte(int32_t code)
{
    return code & 0xFF;
}

// Replaces *target by the widened (CP1252) text.
void SetBstr(BSTR* target, const char* text)
{
    // A null text is treated as an empty one.
    const std::u16string wide = Cp1252ToUtf16(text != nullptr ? text : "");
    BSTR s = SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
    // A null BSTR is by convention an empty string, so a null result counts as a failed allocation
    // only when there was text to copy.
    if (s == nullptr && !wide.empty()) OleCheck(E_OUTOFMEMORY);
    BSTR& out = Required(target);
    // The old string is freed only after the new one exists, so a failed allocation leaves *target
    // as it was. On entry *target must be null or a BSTR that may be freed here; an uninitialised
    // pointer would be passed to SysFreeString.
    SysFreeString(out);
    out = s;
}

}  // namespace

VARIANT_BOOL TKwW32Wrapper::IfcDllExists()
{
    // Tests for the file in the program folder by name; no toolkit function is looked up or
    // called.
    return VariantBool(FindFixedName(GetProgramFolder(), kEdmiDllName).has_value());
}

int32_t TKwW32Wrapper::IfcDllDeleteDataBase(BSTR location, BSTR databaseName, BSTR password)
{
    // EDMI(edmiDeleteDatabase) expands to EdmiProc<TedmiDeleteDatabase>("edmiDeleteDatabase"), so
    // prototype and export name come from one word and cannot drift apart. The toolkit's number is
    // itself the result, so the methods that return a number do without SafeCall.
    return EDMI(edmiDeleteDatabase)(A(location), A(databaseName), A(password));
}

int32_t TKwW32Wrapper::IfcDllErrorQuery()
{
    return EDMI(sdaiErrorQuery)();
}

int32_t TKwW32Wrapper::IfcDllCreateDataBase(BSTR location, BSTR databaseName, BSTR password)
{
    return EDMI(edmiCreateDatabase)(A(location), A(databaseName), A(password));
}

int32_t TKwW32Wrapper::IfcDllOpenDataBase(BSTR location, BSTR databaseName, BSTR password)
{
    return EDMI(edmiOpenDatabase)(A(location), A(databaseName), A(password));
}

int32_t TKwW32Wrapper::IfcDllOpenSession()
{
    return EDMI(sdaiOpenSession)();
}

int32_t TKwW32Wrapper::IfcDllCompileFile(BSTR expressFile, BSTR diagnosticFile, BSTR schemaName, int32_t options,
                                         int32_t* nWarnings, int32_t* nErrors)
{
    const auto fn = EDMI(edmiCompileFile);
    // Both counts are zeroed first, so the caller reads 0 if the toolkit does not write them. The
    // toolkit then gets the caller's own pointers, with no local copy in between.
    Required(nWarnings) = 0;
    Required(nErrors) = 0;
    return fn(A(expressFile), A(diagnosticFile), A(schemaName), options, nWarnings, nErrors);
}

int32_t TKwW32Wrapper::IfcDllCreateRepository(BSTR repositoryName, int32_t* repositoryID)
{
    const auto fn = EDMI(edmiCreateRepository);
    int32_t id = 0;
    // The id goes into a local first and is handed out whatever the result says; if the toolkit
    // writes nothing, the caller gets 0. Callers must therefore judge success by the return value.
    const int32_t result = fn(A(repositoryName), &id);
    Required(repositoryID) = id;
    return result;
}

int32_t TKwW32Wrapper::IfcDllOpenRepository(uint32_t repositoryID, int32_t mode)
{
    // Just the low byte of mode goes on, while repositoryID is passed whole.
    return EDMI(edmiOpenRepository)(repositoryID, LowByte(mode));
}

int32_t TKwW32Wrapper::IfcDllCreateModelBN(uint32_t repositoryID, BSTR modelName, BSTR schemaName)
{
    return EDMI(sdaiCreateModelBN)(repositoryID, A(modelName), A(schemaName));
}

int32_t TKwW32Wrapper::ifcDllOpenModel(uint32_t repositoryID, int32_t mode)
{
    return EDMI(sdaiOpenModel)(repositoryID, LowByte(mode));
}

int32_t TKwW32Wrapper::IfcDllCreateInstanceBN(uint32_t modelID, BSTR entityName)
{
    return EDMI(sdaiCreateInstanceBN)(modelID, A(entityName));
}

// --- puts, appends and adds: the value after its code --------------------------------

#define PUT_ATTR(method, Type, code, pass)                                                   \
    HRESULT TKwW32Wrapper::method(uint32_t appInstance, BSTR attributeName, Type Value)      \
    {                                                                                        \
        return SafeCall([&] { EDMI(sdaiPutAttrBN)(appInstance, A(attributeName), code, pass); }); \
    }
// Each line below generates one method. The code tells the toolkit how to read the value that
// follows it, so code and C type must agree: a double goes with KW_SDAI_REAL, and texts go as
// 8-bit pointers valid until the call ends. What the toolkit returns is not passed on; the HRESULT
// comes from SafeCall. The append, add and PUT_ATTRS groups follow the same pairing, except that
// the add methods return the toolkit's number.
PUT_ATTR(IfcDllPutAttrBNString, BSTR, KW_SDAI_STRING, A(Value))
PUT_ATTR(IfcDllPutAttrBNInstance, int32_t, KW_SDAI_INSTANCE, Value)
PUT_ATTR(IfcDllPutAttrBNInteger, int32_t, KW_SDAI_INTEGER, Value)
PUT_ATTR(IfcDllPutAttrBNReal, double, KW_SDAI_REAL, Value)
PUT_ATTR(IfcDllPutAttrBNEnum, BSTR, KW_SDAI_ENUMERATION, A(Value))
PUT_ATTR(IfcDllPutAttrBNBoolean, int32_t, KW_SDAI_BOOLEAN, Value)
PUT_ATTR(IfcDllPutAttrBNLogical, int32_t, KW_SDAI_LOGICAL, Value)
PUT_ATTR(IfcDllPutAttrBNBinary, BSTR, KW_SDAI_BINARY, A(Value))
PUT_ATTR(IfcDllPutAttrBNAdb, int32_t, KW_SDAI_ADB, Value)
PUT_ATTR(IfcDllPutAttrBNAggr, int32_t, KW_SDAI_AGGREGATE, Value)
#undef PUT_ATTR

#define APPEND(method, Type, code, pass)                                              \
    HRESULT TKwW32Wrapper::method(int32_t list, Type Value)                           \
    {                                                                                 \
        return SafeCall([&] { EDMI(sdaiAppend)(list, code, pass); });                 \
    }
APPEND(IfcDllAppendString, BSTR, KW_SDAI_STRING, A(Value))
APPEND(IfcDllAppendReal, double, KW_SDAI_REAL, Value)
APPEND(IfcDllAppendInstance, int32_t, KW_SDAI_INSTANCE, Value)
APPEND(IfcDllAppendInteger, int32_t, KW_SDAI_INTEGER, Value)
#undef APPEND

// The instance argument is the aggregate.
#define ADD(method, Type, code, pass)                                                 \
    int32_t TKwW32Wrapper::method(uint32_t appInstance, Type Value)                   \
    {                                                                                 \
        return EDMI(sdaiAdd)(appInstance, code, pass);                                \
    }
ADD(IfcDllAddInstance, uint32_t, KW_SDAI_INSTANCE, Value)
ADD(IfcDllAddString, BSTR, KW_SDAI_STRING, A(Value))
ADD(IfcDllAddReal, double, KW_SDAI_REAL, Value)
ADD(IfcDllAddInteger, int32_t, KW_SDAI_INTEGER, Value)
#undef ADD

#define PUT_ATTRS(method, Type, code, pass)                                                        \
    HRESULT TKwW32Wrapper::method(uint32_t appInstance, int32_t number, BSTR Name, Type Value)     \
    {                                                                                              \
        return SafeCall([&] { EDMI(sdaiPutAttrsBN)(appInstance, number, A(Name), code, pass); }); \
    }
PUT_ATTRS(IfcDllPutAttrsBNInteger, int32_t, KW_SDAI_INTEGER, Value)
PUT_ATTRS(IfcDllPutAttrsBNReal, double, KW_SDAI_REAL, Value)
PUT_ATTRS(IfcDllPutAttrsBNString, BSTR, KW_SDAI_STRING, A(Value))
#undef PUT_ATTRS

uint32_t TKwW32Wrapper::IfcDllCreateAggrBN(uint32_t appInstance, BSTR attributeName)
{
    // The aggregate's id comes back unsigned, whereas the append methods take it as a signed list
    // argument; the 32 bits are the same either way.
    return EDMI(sdaiCreateAggrBN)(appInstance, A(attributeName));
}

HRESULT TKwW32Wrapper::IfcDllCloseModel(uint32_t model)
{
    // The HRESULT comes from SafeCall; a result of the toolkit call itself is not passed on.
    return SafeCall([&] { EDMI(sdaiCloseModel)(model); });
}

// --- gets ------------------------------------------------------------------------------

HRESULT TKwW32Wrapper::IfcDllGetAttrBNInstance(uint32_t appInstance, BSTR attributeName, uint32_t* Value)
{
    return SafeCall([&] {
        // Fetched into a local and copied out after the call, so *Value keeps its old contents if
        // a step before the copy raises, and becomes 0 if the toolkit writes nothing.
        uint32_t local = 0;
        EDMI(sdaiGetAttrBN)(appInstance, A(attributeName), KW_SDAI_INSTANCE, &local);
        Required(Value) = local;
    });
}

HRESULT TKwW32Wrapper::IfcDllGetAttrBNAggr(uint32_t appInstance, BSTR attributeName, uint32_t* Value)
{
    return SafeCall([&] {
        uint32_t local = 0;
        // Differs from the instance getter in the code alone: what arrives is the id of an
        // aggregate.
        EDMI(sdaiGetAttrBN)(appInstance, A(attributeName), KW_SDAI_AGGREGATE, &local);
        Required(Value) = local;
    });
}

HRESULT TKwW32Wrapper::IfcDllSdaiGetAttrBNString(uint32_t appInstance, BSTR attributeName, int32_t valueType,
                                                 BSTR* Value)
{
    return SafeCall([&] {
        // valueType must be a code for which the toolkit delivers a text pointer, because the
        // result lands in a char pointer. The start value gives an empty string if nothing is
        // written. The text is copied into a new BSTR and the toolkit's pointer is not freed here.
        const char* text = "";
        EDMI(sdaiGetAttrBN)(appInstance, A(attributeName), LowByte(valueType), &text);
        SetBstr(Value, text);
    });
}

HRESULT TKwW32Wrapper::IfcDllSdaiGetAttrBNReal(uint32_t appInstance, BSTR attributeName, int32_t valueType,
                                               double* Value)
{
    return SafeCall([&] {
        // valueType must be a code whose value is a double, as the toolkit writes into this local
        // through its address.
        double local = 0;
        EDMI(sdaiGetAttrBN)(appInstance, A(attributeName), LowByte(valueType), &local);
        Required(Value) = local;
    });
}

HRESULT TKwW32Wrapper::IfcDllSdaiGetAttrBNBool(uint32_t appInstance, BSTR attributeName, int32_t valueType,
                                               int32_t* Value)
{
    return SafeCall([&] {
        // The value arrives as a 32-bit integer and is handed out unchanged, not reduced to 0 or
        // 1; valueType must be a code of that width.
        int32_t local = 0;
        EDMI(sdaiGetAttrBN)(appInstance, A(attributeName), LowByte(valueType), &local);
        Required(Value) = local;
    });
}

HRESULT TKwW32Wrapper::IfcDllSdaiGetAttrBNSelect(uint32_t appInstance, BSTR attributeName, BSTR* valueString,
                                                 VARIANT* Value)
{
    return SafeCall([&] {
        const auto fn = EDMI(sdaiGetAttrBN);
        auto block = std::make_unique<SdaiSelectBlock>();
        // The toolkit takes the address of a pointer to the block, hence this extra variable. The
        // results are read from *block afterwards, so they rely on the toolkit filling the block
        // it was given.
        SdaiSelectBlock* address = block.get();
        fn(appInstance, A(attributeName), KW_SDAI_SELECT, &address);
        const IfcSelectRecord record = SelectRecordFromBlock(*block);
        // For a code that is not a text, *valueString is left as the caller passed it, so the
        // caller should look at the record before using the string.
        if (SelectCodeIsText(block->Code)) SetBstr(valueString, block->Value.Text);
        RecordTo(record, Value);
    });
}

HRESULT TKwW32Wrapper::IfcDllPutAttrBNSelect(uint32_t appInstance, BSTR Name, BSTR stringVal,
                                             const VARIANT* selectBuffer)
{
    return SafeCall([&] {
        const auto fn = EDMI(sdaiPutAttrBN);
        const auto record = RecordFrom<IfcSelectRecord>(selectBuffer);
        // text and typeCell are named locals so that they outlive the toolkit call below; a
        // temporary made inside the SelectBlockFromRecord call would be gone by then.
        const std::string text = BstrToAnsi(stringVal);
        int32_t typeCell = 0;  // the toolkit copies what it is given
        SdaiSelectBlock block;
        SelectBlockFromRecord(record, text.c_str(), typeCell, block);
        // A put passes the address of the block itself, whereas the select getter passes the
        // address of a pointer to it.
        fn(appInstance, A(Name), KW_SDAI_SELECT, &block);
    });
}

int32_t TKwW32Wrapper::IfcDllGetDefinedType(int32_t modelID, BSTR typeName)
{
    return EDMI(edmiGetDefinedType)(modelID, A(typeName));
}

int32_t TKwW32Wrapper::IfcDllWriteStepFile(BSTR repName, BSTR headModName, BSTR modName, BSTR outFileName,
                                           BSTR diaFileName, BSTR shortNamesFile, int32_t* options,
                                           int32_t* realPercision, int32_t* nbWarnings, int32_t* nbErrors,
                                           int32_t* sdaiError)
{
    const auto fn = EDMI(edmiWriteStepFile);
    // options and realPercision come in as pointers but are passed by value, so the toolkit cannot
    // change them. The two counts and sdaiError are passed by address and are not preset here,
    // unlike the counts in IfcDllCompileFile.
    return fn(A(repName), A(headModName), A(modName), A(outFileName), A(diaFileName), A(shortNamesFile),
              Required(options), Required(realPercision), &Required(nbWarnings), &Required(nbErrors),
              &Required(sdaiError));
}

int32_t TKwW32Wrapper::IfcDllDeleteModelBN(int32_t repositoryID, BSTR modelName)
{
    return EDMI(edmiDeleteModelBN)(repositoryID, A(modelName));
}

HRESULT TKwW32Wrapper::IfcDllCloseRepository(uint32_t repositoryID)
{
    return SafeCall([&] { EDMI(sdaiCloseRepository)(repositoryID); });
}

HRESULT TKwW32Wrapper::IfcDllCloseSession()
{
    return SafeCall([&] { EDMI(sdaiCloseSession)(); });
}

int32_t TKwW32Wrapper::IfcDllCloseDatabase(BSTR password)
{
    return EDMI(edmiCloseDatabase)(A(password));
}

int32_t TKwW32Wrapper::IfcDllSdaiOpenRepositoryBN(BSTR repositoryName)
{
    return EDMI(sdaiOpenRepositoryBN)(A(repositoryName));
}

int32_t TKwW32Wrapper::IfcDllReadStepFile(BSTR FileName, BSTR logFileName, BSTR sumFileName, BSTR repositoryName,
                                          BSTR headerModelName, BSTR modelName, BSTR schemaName,
                                          BSTR shortNamesFile, int32_t cacheSize, int32_t options, int32_t* sdaiError)
{
    const auto fn = EDMI(edmiReadStepFile);
    // The toolkit writes its error code straight into the caller's sdaiError, which is not preset;
    // the return value is the toolkit's own.
    return fn(A(FileName), A(logFileName), A(sumFileName), A(repositoryName), A(headerModelName), A(modelName),
              A(schemaName), A(shortNamesFile), cacheSize, options, &Required(sdaiError));
}

int32_t TKwW32Wrapper::IfcDllSdaiOpenModelBN(uint32_t repositoryID, BSTR modelName, int32_t mode)
{
    return EDMI(sdaiOpenModelBN)(repositoryID, A(modelName), LowByte(mode));
}

int32_t TKwW32Wrapper::IfcDllEdmiFindInstancesBN(uint32_t model, BSTR entityName, BSTR condition,
                                                 int32_t maxBufferSize, int32_t* index, int32_t* numberOfHits,
                                                 VARIANT* Buffer)
{
    const auto fn = EDMI(edmiFindInstancesBN);
    Required(index) = 0;
    // The toolkit gets this variable by address, so it sees 200 on entry and can replace it with
    // its own count.
    Required(numberOfHits) = kFindInitialHits;
    Required(Buffer);
    // Zero-filled, so entries the toolkit does not write reach the client as 0.
    std::array<uint32_t, kFindBufferIds> ids{};
    // The toolkit may write maxBufferSize ids: never more than the buffer holds.
    const int32_t room = std::min<int32_t>(maxBufferSize, static_cast<int32_t>(kFindBufferIds));
    // room is the smaller of maxBufferSize and 201: a request for 500 goes on as 201, one for 50
    // stays 50.
    const int32_t result = fn(model, A(entityName), A(condition), room, index, numberOfHits, ids.data());
    // Copies the whole buffer whatever was found: 201 ids of 4 bytes, so the client receives 804
    // bytes each time and must use numberOfHits to tell results from filler.
    BufferToVariant(ids.data(), sizeof ids, *Buffer);
    return result;
}

int32_t TKwW32Wrapper::IfcDllSdaiCreateIterator(uint32_t agregate)
{
    return EDMI(sdaiCreateIterator)(agregate);
}

int32_t TKwW32Wrapper::IfcDllSdaiNext(uint32_t iterator)
{
    // Moves the iterator on; the methods that read by iterator do not advance it themselves
    // through this call.
    return EDMI(sdaiNext)(iterator);
}

uint32_t TKwW32Wrapper::IfcDllSdaiGetAggrByIterator(uint32_t iterator, int32_t valueType, uint32_t* Value)
{
    // A code other than KW_SDAI_INSTANCE leaves this 0 and calls nothing. valueType is compared
    // whole here, not cut to its low byte, so extra high bits make it a mismatch.
    Required(Value) = 0;
    if (valueType == KW_SDAI_INSTANCE) {
        uint32_t local = 0;
        EDMI(sdaiGetAggrByIterator)(iterator, KW_SDAI_INSTANCE, &local);
        *Value = local;
    }
    // Returns the same id that was stored, not the toolkit's return value; 0 thus stands both for
    // a different code and for an id that was not written.
    return *Value;
}

uint32_t TKwW32Wrapper::IfcDllSdaiGetInstanceType(uint32_t instance)
{
    return EDMI(sdaiGetInstanceType)(instance);
}

HRESULT TKwW32Wrapper::IfcDllSdaiDeleteIterator(uint32_t iterator)
{
    return SafeCall([&] { EDMI(sdaiDeleteIterator)(iterator); });
}

int32_t TKwW32Wrapper::IfcDllSdaiGetMemberCount(uint32_t aggregate)
{
    return EDMI(sdaiGetMemberCount)(aggregate);
}

int32_t TKwW32Wrapper::IfcDllGetAggrElement(uint32_t aggrID, int32_t elementindex, int32_t valueType, int32_t* Value)
{
    const auto fn = EDMI(edmiGetAggrElement);
    int32_t local = 0;
    // The element is delivered into a 32-bit local, so valueType must name a kind of value that
    // fits in four bytes; reals are read through the iterator method for doubles. The local is
    // copied out whatever the result.
    const int32_t result = fn(aggrID, elementindex, LowByte(valueType), &local);
    Required(Value) = local;
    return result;
}

int32_t TKwW32Wrapper::IfcDllSdaiGetAggrByIteratorReal(uint32_t iterator, int32_t valueType, double* Value)
{
    // For another code, nothing is called and *Value is left alone, unlike in the instance
    // variant, which sets it to 0 first.
    if (valueType != KW_SDAI_REAL) return 0;
    const auto fn = EDMI(sdaiGetAggrByIterator);
    double local = 0;
    const int32_t result = fn(iterator, KW_SDAI_REAL, &local);
    Required(Value) = local;
    return result;
}

int32_t TKwW32Wrapper::IfcDllSdaiGetAggrByIteratorSelect(uint32_t iterator, int32_t valueType, VARIANT* selectBuffer)
{
    if (valueType != KW_SDAI_SELECT) return 0;
    const auto fn = EDMI(sdaiGetAggrByIterator);
    Required(selectBuffer);
    std::lock_guard<std::mutex> guard(FLock);
    // The object keeps the block in FSelectBlocks because the client gets a token and may come
    // back with it after this method returns. Each block is allocated separately, so growth of the
    // list does not move it. FLock covers both the list and the token table, and is held across
    // the toolkit call too.
    FSelectBlocks.push_back(std::make_unique<SdaiSelectBlock>());
    SdaiSelectBlock* address = FSelectBlocks.back().get();
    const int32_t result = fn(iterator, KW_SDAI_SELECT, &address);
    const le<uint32_t> token = FTokens.Put(FSelectBlocks.back().get(), TTokenKind::SelectBlock);
    // The client receives the bytes of the token, not the select record that
    // IfcDllSdaiGetAttrBNSelect delivers.
    BufferToVariant(&token, sizeof token, *selectBuffer);
    return result;
}

HRESULT TKwW32Wrapper::IfcDllGetErrorText(int32_t ErrorCode, BSTR* Value)
{
    // SetBstr copies the toolkit's text, so the client owns its own BSTR; a null text arrives as
    // an empty string.
    return SafeCall([&] { SetBstr(Value, EDMI(edmiGetErrorText)(ErrorCode)); });
}

#undef EDMI
#undef A

}  // namespace kw
