/*
 * Passes each engine event to the registered listeners by calling the matching callback on every
 * one, in order of registration. The calls are direct, so they run on the notifying thread and the
 * notifier waits until the last listener returns. The loops walk the listener list itself, so it
 * must not change while a notification is under way.
 */
#include "engine/listener.h"

#include <algorithm>

// Removes the first match only, so a listener registered twice needs two calls. An unknown pointer
// is ignored.
void ChessEngineNotifier::unregisterListener(ChessEngineListener* listener) {
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end()) listeners.erase(it);
}

void ChessEngineNotifier::notifyEndSearch(ChessMove best, ChessMove ponder, int depth, int seldepth,
                                          unsigned long nodes, unsigned long timeMs) {
    for (auto* l : listeners) l->onEndSearch(*this, best, ponder, depth, seldepth, nodes, timeMs);
}

void ChessEngineNotifier::notifyMultiPV(int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY], int pvLength,
                                        unsigned long nodes, unsigned long timeMs, int seldepth, int bound,
                                        unsigned long tbhits) {
    for (auto* l : listeners)
        l->onSendMultiPV(*this, multipv, depth, score, pv, pvLength, nodes, timeMs, seldepth, bound, tbhits);
}

void ChessEngineNotifier::notifyHashFull(unsigned long permill) {
    for (auto* l : listeners) l->onSendHashFull(*this, permill);
}

void ChessEngineNotifier::notifyInfoDepth(int depth) {
    for (auto* l : listeners) l->onSendInfoDepth(*this, depth);
}

void ChessEngineNotifier::notifySearchRootMove(ChessMove move, int moveNumber) {
    for (auto* l : listeners) l->onSearchRootMove(*this, move, moveNumber);
}

void ChessEngineNotifier::notifyInfoMessage(const std::string& text) {
    for (auto* l : listeners) l->onSendInfoMessage(*this, text);
}
