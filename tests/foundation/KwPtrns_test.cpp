// Process-wide singletons: one instance per class name, living until the last free.
#include <gtest/gtest.h>

#include <string>

#include "KwPtrns.h"

using namespace kw;

namespace {

// Checks how reference-counted singletons are created, shared, released and shut down. The test
// classes count their hook calls in static data, which outlives the instances and can therefore be
// read after the last free. Create hands out the registered instance or makes a new one, Free
// gives one reference back, and KwPtrns_Finalize releases whatever is still held. The fixture
// finalizes before and after each test, so no instance passes from one test to the next.
struct Counts {
    int alloc = 0, freeRes = 0, create = 0, free = 0;
};

// The name is a template argument, so two names give two distinct classes, each with its own
// kClassName and its own counts.
template <const char* Name>
class Counted : public TKwSingleton {
public:
    static constexpr const char* kClassName = Name;
    static inline Counts counts;
    int field;  // zeroed in a new instance

protected:
    void AllocResources() override { ++counts.alloc; }
    void FreeResources() override { ++counts.freeRes; }
    void OnCreate() override { ++counts.create; }
    void OnFree() override { ++counts.free; }
};

// These are named arrays because a string literal cannot itself be a template argument.
constexpr char kSys[] = "TSysConfig";
constexpr char kUser[] = "TUserConfig";
constexpr char kInfo[] = "TSystemInfo";
using TSysConfig = Counted<kSys>;
using TUserConfig = Counted<kUser>;

// A singleton whose one-time set-up holds another singleton, as the process-wide state
// holds the configurations.
class TSystemInfo : public TKwSingleton {
public:
    static constexpr const char* kClassName = kInfo;
    TSysConfig* config = nullptr;

protected:
    // Takes one reference to TSysConfig for the lifetime of this instance. FreeResources gives
    // that same reference back, so config must still be alive when the tear-down runs.
    void AllocResources() override { config = TKwSingleton::Create<TSysConfig>(); }
    void FreeResources() override { config->Free(); }
};

class Singletons : public ::testing::Test {
protected:
    void SetUp() override {
        // Finalize comes before the reset because releasing a leftover instance runs its hooks,
        // which would otherwise add to the new test's counts.
        KwPtrns_Finalize();
        TSysConfig::counts = {};
        TUserConfig::counts = {};
    }
    void TearDown() override { KwPtrns_Finalize(); }
};

}  // namespace

TEST_F(Singletons, CreationsShareOneInstanceUntilTheLastFree) {
    TSysConfig* a = TKwSingleton::Create<TSysConfig>();
    TSysConfig* b = TKwSingleton::Create<TSysConfig>();
    EXPECT_EQ(a, b);
    EXPECT_EQ(TSysConfig::counts.alloc, 1);
    // OnCreate runs for each Create, AllocResources only for the one that makes the instance: two
    // creations give create 2 and alloc 1.
    EXPECT_EQ(TSysConfig::counts.create, 2);
    a->Free();
    EXPECT_TRUE(KwSingletonRegistered("TSysConfig"));
    EXPECT_TRUE(KwSingletonRegistered("tsysconfig"));  // names looked up without case
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(TSysConfig::counts.freeRes, 0);
    b->Free();
    EXPECT_FALSE(KwSingletonRegistered("TSysConfig"));
    EXPECT_EQ(TSysConfig::counts.freeRes, 1);
    EXPECT_EQ(TSysConfig::counts.free, 2);
}

TEST_F(Singletons, OneInstancePerClassName) {
    TSysConfig* sys = TKwSingleton::Create<TSysConfig>();
    TUserConfig* user = TKwSingleton::Create<TUserConfig>();
    EXPECT_NE(static_cast<void*>(sys), static_cast<void*>(user));
    // Each class keeps its own one instance beside the other's.
    TSysConfig* sys2 = TKwSingleton::Create<TSysConfig>();
    TUserConfig* user2 = TKwSingleton::Create<TUserConfig>();
    EXPECT_EQ(sys2, sys);
    EXPECT_EQ(user2, user);
    EXPECT_EQ(TSysConfig::counts.alloc, 1);
    EXPECT_EQ(TUserConfig::counts.alloc, 1);
    sys->Free();
    sys2->Free();
    EXPECT_FALSE(KwSingletonRegistered("TSysConfig"));
    EXPECT_TRUE(KwSingletonRegistered("TUserConfig")) << "freeing one class leaves the other";
    user->Free();
    user2->Free();
}

TEST_F(Singletons, CreationAfterTheLastFreeIsFresh) {
    TSysConfig* a = TKwSingleton::Create<TSysConfig>();
    // Leaves a non-zero value behind, so an instance that got the same memory back without zeroing
    // would show 42.
    a->field = 42;
    a->Free();
    TSysConfig* b = TKwSingleton::Create<TSysConfig>();
    EXPECT_EQ(b->field, 0);
    EXPECT_EQ(TSysConfig::counts.alloc, 2);
    b->Free();
}

