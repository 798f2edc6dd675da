// Change notification between record objects, their subjects and observers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Exception.h"
#include "QUtils.h"
#include "UiRecorder.h"
#include "c_KwAvaClasses.h"

using namespace kw;

namespace {

using Log = std::vector<std::string>;

// Logs "name:change" into a list shared by the observers of a test, so the log shows the order in
// which they were told as well as the change code.
class Observer : public TInterfacedImpl<IObserver> {
public:
    Observer(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    std::function<void(IInterface*, std::uint8_t)> onUpdate;
    void Update(IInterface* subject, std::uint8_t change) override {
        log_.push_back(name_ + ":" + std::to_string(change));
        lastSubject = subject;
        // The hook runs last: when it throws or detaches the observer, the call has already been
        // logged.
        if (onUpdate) onUpdate(subject, change);
    }
    // Borrowed pointer for comparing identity; the owner may be gone by the time a test looks at
    // it, so it must not be dereferenced then.
    IInterface* lastSubject = nullptr;

private:
    std::string name_;
    // Held by reference, so the log has to outlive the observer; the fixture's member does.
    Log& log_;
};

class Owner : public TInterfacedSubjectObject {};

ComPtr<ISubject> SubjectOf(const ComPtr<IInterface>& obj) { return obj.As<ISubject>(); }

// Turns on the display of caught exceptions, which the recorder then collects as texts. The switch
// is global, so TearDown turns it off again for the tests that follow.
class Subjects : public ::testing::Test {
protected:
    void SetUp() override { ShowExceptions = true; }
    void TearDown() override { ShowExceptions = false; }
    Log log;
    kwtest::UiRecorder ui;
};

}  // namespace

TEST_F(Subjects, OwnerDestructionTellsTheLastAttachedFirst) {
    ComPtr<Observer> a(new Observer("A", log)), b(new Observer("B", log));
    IInterface* ownerId;
    {
        ComPtr<IInterface> owner(static_cast<IInterface*>(new Owner));
        ownerId = owner.get();
        // Declared after owner and therefore released before it at the closing brace, so the
        // owner's last reference ends there and sends the notifications.
        ComPtr<ISubject> subject = SubjectOf(owner);
        ASSERT_TRUE(subject);
        subject->Attach(a.get());
        subject->Attach(b.get());
    }
    // The walk goes from the newest entry to the oldest. 3 is the code of kChangeOwnerDestroyed, 2
    // that of kChangeContent.
    EXPECT_EQ(log, (Log{"B:3", "A:3"}));
    EXPECT_EQ(a->lastSubject, ownerId);  // observers get the owner, not the subject
}

TEST_F(Subjects, FirstFailingObserverEndsTheWalkAndIsShown) {
    ComPtr<Observer> a(new Observer("A", log)), b(new Observer("B", log)), c(new Observer("C", log));
    // C is attached last and so told first; its exception ends the walk before B and A, which
    // leaves "C:2" alone in the log.
    c->onUpdate = [](IInterface*, std::uint8_t) { throw Exception("disk full"); };
    ComPtr<IInterface> owner(static_cast<IInterface*>(new Owner));
    ComPtr<ISubject> subject = SubjectOf(owner);
    subject->Attach(a.get());
    subject->Attach(b.get());
    subject->Attach(c.get());
    subject->Notify(kChangeContent);
    EXPECT_EQ(log, (Log{"C:2"}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"TAvaSubject.Notify(71) --> disk full"}));

    // Throws of other kinds are not the walk's business.
    c->onUpdate = [](IInterface*, std::uint8_t) { throw 42; };
    EXPECT_THROW(subject->Notify(kChangeContent), int);
    // The owner's end notifies whoever is still attached. C would throw 42 again, this time out of
    // a destruction, so it has to leave first.
    subject->Detach(c.get());
}

TEST_F(Subjects, SelfDetachSkipsAndRepeatsNoOne) {
    ComPtr<IInterface> owner(static_cast<IInterface*>(new Owner));
    ComPtr<ISubject> subject = SubjectOf(owner);
    ComPtr<Observer> a(new Observer("A", log)), b(new Observer("B", log)), c(new Observer("C", log));
    b->onUpdate = [&](IInterface*, std::uint8_t) { subject->Detach(b.get()); };
    // The list is A, B, C, A and is walked from the back: A, C, B, A. B removes itself at index 1,
    // and the A at index 0 must still get its turn exactly once.
    for (auto* o : {a.get(), b.get(), c.get(), a.get()}) subject->Attach(o);
    subject->Notify(kChangeContent);
    EXPECT_EQ(log, (Log{"A:2", "C:2", "B:2", "A:2"}));  // a attached twice is told twice
    log.clear();
    // Leaves C, A, which gives "A:2", "C:2" from the back. Removing the last A instead would leave
    // A, C and turn the log round.
    subject->Detach(a.get());  // removes the first entry of a only
    subject->Notify(kChangeContent);
    EXPECT_EQ(log, (Log{"A:2", "C:2"}));
}

