// The parameter lock guard: an own guard enters the owner's update section,
// then locks the parameter, and undoes both in the reverse order exactly
// once; a nested guard does neither.
#include "Audio/Params/CAudioParamLock.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

using namespace zel;

namespace {

// A lockable parameter that can report its own lock state, so the tests observe the mutex itself
// and not just what a guard says about it.
class TestParam : public CAudioParamLockable {
public:
    // Whether another thread could take the mutex now.
    bool lockedElsewhere()
    {
        // The attempt has to come from another thread: for the thread holding it, trying a plain
        // mutex again is undefined, and a recursive one would let it in. A successful attempt is
        // undone at once, and get() waits until that is over.
        return std::async(std::launch::async, [this] {
                   if (!paramMutex().try_lock())
                       return true;
                   paramMutex().unlock();
                   return false;
               }).get();
    }
};

// Records the section's calls with the parameter's lock state at each.
class TestSection : public CAudioParamUpdateSection {
public:
    explicit TestSection(TestParam& param) : param_(param) {}

    void enterAccess() override
    {
        // Depth is the number of enters minus leaves: 0 means balanced, and a negative value would
        // mean a leave without an enter.
        ++depth;
        // The text records the order of the steps: "enter(locked)" would mean that the guard took
        // the mutex before entering the section.
        calls.push_back(param_.lockedElsewhere() ? "enter(locked)" : "enter");
    }
    void leaveUpdate(CAudioUpdateKind kind) override
    {
        EXPECT_EQ(kind, CAudioUpdateKind::access);
        --depth;
        calls.push_back(param_.lockedElsewhere() ? "leave(locked)" : "leave");
    }

    int depth = 0;
    std::vector<std::string> calls;

private:
    TestParam& param_;
};

class ParamLock : public ::testing::Test {
protected:
    // The section refers to the parameter, so the parameter is declared first. The link back is
    // set here, once both exist.
    ParamLock() { param.setUpdateSection(&section); }

    TestParam param;
    TestSection section{param};
};

using Calls = std::vector<std::string>;

TEST_F(ParamLock, OwnGuardEntersBeforeLockingAndLeavesAfterUnlockingOnce)
{
    CAudioParamLock guard;
    // A null outer guard makes this one an own guard.
    acquireParamLock(guard, &param, nullptr);
    EXPECT_TRUE(guard.holdsParam());
    EXPECT_EQ(section.depth, 1);
    EXPECT_TRUE(param.lockedElsewhere());

    releaseParamLock(guard);
    EXPECT_FALSE(param.lockedElsewhere());
    // Neither text says "(locked)", so the section was entered before the lock was taken and left
    // after it was given up.
    EXPECT_EQ(section.calls, (Calls{"enter", "leave"}));

    releaseParamLock(guard); // empty now: nothing more
    EXPECT_EQ(section.depth, 0);
    EXPECT_EQ(section.calls.size(), 2u);
}

TEST_F(ParamLock, NestedGuardNeitherEntersNorLocksAndPointsAtTheOutermost)
{
    // The nested guards get a different parameter with its own section, so any enter or lock they
    // made would show there.
    TestParam other;
    TestSection otherSection(other);
    other.setUpdateSection(&otherSection);

    CAudioParamLock outer;
    acquireParamLock(outer, &param, nullptr);
    {
        CAudioParamLock inner;
        acquireParamLock(inner, &other, &outer);
        EXPECT_EQ(inner.getOuter(), &outer);
        EXPECT_EQ(inner.getParam(), &other);
        EXPECT_FALSE(inner.holdsParam());

        CAudioParamLock innermost;
        acquireParamLock(innermost, &other, &inner);
        // The guard was given inner but points at outer: the chain is shortened to the guard that
        // really holds the lock.
        EXPECT_EQ(innermost.getOuter(), &outer);

        releaseParamLock(innermost);
        releaseParamLock(inner);
        EXPECT_TRUE(param.lockedElsewhere()); // the outer guard still holds
    }
    EXPECT_EQ(otherSection.depth, 0);
    EXPECT_TRUE(otherSection.calls.empty());
    EXPECT_FALSE(other.lockedElsewhere());
    EXPECT_EQ(section.depth, 1);

    releaseParamLock(outer);
    EXPECT_EQ(section.calls, (Calls{"enter", "leave"}));
}

TEST_F(ParamLock, GuardLeftHeldIsReleasedByItsDestructor)
{
    {
        CAudioParamLock guard;
        acquireParamLock(guard, &param, nullptr);
    }
    EXPECT_FALSE(param.lockedElsewhere());
    EXPECT_EQ(section.calls, (Calls{"enter", "leave"}));
}

TEST_F(ParamLock, ReacquiringReleasesTheFirstHold)
{
    TestParam other;
    CAudioParamLock guard;
    acquireParamLock(guard, &param, nullptr);
    // No release comes in between, so acquiring has to undo the first hold itself, including
    // leaving its section.
    acquireParamLock(guard, &other, nullptr);
    EXPECT_FALSE(param.lockedElsewhere());
    EXPECT_TRUE(other.lockedElsewhere());
    EXPECT_EQ(section.depth, 0);
    releaseParamLock(guard);
    EXPECT_FALSE(other.lockedElsewhere());
}

TEST_F(ParamLock, GuardLeavesTheSectionItEnteredEvenIfTheOwnerChanged)
{
    TestParam unowned;
    TestSection later(unowned);
    CAudioParamLock guard;
    acquireParamLock(guard, &unowned, nullptr); // no owner yet: lock only
    EXPECT_TRUE(unowned.lockedElsewhere());
    // The owner is set while the guard holds the lock. The guard must go by what it entered when
    // acquiring, here nothing. Asking the parameter for its owner on release would leave a section
    // never entered and bring its depth to -1.
    unowned.setUpdateSection(&later);
    releaseParamLock(guard);
    EXPECT_FALSE(unowned.lockedElsewhere());
    EXPECT_TRUE(later.calls.empty());
    EXPECT_EQ(later.depth, 0);
}

TEST_F(ParamLock, GuardWithoutParameterDoesNothing)
{
    CAudioParamLock guard;
    // A null parameter leaves the guard empty, and releasing it is allowed and has no effect.
    acquireParamLock(guard, nullptr, nullptr);
    EXPECT_FALSE(guard.holdsParam());
    releaseParamLock(guard);
    EXPECT_TRUE(section.calls.empty());
}

} // namespace
