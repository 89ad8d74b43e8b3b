// The packed record of the binary training files: its bytes as documented,
// the round trip over many positions (every position of the perft suites
// and every position one and two moves after them: castling rights lost,
// en-passant squares, promotions, Chess960 rooks), and the bytes refused.
#include "app/packed_record.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/board_helpers.h"
#include "support/process.h"

using namespace TestSupport;

namespace {

ChessTrainingRecord recordOf(const std::string& line) {
    ensureTables();
    ChessTrainingRecord record;
    EXPECT_EQ(readTrainingLine(line, record), "") << line;
    return record;
}

PackedRecord::Bytes packed(const ChessTrainingRecord& record) {
    PackedRecord::Bytes bytes{};
    EXPECT_EQ(PackedRecord::pack(record, bytes), "") << trainingLine(record);
    return bytes;
}

// The bytes of two positions, worked out by hand from the layout in
// packed_record.h, and the head.
TEST(PackedRecord, BytesAreThoseDocumented) {
    // a1 (a white rook that castles), e1 (white king), e8 (black king).
    const PackedRecord::Bytes a = packed(recordOf("4k3/8/8/8/8/8/8/R3K3 w Q - 5 12 | -300 | 0.0"));
    const PackedRecord::Bytes expectedA = {0x11, 0,    0, 0, 0, 0, 0, 0x10,  // occupancy: bits 0, 4 and 60
                                           0x67, 0x0E, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0,
                                           0,           // White to move, no en passant
                                           5,           // fifty-move counter
                                           12,   0,     // move number
                                           0xD4, 0xFE,  // -300
                                           0,           // Black won
                                           0};
    EXPECT_EQ(a, expectedA);

    // Black to move after e2e4 with a pawn on d4: en passant on the e-file,
    // every right held by the outermost rooks, a draw.
    const PackedRecord::Bytes b =
        packed(recordOf("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3 | 31 | 0.5"));
    EXPECT_EQ(b[0], 0xFF);  // the first rank
    EXPECT_EQ(b[1], 0xEF);  // the second without e2
    EXPECT_EQ(b[3], 0x18);  // d4 and e4
    EXPECT_EQ(b[6], 0xF7);  // the seventh without d7
    EXPECT_EQ(b[7], 0xFF);
    EXPECT_EQ(b[8], 0x27);   // a1 castling rook, b1 knight
    EXPECT_EQ(b[9], 0x53);   // c1 bishop, d1 queen
    EXPECT_EQ(b[10], 0x36);  // e1 king, f1 bishop
    EXPECT_EQ(b[11], 0x72);  // g1 knight, h1 castling rook
    EXPECT_EQ(b[12], 0x11);  // a2, b2 pawns
    EXPECT_EQ(b[15], 0x91);  // h2 pawn, d4 black pawn
    EXPECT_EQ(b[16], 0x91);  // e4 pawn, a7 black pawn
    EXPECT_EQ(b[23], 0xFA);  // g8 black knight (8 + 2), h8 black castling rook (8 + 7)
    EXPECT_EQ(b[24], 0x85);  // Black to move, en passant on the e-file (5)
    EXPECT_EQ(b[28], 31);
    EXPECT_EQ(b[30], 1);

    const PackedRecord::Head head = PackedRecord::head();
    const PackedRecord::Head expectedHead = {'V', 'L', 'M', 'R', 'D', 'A', 'T', 'A', 1, 0, 0, 0, 32, 0, 0, 0};
    EXPECT_EQ(head, expectedHead);
    EXPECT_EQ(PackedRecord::checkHead(head), "");
}

// Packs the record, unpacks it and checks that everything the position
// holds came back, and that the bytes read pack to the same bytes.
void expectRoundTrip(const ChessTrainingRecord& record) {
    ChessBoard original = record.board;
    const std::string fen = ChessFENParser(original).get(record.moveNumber);
    PackedRecord::Bytes bytes{};
    ASSERT_EQ(PackedRecord::pack(record, bytes), "") << fen;
    ChessTrainingRecord back;
    ASSERT_EQ(PackedRecord::unpack(bytes, back), "") << fen;
    EXPECT_EQ(ChessFENParser(back.board).get(back.moveNumber), fen);
    const ChessBoard& a = record.board;
    const ChessBoard& b = back.board;
    EXPECT_EQ(b.hashKey, a.hashKey) << fen;
    EXPECT_EQ(b.pawnHashKey, a.pawnHashKey) << fen;
    EXPECT_EQ(b.side, a.side) << fen;
    EXPECT_EQ(b.castlingRights, a.castlingRights) << fen;
    EXPECT_EQ(b.enPassant, a.enPassant) << fen;
    EXPECT_EQ(b.fiftyMoveCounter, a.fiftyMoveCounter) << fen;
    for (Side s : {WHITE, BLACK})
        for (int wing = 0; wing < 2; wing++)
            if (a.castlingRights & (s == WHITE ? 1 << wing : 4 << wing)) {
                EXPECT_EQ(b.castleRookSquare[wing][s], a.castleRookSquare[wing][s]) << fen;
            }
    for (Square sq = 0; sq < 64; sq++) ASSERT_EQ(b.pieceCodeAt(sq), a.pieceCodeAt(sq)) << fen << " square " << sq;
    EXPECT_EQ(back.moveNumber, record.moveNumber) << fen;
    EXPECT_EQ(back.score, record.score) << fen;
    EXPECT_EQ(back.result, record.result) << fen;
    EXPECT_EQ(checkConsistency(back.board), "") << fen;
    PackedRecord::Bytes again{};
    ASSERT_EQ(PackedRecord::pack(back, again), "");
    EXPECT_EQ(again, bytes) << fen;
}

// Every position of the suite and those one move after each, the first
// reply of each of those too; scores, results and move numbers vary over
// their whole ranges. Returns how many positions were checked.
int roundTripSuite(const std::vector<std::string>& fens) {
    int checked = 0;
    auto check = [&](const ChessBoard& board) {
        ChessTrainingRecord record;
        record.board = board;
        const uint64_t n = uint64_t(checked);
        record.score = double(int64_t(n * 7919 % 65535) - 32767);
        record.result = double(n % 3) / 2.0;
        record.moveNumber = int(n * 104729 % 65536);
        expectRoundTrip(record);
        checked++;
    };
    for (const std::string& fen : fens) {
        const ChessBoard start = boardFromFen(fen);
        check(start);
        for (const ChessMove move : legalMoves(start)) {
            ChessBoard child = start;
            ChessMoveRec rec;
            child.makeMove(move, rec);
            check(child);
            const std::vector<ChessMove> replies = legalMoves(child);
            for (size_t i = 0; i < replies.size(); i += 7) {
                ChessBoard grandchild = child;
                grandchild.makeMove(replies[i], rec);
                check(grandchild);
            }
        }
        if (::testing::Test::HasFatalFailure()) break;
    }
    return checked;
}

std::vector<std::string> suiteFens(const std::string& path) {
    std::vector<std::string> fens;
    for (const PerftLine& line : readPerftFile(path)) fens.push_back(line.fen);
    return fens;
}

TEST(PackedRecord, RoundTripsEdgeCasesAndTheCoreSuite) {
    std::vector<std::string> fens = suiteFens(std::string(VELMOR_TEST_DATA) + "/perft-core.epd");
    ASSERT_FALSE(fens.empty());
    const std::vector<std::string> edges = {
        // 32 pieces, every right.
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        // En passant for either side, on the edge files too.
        "4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1",
        "4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1",
        "rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 3",
        // Promotions one move away, with captures onto rooks that castle.
        "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w KQkq - 0 1",
        "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R b KQkq - 0 1",
        // Chess960: rooks beside the king, inner castling rooks named by file.
        "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1",
        "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1",
        "r2rk2r/8/8/8/8/8/8/R2RK2R w DHdh - 0 1",
        "rr2k1rr/8/8/8/8/8/8/RR2K1RR w BGbg - 0 1",
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
        // One side's rights, the fifty-move counter at its top.
        "r3k2r/8/8/8/8/8/8/4K3 w kq - 99 200",
        "4k3/8/8/8/8/8/8/4K2R w K - 255 65535",
        // Bare kings; 32 pieces, 26 of them promoted knights.
        "8/8/8/3k4/8/8/8/3K4 w - - 0 1",
        "nnnnknnn/nnnnnnnn/8/8/8/8/NNNNNNNN/NNNNKNNN w - - 0 1",
    };
    fens.insert(fens.end(), edges.begin(), edges.end());
    EXPECT_GT(roundTripSuite(fens), 2000);
}

TEST(PackedRecord, RoundTripsTheSharedPerftSuites) {
    const std::string dir = sharedDir();
    if (dir.empty()) GTEST_SKIP() << "shared data folder not found (set VELMOR_SHARED)";
    std::vector<std::string> fens = suiteFens(dir + "/data/perft-standard.epd");
    const std::vector<std::string> chess960 = suiteFens(dir + "/data/perft-chess960.epd");
    fens.insert(fens.end(), chess960.begin(), chess960.end());
    ASSERT_GT(fens.size(), 500u);
    EXPECT_GT(roundTripSuite(fens), 50000);
}

// Bytes that are not a record this format writes are refused with what is
// wrong, and the record given is left as it was.
TEST(PackedRecord, RefusesBytesItDoesNotWrite) {
    // a1 castling rook, e1 king, a2 rook, e8 king: codes 7 6 4 14.
    const PackedRecord::Bytes good = packed(recordOf("4k3/8/8/8/8/8/R7/R3K3 w Q - 0 1 | 10 | 1.0"));
    ASSERT_EQ(good[8], 0x67);
    ASSERT_EQ(good[9], 0xE4);
    struct Case {
        const char* what;
        std::function<void(PackedRecord::Bytes&)> spoil;
        std::string why;
    };
    const Case cases[] = {
        {"spare side bits", [](auto& b) { b[24] |= 0x10; }, "spare bits of the side-to-move byte are set"},
        {"no file", [](auto& b) { b[24] = 9; }, "en-passant file 9 is no file"},
        {"result", [](auto& b) { b[30] = 3; }, "the result 3 is not 0, 1 or 2"},
        {"last byte", [](auto& b) { b[31] = 1; }, "the last byte is not 0"},
        {"code after the pieces", [](auto& b) { b[10] = 0x20; }, "a piece code after the last piece"},
        {"no code", [](auto& b) { b[8] = 0x07; }, "no piece code for the piece on e1"},
        {"33 pieces", [](auto& b) { b[0] = b[1] = b[2] = b[3] = 0xFF; }, "33 pieces, more than 32"},
        {"castling rook off its rank",
         [](auto& b) {
             b[8] = 0x64;
             b[9] = 0xE7;
         },
         "a castling rook on a2"},
        {"no king", [](auto& b) { b[8] = 0x57; }, "not a position (no white king)"},
        // A castling rook added on d1: a1, d1, e1, a2, e8.
        {"two rights on a wing",
         [](auto& b) {
             b[0] |= 0x08;
             b[8] = 0x77;
             b[9] = 0x46;
             b[10] = 0x0E;
         },
         "not a position (castling field 'AD' names a right twice)"},
        {"en passant without its pawn", [](auto& b) { b[24] = 1; },
         "not a position (impossible en-passant square a6: no pawn can just have passed it)"},
    };
    for (const Case& c : cases) {
        PackedRecord::Bytes bytes = good;
        c.spoil(bytes);
        ChessTrainingRecord record;
        record.score = 77;
        EXPECT_EQ(PackedRecord::unpack(bytes, record), c.why) << c.what;
        EXPECT_EQ(record.score, 77) << c.what;
    }
    ChessTrainingRecord record;
    EXPECT_EQ(PackedRecord::unpack(good, record), "");
    EXPECT_EQ(trainingLine(record), "4k3/8/8/8/8/8/R7/R3K3 w Q - 0 1 | 10 | 1.0");
}

// A record that the format cannot hold is refused when packed.
TEST(PackedRecord, RefusesRecordsItCannotHold) {
    ChessTrainingRecord record = recordOf("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1 | 10 | 1.0");
    const std::pair<std::function<void(ChessTrainingRecord&)>, std::string> cases[] = {
        {[](auto& r) { r.score = 32768; }, "the score 32768 is beyond 16 bits"},
        {[](auto& r) { r.score = -32768; }, "the score -32768 is beyond 16 bits"},
        {[](auto& r) { r.score = 0.5; }, "the score 0.5 is not a whole number of centipawns"},
        {[](auto& r) { r.result = 0.25; }, "the result is not 1, 0.5 or 0"},
        {[](auto& r) { r.moveNumber = -1; }, "the move number -1 is beyond 0 to 65535"},
        {[](auto& r) { r.moveNumber = 70000; }, "the move number 70000 is beyond 0 to 65535"},
    };
    for (const auto& [spoil, why] : cases) {
        ChessTrainingRecord r = record;
        spoil(r);
        PackedRecord::Bytes bytes{};
        EXPECT_EQ(PackedRecord::pack(r, bytes), why);
    }
    record.score = -32767;
    expectRoundTrip(record);
    record.score = 32767;
    expectRoundTrip(record);
}

}  // namespace
