#include "app/pgn_training.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/score.h"
#include "eval/wdl_model.h"
#include "board/fen.h"
#include "movegen/san.h"

namespace {

const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct PgnMove {
    std::string san;
    std::string comment;
};

struct PgnGame {
    std::string fen;     // the [FEN] tag, empty for the start position
    std::string result;  // the [Result] tag, or the movetext's
    std::vector<PgnMove> moves;
};

// The value of a tag pair line [Name "value"] when its name is name.
bool tagValue(const std::string& line, const char* name, std::string& value) {
    const std::string head = std::string("[") + name + " \"";
    if (line.rfind(head, 0) != 0) return false;
    // The last quote of the line closes the value, so quotes inside it are kept. When the opening
    // quote is the only one, end falls just short of head.size() and the line is refused; an empty
    // value is accepted.
    const size_t end = line.rfind('"');
    if (end == std::string::npos || end < head.size()) return false;
    value = line.substr(head.size(), end - head.size());
    return true;
}

// A text of the game as a message shows it: control bytes as \xNN, and
// no more than limit bytes of it.
std::string shownText(const std::string& word, size_t limit) {
    std::string shown;
    for (size_t i = 0; i < word.size() && i < limit; i++) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (c < 0x20 || c == 0x7f) {
            static constexpr char HEX[] = "0123456789abcdef";
            shown += "\\x";
            shown += HEX[c >> 4];
            shown += HEX[c & 15];
        } else {
            shown += char(c);
        }
    }
    if (word.size() > limit) shown += "...";
    return shown;
}

bool isResult(const std::string& word) {
    return word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*";
}

// The characters that end a word of movetext besides spaces. (Not
// strchr, which finds the NUL at the end of its string: a NUL byte in the
// text is part of a word, whose move then fails to read.)
bool isMovetextDelimiter(char c) {
    return c == '{' || c == '}' || c == '(' || c == ')' || c == ';';
}

// Splits movetext into moves and the comments after them; variations,
// numeric annotations and move numbers are passed over.
void readMovetext(const std::string& text, PgnGame& game) {
    size_t i = 0;
    int variation = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '{') {
            const size_t end = text.find('}', i + 1);
            const std::string comment = text.substr(i + 1, (end == std::string::npos ? text.size() : end) - i - 1);
            if (!variation && !game.moves.empty() && game.moves.back().comment.empty())
                game.moves.back().comment = comment;
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (c == ';') {
            const size_t end = text.find('\n', i);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (c == '(') {
            variation++;
            i++;
        } else if (c == ')') {
            if (variation) variation--;
            i++;
        } else if (c == '}' || std::isspace(static_cast<unsigned char>(c))) {
            // A '}' that closes no comment is passed over like a space.
            i++;
        } else {
            size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
                   !isMovetextDelimiter(text[end]))
                end++;
            std::string word = text.substr(i, end - i);
            i = end;
            if (variation || word[0] == '$') continue;
            if (isResult(word)) {
                if (game.result.empty()) game.result = word;
                continue;
            }
            // A move number, alone ("12." "12...") or glued to its move ("12.e4").
            size_t digits = 0;
            while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) digits++;
            if (digits && digits < word.size() && word[digits] == '.') {
                while (digits < word.size() && word[digits] == '.') digits++;
                word.erase(0, digits);
            }
            if (!word.empty()) game.moves.push_back({word, ""});
        }
    }
}

// Reads the next game; false at the end of the input.
bool readGame(std::istream& in, PgnGame& game) {
    game = PgnGame();
    std::string line, movetext;
    // any records that a non-empty line has been seen, so blank lines ahead of a game are skipped;
    // inMoves records that the tag section is over.
    bool inMoves = false, any = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!inMoves) {
            if (line.empty()) {
                if (any) inMoves = true;
                continue;
            }
            any = true;
            if (line[0] == '[') {
                std::string value;
                if (tagValue(line, "FEN", value)) game.fen = value;
                if (tagValue(line, "Result", value)) game.result = value;
                continue;
            }
            inMoves = true;  // movetext without an empty line before it
        }
        if (line.empty()) {
            // A blank line ends the game once it has movetext; extra blank lines between the tags
            // and the moves are passed over.
            if (!movetext.empty()) break;
            continue;
        }
        if (line[0] == '[' && movetext.empty()) continue;
        movetext += line;
        movetext += '\n';
    }
    // The end of the input also ends a game, so the last one is returned even without a blank line
    // after it.
    if (!any) return false;
    readMovetext(movetext, game);
    return true;
}

}  // namespace

