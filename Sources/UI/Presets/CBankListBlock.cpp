#include "UI/Presets/CBankListBlock.h"

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CNeverDestroyed.h"
#include "Core/COutputStream.h"
#include "Core/CWorkerThread.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/CPlatform.h"
#include "Platform/FreshPages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace zel {

// What the last write of a record made: where its banks lie in the content
// it wrote (while the record holds that content) and its pieces.
struct CBankListBlock::CLastPieces {
    const CAppData* store = nullptr;
    CString name;
    std::weak_ptr<const CBuffer> content;
    std::vector<CBankSpan> banks;
    std::vector<CZlibPieceRef> pieces;
};

namespace {

// The records whose last write is kept: the shared and the user banks, and
// a few more.
constexpr size_t kKeptRecords = 4;
// The bytes of a preset that choose whether a piece ends after it: its
// start, its name.
constexpr uint32_t kCutHashBytes = 32;
constexpr uint32_t kCountBytes = 4;

struct CWrittenRecords {
    std::mutex mutex;
    // The latest write last.
    std::vector<std::shared_ptr<CBankListBlock::CLastPieces>> records;
};

CWrittenRecords& writtenRecords()
{
    // Pooled memory, given back by the teardown while the pool is there.
    static CNeverDestroyed<CWrittenRecords> records;
    return records.get();
}

CBankListBlock::CKeyTuple tupleOf(const CZlibPieceKey& key)
{
    return {key.size, key.adler, key.crc};
}

// FNV-1a of the first bytes of a preset.
uint32_t cutHash(const uint8_t* bytes, uint32_t size)
{
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < std::min(size, kCutHashBytes); ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return h;
}

// A bank encoded anew: its bytes, and where its head (name and count) and
// each of its presets end in them.
struct CFreshBank {
    CWriteSeqBuffer bytes;
    std::vector<uint32_t> presetEnds;
};

CError* encodeBank(const CAudioPresetBank& bank, CFreshBank& fresh)
{
    // The bank form (CAudioPresetBank::write), with the presets' ends.
    CError* err = fresh.bytes.writeString(bank.name);
    if (err == nullptr)
        err = fresh.bytes.writeU32(uint32_t(bank.count()));
    fresh.presetEnds.reserve(size_t(bank.count()) + 1);
    fresh.presetEnds.push_back(fresh.bytes.getSize());
    for (int32_t i = 0; err == nullptr && i < bank.count(); ++i) {
        err = bank.preset(i)->write(fresh.bytes);
        fresh.presetEnds.push_back(fresh.bytes.getSize());
    }
    return err != nullptr ? CError::add(err, ZEL_HERE) : nullptr;
}

} // namespace

CError* CBankListBlock::tooLarge(uint64_t bytes, uint64_t maxBytes, const char* path, int32_t line)
{
    return CError::classify(CError::add(nullptr, path, line, CString::empty(),
                                        "@zelstr_CBankListEdit_commit_Full The preset library of %1 bytes "
                                        "exceeds the %2 bytes a record holds.",
                                        CString::fromInt64(int64_t(bytes)), CString::fromInt64(int64_t(maxBytes))),
                            CError::Kind::TooLarge);
}

