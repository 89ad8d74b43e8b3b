/*
 * Turns a training record into 32 fixed bytes and back, and builds and checks the 16-byte head.
 * Packing makes its checks before it writes a byte. Unpacking checks the raw bytes, rebuilds the
 * position as FEN text for the FEN reader, then packs the result again and compares, so the two
 * directions must change together. Calls share no state, and a failure is returned as a text that
 * is empty on success.
 */
#include "app/packed_record.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "board/fen.h"

namespace PackedRecord {

namespace {

// A type fills the low three bits and the colour the fourth, so a code fits half a byte: a black
// knight is 2 + 8 = 10.
constexpr int CASTLING_ROOK = 7;
constexpr int BLACK_CODE = 8;

// Works on the value and not on its memory, so the host's byte order does not matter: 300 in two
// bytes is 0x2C, 0x01. Bits above the given bytes are dropped without notice, so pack checks its
// ranges first.
void putLittle(uint8_t* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++) at[i] = uint8_t(value >> (8 * i));
}

uint64_t getLittle(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; i++) value |= uint64_t(at[i]) << (8 * i);
    return value;
}

std::string numberText(double value) {
    char text[40];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string squareName(int sq) {
    return std::string(1, char('a' + fileOf(sq))) + char('1' + rankOf(sq));
}

}  // namespace

Head head() {
    Head h{};
    std::memcpy(h.data(), MAGIC, sizeof MAGIC);
    putLittle(h.data() + 8, VERSION, 4);
    putLittle(h.data() + 12, SIZE, 4);
    return h;
}

bool hasMagic(const uint8_t* bytes) {
    return std::memcmp(bytes, MAGIC, sizeof MAGIC) == 0;
}

std::string checkHead(const Head& h) {
    if (!hasMagic(h.data())) return "not a binary training file (it does not begin with VLMRDATA)";
    const uint64_t version = getLittle(h.data() + 8, 4), size = getLittle(h.data() + 12, 4);
    if (version != VERSION)
        return "format version " + std::to_string(version) + "; this program reads version " + std::to_string(VERSION);
    if (size != SIZE)
        return "records of " + std::to_string(size) + " bytes; this program reads " + std::to_string(SIZE);
    return "";
}

std::string pack(const ChessTrainingRecord& record, Bytes& bytes) {
    const ChessBoard& b = record.board;
    // NaN differs from its own floor and is refused here; an infinity passes and is caught by the
    // next check. That check also refuses -32768, though 16 bits could hold it.
    if (record.score != std::floor(record.score))
        return "the score " + numberText(record.score) + " is not a whole number of centipawns";
    if (std::abs(record.score) > 32767) return "the score " + numberText(record.score) + " is beyond 16 bits";
    if (record.result != 0 && record.result != 0.5 && record.result != 1) return "the result is not 1, 0.5 or 0";
    if (record.moveNumber < 0 || record.moveNumber > MAX_MOVE_NUMBER)
        return "the move number " + std::to_string(record.moveNumber) + " is beyond 0 to " +
               std::to_string(MAX_MOVE_NUMBER);
    // The 32 half-byte codes fill bytes 8 to 23 exactly; one more would spill into byte 24, which
    // holds the side to move.
    if (std::popcount(b.bitboardAll) > 32) return "more than 32 pieces";

    // The rook of each castling right.
    uint64_t castlingRooks = 0;
    for (const Side s : {WHITE, BLACK}) {
        for (int wing = 0; wing < 2; wing++) {
            const uint8_t right = uint8_t(s == WHITE ? (wing == 0 ? WHITE_KING_SIDE : WHITE_QUEEN_SIDE)
                                                     : (wing == 0 ? BLACK_KING_SIDE : BLACK_QUEEN_SIDE));
            if (!(b.castlingRights & right)) continue;
            const Square rook = b.castleRookSquare[wing][s];
            if (rook < 0 || rook > 63 || b.pieces[rook] != ROOK || !((b.bitboardSide[s] >> rook) & 1))
                return "a castling right without its rook";
            castlingRooks |= 1ULL << rook;
        }
    }

    // The codes below are or-ed in, two to a byte, so the bytes must start at 0; unpack also
    // demands zeros after the last piece and in byte 31.
    bytes.fill(0);
    putLittle(bytes.data(), b.bitboardAll, 8);
    int k = 0;
    // Each pass clears the lowest set bit, so pieces come in square order and k numbers them from
    // 0. Piece 5 goes to byte 8 + 5 / 2 = 10, in the high half because 5 is odd.
    for (uint64_t bits = b.bitboardAll; bits; bits &= bits - 1, k++) {
        const Square sq = std::countr_zero(bits);
        const int type = (castlingRooks >> sq) & 1 ? CASTLING_ROOK : b.pieces[sq];
        const int code = type | ((b.bitboardSide[BLACK] >> sq) & 1 ? BLACK_CODE : 0);
        bytes[size_t(8 + k / 2)] |= uint8_t(code << (k % 2 ? 4 : 0));
    }
    bytes[24] = uint8_t(b.enPassant | (b.side == BLACK ? 0x80 : 0));
    bytes[25] = b.fiftyMoveCounter;
    putLittle(bytes.data() + 26, uint64_t(record.moveNumber), 2);
    // A score of -50 is stored as 0xFFCE; the cast through int16_t in unpack restores the sign.
    putLittle(bytes.data() + 28, uint16_t(int16_t(record.score)), 2);
    bytes[30] = uint8_t(record.result * 2);
    return "";
}

