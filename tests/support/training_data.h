#pragma once

#include <string>

namespace TestSupport {

// Data lines ("<FEN> | <score> | <result>") of random games from the
// start: `count` positions (the side to move not in check, past the fourth
// ply), their scores and results drawn from seed.
std::string randomGameLines(int count, unsigned seed);

}  // namespace TestSupport