CError* CBankListBlock::encode(const CAppData* store, const CString& name, const CAppData::CSharedContent& current,
                               const CAudioPresetBankList& banks, uint64_t maxBytes, CBuffer& content)
{
    // Whatever an earlier run of the change made is dropped.
    banks_.clear();
    pieces_.clear();
    lastByKey_.clear();
    last_.reset();
    made_ = nullptr;
    madeBytes_ = 0;
    packed_ = 0;
    toPack_.clear();
    store_ = store;
    name_ = name;
    {
        CWrittenRecords& written = writtenRecords();
        std::lock_guard<std::mutex> lock(written.mutex);
        for (const auto& record : written.records)
            if (record->store == store && record->name == name)
                last_ = record;
    }
    // The banks of the last write lie where it left them while the record
    // holds the very content it wrote.
    std::unordered_map<uint64_t, const CBankSpan*> spans;
    if (last_ != nullptr && current != nullptr && last_->content.lock() == current)
        for (const CBankSpan& span : last_->banks)
            spans.emplace(span.stamp, &span);
    // Each bank: its span in the current content, or encoded anew.
    const int32_t count = banks.count();
    std::vector<const CBankSpan*> kept(size_t(count), nullptr);
    std::vector<std::unique_ptr<CFreshBank>> fresh(static_cast<size_t>(count));
    uint64_t total = kCountBytes;
    for (int32_t b = 0; b < count; ++b) {
        if (auto it = spans.find(banks.bankStamp(b));
            it != spans.end() && uint64_t(it->second->offset) + it->second->size <= current->size()) {
            kept[size_t(b)] = it->second;
            total += it->second->size;
            continue;
        }
        fresh[size_t(b)] = std::make_unique<CFreshBank>();
        if (CError* err = encodeBank(*banks.bank(b), *fresh[size_t(b)]))
            return CError::add(err, ZEL_HERE, banks.bank(b)->name);
        total += fresh[size_t(b)]->bytes.getSize64();
    }
    if (total > maxBytes || total > kMaxZlibBlockSize)
        return tooLarge(total, std::min<uint64_t>(maxBytes, kMaxZlibBlockSize), ZEL_HERE);
    content = CBuffer();
    content.setSize(uint32_t(total));
    uint8_t* out = content.data();
    // New memory written once: a long content in large pages.
    adviseLargePages(out, content.size());
    for (uint32_t i = 0; i < kCountBytes; ++i)
        out[i] = uint8_t(uint32_t(count) >> (8 * i));
    if (CError* err = piecesOf(out, kCountBytes, {}))
        return CError::add(err, ZEL_HERE);
    uint32_t offset = kCountBytes;
    for (int32_t b = 0; b < count; ++b) {
        CBankSpan span;
        span.stamp = banks.bankStamp(b);
        span.offset = offset;
        span.firstPiece = pieces_.size();
        if (const CBankSpan* was = kept[size_t(b)]) {
            span.size = was->size;
            std::memcpy(out + offset, current->data() + was->offset, was->size);
            pieces_.insert(pieces_.end(), last_->pieces.begin() + ptrdiff_t(was->firstPiece),
                           last_->pieces.begin() + ptrdiff_t(was->firstPiece + was->pieces));
        } else {
            CFreshBank& bank = *fresh[size_t(b)];
            span.size = bank.bytes.getSize();
            bank.bytes.copyTo(out + offset);
            bank.bytes.reset();
            if (CError* err = piecesOf(out + offset, span.size, bank.presetEnds))
                return CError::add(err, ZEL_HERE, banks.bank(b)->name);
        }
        span.pieces = pieces_.size() - span.firstPiece;
        banks_.push_back(span);
        offset += span.size;
    }
    if (CError* err = packPieces())
        return CError::add(err, ZEL_HERE);
    made_ = content.data();
    madeBytes_ = content.size();
    return nullptr;
}

CError* CBankListBlock::piecesOf(const uint8_t* bytes, uint32_t size, const std::vector<uint32_t>& presetEnds)
{
    if (lastByKey_.empty() && last_ != nullptr)
        for (const CZlibPieceRef& piece : last_->pieces)
            lastByKey_.emplace(tupleOf(piece->key), piece);
    const auto piece = [&](uint32_t from, uint32_t to) -> CError* {
        const CZlibPieceKey key = zlibPieceKey(bytes + from, to - from);
        if (auto it = lastByKey_.find(tupleOf(key)); it != lastByKey_.end()) {
            pieces_.push_back(it->second);
            return nullptr;
        }
        // Packed once every piece is known (packPieces).
        toPack_.push_back({pieces_.size(), bytes + from, key});
        pieces_.emplace_back();
        return nullptr;
    };
    // Preset i lies between ends i and i + 1 (end 0: the bank's head).
    uint32_t start = 0;
    for (size_t i = 1; i < presetEnds.size(); ++i) {
        const uint32_t from = presetEnds[i - 1];
        const uint32_t end = presetEnds[i];
        const uint32_t held = end - start;
        const bool cut =
            held >= kMaxPieceBytes || (held >= kMinPieceBytes && cutHash(bytes + from, end - from) % kCutOneIn == 0);
        if (cut && end < size) {
            if (CError* err = piece(start, end))
                return err;
            start = end;
        }
    }
    return piece(start, size);
}

