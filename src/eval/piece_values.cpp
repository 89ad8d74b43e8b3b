/*
 * Defines the writable piece values, starting equal to the header's defaults.
 */
#include "eval/piece_values.h"

namespace Velmor {

int pieces_value[8] = {0, 84, 326, 335, 439, 1012, 0, 0};
int pieces_value_end[8] = {0, 115, 322, 334, 596, 1115, 0, 0};

}  // namespace Velmor
