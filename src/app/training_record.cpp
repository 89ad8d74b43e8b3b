#include "app/training_record.h"

#include <charconv>
#include <cmath>

#include "base/score.h"
#include "base/text.h"
#include "board/fen.h"

std::string readTrainingLine(const std::string& text, ChessTrainingRecord& record) {
    const size_t a = text.find('|');
    const size_t b = a == std::string::npos ? a : text.find('|', a + 1);
    if (b == std::string::npos) return "not '<FEN> | <score> | <result>'";
    std::string resultText = text.substr(b + 1);
    if (!resultText.empty() && resultText.back() == '\r') resultText.pop_back();  // a file written on Windows
    resultText = trimSpaces(resultText);
    const std::string scoreText = trimSpaces(text.substr(a + 1, b - a - 1));
    double score = 0, result = 0;
    if (!readFiniteNumber(scoreText, score)) return "the score '" + scoreText + "' is not a number";
    // No search score reaches a mate's, and the generator writes none: a
    // larger one is not a score.
    if (std::abs(score) > Score::MATE) return "the score " + scoreText + " is beyond any score";
    if (!readFiniteNumber(resultText, result) || !(result == 0 || result == 0.5 || result == 1))
        return "the result '" + resultText + "' is not 1.0, 0.5 or 0.0";
    const std::string fen = text.substr(0, a);
    int moveNumber = 1;
    if (!ChessFENParser(record.board).set(fen, nullptr, &moveNumber))
        return "the FEN '" + trimSpaces(fen) + "' is not a position";
    record.moveNumber = moveNumber;
    record.score = score;
    record.result = result;
    return "";
}

namespace {

// A score as the generator writes it (a whole number), or in the fewest
// digits that read back the same double.
std::string scoreText(double score) {
    if (score == std::floor(score)) return std::to_string((long long)score);  // |score| <= Score::MATE
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, score).ptr;
    return std::string(text, end);
}

}  // namespace

std::string trainingLine(const std::string& fen, double score, double result) {
    return fen + " | " + scoreText(score) + " | " + (result > 0.75 ? "1.0" : result < 0.25 ? "0.0" : "0.5");
}

std::string trainingLine(const ChessTrainingRecord& record) {
    ChessBoard board = record.board;  // the FEN writer takes a board it could change
    return trainingLine(ChessFENParser(board).get(record.moveNumber), record.score, record.result);
}
