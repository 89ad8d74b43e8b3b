/*
 * Declares the two ends of the engine's event channel: an interface that receives search events
 * and a base class that sends them. A receiver registers with a notifier, which then calls it back
 * for every event, passing itself along so that one receiver can tell several notifiers apart.
 * Every callback is pure virtual, so a receiver implements all of them, even those it ignores.
 */
#pragma once

#include <string>
#include <vector>

#include "base/score.h"
#include "board/move.h"

// Declared ahead because the callbacks take a reference to a class defined further down.
class ChessEngineNotifier;

// Receiver of the engine's search notifications.
class ChessEngineListener {
public:
    virtual ~ChessEngineListener() = default;
    virtual void onEndSearch(ChessEngineNotifier& notifier, ChessMove best, ChessMove ponder, int depth, int seldepth,
                             unsigned long nodes, unsigned long timeMs) = 0;
    virtual void onSendMultiPV(ChessEngineNotifier& notifier, int multipv, int depth, int score,
                               const ChessMove (&pv)[MAX_PLY], int pvLength, unsigned long nodes, unsigned long timeMs,
                               int seldepth, int bound, unsigned long tbhits) = 0;
    // The table's fill is given in thousandths: 500 means half full.
    virtual void onSendHashFull(ChessEngineNotifier& notifier, unsigned long permill) = 0;
    virtual void onSendInfoDepth(ChessEngineNotifier& notifier, int depth) = 0;
    virtual void onSearchRootMove(ChessEngineNotifier& notifier, ChessMove move, int moveNumber) = 0;
    virtual void onSendInfoMessage(ChessEngineNotifier& notifier, const std::string& text) = 0;
};

// Keeps the registered listeners; notifications go to each in turn.
class ChessEngineNotifier {
public:
    virtual ~ChessEngineNotifier() = default;

    // Stores the bare pointer without a null or duplicate check. The caller keeps ownership and
    // must unregister the listener before destroying it.
    void registerListener(ChessEngineListener* listener) { listeners.push_back(listener); }
    void unregisterListener(ChessEngineListener* listener);

    void notifyEndSearch(ChessMove best, ChessMove ponder, int depth, int seldepth, unsigned long nodes,
                         unsigned long timeMs);
    void notifyMultiPV(int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY], int pvLength,
                       unsigned long nodes, unsigned long timeMs, int seldepth, int bound, unsigned long tbhits);
    void notifyHashFull(unsigned long permill);
    void notifyInfoDepth(int depth);
    void notifySearchRootMove(ChessMove move, int moveNumber);
    void notifyInfoMessage(const std::string& text);

protected:
    std::vector<ChessEngineListener*> listeners;
};