bool readMoveCommentScore(const std::string& comment, double& centipawns) {
    // The first word of the form [+-][M]digits[.digits]/digits.
    for (size_t i = 0; i < comment.size(); i++) {
        // Each index is tried as the start of a score. In "+0.35/12 1.2s" the first try succeeds:
        // the number is "0.35", a slash and a digit follow, and the result is 35.
        size_t k = i;
        bool negative = false, mate = false;
        if (comment[k] == '+' || comment[k] == '-') negative = comment[k++] == '-';
        if (k < comment.size() && comment[k] == 'M') {
            mate = true;
            k++;
        }
        const size_t numberStart = k;
        while (k < comment.size() && (std::isdigit(static_cast<unsigned char>(comment[k])) || comment[k] == '.')) k++;
        if (k == numberStart || k >= comment.size() || comment[k] != '/' || k + 1 >= comment.size() ||
            !std::isdigit(static_cast<unsigned char>(comment[k + 1])))
            continue;
        // A match must start a word; otherwise the tail of a longer word, such as the "5/12" in
        // "x5/12", would be read as a score.
        if (i > 0 && !std::isspace(static_cast<unsigned char>(comment[i - 1])) && comment[i - 1] != ',') continue;
        // A mate score ends the search at once, so that no later number in the comment is taken in
        // its place.
        if (mate) return false;
        const double pawns = std::strtod(comment.substr(numberStart, k - numberStart).c_str(), nullptr);
        // Rounding is needed because the product may miss the whole number: 0.29 * 100 comes out
        // slightly below 29 in binary floating point.
        centipawns = std::round((negative ? -pawns : pawns) * 100);
        return true;
    }
    return false;
}

bool readPgnPositions(std::istream& in, const std::function<bool(const ChessTrainingRecord&)>& keep,
                      ChessPgnCounts& counts, ChessBadLines& bad) {
    PgnGame game;
    while (readGame(in, game)) {
        counts.games++;
        const double result = game.result == "1-0" ? 1.0 : game.result == "0-1" ? 0.0 : 0.5;
        if (game.result != "1-0" && game.result != "0-1" && game.result != "1/2-1/2") continue;

        ChessTrainingRecord record;
        record.result = result;
        std::string error;
        int moveNumber = 1;
        if (!ChessFENParser(record.board).set(game.fen.empty() ? START_FEN : game.fen, &error, &moveNumber)) {
            bad.add(counts.games, "FEN " + shownText(game.fen, 100) + ": " + error);
            continue;
        }
        std::vector<ChessTrainingRecord> kept;
        bool followed = true;
        for (const PgnMove& m : game.moves) {
            ChessBoard& board = record.board;
            const ChessMove move = MoveGen::moveFromSan(board, m.san);
            if (move.isNull()) {
                const std::string word = shownText(m.san, 40);
                bad.add(counts.games, "'" + word + "' is no legal move of " + ChessFENParser(board).get(moveNumber));
                followed = false;
                break;
            }
            // The comments hold the scores as the engine reported them: the
            // evaluation's own are those of the win-rate model's scale.
            double reported = 0, score = 0;
            if (readMoveCommentScore(m.comment, reported) && WdlModel::internal(reported, score) &&
                !board.inCheck() && move.isQuiet()) {
                score = std::round(score);
                record.moveNumber = moveNumber;
                record.score = board.side == WHITE ? score : -score;
                kept.push_back(record);
            }
            if (board.side == BLACK) moveNumber++;
            ChessMoveRec rec;
            board.makeMove(move, rec);
        }
        if (!followed) continue;
        if (!kept.empty()) counts.used++;
        for (const ChessTrainingRecord& r : kept) {
            if (!keep(r)) return false;
            counts.positions++;
        }
    }
    return true;
}