namespace {

// A worker's share of the pieces to pack, with a packer of its own.
class CPackTask : public CWorkerThread {
public:
    using CPackSome = std::function<CError*(CZlibPiecePacker&)>;
    explicit CPackTask(const CPackSome& packSome) : packSome_(packSome) {}
    CError* run() override { return packSome_(packer_); }

private:
    const CPackSome& packSome_;
    CZlibPiecePacker packer_;
};

} // namespace

CError* CBankListBlock::packPieces()
{
    // Each thread takes the next piece not taken yet; a failure leaves the
    // rest untaken.
    std::atomic<size_t> next{0};
    const CPackTask::CPackSome packSome = [this, &next](CZlibPiecePacker& packer) -> CError* {
        for (size_t i = next++; i < toPack_.size(); i = next++) {
            const CToPack& piece = toPack_[i];
            if (CError* err = packer.pack(piece.bytes, piece.key, pieces_[piece.index])) {
                next = toPack_.size();
                return CError::add(err, ZEL_HERE);
            }
        }
        return nullptr;
    };
    const size_t processors = CPlatform::usableProcessorCount();
    const size_t helpers =
            std::min({kMaxPackHelpers, processors > 0 ? processors - 1 : 0, toPack_.empty() ? 0 : toPack_.size() - 1});
    CError* err = nullptr;
    {
        // Declared after what its tasks use: its end waits for them.
        CWorkerThreadPool pool;
        for (size_t h = 0; h < helpers; ++h)
            // No worker to be had: this thread packs what is left.
            if (CError* noWorker = pool.addTask(new CPackTask(packSome))) {
                CError::logAndRelease(CError::add(noWorker, ZEL_HERE));
                break;
            }
        pool.startTasks();
        err = packSome(packer_);
        pool.withdrawUnbegun();
        CError* helperErr = pool.run(/*returnErrors=*/true);
        if (err == nullptr)
            err = helperErr;
        else
            CError::release(helperErr);
    }
    if (err != nullptr)
        return err;
    packed_ = toPack_.size();
    toPack_.clear();
    return nullptr;
}

CError* CBankListBlock::writeBlock(const CBuffer& content, COutputStream& out) const
{
    // Content this object did not make is written whole.
    if (content.data() != made_ || content.size() != madeBytes_)
        return out.writeCompressedData(content, CAppData::kTypePresetList);
    if (CError* err = writeZlibPieces(out, CAppData::kTypePresetList, pieces_))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

void CBankListBlock::keep(const CAppData::CSharedContent& written) const
{
    if (written == nullptr || written->size() != madeBytes_ || store_ == nullptr)
        return;
    auto record = std::make_shared<CLastPieces>();
    record->store = store_;
    record->name = name_;
    record->content = written;
    record->banks = banks_;
    record->pieces = pieces_;
    std::shared_ptr<CLastPieces> replaced;
    CWrittenRecords& records = writtenRecords();
    std::lock_guard<std::mutex> lock(records.mutex);
    auto& list = records.records;
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->store == store_ && (*it)->name == name_) {
            replaced = std::move(*it);
            list.erase(it);
            break;
        }
    if (list.size() == kKeptRecords)
        list.erase(list.begin());
    list.push_back(std::move(record));
}

void CBankListBlock::forget()
{
    std::vector<std::shared_ptr<CLastPieces>> gone;
    CWrittenRecords& records = writtenRecords();
    std::lock_guard<std::mutex> lock(records.mutex);
    gone.swap(records.records);
}

} // namespace zel
