#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/split_mix.h"

// Random keys of the position hash. The values are fixed at compile time
// (a split-mix sequence); nothing stored outside the process depends on them.
namespace Zobrist {

namespace detail {

struct Keys {
    std::array<std::array<uint64_t, 64>, 16> piece{};
    std::array<uint64_t, 16> castling{};
    std::array<uint64_t, 9> enpassant{};
    uint64_t side = 0;
};

constexpr Keys makeKeys() {
    Keys k;
    uint64_t state = 0x56656C6D6F72ULL;
    for (int code = 0; code < 16; code++) {
        bool isPiece = (code & 7) >= 1 && (code & 7) <= 6;
        for (int sq = 0; sq < 64; sq++) k.piece[code][sq] = isPiece ? splitMix(state) : 0;
    }
    uint64_t single[4];
    for (auto& s : single) s = splitMix(state);
    for (int rights = 0; rights < 16; rights++)
        for (int bit = 0; bit < 4; bit++)
            if (rights & (1 << bit)) k.castling[rights] ^= single[bit];
    for (int f = 1; f <= 8; f++) k.enpassant[f] = splitMix(state);
    k.side = splitMix(state);
    return k;
}

inline constexpr Keys keys = makeKeys();

}  // namespace detail

// By piece code and square; the rows of codes 0, 7, 8 and 15 are zero.
inline constexpr const std::array<std::array<uint64_t, 64>, 16>& piece = detail::keys.piece;
// By castling-rights value; each entry is the XOR of its single bits.
inline constexpr const std::array<uint64_t, 16>& castling = detail::keys.castling;
// By the board's en-passant value (file + 1); entry 0 is zero.
inline constexpr const std::array<uint64_t, 9>& enpassant = detail::keys.enpassant;
inline constexpr uint64_t side = detail::keys.side;

// 16 lowercase hexadecimal digits, zero-padded.
std::string hashKeyToString(uint64_t key);

}  // namespace Zobrist
