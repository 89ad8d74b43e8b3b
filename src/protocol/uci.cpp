#include "protocol/uci.h"

#include "protocol/module.h"

// The dialogue is not built yet: only "quit" is understood.
bool ChessProtocolUCI::init() { return true; }

bool ChessProtocolUCI::parse(std::istringstream& line) {
    std::string word;
    return !(nextWord(line, word) && word == "quit");
}

void ChessProtocolUCI::onEndSearch(ChessMove, ChessMove, int, int, unsigned long, unsigned long) {}
void ChessProtocolUCI::onSendMultiPV(int, int, int, const ChessMove (&)[128], int, unsigned long, unsigned long, int,
                                     int, unsigned long) {}
void ChessProtocolUCI::onSendHashFull(unsigned long) {}
void ChessProtocolUCI::onSendInfoDepth(int) {}
void ChessProtocolUCI::onSearchRootMove(ChessMove, int) {}
void ChessProtocolUCI::onSendInfoMessage(const std::string&) {}