TEST_F(Subjects, LastDetachInsideTheWalkReleasesTheList) {
    ComPtr<TAvaSubject> subject(new TAvaSubject(nullptr));
    ComPtr<Observer> only(new Observer("only", log));
    // The observer empties the list while the walk is still using it; the second Notify then has
    // to cope with having no observers.
    only->onUpdate = [&](IInterface*, std::uint8_t) { subject->Detach(only.get()); };
    subject->Attach(only.get());
    subject->Notify(kChangeContent);
    EXPECT_FALSE(subject->HasObservers());
    subject->Notify(kChangeContent);
    EXPECT_EQ(log, (Log{"only:2"}));
    EXPECT_EQ(only->RefCount(), 1u);  // the list let go of its reference
}

TEST_F(Subjects, SubjectDestructionSendsChangeOneOnlyWithAController) {
    ComPtr<Observer> a(new Observer("A", log));
    ComPtr<IInterface> controller(static_cast<IInterface*>(new Owner));
    {
        ComPtr<TAvaSubject> s(new TAvaSubject(controller.get()));
        s->Attach(a.get());
    }
    EXPECT_EQ(log, (Log{"A:1"}));
    log.clear();
    {
        ComPtr<TAvaSubject> s(new TAvaSubject(controller.get()));
        s->Attach(a.get());
        // This change also clears the controller. The destructor, which sends change 1 only while
        // a controller is set, then stays silent, and the log holds "A:3" alone.
        s->Notify(kChangeOwnerDestroyed);
        EXPECT_EQ(s->Controller(), nullptr);
    }
    EXPECT_EQ(log, (Log{"A:3"}));
}

TEST(NonRefCounted, LifeFollowsTheExplicitCountOnly) {
    struct Table : TNonRefCountedObject {
        explicit Table(std::vector<std::string>& log) : log_(log) {}
        ~Table() override { log_.push_back("deleted"); }
        void BeforeDestruction() override { log_.push_back("before"); }
        std::vector<std::string>& log_;
    };
    std::vector<std::string> log;
    // No delete follows: the object ends itself in the second ReleaseObject, and t must not be
    // used after that.
    auto* t = new Table(log);
    {
        ComPtr<IInterface> a(static_cast<IInterface*>(t)), b(a);
        EXPECT_EQ(t->InterfaceRefCount(), 2);
        ComPtr<IInterface> c = a.As<IInterface>();
        EXPECT_EQ(c.get(), static_cast<IInterface*>(t));
        EXPECT_EQ(t->InterfaceRefCount(), 3);
        EXPECT_FALSE(a.As<ISubject>());
        // A direct Release and AddRef return -1 instead of a count but still move it. The pair
        // balances, so the three smart pointers bring the count from 3 to 0.
        EXPECT_EQ(t->Release(), static_cast<uint32_t>(-1));
        EXPECT_EQ(t->AddRef(), static_cast<uint32_t>(-1));
    }
    EXPECT_EQ(t->InterfaceRefCount(), 0);
    EXPECT_TRUE(log.empty());  // dropping interface references never ends it
    // The explicit count is separate from the interface count: the first ReleaseObject takes it
    // from 2 to 1, the second ends the object, with BeforeDestruction running ahead of the
    // destructor.
    t->SetReferenceCount(2);
    t->ReleaseObject();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(t->GetReferenceCount(), 1);
    t->ReleaseObject();
    EXPECT_EQ(log, (std::vector<std::string>{"before", "deleted"}));
}

TEST_F(Subjects, ObserverWithoutTheObserverInterfaceIsACastError) {
    // An implementation whose QueryInterface does not answer IObserver.
    class Deaf : public Observer {
    public:
        using Observer::Observer;
        // Refuses IObserver alone and passes the other interfaces on, so attaching works and the
        // failure comes up in Notify, before Update is reached.
        HRESULT QueryInterface(const GUID& riid, void** obj) override {
            if (SameGuid(riid, IObserver::iid)) {
                *obj = nullptr;
                return E_NOINTERFACE;
            }
            return Observer::QueryInterface(riid, obj);
        }
    };
    ComPtr<TAvaSubject> subject(new TAvaSubject(nullptr));
    ComPtr<Observer> deaf(new Deaf("deaf", log));
    subject->Attach(deaf.get());
    subject->Notify(kChangeContent);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"TAvaSubject.Notify(71) --> Interface not supported"}));
}
