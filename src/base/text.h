#pragma once

#include <cstdint>
#include <string>

// Numbers in the texts the program reads and writes.

// A whole word as a decimal integer: an optional sign, then digits and
// nothing else (no spaces, no 0x, no decimal point, not empty). False, with
// value untouched, when the word is no such number or its value lies
// outside the range of the type read: out-of-range numbers are refused,
// never cut or saturated.
bool parseInt64Word(const std::string& word, long long& value);
bool parseIntWordExact(const std::string& word, int& value);
// The same word, but a number beyond the int range (of any length) takes
// the nearest end of it, for the values that are brought into a range
// anyway (the protocols' spin options and commands); false only when the
// word is no number.
bool parseIntWord(const std::string& word, int& value);

// Leading white space, an optional sign, then at least one digit; anything
// after the digits is ignored. False when there is no digit or the value
// does not fit an int (the way the settings reader reads numbers).
bool parseLeadingInt(const std::string& text, int& value);

// A whole word as a finite decimal real number (no NaN, no infinity, no
// hexadecimal form such as 0x10, nothing around it); false otherwise.
bool readFiniteNumber(const std::string& word, double& value);

// Digits in groups of three separated by spaces: 1234567 -> "1 234 567".
std::string formatNumber(uint64_t n);

// A real number in six significant digits at most, as printf's %.6g
// writes it: 0.006622, 164.599, 1e-05.
std::string formatShort(double v);

// The text without the spaces and tabs at its two ends.
std::string trimSpaces(const std::string& text);