std::string unpack(const Bytes& bytes, ChessTrainingRecord& record) {
    const uint64_t occupancy = getLittle(bytes.data(), 8);
    const int count = std::popcount(occupancy);
    if (count > 32) return std::to_string(count) + " pieces, more than 32";
    for (int k = count; k < 32; k++)
        if ((bytes[size_t(8 + k / 2)] >> (k % 2 ? 4 : 0)) & 15) return "a piece code after the last piece";
    const uint8_t flags = bytes[24];
    if (flags & 0x70) return "spare bits of the side-to-move byte are set";
    if ((flags & 15) > 8) return "en-passant file " + std::to_string(flags & 15) + " is no file";
    if (bytes[30] > 2) return "the result " + std::to_string(bytes[30]) + " is not 0, 1 or 2";
    if (bytes[31] != 0) return "the last byte is not 0";

    // The position through the FEN reader: one set of rules for what a
    // position is, whichever format it came in.
    char squares[64] = {};
    std::string castling;
    int k = 0;
    for (uint64_t bits = occupancy; bits; bits &= bits - 1, k++) {
        const Square sq = std::countr_zero(bits);
        const int code = (bytes[size_t(8 + k / 2)] >> (k % 2 ? 4 : 0)) & 15;
        const int type = code & 7;
        const bool black = code & BLACK_CODE;
        if (type == NO_PIECE) return "no piece code for the piece on " + squareName(sq);
        if (type == CASTLING_ROOK) {
            // The rook's file names the right (the FEN reader checks the
            // rook stands on its home rank beside its king).
            if (rankOf(sq) != (black ? 7 : 0)) return "a castling rook on " + squareName(sq);
            castling += char((black ? 'a' : 'A') + fileOf(sq));
        }
        // The name table has Black from 0 and White from 8, the reverse of the packed code, where
        // 8 marks Black.
        squares[sq] = Velmor::piecesName[(type == CASTLING_ROOK ? ROOK : type) + (black ? 0 : 8)];
    }
    std::string fen = ChessFENParser::placementField(squares);
    const bool blackToMove = flags & 0x80;
    fen += blackToMove ? " b " : " w ";
    fen += castling.empty() ? "-" : castling;
    fen += ' ';
    if (flags & 15) {
        // The file is stored plus one: 5 gives "e3" with Black to move, the square behind a white
        // pawn's double step, and "e6" with White to move.
        fen += char('a' + (flags & 15) - 1);
        fen += blackToMove ? '3' : '6';
    } else {
        fen += '-';
    }
    fen += ' ' + std::to_string(bytes[25]) + ' ' + std::to_string(getLittle(bytes.data() + 26, 2));

    ChessTrainingRecord read;
    std::string why;
    if (!ChessFENParser(read.board).set(fen, &why, &read.moveNumber)) return "not a position (" + why + ")";
    read.score = double(int16_t(uint16_t(getLittle(bytes.data() + 28, 2))));
    read.result = bytes[30] / 2.0;
    // Only the form written is read: what reads as this record must pack
    // to these bytes again.
    Bytes again;
    // If the FEN reader accepts the text but drops or alters part of it, the difference shows
    // here. The caller's record is assigned only after this test, so a refusal leaves it as it
    // was.
    if (!pack(read, again).empty() || again != bytes) return "not the packed form of its position";
    record = read;
    return "";
}

}  // namespace PackedRecord
