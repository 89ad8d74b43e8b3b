#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "engine/listener.h"

enum SMPMode : int { ybwc = 0, lazy = 1 };

// The engine: the game (board, moves played, undo records, the keys of the
// positions since the last irreversible move), settings and limits, and the
// search threads. It notifies its listeners of search progress.
class ChessEngine : public ChessEngineNotifier {
public:
    // Key history capacity. The game keeps at most GAME_KEYS keys (the newest;
    // older ones cannot matter for a repetition inside the fifty-move window),
    // which leaves the rest for the keys of a search line.
    static constexpr int MAX_KEYS = 256;
    static constexpr int GAME_KEYS = 128;

    ChessEngine();
    ~ChessEngine() override;

    // Prepares the engine for a protocol or a tool; sets the start position.
    void init(int hashMegabytes);

    void setStartPosition();
    bool setFENPosition(const std::string& fen);
    bool playMove(ChessMove move);
    bool takeBack();
    // Plays a space-separated list of moves in coordinate text (e2e4, e7e8q)
    // or O-O / O-O-O; stops at the first bad item and reports it.
    bool setMoveSquareList(const std::string& moves);
    bool errorMoveFromGUI(const std::string& text);
    // Reads one move in coordinate text (or O-O / O-O-O) for the side to
    // move; 0 when the text is malformed.
    ChessMove moveFromText(const std::string& text) const;
    std::string getTextMove(ChessMove move) const;
    std::string getTextPV(const ChessMove* pv, int count) const;

    // Selects the parallel search mode and logs it.
    void setSMPMode(SMPMode mode);

    // Whether the main search thread is busy with a search.
    bool isSearching() const { return false; }
    void stopThinking() {}

    ChessBoard board;
    bool chess960 = false;
    int positionCount = 0;
    uint64_t positionKeys[MAX_KEYS];
    std::vector<ChessMove> gameMoves;
    std::vector<ChessMoveRec> undoRecords;

    SMPMode smpMode = ybwc;
    int limitStrengthMode = 0;

private:
    void clearGame();
    void pushKey(uint64_t key);
};