namespace {
// A constructor body keeps value-initialisation from zeroing anything.
struct TWithBody : TKwSingleton {
    static constexpr const char* kClassName = "TWithBody";
    // named must still be 7 after Create, so the zeroing has to happen before the constructor body
    // runs.
    TWithBody() { named = 7; }
    int named;
    int field;
    double ratio;
    char text[40];
};
}  // namespace

TEST_F(Singletons, EveryInstanceStartsZeroedAlsoWithAConstructorBody) {
    TWithBody* a = TKwSingleton::Create<TWithBody>();
    EXPECT_EQ(a->named, 7);
    EXPECT_EQ(a->field, 0);
    EXPECT_EQ(a->ratio, 0.0);
    // The explicit length compares all 40 bytes; a string built from the pointer alone would stop
    // at the first zero byte.
    EXPECT_EQ(std::string(a->text, sizeof a->text), std::string(sizeof a->text, '\0'));
    a->field = 42;
    a->ratio = 1.5;
    a->text[0] = 'x';
    a->Free();
    TWithBody* b = TKwSingleton::Create<TWithBody>();
    EXPECT_EQ(b->field, 0) << "a re-created instance must not see the last one's memory";
    EXPECT_EQ(b->ratio, 0.0);
    EXPECT_EQ(b->text[0], '\0');
    b->Free();
}

namespace {
// The exception leaves Create and reaches the caller, and the class name must not stay registered
// afterwards.
struct TFailing : TKwSingleton {
    static constexpr const char* kClassName = "TFailing";
    void OnCreate() override { throw EIntOverflow(); }
};
}  // namespace

namespace {
// One-time set-up that fails the first time only.
struct TFlakySetUp : TKwSingleton {
    static constexpr const char* kClassName = "TFlakySetUp";
    // Static, so the count carries over from the failed instance to the next one.
    static inline int attempts = 0;
    bool ready = false;
    void AllocResources() override {
        if (++attempts == 1) throw Exception("no connection");
        ready = true;
    }
};
}  // namespace

TEST_F(Singletons, FailedCreationCountsForNothing) {
    EXPECT_THROW(TKwSingleton::Create<TFailing>(), EIntOverflow);
    EXPECT_FALSE(KwSingletonRegistered("TFailing"));

    // A set-up that failed leaves no half-made instance for the next creation.
    TFlakySetUp::attempts = 0;
    EXPECT_THROW(TKwSingleton::Create<TFlakySetUp>(), Exception);
    EXPECT_FALSE(KwSingletonRegistered("TFlakySetUp"));
    TFlakySetUp* s = TKwSingleton::Create<TFlakySetUp>();
    EXPECT_TRUE(s->ready);
    EXPECT_EQ(s->RefCount(), 1);
    s->Free();
}

TEST_F(Singletons, ShutDownReleasesWhatIsLeftCompletely) {
    // Three references stay open and a fourth is freed at once. Shut-down therefore adds three
    // OnFree calls to the one already made, four in all, but a single FreeResources.
    for (int i = 0; i < 3; ++i) TKwSingleton::Create<TUserConfig>();
    TKwSingleton::Create<TUserConfig>()->Free();
    TKwSingleton::Create<TSystemInfo>();  // its set-up creates TSysConfig, its tear-down frees it
    // TSysConfig now has two holders, this call and TSystemInfo. Shut-down must cope with
    // TSystemInfo giving its reference back in the middle of the release and still tear TSysConfig
    // down once.
    TKwSingleton::Create<TSysConfig>();
    KwPtrns_Finalize();
    EXPECT_EQ(TUserConfig::counts.freeRes, 1);
    EXPECT_EQ(TUserConfig::counts.free, 4);
    EXPECT_EQ(TSysConfig::counts.alloc, 1);
    EXPECT_EQ(TSysConfig::counts.freeRes, 1);
    for (const char* name : {"TUserConfig", "TSysConfig", "TSystemInfo"}) EXPECT_FALSE(KwSingletonRegistered(name));
}

namespace {
// A singleton whose tear-down starts another one (the process-wide state saving through a
// configuration it creates anew).
constexpr char kLate[] = "TLateConfig";
using TLateConfig = Counted<kLate>;
struct TSaver : TKwSingleton {
    static constexpr const char* kClassName = "TSaver";
    // The new reference is never freed here, so Finalize has to go on until nothing is registered;
    // one pass over the instances known at its start would miss TLateConfig.
    void FreeResources() override { TKwSingleton::Create<TLateConfig>(); }
};
}  // namespace

TEST_F(Singletons, ShutDownFreesWhatATearDownCreates) {
    // The fixture resets only the other two classes' counts, so this one is reset here.
    TLateConfig::counts = {};
    TKwSingleton::Create<TSaver>();
    KwPtrns_Finalize();
    EXPECT_FALSE(KwSingletonRegistered("TSaver"));
    EXPECT_FALSE(KwSingletonRegistered("TLateConfig"));
    EXPECT_EQ(TLateConfig::counts.alloc, 1);
    EXPECT_EQ(TLateConfig::counts.freeRes, 1);
}
