#include "protocol/cecp.h"

#include "protocol/module.h"

// The dialogue is not built yet: only "quit" is understood.
bool ChessProtocolCECP::init() { return true; }

bool ChessProtocolCECP::parse(std::istringstream& line) {
    std::string word;
    return !(nextWord(line, word) && word == "quit");
}

void ChessProtocolCECP::onEndSearch(ChessMove, ChessMove, int, int, unsigned long, unsigned long) {}
void ChessProtocolCECP::onSendMultiPV(int, int, int, const ChessMove (&)[128], int, unsigned long, unsigned long, int,
                                     int, unsigned long) {}
void ChessProtocolCECP::onSendHashFull(unsigned long) {}
void ChessProtocolCECP::onSendInfoDepth(int) {}
void ChessProtocolCECP::onSearchRootMove(ChessMove, int) {}
void ChessProtocolCECP::onSendInfoMessage(const std::string&) {}
