#pragma once
// Any thread (the library's store worker); one object per change.
//
// The content and the file block of a bank-list record ("alst"), made from
// what changed since this process last wrote the record. The layout is the
// record's as ever: [u32 bank count][banks] in one zlib block of type
// "alst" that every reader inflates as any other; only the deflate data is
// laid out in pieces (CZlibPieces).
//
// A bank that the last write of the record held, the same and unchanged
// (its stamp, CAudioPresetBankList::bankStamp), is copied from the content
// that write left, not encoded again, while the record holds that very
// content; with its compressed pieces. Any other bank is encoded, and its
// bytes are cut into pieces at presets: cuts follow the presets' names,
// not their places, so a preset added, changed or removed changes the
// pieces next to it alone. A piece whose bytes the last write packed (their
// size, Adler-32 and CRC-32 alike) is not compressed again, whoever changed
// the record since. What the last write of a record made is kept for the
// process: its pieces and where its banks lie, never the content itself.

#include "Core/CAppData.h"
#include "Core/CString.h"
#include "Core/CZlibPieces.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace zel {

class CAudioPresetBankList;
class CBuffer;
class CError;
class COutputStream;

class CBankListBlock {
public:
    // The piece of a bank is cut after a preset once it holds at least
    // kMinPieceBytes and the preset's name hashes so (one in kCutOneIn), and
    // always once it holds kMaxPieceBytes.
    static constexpr uint32_t kMinPieceBytes = 256u << 10;
    static constexpr uint32_t kMaxPieceBytes = 2u << 20;
    static constexpr uint32_t kCutOneIn = 4;
    // Workers of the pool that compress pieces beside the calling thread,
    // at the most (and one fewer than the processors the process may use):
    // a first write compresses every piece of a long library, which on a
    // busy machine, one thread alone, kept the user's change from the
    // record for seconds.
    static constexpr size_t kMaxPackHelpers = 3;

    // Where a bank lies in the content, and its pieces.
    struct CBankSpan {
        uint64_t stamp = 0;
        uint32_t offset = 0;
        uint32_t size = 0;
        size_t firstPiece = 0;
        size_t pieces = 0;
    };

    // Makes the new content of the record `name` of `store` from `banks`,
    // the record holding `current` now (null for none). A content of more
    // than `maxBytes` is refused (CError::Kind::TooLarge).
    CError* encode(const CAppData* store, const CString& name, const CAppData::CSharedContent& current,
                   const CAudioPresetBankList& banks, uint64_t maxBytes, CBuffer& content);
    // Writes the record's block of `content`, the content `encode` made.
    CError* writeBlock(const CBuffer& content, COutputStream& out) const;
    // That content is the record's from now on, as `written` shares it:
    // kept for the next change.
    void keep(const CAppData::CSharedContent& written) const;

    // Forgets what every record's last write made (the process's teardown
    // step, while the pool is still there).
    static void forget();

    // What the last write of a record made (CBankListBlock.cpp).
    struct CLastPieces;
    // A piece's key as a map orders it: size, Adler-32, CRC-32.
    using CKeyTuple = std::tuple<uint32_t, uint32_t, uint32_t>;

    // How many pieces the content was packed in, and how many of them were
    // compressed now (the rest were kept).
    size_t pieceCount() const { return pieces_.size(); }
    size_t packedCount() const { return packed_; }

    // The error of a content of `bytes` over `maxBytes`.
    static CError* tooLarge(uint64_t bytes, uint64_t maxBytes, const char* path, int32_t line);

private:
    CError* piecesOf(const uint8_t* bytes, uint32_t size, const std::vector<uint32_t>& presetEnds);
    // Compresses the pieces `piecesOf` left to pack, each on its own, on
    // this thread and the pool's workers.
    CError* packPieces();

    // A piece to compress: its place among the pieces, its bytes.
    struct CToPack {
        size_t index = 0;
        const uint8_t* bytes = nullptr;
        CZlibPieceKey key;
    };

    const CAppData* store_ = nullptr;
    CString name_;
    std::vector<CBankSpan> banks_;
    std::vector<CZlibPieceRef> pieces_;
    const uint8_t* made_ = nullptr;
    uint32_t madeBytes_ = 0;
    size_t packed_ = 0;
    std::vector<CToPack> toPack_;
    std::shared_ptr<CLastPieces> last_;
    // Its pieces by their bytes' key.
    std::map<CKeyTuple, CZlibPieceRef> lastByKey_;
    CZlibPiecePacker packer_;
};

} // namespace zel
