/*
 * Keeps one bank copy ready, so that a later change can take it over instead of copying then.
 * `prepare` notes the bank's stamp as wanted and queues a job, whose `store` fills the copy and
 * whose `done` installs it in the shared state. `lend` moves it into the list while the bank is
 * still shared and bears the same stamp.
 */
#include "UI/Presets/CSpareBank.h"

#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CError.h"
#include "UI/Presets/CLibraryStoreQueue.h"

#include <utility>

namespace zel {

// The main thread's: the copy there and the stamp of the one asked for.
struct CSpareBank::CState {
    uint64_t stamp = 0;
    std::shared_ptr<CAudioPresetBank> copy;
    uint64_t wanted = 0;
};

namespace {

class CCopyJob : public CLibraryStoreQueue::CJob {
public:
    CCopyJob(std::weak_ptr<CSpareBank::CState> state, std::shared_ptr<const CAudioPresetBank> source, uint64_t stamp)
        : state_(std::move(state)), source_(std::move(source)), stamp_(stamp)
    {
    }
    CError* store() override
    {
        copy_ = std::make_shared<CAudioPresetBank>();
        copy_->name = source_->name;
        copy_->copyPresets(*source_);
        // The source's last holder may be this job: freed here.
        source_.reset();
        return nullptr;
    }
    void done(CError* err) override;

private:
    // Weak, so that a queued job does not keep the state alive after its owner.
    std::weak_ptr<CSpareBank::CState> state_;
    std::shared_ptr<const CAudioPresetBank> source_;
    uint64_t stamp_;
    std::shared_ptr<CAudioPresetBank> copy_;
};

} // namespace

CSpareBank::CSpareBank() : state_(std::make_shared<CState>()) {}

CSpareBank::~CSpareBank()
{
    CLibraryStoreQueue::releaseBehind(std::move(state_->copy));
}

// If stamp 7 is asked for and then 9, job 7 finds 9 wanted and drops its copy; job 9 installs its
// own.
void CCopyJob::done(CError* err)
{
    CError::release(err);
    const std::shared_ptr<CSpareBank::CState> state = state_.lock();
    // The view went, or wants a copy of another bank by now.
    if (state == nullptr || state->wanted != stamp_) {
        CLibraryStoreQueue::releaseBehind(std::move(copy_));
        return;
    }
    CLibraryStoreQueue::releaseBehind(std::move(state->copy));
    state->copy = std::move(copy_);
    state->stamp = stamp_;
}

void CSpareBank::prepare(const CAudioPresetBankList& banks, int32_t i)
{
    if (i < 0 || i >= banks.count())
        return;
    const uint64_t stamp = banks.bankStamp(i);
    // Holds for a copy still on its way too: repeated calls with an unchanged stamp queue one job.
    if (stamp == state_->wanted)
        return;
    state_->wanted = stamp;
    CLibraryStoreQueue::submit(std::make_unique<CCopyJob>(state_, banks.sharedBank(i), stamp));
}

bool CSpareBank::lend(CAudioPresetBankList& banks, int32_t i)
{
    // A copy refused here stays held until `done` replaces it or the destructor releases it.
    if (i < 0 || i >= banks.count() || state_->copy == nullptr || state_->stamp != banks.bankStamp(i) ||
        !banks.isBankShared(i))
        return false;
    banks.adoptCopy(i, std::move(state_->copy));
    state_->stamp = 0;
    return true;
}

} // namespace zel
