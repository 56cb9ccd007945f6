#pragma once
// Any thread; a packer is used by one thread at a time.
//
// A zlib block (CCompressedBlock.h) whose payload is compressed in pieces,
// each on its own. A piece is raw deflate data that starts from an empty
// window, holds no final block and ends byte-aligned after a full flush, so
// pieces laid end to end, between the zlib header and a final empty block,
// are one zlib stream that inflates to their bytes in order; the stream's
// Adler-32 is the pieces' own, combined (adler32_combine). Every reader of
// the block reads it as any other. A writer that keeps the pieces of what it
// wrote compresses again only the bytes that changed, at the level of the
// block writer.

#include "Core/CBuffer.h"
#include "Core/CZipStream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zel {

class CError;
class COutputStream;

// What names a piece's bytes: how many, and their Adler-32 and CRC-32.
struct CZlibPieceKey {
    uint32_t size = 0;
    uint32_t adler = 1;
    uint32_t crc = 0;
    bool operator==(const CZlibPieceKey&) const = default;
};
CZlibPieceKey zlibPieceKey(const uint8_t* bytes, uint32_t size);

struct CZlibPiece {
    // The deflate data.
    CBuffer packed;
    // The bytes it inflates to.
    CZlibPieceKey key;
};
// Never changed once packed: shared by the blocks that hold it.
using CZlibPieceRef = std::shared_ptr<const CZlibPiece>;

class CZlibPiecePacker : public CZipStream {
public:
    CZlibPiecePacker() = default;
    ~CZlibPiecePacker() override;

    // Compresses the bytes `key` names into a new piece.
    CError* pack(const uint8_t* bytes, const CZlibPieceKey& key, CZlibPieceRef& piece);

private:
    bool ready_ = false;
};

// Writes one zlib block of identifier `id` whose payload is the bytes of
// `pieces`, in order: the head as `writeCompressedData` writes it, the zlib
// stream of the pieces. A payload longer than a block holds is refused.
CError* writeZlibPieces(COutputStream& out, uint32_t id, const std::vector<CZlibPieceRef>& pieces);

} // namespace zel
